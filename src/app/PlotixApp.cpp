/*
 * Brings the program up, keeps its current objects reachable and takes it down again. InitInstance
 * wraps InitPlotix, whose steps build on one another: the INI path is found before the steps that
 * read it, and the main frame exists before the worksheet layer and the first document. A step
 * stops the start by returning FALSE or by raising an internal error that InitInstance catches.
 * The nested Services object hands settings, document and tablet of the one application object to
 * the document and drawing code. ExitInstance releases what the start acquired, and the message
 * hooks in between keep exceptions out of the message loop.
 */
#include "PlotixApp.h"

#include "AppLogging.h"
#include "AreaInstall.h"
#include "CalibDialogs.h"
#include "Help.h"
#include "IoReferenceRun.h"
#include "MainLoop.h"
#include "Settings.h"
#include "WksStartup.h"
#include "doc/DigitizeTools.h"
#include "doc/DocAttrServices.h"
#include "doc/DocSettings.h"
#include "doc/GlobalOptions.h"
#include "calib/GcsLibraryGuard.h"
#include "doc/PlotixDoc.h"
#include "doc/ProjectFile.h"
#include "doc/ui/DocUiInstall.h"
#include "grid/DesignerPages.h"
#include "grid/GridDataDlg.h"
#include "io/relievo/RelvBaseMap.h"
#include "inspector/PropertySections.h"
#include "inspector/StyleSections.h"

#include <plotix_err/MessageIds.h>
#include <vtpi/OptionTree.h>
#include "io/Import.h"
#include "io/ImportImage.h"
#include "io/IoExport.h"
#include "io/IoManagerBase.h"
#include "io/corla/CorlaImport.h"
#include "tools/ExtractBitTool.h"
#include "tools/ToolsInstall.h"
#include "raster/ImageCommands.h"
#include "spatial/SpatialCommands.h"
#include "tools/PasteTool.h"
#include "tools/VTIWintab.h"
#include "view/ChildFrame.h"

#include "objects/AttrServices.h"
#include "objects/ui/AttrProps.h"
#include "view/ViewCommands.h"
#include "view/MainFrm.h"
#include "view/PlotixStatusBar.h"
#include "view/PlotixView.h"
#include "view/RlvReport.h"
#include "view/StatusBarGauge.h"
#include "view/ViewAppHooks.h"
#include "KeyboardMouse.h"

#include <plotix_err/CrashHandler.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/Messages.h>
#include <plotix_err/Presenter.h>
#include <plotix_ui/AboutDlg.h>
#include <plotix_ui/SplashWnd.h>
#include <plotix_util/Environment.h>
#include <plvc/Folders.h>
#include <plvc/LibraryState.h>

#include <commonlib/Logger.h>
#include <commonlib/Memory.h>
#include <crskernel/KnownSystems.h>
#include <mfc/Format.h>
#include <rasterlib2/Bitmap.h>
#include <vtexchange/ExportCommit.h>
#include <winapi/Profile.h>
#include <winapi/RegistryBatch.h>

#include <QGuiApplication>
#include <QProcess>


#include <cfenv>
#include <cstdint>
#include <exception>
#include <mfcwnd/AfxRes.h>
#include <winapi/VirtualKeys.h>

// Set by InitPlotix and cleared there again, either just before the update check or by a guard
// object when a step returns early or throws.
bool g_bStartingUp = false;

namespace {

// The same id must go to AfxRegisterString and to the document template, because the template
// finds its names and file extension through it.
constexpr UINT kDocTemplateId = 106;
constexpr UINT kMainFrameId = 104;
constexpr DWORD kOverlappedWindow = 0x00CF0000;
constexpr DWORD kAddToTitle = 0x8000;

// Raises an internal error and does not return, so callers need no return statement after it. The
// line is a parameter because __LINE__ in here would name this helper instead of the place that
// failed.
[[noreturn]] void Fail(const CString& message, int line)
{
    plotix_err::CErrorReporter::Instance().Throw(message, nullptr, plotix_err::SourceName(__FILE__), line);
}

// A whole argument of the command line (never part of a file name).
bool HasSwitch(const char16_t* name, bool ignoreCase)
{
    for (const CString& arg : AfxGetArguments()) {
        // A lone "--" ends the switches. With the arguments "--" and "--quiet", the second is a
        // file name and the search for --quiet gives false. LaunchSecondInstance relies on this
        // when it passes a project path.
        if (arg == u"--") break;
        // The whole argument has to match. With ignoreCase, "--LOADHI" counts as --loadhi; without
        // it, "--Quiet" does not count as --quiet.
        if (ignoreCase ? arg.CompareNoCase(name) == 0 : arg == name) return true;
    }
    return false;
}

// A boolean INI text: "1"/"0", "true"/"false", "yes"/"no", "on"/"off".
bool ParseBool(CString text, bool& value)
{
    // The text is taken by value because it is trimmed and lowered here: " Yes " becomes "yes" and
    // gives true. For any other word the function returns false and leaves value untouched, so the
    // caller's starting value decides.
    text.Trim();
    text.MakeLower();
    if (text == u"1" || text == u"true" || text == u"yes" || text == u"on") value = true;
    else if (text == u"0" || text == u"false" || text == u"no" || text == u"off") value = false;
    else return false;
    return true;
}

// Reads one key of the [Settings] section, with def standing in for a missing key. The buffer is
// zeroed and one element larger than the size passed, so the text is terminated even when a long
// value is cut.
CString ReadIniString(const CString& file, const char16_t* key, const char16_t* def)
{
    char16_t buf[256] = {};
    GetPrivateProfileStringW(u"Settings", key, def, buf, 255, file.GetString());
    return CString(buf);
}

}  // namespace

