// The application's stored settings as the project document reads and
// writes them: integer and string settings, the stored default attributes,
// the raw "Defaults" values and the process-wide options. The application
// installs its registry-backed implementation with SetDocSettings; until
// then an in-memory store answers with the documented defaults.
#pragma once

#include <mfc/CString.h>
#include <winapi/wintypes.h>

#include <map>
#include <utility>

class CLineAttr;
class CFillAttr;
class CMarkerAttr;
class CTextAttr;
class Tablet;

class IDocSettings {
public:
    virtual ~IDocSettings() = default;

    // Profile settings under the application's key.
    virtual int GetSettingInt(const char16_t* section, const char16_t* key, int defaultValue) = 0;
    // False when the value could not be stored.
    virtual bool SetSettingInt(const char16_t* section, const char16_t* key, int value) = 0;
    virtual CString GetSettingString(const char16_t* section, const char16_t* key, const char16_t* defaultValue) = 0;
    virtual void SetSettingString(const char16_t* section, const char16_t* key, const char16_t* value) = 0;

    // The stored default attributes of new objects.
    virtual void LoadDefaultMarkerAttr(CMarkerAttr& attr) = 0;
    virtual void LoadDefaultCalibMarkerAttr(CMarkerAttr& attr) = 0;
    virtual void LoadDefaultLineAttr(CLineAttr& attr) = 0;
    virtual void LoadDefaultTextAttr(CTextAttr& attr) = 0;
    virtual void LoadDefaultFillAttr(CFillAttr& attr) = 0;
    virtual void SaveDefaultMarkerAttr(const CMarkerAttr& attr) = 0;
    virtual void SaveDefaultCalibMarkerAttr(const CMarkerAttr& attr) = 0;
    virtual void SaveDefaultLineAttr(const CLineAttr& attr) = 0;
    virtual void SaveDefaultTextAttr(const CTextAttr& attr) = 0;
    virtual void SaveDefaultFillAttr(const CFillAttr& attr) = 0;

    // Raw "Defaults" values.
    virtual COLORREF GetSnapColor() = 0;  // 4 bytes, default 255
    virtual void SetSnapColor(COLORREF color) = 0;
    virtual COLORREF GetWeedColor() = 0;  // 4 bytes, default 0xff0000
    virtual void SetWeedColor(COLORREF color) = 0;
    virtual bool GetAliasLines() = 0;  // 1 byte, default on
    virtual void SetAliasLines(bool on) = 0;
    virtual bool GetAliasText() = 0;  // 1 byte, default on
    virtual void SetAliasText(bool on) = 0;
    virtual DWORD GetInterpolation() = 0;  // 4 bytes, default 1
    virtual void SetInterpolation(DWORD mode) = 0;

    // "Settings"/"Warp Color" (4 bytes, default 2214544): the background
    // colour of warped images, kept in the process-wide options.
    virtual COLORREF GetWarpColor() = 0;
    virtual void SetGlobalWarpColor(COLORREF color) = 0;
    // Writes the raw 4-byte "Settings"/"Warp Color".
    virtual void WriteWarpColor(COLORREF color) = 0;
    // The page units of the process-wide options and their raw 2-byte
    // value "Settings"/"DefUnit".
    virtual WORD GetGlobalPageUnits() = 0;
    virtual void WriteDefUnit(WORD units) = 0;

    // What the views take from the application: the number of selected
    // objects above which no handles are drawn, the program's folder and
    // the tablet (null while there is none).
    virtual int GetObjectDrawCount() = 0;
    // A value of the product INI file's "Settings" section as text (at most
    // 255 characters); the default without a file.
    virtual CString GetProductIniString(const char16_t* key, const char16_t* defaultValue)
    {
        (void)key;
        return CString(defaultValue);
    }
    virtual CString GetProgramFolder() = 0;
    virtual Tablet* GetTablet() = 0;
};

// The store in effect until the application installs its own: settings
// written during the run are read back; attributes keep their own defaults.
class CMemoryDocSettings : public IDocSettings {
public:
    int GetSettingInt(const char16_t* section, const char16_t* key, int defaultValue) override;
    bool SetSettingInt(const char16_t* section, const char16_t* key, int value) override;
    CString GetSettingString(const char16_t* section, const char16_t* key, const char16_t* defaultValue) override;
    void SetSettingString(const char16_t* section, const char16_t* key, const char16_t* value) override;

    void LoadDefaultMarkerAttr(CMarkerAttr&) override {}
    void LoadDefaultCalibMarkerAttr(CMarkerAttr&) override {}
    void LoadDefaultLineAttr(CLineAttr&) override {}
    void LoadDefaultTextAttr(CTextAttr&) override {}
    void LoadDefaultFillAttr(CFillAttr&) override {}
    void SaveDefaultMarkerAttr(const CMarkerAttr&) override {}
    void SaveDefaultCalibMarkerAttr(const CMarkerAttr&) override {}
    void SaveDefaultLineAttr(const CLineAttr&) override {}
    void SaveDefaultTextAttr(const CTextAttr&) override {}
    void SaveDefaultFillAttr(const CFillAttr&) override {}

    COLORREF GetSnapColor() override { return m_snapColor; }
    void SetSnapColor(COLORREF color) override { m_snapColor = color; }
    COLORREF GetWeedColor() override { return m_weedColor; }
    void SetWeedColor(COLORREF color) override { m_weedColor = color; }
    bool GetAliasLines() override { return m_aliasLines; }
    void SetAliasLines(bool on) override { m_aliasLines = on; }
    bool GetAliasText() override { return m_aliasText; }
    void SetAliasText(bool on) override { m_aliasText = on; }
    DWORD GetInterpolation() override { return m_interpolation; }
    void SetInterpolation(DWORD mode) override { m_interpolation = mode; }

    COLORREF GetWarpColor() override { return m_warpColor; }
    void SetGlobalWarpColor(COLORREF color) override { m_globalWarpColor = color; }
    void WriteWarpColor(COLORREF color) override { m_warpColor = color; }
    WORD GetGlobalPageUnits() override { return m_pageUnits; }
    void WriteDefUnit(WORD units) override { m_pageUnits = units; }

    int GetObjectDrawCount() override { return 10000; }
    CString GetProgramFolder() override { return CString(); }
    Tablet* GetTablet() override { return nullptr; }

protected:
    std::map<std::pair<CString, CString>, int> m_ints;
    std::map<std::pair<CString, CString>, CString> m_strings;
    COLORREF m_snapColor = 255;
    COLORREF m_weedColor = 0xff0000;
    bool m_aliasLines = true;
    bool m_aliasText = true;
    DWORD m_interpolation = 1;
    COLORREF m_warpColor = 2214544;
    COLORREF m_globalWarpColor = 2214544;
    WORD m_pageUnits = 1;
};

// The settings in effect; never null.
IDocSettings& GetDocSettings();
// The product INI file's "Undo Obj Count" as an integer (default 10000):
// moving at least that many objects records no undo step.
int GetUndoObjCount();
// The product INI file's "ErrFlags" as an integer (default 0): printouts show
// the calibration markers while the tablet is on and it is not 0.
int GetErrFlags();
// Installs settings (the caller keeps ownership); null restores the in-memory store.
void SetDocSettings(IDocSettings* settings);
