// A test's engine instance and window, a folder for its files, and loading
// a file into a window.
#pragma once

#include <sheetlib2/Wks.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <string>

struct EngineFileTest : ::testing::Test {
    void SetUp() override
    {
        instance = wks2::wksInitialize(wks2::WKSINIT{});
        w = wks2::wksCreateWindow(instance);
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override { wks2::wksTerminate(instance); }

    std::string Path(const char* name) const { return QDir(dir.path()).filePath(name).toStdString(); }
    // Reads a file into the window (the test's own when none is given), over what it held.
    bool Load(const std::string& path, int format, const char16_t* options = u"", wks2::HWKS into = nullptr)
    {
        if (!into) into = w;
        wks2::wksDeleteContents(into);
        wks2::WKS_IMPORT_INFO info;
        info.fileName = shr::GString(path.c_str());
        info.format = format;
        info.options = options;
        loadedSheet = shr::GString();
        const bool ok = wks2::wksLoadFromFile(into, info);
        loadedSheet = info.sheetName;
        return ok;
    }

    QTemporaryDir dir;
    wks2::HWKSINST instance = nullptr;
    wks2::HWKS w = nullptr;
    shr::GString loadedSheet;
};