// What the document and the drawing attributes ask of the application.
struct CPlotixApp::Services : public IDocSettings, public CDocAttrServices {
    // Keeps a reference to the application, which owns this object through m_services. Most calls
    // go straight through to the application; the others read or write the registry, the INI file
    // or the global options.
    explicit Services(CPlotixApp& app) : m_app(app) {}
    CPlotixApp& m_app;

    int GetSettingInt(const char16_t* s, const char16_t* k, int d) override { return m_app.GetSettingInt(s, k, d); }
    bool SetSettingInt(const char16_t* s, const char16_t* k, int v) override { return m_app.SetSettingInt(s, k, v); }
    CString GetSettingString(const char16_t* s, const char16_t* k, const char16_t* d) override
    {
        return m_app.GetSettingString(s, k, d);
    }
    void SetSettingString(const char16_t* s, const char16_t* k, const char16_t* v) override
    {
        m_app.SetSettingString(s, k, v);
    }
    void LoadDefaultMarkerAttr(CMarkerAttr& a) override { m_app.LoadDefaultMarkerAttr(a); }
    void LoadDefaultCalibMarkerAttr(CMarkerAttr& a) override { m_app.LoadDefaultCalibMarkerAttr(a); }
    void LoadDefaultLineAttr(CLineAttr& a) override { m_app.LoadDefaultLineAttr(a); }
    void LoadDefaultTextAttr(CTextAttr& a) override { m_app.LoadDefaultTextAttr(a); }
    void LoadDefaultFillAttr(CFillAttr& a) override { m_app.LoadDefaultFillAttr(a); }
    void SaveDefaultMarkerAttr(const CMarkerAttr& a) override { m_app.SaveDefaultMarkerAttr(a); }
    void SaveDefaultCalibMarkerAttr(const CMarkerAttr& a) override { m_app.SaveDefaultCalibMarkerAttr(a); }
    void SaveDefaultLineAttr(const CLineAttr& a) override { m_app.SaveDefaultLineAttr(a); }
    void SaveDefaultTextAttr(const CTextAttr& a) override { m_app.SaveDefaultTextAttr(a); }
    void SaveDefaultFillAttr(const CFillAttr& a) override { m_app.SaveDefaultFillAttr(a); }
    COLORREF GetSnapColor() override { return m_app.GetSnapColor(); }
    void SetSnapColor(COLORREF c) override { m_app.SetSnapColor(c); }
    COLORREF GetWeedColor() override { return m_app.GetWeedColor(); }
    void SetWeedColor(COLORREF c) override { m_app.SetWeedColor(c); }
    bool GetAliasLines() override { return m_app.GetAliasLines(); }
    void SetAliasLines(bool on) override { m_app.SetAliasLines(on); }
    bool GetAliasText() override { return m_app.GetAliasText(); }
    void SetAliasText(bool on) override { m_app.SetAliasText(on); }
    DWORD GetInterpolation() override { return m_app.GetInterpolation(); }
    void SetInterpolation(DWORD v) override { m_app.SetInterpolation(v); }
    // Reads the stored value, not the one in the global options. The result of the read is not
    // checked, so the starting value of c is the default when nothing is read into it.
    COLORREF GetWarpColor() override
    {
        COLORREF c = 2214544;
        ReadRegistryValue(u"Settings", u"Warp Color", &c, sizeof c);
        return c;
    }
    // Changes the colour for the running program only, while WriteWarpColor changes only the
    // stored value. A change that should take effect now and also be kept needs both calls.
    void SetGlobalWarpColor(COLORREF c) override { GetGlobalOptions().SetWarpColor(c); }
    void WriteWarpColor(COLORREF c) override { WriteRegistryValue(u"Settings", u"Warp Color", &c, sizeof c); }
    // Comes from the options in memory. WriteDefUnit changes only the registry value, which
    // InitGlobals copies into those options at start-up.
    WORD GetGlobalPageUnits() override { return GetGlobalOptions().GetPageUnits(); }
    void WriteDefUnit(WORD units) override { WriteRegistryValue(u"Settings", u"DefUnit", &units, sizeof units); }
    int GetObjectDrawCount() override { return m_app.GetObjectDrawCount(); }
    // The INI path is filled in only after these services are installed, so a call from an earlier
    // start-up step would look up an empty path.
    CString GetProductIniString(const char16_t* key, const char16_t* defaultValue) override
    {
        return ReadIniString(m_app.GetIniFile(), key, defaultValue);
    }
    CString GetProgramFolder() override { return m_app.GetProgramFolder(); }
    // The pointer is borrowed. InitWinTab may replace the tablet and ExitInstance does replace it,
    // which destroys the previous object, so callers should ask again instead of keeping the
    // pointer.
    Tablet* GetTablet() override { return m_app.GetTablet(); }

