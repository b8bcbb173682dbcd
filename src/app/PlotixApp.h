// The program's single application object: start-up in a fixed order,
// shut-down, the way of every part of the program to the current document,
// view, main frame, status bar, tablet and settings.
#pragma once

#include "doc/Tablet.h"
#include "doc/Product.h"

#include "view/MSDIAPP.h"
#include <bcg/BCGPBars.h>

#include <mfc/CString.h>
#include <winapi/wintypes.h>

#include <memory>
#include <vector>

class CPlotixDoc;
class CPlotixView;
class CMainFrame;
class CPlotixStatusBar;
class CLineAttr;
class CFillAttr;
class CMarkerAttr;
class CTextAttr;

// True from the first steps of start-up until the first project shows.
extern bool g_bStartingUp;

class CPlotixApp : public CMSDIWinApp, public CBCGPWorkspace {
    DECLARE_DYNAMIC(CPlotixApp)
    DECLARE_MESSAGE_MAP()
public:
    CPlotixApp();
    ~CPlotixApp() override;

    // --- start and end
    BOOL InitInstance() override;
    virtual BOOL InitPlotix();
    int ExitInstance() override;

    // --- main-loop hooks
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnIdle(LONG count) override;
    BOOL IsIdleMessage(MSG* msg) override;
    LRESULT ProcessWndProcException(CException* e, const MSG* msg) override;
    CDocument* OpenDocumentFile(LPCTSTR path) override;
    BOOL OnDDECommand(LPTSTR command) override;
    BOOL HandleTestHotKeys(MSG* msg);
    void RunTestHotKey(UINT key);
    // Starts another instance of the program with the project as its one
    // argument; false when it cannot be started.
    virtual bool LaunchSecondInstance(const CString& path);

    // Commands.
    void OnAppAbout();
    void OnFileNew() override;

    // --- current objects
    static CPlotixApp* Get();
    CPlotixDoc* GetDoc(bool quiet = false);
    CPlotixView* GetView(bool quiet = false);
    CMainFrame* GetMainFrame() const { return m_pMainFrame; }
    Tablet* GetTablet() const { return m_Wintab.get(); }
    bool IsProgrammerEnvironment() const;

    // --- settings (the profile under the application key)
    int GetSettingInt(const char16_t* section, const char16_t* entry, int defaultValue);
    bool SetSettingInt(const char16_t* section, const char16_t* entry, int value);
    CString GetSettingString(const char16_t* section, const char16_t* entry, const char16_t* defaultValue);
    bool SetSettingString(const char16_t* section, const char16_t* entry, const char16_t* value);

    // The raw "Defaults" values.
    COLORREF GetSnapColor();
    bool SetSnapColor(COLORREF color);
    COLORREF GetWeedColor();
    bool SetWeedColor(COLORREF color);
    bool GetAliasLines();
    bool SetAliasLines(bool on);
    bool GetAliasText();
    bool SetAliasText(bool on);
    DWORD GetInterpolation();
    bool SetInterpolation(DWORD mode);

    // The stored default attributes of new objects.
    bool SaveDefaultMarkerAttr(const CMarkerAttr& attr);
    CMarkerAttr& LoadDefaultMarkerAttr(CMarkerAttr& attr);
    bool SaveDefaultLineAttr(const CLineAttr& attr);
    CLineAttr& LoadDefaultLineAttr(CLineAttr& attr);
    bool SaveDefaultTextAttr(const CTextAttr& attr);
    CTextAttr& LoadDefaultTextAttr(CTextAttr& attr);
    bool SaveDefaultFillAttr(const CFillAttr& attr);
    CFillAttr& LoadDefaultFillAttr(CFillAttr& attr);
    bool SaveDefaultCalibMarkerAttr(const CMarkerAttr& attr);
    CMarkerAttr& LoadDefaultCalibMarkerAttr(CMarkerAttr& attr);

    // Finds a data file of the program (application-data folders included).
    virtual bool LocateDataFile(const char16_t* name, CString& path);
    const CString& GetIniFile() const { return m_strIniFile; }
    const CString& GetProgramFolder() const { return m_strProgramFolder; }
    int GetObjectDrawCount() const { return m_nObjectDrawCount; }

    // --- start-up steps (called only from InitPlotix)
    virtual BOOL InitFileDirectories();
    virtual BOOL InitPxm();
    virtual BOOL InitGcs();
    virtual BOOL InitVtCrash();
    virtual BOOL InitLogging();
    virtual BOOL InitDocTemplates();
    virtual BOOL InitMainFrame();
    virtual BOOL InitWksSystem();
    virtual BOOL InitMtx();
    virtual BOOL InitGlobals();
    virtual BOOL InitWinTab();
    virtual BOOL InitDocView();
    virtual BOOL InitInternetUpdate();
    virtual BOOL CreatePalettes();

    // The 236 entries of the palette of 8-bit displays (red, green, blue).
    static std::vector<RGBQUAD> MakePaletteEntries();

    CPlotixStatusBar* m_pStatusBar = nullptr;
    CPlotixDoc* m_pCurrentDoc = nullptr;
    CCommandLineInfo m_cmdInfo;
    CMainFrame* m_pMainFrame = nullptr;
    CString m_strIniFile;
    CString m_strProgramFolder;
    std::unique_ptr<Tablet> m_Wintab;
    BYTE m_bPaletteCreated = 0;
    BYTE m_bAutoUpdate = 1;
    int m_nObjectDrawCount = 1000000;
    std::vector<RGBQUAD> m_Palette;  // the palette (empty: none)

protected:
    // Whether a display with a palette of more than 235 free entries is in use.
    virtual bool DisplayNeedsPalette();
    // Whether any coordinate system is known.
    virtual bool HasKnownCoordinateSystems();

private:
    bool m_bWksStarted = false;
    bool m_bMtxStarted = false;
    bool m_bServicesInstalled = false;
    struct Services;
    std::unique_ptr<Services> m_services;
};

// Finds a data file of the program (application-data folders included).
bool LocateAppFile(const char16_t* name, CString& path);

// The current view of the active child frame, or null; without `quiet` a
// missing frame, child or view raises an internal error.
CPlotixView* FindActivePlotixView(bool quiet);
