// The worksheet layer started for a benchmark, with its settings file in a
// temporary folder that goes when the layer ends.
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
        std::ofstream(folder / "wks.ini") << "[Settings]\nDateTimeSupport=0\n";
        wkslib2::wlSetModuleFolder(shr::GString(folder.u16string()));
        wkslib2::WLINIT init;
        init.applicationName = u"Bench";
        init.registryKey = u"Software\\Vantrel Software\\Bench\\5\\Wks\\";
        instance = wkslib2::wlInitialize(init);
    }
    ~WorksheetLayer()
    {
        wkslib2::wlTerminate(instance);
        std::filesystem::remove_all(folder);
    }
    WorksheetLayer(const WorksheetLayer&) = delete;
    WorksheetLayer& operator=(const WorksheetLayer&) = delete;
    std::filesystem::path folder;
    wkslib2::HWKSINST instance = nullptr;
};

}  // namespace benchsupport