    // Looks quietly: without a current document the caller gets null and no internal error is
    // raised.
    CPlotixDoc* Document() const override { return m_app.GetDoc(true); }
    int GetProfileInt(const char16_t* s, const char16_t* k, int d) const override
    {
        return m_app.GetSettingInt(s, k, d);
    }
    CTextAttr GetDefaultTextAttr() const override { return LoadTextAttrDefault(u"P5 Text Attr"); }
};

IMPLEMENT_DYNAMIC(CPlotixApp, CMSDIWinApp)

BEGIN_MESSAGE_MAP(CPlotixApp, CMSDIWinApp)
ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
ON_COMMAND(ID_FILE_NEW, OnFileNew)
ON_COMMAND(ID_FILE_PRINT_SETUP, OnFilePrintSetup)
END_MESSAGE_MAP()

CPlotixApp::CPlotixApp() : CMSDIWinApp(plotix_app::kProductName), m_Wintab(std::make_unique<NullTablet>())
{
    // The NullTablet from the initialiser list is already in place here, so GetTablet has an
    // object to return before InitWinTab runs and also when no real tablet is wanted.
    if (HasSwitch(u"--loadhi", true)) shr::ReserveBottomMemory();
    EnableHtmlHelp();
}

CPlotixApp::~CPlotixApp()
{
    // The destructor body runs before the members are destroyed, so the areas let go of the
    // services while m_services still exists.
    if (m_bServicesInstalled) plotix_app::UninstallAreaServices();
}

// Null when there is no application object or when it is of another class. LocateAppFile depends
// on this to work without a CPlotixApp.
CPlotixApp* CPlotixApp::Get() { return dynamic_cast<CPlotixApp*>(AfxGetApp()); }

bool CPlotixApp::IsProgrammerEnvironment() const { return plotix_util::IsProgrammerEnvironment(); }

bool LocateAppFile(const char16_t* name, CString& path)
{
    CPlotixApp* app = CPlotixApp::Get();
    // Goes through the virtual LocateDataFile when the application exists, so that an override of
    // it also applies to callers of this free function.
    return app ? app->LocateDataFile(name, path) : plvc::LocateFile(name, path, true);
}

bool CPlotixApp::LocateDataFile(const char16_t* name, CString& path) { return plvc::LocateFile(name, path, true); }

BOOL CPlotixApp::InitInstance()
{
    shr::ScopedLogMessage scope(u"CPlotixApp::InitInstance");
    // the settings that the start-up changes are written once, when it ends
    winapi::RegistryBatch settings;
    try {
        CMSDIWinApp::InitInstance();
        return InitPlotix();
    } catch (...) {
        // Reporting can itself throw. The inner catch swallows that, so a failed start still ends
        // as FALSE and no exception leaves InitInstance.
        try {
            plotix_err::HandleException(plotix_app::kSourceName, __LINE__, true);
        } catch (...) {
        }
        return FALSE;
    }
}

