// What the worksheet benchmarks share: a temporary folder with the layer's
// settings file, and the worksheet layer started on it.
#pragma once

#include "worksheet/WksLib.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace benchsupport {

struct WorksheetLayer {
    explicit WorksheetLayer(const std::string& name)
    {
        folder = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    // Starts the layer once the data files are written.
    void Start()
    {
        std::ofstream(folder / "wks.ini") << "[Settings]\nDateTimeSupport=0\n";
        wkslib2::wlSetModuleFolder(shr::GString(folder.u16string()));
        wkslib2::WLINIT init;
        init.applicationName = u"Bench";
        init.registryKey = u"Software\\Vantrel Software\\Bench\\5\\Wks\\";
        instance = wkslib2::wlInitialize(init);
    }
    ~WorksheetLayer()
    {
        if (instance) wkslib2::wlTerminate(instance);
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder;
    wkslib2::HWKSINST instance = nullptr;
};

}  // namespace benchsupport
