// The tablet over Qt tablet events for the tests, whatever the platform
// (offscreen delivers no real pens; the tests send QTabletEvents).
#pragma once

#include <wintab/QtTabletDriver.h>

class QtDriverLoader : public wintab::IWintabLoader {
public:
    CString GetDriverPath() override { return u"Qt tablet input (test)"; }
    bool DriverExists(const CString&) override { return true; }
    wintab::IWintabDriver* Load(const CString&) override { return &driver; }
    void Unload(wintab::IWintabDriver*) override {}
    CString GetLastErrorText() override { return CString(); }
    wintab::QtTabletDriver driver;
};