// Runs the start-up steps in a fixed order. FALSE ends the program without entering the message
// loop; a step that throws is handled in InitInstance. Before moving a step, check what it reads:
// the splash needs the parsed command line, InitGlobals and InitWinTab need m_strIniFile, and the
// worksheet layer needs m_pMainWnd.
BOOL CPlotixApp::InitPlotix()
{
    shr::ScopedLogMessage scope(u"CPlotixApp::InitPlotix");
    // 1. quiet: no message boxes, only the log
    if (HasSwitch(u"--quiet", false))
        plotix_err::CErrorReporter::Instance().ClearFlag(plotix_err::CErrorReporter::FLAG_SHOW_BOXES);
    // 2. the program's window procedure in front of every window
    AfxSetWndProcWrapper(&AppWndProc);
    g_bStartingUp = true;
    // Start-up ends with this function, also when a step fails.
    const struct EndOfStartUp {
        // Runs on every way out of InitPlotix, exceptions included, so the flag cannot stay set
        // after a failed start.
        ~EndOfStartUp() { g_bStartingUp = false; }
    } endOfStartUp;
    // 3. command line, and logging into memory until the log file opens
    m_cmdInfo = CCommandLineInfo();
    // Parsed early because the choice of splash screen, the unregister exit and InitDocView all
    // depend on m_nShellCommand.
    ParseCommandLine(m_cmdInfo);
    shr::g_Logger.Enable(true);
    // 4. terminate handler, settings key, workspace, recent files
    std::set_terminate(&PlotixTerminate);
    SetRegistryKey(u"Vantrel Software");
    // The profile name ends in the major version, so another major version works with its own
    // settings. It has to be set before LoadStdProfileSettings, which reads the recent files from
    // the profile.
    m_pszProfileName = mfc::Format(u"%s\\%d", CString(plotix_app::kProductName), plotix_app::kMajorVersion);
    SetRegistryBase(u"BCGSettings");
    InitContextMenuManager();
    LoadStdProfileSettings(5);
    if (!m_bServicesInstalled) {
        m_services = std::make_unique<Services>(*this);
        // The one object is passed twice because it implements both interfaces, IDocSettings and
        // CDocAttrServices. The flag keeps a second run from replacing services that the areas
        // already use, and tells the destructor whether there is anything to uninstall.
        plotix_app::InstallAreas(*m_services, *m_services);
        m_bServicesInstalled = true;
    }
    // 5. help
    CString help;
    // A missing help file does not stop the start; the help path then stays as it was. The INI
    // file below is treated differently: without it the start ends.
    if (LocateAppFile(u"Plotix.chm", help)) m_pszHelpFilePath = help;
    // 6. splash
    plotix_ui::CSplashWnd::EnableSplashScreen(m_cmdInfo.m_nShellCommand != CCommandLineInfo::AppUnregister &&
                                              m_cmdInfo.m_nShellCommand !=
                                                  CCommandLineInfo::RestartByRestartManager);
    // 7. the product INI file
    if (!LocateAppFile(u"Plotix.ini", m_strIniFile)) {
        plotix_err::CErrorReporter::Instance().ErrorMsg(plotix_err::FmtMsg(plotix_err::MSG_PROGRAM_FILE_MISSING, CString(u"Plotix.ini")), u"Plotix",
                                                        plotix_app::kSourceName, __LINE__);
        return FALSE;
    }
    // 8 - 10. folders, bitmap temporary files, program folder, coordinate systems
    InitFileDirectories();
    InitPxm();
    m_strProgramFolder = GetStartupFolder();
    {
        shr::ScopedLogMessage gcs(u"Init GCS");
        InitGcs();
    }
    // 11. primary instance (the one that keeps the log), crash reporter and log file
    ClaimPrimaryInstance();
    InitVtCrash();
    InitLogging();
    // What a kill or crash left of the exports into the folders of recent
    // exports is finished or undone.
    std::vector<std::string> unfinished;
    // Has to come after InitLogging, since each problem found is sent to the log at once. The list
    // is kept for the message to the user at the end of the start.
    vtio::RecoverRecentExports(&unfinished);
    for (const std::string& problem : unfinished)
        shr::g_Logger.SendVA(shr::LOG_ERROR, u"An interrupted export could not be completed: %s",
                             CString::FromUtf8(problem));
    // 12. at least one known coordinate system
    if (!HasKnownCoordinateSystems()) Fail(u"Passert failed: gcs::GCSKnownSystemsList.Count() > 0", __LINE__);
    // 13 - 14. document template, older settings, file type
    InitDocTemplates();
    MigrateRegistrySettings();
    RegisterProjectFileType();
    // Unregistering ends here with FALSE, before the main window is created.
    if (m_cmdInfo.m_nShellCommand == CCommandLineInfo::AppUnregister) return FALSE;
    if (!RegisterGaugeClass(nullptr)) {
        plotix_err::CErrorReporter::Instance().ErrorMsg(plotix_err::FmtMsg(plotix_err::MSG_REGISTER_CLASS_FAILED, CString(u"VT_Gauge")), u"Plotix",
                                                        plotix_app::kSourceName, __LINE__);
        return FALSE;
    }
    // 16. main frame
    if (!InitMainFrame()) return FALSE;
    // 17 - 18. worksheet library and math-text control
    if (!InitWksSystem()) return FALSE;
    if (!InitMtx()) return FALSE;
    // 19. globals and tablet
    InitGlobals();
    InitWinTab();
    // 20. the first project
    if (!InitDocView()) return FALSE;
    // What the recovery of the exports left, the user is told with where
    // the files are, once the main window is there.
    const std::string secret = vtio::TakeExportSecretProblem();
    // One message box covers all problems. Start-up is already complete at this point, so the
    // warning does not change the result.
    if (!unfinished.empty() || !secret.empty()) {
        // The entries are separated by a blank line, but only when text already holds something.
        // With an empty secret and two problems, the first starts the text directly and the second
        // follows after two line breaks.
        std::string text = secret;
        for (const std::string& problem : unfinished)
            text += (text.empty() ? "" : "\n\n") + std::string("An interrupted export could not be completed: ") + problem;
        plotix_err::CErrorReporter::Instance().WarnMsg(plotix_err::CErrorReporter::STYLE_WARNING, CString::FromUtf8(text),
                                                       nullptr, plotix_app::kSourceName, __LINE__);
    }
    // 21 - 22.
    g_bStartingUp = false;
    InitInternetUpdate();
    // 23. developer machines
    if (IsProgrammerEnvironment() && m_pMainWnd) {
        CString title;
        m_pMainWnd->GetWindowText(title);
        m_pMainWnd->SetWindowText((CString(u"***DEV*** ") + title).GetString());
    }
    return TRUE;
}

// If the available memory comes back as zero, no limit is set and the library keeps the one it
// has.
BOOL CPlotixApp::InitPxm()
{
    // The bitmap library keeps no temporary files between runs here. Images
    // are weighed against the memory available now: no bitmap takes more,
    // and an image file that needs more than a quarter of it (at most
    // 500,000,000 bytes) is read only when the user says so.
    if (const std::uint64_t available = pxm::AvailablePhysicalMemory()) pxm::SetMemoryLimit(available);
    return TRUE;
}

BOOL CPlotixApp::InitGcs()
{
    // Called for its effect of obtaining the guard during start-up; ExitInstance gets the guard
    // through the same function and shuts it down.
    GetGcsLibraryGuard();
    return TRUE;
}

// Asked after InitGcs. False makes InitPlotix raise an internal error, so the program does not
// start without a coordinate system.
bool CPlotixApp::HasKnownCoordinateSystems()
{
    return gcs::GCSKnownSystemsList::Instance().Count() > 0;
}

BOOL CPlotixApp::InitDocTemplates()
{
    shr::ScopedLogMessage scope(u"CPlotixApp::InitDocTemplates");
    // Seven fields separated by line breaks, in the order MFC expects: window title (empty here),
    // document name, name for new documents, file filter, extension, registry type id and registry
    // type name. The empty first field must stay, or all the others move up by one.
    AfxRegisterString(kDocTemplateId, u"\nPlot\nPlot\nPlotix Files (*.pjt)\n.pjt\nPlotix4.Document\nPlotix Document");
    // The template is added only when there is none, so a repeated call does not register the
    // document type twice.
    if (GetDocTemplates().empty()) {
        AddDocTemplate(new CMultiDocTemplate(kDocTemplateId, RUNTIME_CLASS(CPlotixDoc), RUNTIME_CLASS(CChildFrame),
                                             RUNTIME_CLASS(CPlotixView)));
    }
    EnableShellOpen();
    RegisterShellFileTypes(FALSE);
    return TRUE;
}

BOOL CPlotixApp::InitMainFrame()
{
    shr::ScopedLogMessage scope(u"CPlotixApp::InitMainFrame");
    auto* frame = new CMainFrame;
    // m_pMainWnd and m_pMainFrame are set only after the frame has loaded, so later steps do not
    // meet a frame without a window.
    if (!frame->LoadFrame(kMainFrameId, kOverlappedWindow | kAddToTitle)) {
        delete frame;
        return FALSE;
    }
    m_pMainWnd = frame;
    m_pMainFrame = frame;
    // The start-up show state counts only when no saved placement could be restored.
    // SW_SHOWDEFAULT is replaced by SW_SHOW.
    if (!frame->RestoreWindowPlacement(false)) frame->ShowWindow(m_nCmdShow == SW_SHOWDEFAULT ? SW_SHOW : m_nCmdShow);
    frame->UpdateWindow();
    m_pStatusBar = GetPlotixStatusBar();
    return TRUE;
}

BOOL CPlotixApp::InitWksSystem()
{
    // the worksheet library starts once per process
    if (m_bWksStarted) return TRUE;
    // The flag takes the result of the start, so a failed start can be tried again. ExitInstance
    // clears it after stopping the layer.
    m_bWksStarted = plotix_app::StartWorksheetLayer(m_pMainWnd, m_pszAppName);
    return m_bWksStarted ? TRUE : FALSE;
}

BOOL CPlotixApp::InitMtx()
{
    if (m_bMtxStarted) return TRUE;
    // Set before the work, unlike the worksheet flag, and each path returns TRUE, so this step
    // cannot stop the start.
    m_bMtxStarted = true;
    CString lbt;
    LocateAppFile(u"template.lbt", lbt);
    return TRUE;
}

// Sets up the common library and the global options. It reads the draw count from m_strIniFile, so
// the INI file must have been found before.
BOOL CPlotixApp::InitGlobals()
{
    shr::ScopedLogMessage scope(u"CPlotixApp::InitGlobals");
    plvc::SetLogPerInch(1000000);
    CString attrib, lbt;
    LocateAppFile(u"Attrib.ini", attrib);
    LocateAppFile(u"template.lbt", lbt);
    const CString appDataSub = mfc::Format(u"%d/", plotix_app::kMajorVersion);
    // Files that were not found are passed as null and not as an empty path. The subfolder is the
    // major version with a slash, for example "7/" for version 7. A failure raises an internal
    // error.
    if (!plvc::InitvtcomLib(u"", attrib.IsEmpty() ? nullptr : attrib.GetString(),
                            lbt.IsEmpty() ? nullptr : lbt.GetString(), appDataSub.GetString(), false))
        Fail(u"Passert failed: Couldn't init vtcom lib.", __LINE__);
    CreatePalettes();
    // Page units start at 1 in case no value is stored. Only the low 16 bits are passed on, which
    // fits the WORD that WriteDefUnit stores.
    DWORD units = 1;
    ReadRegistryValue(u"Settings", u"DefUnit", &units, sizeof units);
    GetGlobalOptions().SetPageUnits(static_cast<WORD>(units & 0xFFFF));
    // A missing key gives 10000. A key that is there but unusable leaves m_nObjectDrawCount at its
    // initial value from the class.
    const CString drawCount = ReadIniString(m_strIniFile, u"Object Draw Count", u"10000");
    if (!drawCount.IsEmpty()) {
        const std::string text = CString(drawCount).Trim().ToUtf8();
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(text.c_str(), &end, 10);
        // The whole text must be one number within the range of int. "2500" is taken; "25x" is
        // refused because end stops at the x, and a number too large for long is refused through
        // errno, which is why errno is cleared before the call.
        if (!text.empty() && !*end && !errno && v >= INT_MIN && v <= INT_MAX) m_nObjectDrawCount = static_cast<int>(v);
    }
    GetGlobalOptions().SetDrawingEnabled(true);
    GetGlobalOptions().SetMaxDigitizePoints(0xFFFFFFF);
    GetGlobalOptions().SetCoordMode(1);
    plvc::CopyAppDataFile("Attrib.ini");
    plvc::CopyAppDataFile("Plotix.ini");
    plvc::CopyAppDataFile("template.lbt");
    return TRUE;
}

// Builds a 6 x 6 x 6 colour cube followed by 20 greys: 216 + 20 = 236 entries. Blue changes
// fastest, so cube entry (i, j, k) is at 36i + 6j + k, and pure red (5, 0, 0) is at 180.
std::vector<RGBQUAD> CPlotixApp::MakePaletteEntries()
{
    std::vector<RGBQUAD> entries;
    entries.reserve(236);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            for (int k = 0; k < 6; ++k) {
                RGBQUAD q{};
                // Steps 0 to 5 become 0, 51, 102, 153, 204 and 255.
                q.rgbRed = static_cast<BYTE>(i * 255 / 5);
                q.rgbGreen = static_cast<BYTE>(j * 255 / 5);
                q.rgbBlue = static_cast<BYTE>(k * 255 / 5);
                entries.push_back(q);
            }
    for (int g = 0; g < 20; ++g) {
        RGBQUAD q{};
        // The greys run from 0 to 255 in 19 steps with integer division, so g = 1 gives 13 and g =
        // 10 gives 134. Black and white therefore appear twice, once in the cube and once here.
        q.rgbRed = q.rgbGreen = q.rgbBlue = static_cast<BYTE>(g * 255 / 19);
        entries.push_back(q);
    }
    return entries;
}

bool CPlotixApp::DisplayNeedsPalette()
{
    // displays of this system are true-colour
    return false;
}

BOOL CPlotixApp::CreatePalettes()
{
    // With the answer of this class m_Palette stays empty and the flag stays 0; only an override
    // of DisplayNeedsPalette leads to the entries being built.
    if (DisplayNeedsPalette()) {
        m_Palette = MakePaletteEntries();
        m_bPaletteCreated = 1;
    }
    return TRUE;
}

BOOL CPlotixApp::InitWinTab()
{
    shr::ScopedLogMessage scope(u"CPlotixApp::InitWinTab");
    const CString text = ReadIniString(m_strIniFile, u"Disable Wintab", u"0");
    bool disabled = true;
    // A tablet is used only when the INI text clearly says that it is not disabled. "0", which is
    // also the default for a missing key, passes; "1", an empty value or an unknown word leaves
    // the NullTablet in place.
    if (!text.IsEmpty() && ParseBool(text, disabled) && !disabled) {
        if (IsProgrammerEnvironment()) {
            m_Wintab = std::make_unique<MockTablet>();
            shr::g_Logger.Send(8, shr::GString(u"Mock tablet started."));
        } else {
            shr::g_Logger.Send(8, shr::GString(u"Attempting Wintab initialization."));
            m_Wintab = std::make_unique<CVTIWintab>();
            // The result is not looked at, so a tablet that cannot be initialised does not stop
            // the start here.
            m_Wintab->Initialize();
        }
    }
    if (!m_Wintab) Fail(u"Passert failed: m_Wintab", __LINE__);
    return TRUE;
}

BOOL CPlotixApp::InitDocView()
{
    shr::ScopedLogMessage scope(u"CPlotixApp::InitDocView");
    if (m_cmdInfo.m_nShellCommand == CCommandLineInfo::FileNew) {
        m_nCmdShow = SW_SHOWNORMAL;
        // Cleared so that GetDoc below looks for the document just created and does not return a
        // remembered one.
        m_pCurrentDoc = nullptr;
        // Calls the base version directly; painting the view and clearing the modified flag, which
        // the override would do, follow below for both branches.
        CMSDIWinApp::OnFileNew();
    } else if (!ProcessShellCommand(m_cmdInfo)) {
        return FALSE;
    }
    CPlotixDoc* doc = GetDoc(true);
    CPlotixView* view = GetView(true);
    if (doc && view) {
        // Undo is off while the view is painted and zoomed, so that the first zoom does not become
        // a step the user could undo. Both calls must stay in pairs.
        doc->DisableUndo();
        view->UpdateWindow();
        view->ZoomFullExtents();
        doc->EnableUndo();
    }
    // The start-up work must not make a fresh or just opened project look edited. A missing
    // document or view is no failure here.
    if (doc) doc->SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CPlotixApp::InitInternetUpdate()
{
    shr::ScopedLogMessage scope(u"CPlotixApp::InitInternetUpdate");
    // The value is 1 while the program runs and ExitInstance sets it back to 0, so a run that ends
    // without ExitInstance leaves 1 behind.
    SetSettingInt(u"Settings", u"CheckUpdate", 1);
    if (m_pMainFrame) m_pMainFrame->CheckForAnnouncement(true);
    return TRUE;
}

// Takes things down while the objects they depend on are still alive. The frame and status bar
// pointers are only cleared, not deleted, so GetMainFrame returns null from then on. The window
// procedure wrapper goes before the coordinate system library is shut down.
int CPlotixApp::ExitInstance()
{
    shr::g_Logger.Send(4, shr::GString(u"ExitInstance"));
    winapi::RegistryBatch settings;
    SetSettingInt(u"Settings", u"CheckUpdate", 0);
    m_Palette.clear();
    m_bPaletteCreated = 0;
    plotix_app::StopWorksheetLayer();
    m_bWksStarted = false;
    CleanState();
    m_pStatusBar = nullptr;
    m_pMainFrame = nullptr;
    // The tablet's driver watches Qt's events and is kept by a loader that
    // static destruction ends before this object: the tablet goes now,
    // while both still live.
    m_Wintab = std::make_unique<NullTablet>();
    AfxSetWndProcWrapper(nullptr);
    GetGcsLibraryGuard().Shutdown();
    return CMSDIWinApp::ExitInstance();
}

// --- current objects

CPlotixView* FindActivePlotixView(bool quiet)
{
    // Walks from the main window to the active child and its active view. The casts give null for
    // a window of another class, which is treated like a missing one.
    auto* frame = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
    if (!frame) {
        if (!quiet) Fail(u"Passert failed: Frame not found!", __LINE__);
        return nullptr;
    }
    CMDIChildWnd* child = frame->MDIGetActive();
    if (!child) {
        if (!quiet) Fail(u"Passert failed: Child not found", __LINE__);
        return nullptr;
    }
    auto* view = dynamic_cast<CPlotixView*>(child->GetActiveView());
    if (!view && !quiet) Fail(u"Passert failed: View not found!", __LINE__);
    return view;
}

// Tries the remembered document, then the one CPlotixDoc calls current, then that of the active
// view. Without quiet, a missing frame, child or view already raises its own error in
// FindActivePlotixView, so the last message appears only when a view exists but has no CPlotixDoc.
CPlotixDoc* CPlotixApp::GetDoc(bool quiet)
{
    if (m_pCurrentDoc) return m_pCurrentDoc;
    if (CPlotixDoc* doc = CPlotixDoc::GetCurrent()) return doc;
    if (CPlotixView* view = FindActivePlotixView(quiet)) {
        // The qualified call uses CView's own GetDocument and not one that CPlotixView may
        // declare; the cast then checks the type.
        if (auto* doc = dynamic_cast<CPlotixDoc*>(static_cast<CView*>(view)->CView::GetDocument())) return doc;
    }
    if (!quiet) Fail(u"Passert failed: No current document!", __LINE__);
    return nullptr;
}

CPlotixView* CPlotixApp::GetView(bool quiet)
{
    // This first lookup is quiet even when the caller is not, because the views of the current
    // document are still to be tried. The first CPlotixView among them is returned.
    if (CPlotixView* view = FindActivePlotixView(true)) return view;
    if (CPlotixDoc* doc = GetDoc(quiet)) {
        for (CView* v : doc->GetViews())
            if (auto* pv = dynamic_cast<CPlotixView*>(v)) return pv;
    }
    if (!quiet) Fail(u"Passert failed: PlotixView not found!", __LINE__);
    return nullptr;
}

// --- main-loop hooks

BOOL CPlotixApp::PreTranslateMessage(MSG* msg)
{
    try {
        // The splash screen sees each message first, and one that it consumes goes no further.
        if (plotix_ui::CSplashWnd::PreTranslateAppMessage(msg)) return TRUE;
        // The result is ignored, so a test key is still processed as an ordinary key. Errors that
        // a test raises on purpose end up in the catch below.
        if (IsProgrammerEnvironment()) HandleTestHotKeys(msg);
        return CMSDIWinApp::PreTranslateMessage(msg);
    } catch (...) {
        try {
            plotix_err::HandleException(plotix_app::kSourceName, __LINE__, true);
        } catch (...) {
        }
        return FALSE;
    }
}

BOOL CPlotixApp::OnIdle(LONG count) { return CMSDIWinApp::OnIdle(count); }

BOOL CPlotixApp::IsIdleMessage(MSG* msg)
{
    // Idle work is not started again after a timer message; otherwise a running timer would set it
    // off at every tick.
    if (msg && msg->message == WM_TIMER) return FALSE;
    return CMSDIWinApp::IsIdleMessage(msg);
}

LRESULT CPlotixApp::ProcessWndProcException(CException* e, const MSG* msg)
{
    plotix_err::CErrorReporter::Instance().ExceptionMsg(e, false, u"Plotix", plotix_app::kSourceName, __LINE__);
    // Without a message there is no window or message number from which to choose a fallback
    // result.
    if (!msg) return 0;
    return WndProcFallbackResult(CWnd::FromHandle(msg->hwnd), msg->message, msg->wParam, msg->lParam);
}

CDocument* CPlotixApp::OpenDocumentFile(LPCTSTR path) { return CMSDIWinApp::OpenDocumentFile(path); }

BOOL CPlotixApp::OnDDECommand(LPTSTR command)
{
    const CString cmd(command ? command : u"");
    // The frame of an open command takes 7 characters in front of the path and 3 behind it, so 10
    // is the shortest length. [open("a.pjt")] has 7 + 5 + 3 = 15.
    if (cmd.GetLength() < 10) return FALSE;
    shr::g_Logger.SendVA(8, u"DDE Command '%s'", cmd);
    CPlotixDoc* doc = GetDoc(true);
    // Without a document, or with one that is still empty, this instance handles the command
    // itself. Once the document holds objects, the project goes to a second instance so that the
    // current work stays open.
    if (!doc || doc->GetDisplayList().IsEmpty()) return CMSDIWinApp::OnDDECommand(command);
    CString path;
    if (!ParseDDEOpenPath(cmd, path)) return FALSE;
    if (m_pStatusBar) {
        m_pStatusBar->SetIdleText(u"Launching another Plotix...");
        m_pStatusBar->SetPaneTextIfCreated(0, u"Launching another Plotix...");
    }
    return LaunchSecondInstance(path) ? TRUE : FALSE;
}

bool CPlotixApp::LaunchSecondInstance(const CString& path)
{
    const CString program = GetStartupName(true);
    if (program.IsEmpty()) Fail(u"Passert failed: modSize > 0", __LINE__);
    // The joined text is only for the log. The new process gets its arguments as a list, so blanks
    // in the path need no quoting.
    shr::g_Logger.SendVA(4, u"Launching Plotix: '%s'", program + CString(u" ") + path);
    // the path goes to the new instance as one argument, after the end of the switches
    const QStringList args{QStringLiteral("--"), QString::fromUtf16(path.GetString())};
    if (!QProcess::startDetached(QString::fromUtf16(program.GetString()), args)) {
        shr::g_Logger.SendVA(1, u"Couldn't launch another instance of Plotix, error was %u", static_cast<unsigned>(errno));
        return false;
    }
    return true;
}

void CPlotixApp::OnAppAbout()
{
    plotix_ui::CAboutDlg dlg;
    dlg.DoModal();
}

void CPlotixApp::OnFileNew()
{
    // The base class creates the document; afterwards the view is painted at once and the modified
    // flag cleared, so an untouched new project does not count as changed.
    CMSDIWinApp::OnFileNew();
    if (CPlotixView* view = GetView(true)) view->UpdateWindow();
    if (CPlotixDoc* doc = GetDoc(true)) doc->SetModifiedFlag(FALSE);
}

BOOL CPlotixApp::HandleTestHotKeys(MSG* msg)
{
    // Control is asked from the keyboard's present state, since the message carries only the key.
    if (!msg || msg->message != 0x0100 || !(QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier))
        return FALSE;
    // This list and the cases in RunTestHotKey belong together: a new test needs its key in both.
    for (UINT key : {0x70u, 0x71u, 0x72u, 0x73u, 0x74u, 0x7Bu})
        if (msg->wParam == key) RunTestHotKey(key);
    return FALSE;
}

void CPlotixApp::RunTestHotKey(UINT key)
{
    auto& reporter = plotix_err::CErrorReporter::Instance();
    switch (key) {
    case VK_F1: {
        // Turns on trapping for division by zero, so that the division below raises a signal
        // instead of giving infinity. The volatile variables keep the compiler from working out
        // the result in advance.
        feenableexcept(FE_DIVBYZERO);
        volatile float zero = 0.0f;
        volatile float r = 1.0f / zero;
        (void)r;
        break;
    }
    case 0x71: {
        const CString src = GetSettingString(u"test", u"src", u"/tmp/plotix-test/src");
        const CString dest = GetSettingString(u"test", u"dest", u"/tmp/plotix-test/dest");
        (void)dest;  // the run only starts projects; nothing is written
        IoReferenceTest(src);
        break;
    }
    case 0x72: {
        shr::ScopedLogMessage scope(u"PLOTIX TEST - Throwing internal error.");
        // Needs no break, because Fail does not return; the exception is caught and reported in
        // PreTranslateMessage when the test is started by its key.
        Fail(u"Passert failed: Assert which is supposed to throw an internal error.", __LINE__);
    }
    case 0x73: {
        shr::ScopedLogMessage scope(u"PLOTIX TEST - Throwing internal warning.");
        reporter.ThrowWarn(u"Assert which is supposed to show a warning.", nullptr,
                           plotix_err::SourceName(__FILE__), __LINE__);
    }
    case 0x74: {
        shr::ScopedLogMessage scope(u"PLOTIX TEST - Error.");
        reporter.ErrorMsg(u"This is an error.", u"Plotix", plotix_app::kSourceName, __LINE__);
        break;
    }
    case 0x7B: {
        shr::ScopedLogMessage scope(u"PLOTIX TEST - SimulateDebugCrash.");
        plotix_err::CrashSimulate();
        break;
    }
    default: break;
    }
}
