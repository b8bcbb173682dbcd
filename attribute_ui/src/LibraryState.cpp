/*
 * Keeps the settings that the attribute code shares in one process-wide record, together with the
 * colour table, the line-style table and the pattern manager. The record is built on first use,
 * here while the library loads, and InitvtcomLib later completes it with screen metrics, file
 * paths and imported tables. Accessors and setters go through GetLibraryState, so they see the
 * same object. Start-up has to run before the tables are relied on, because construction only
 * creates them.
 */
#include <plvc/ColorTable.h>
#include <plvc/Folders.h>
#include <plvc/LibraryState.h>
#include <plvc/LineStyleTable.h>
#include <plvc/PatternManager.h>

#include "LocalUtil.h"

#include <mfc/Exceptions.h>
#include <shrgui/PaletteWnd.h>
#include <vtpi/PageUnits.h>

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace plvc {

// ---- pattern-manager seam
// The pattern manager is created with the record, initialised at start-up
// and destroyed first at exit.
namespace {
CPatternManager* CreatePatternManager() { return new CPatternManager; }
void InitializePatternManager(CPatternManager* manager)
{
    if (manager) manager->Initialize();
}
void DestroyPatternManager(CPatternManager* manager) { delete manager; }
}  // namespace

namespace {

bool g_errorOutput = true;

// Without a screen (no GUI application yet, or none at all) the metrics
// keep their usual values and are read again at start-up.
bool ReadDisplayMetrics(CLibraryState& s)
{
    // The cast yields null both for a missing application and for one that has no GUI, so a single
    // test covers the two cases.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return false;
    s.displayLogPerInchX = static_cast<int>(std::lround(screen->logicalDotsPerInchX()));
    s.displayLogPerInchY = static_cast<int>(std::lround(screen->logicalDotsPerInchY()));
    // Qt reports geometry in device-independent pixels; the ratio turns it into physical ones, so
    // 1536 x 864 at 1.25 becomes 1920 x 1080.
    QSize size = screen->geometry().size() * screen->devicePixelRatio();
    s.screenWidth = size.width();
    s.screenHeight = size.height();
    return true;
}

// Constant-initialised, so the value that the record's constructor stores during load is not
// overwritten by a later initialisation.
bool g_metricsRead = false;

}  // namespace

CLibraryState::CLibraryState()
    : colorTable(std::make_unique<CColorTable>()), lineStyleTable(std::make_unique<CLineStyleTable>())
{
    g_metricsRead = ReadDisplayMetrics(*this);
    outputResolution = displayLogPerInchX;
    patternManager = CreatePatternManager();
}

CLibraryState::~CLibraryState()
{
    // The manager is a raw pointer owned by the record, so it has to be deleted by hand; the
    // tables are released explicitly to fix the order.
    DestroyPatternManager(patternManager);
    patternManager = nullptr;
    lineStyleTable.reset();
    colorTable.reset();
}

CLibraryState& GetLibraryState()
{
    static CLibraryState state;
    return state;
}

namespace {

// Library load: the record exists from here on.
const char g_moduleAnchor = 0;
// The handle is only the address of a private constant. InitvtcomLib tests it for null and needs
// nothing more from it.
struct LibraryLoad {
    LibraryLoad()
    {
        GetLibraryState().moduleHandle = &g_moduleAnchor;
        // the grid of the line-style editor's template
        if (!shrgui::CPaletteWnd::RegisterWndClass()) AfxThrowResourceException();
    }
} g_libraryLoad;

// The given path, or the data file found by name; false (with message
// 17834) when neither.
bool FixFile(const char16_t* given, const char16_t* name, CString& out)
{
    // A given path is taken as it stands, without looking whether the file exists.
    if (given) {
        out = given;
        return true;
    }
    CString found;
    if (!LocateFile(name, found, true)) return ErrorBox(17834, name);
    out = found;
    return true;
}

}  // namespace

// Returns false at the first step that fails and keeps what earlier steps stored: if the template
// file is not found, the attribute path is already set but no table has been imported.
bool InitvtcomLib(const char16_t*, const char16_t* attribFile, const char16_t* lineTemplateFile,
                  const char16_t* appDataPath, bool skipPatterns)
{
    CLibraryState& s = GetLibraryState();
    if (!s.moduleHandle) {
        ShowMessageBox(u"Internal Error!",
                       u"InitvtcomLib: No global caller instance object!\r\nContact Vantrel Software Technical Support.",
                       MB_ICONHAND | MB_TASKMODAL | MB_OK);
        return false;
    }
    // Metrics are read until one attempt succeeds and then left alone, so a repeated call keeps
    // values set through SetDisplayLogPerInch.
    if (!g_metricsRead && ReadDisplayMetrics(s)) {
        g_metricsRead = true;
        s.outputResolution = s.displayLogPerInchX;
    }
    if (!FixFile(attribFile, u"Attrib.ini", s.attribFilePath)) return false;
    if (!FixFile(lineTemplateFile, u"template.lbt", s.lineTemplatePath)) return false;
    if (appDataPath) s.appDataPath = appDataPath;
    s.pictureFillPage = 1;
    s.customPatternPicker = 1;
    s.colorTable->Import(nullptr);
    if (!s.lineStyleTable->Import(nullptr)) return false;
    if (!skipPatterns) InitializePatternManager(s.patternManager);
    return true;
}

CColorTable* GetGlobalColorTable() { return GetLibraryState().colorTable.get(); }
CLineStyleTable* GetGlobalLineStyleTable() { return GetLibraryState().lineStyleTable.get(); }
CPatternManager* GetPatternManager() { return GetLibraryState().patternManager; }

void SetLogPerInch(int logPerInch) { GetLibraryState().logPerInch = logPerInch; }

void SetPageUnits(int units)
{
    GetLibraryState().pageUnits = units;
    vtpi::SetPageUnits(units);
}

void SetDisplayLogPerInch(CSize logPerInch)
{
    CLibraryState& s = GetLibraryState();
    s.displayLogPerInchX = logPerInch.cx;
    s.displayLogPerInchY = logPerInch.cy;
}

// The two parts of scale are separate settings, not two axes: x is the drawing scale, y replaces
// the output resolution.
void SetDrawingScale(shr::Vec2d scale, shr::Vec2d offset, double lineWidthFactor, bool offsetBeforeScaling)
{
    CLibraryState& s = GetLibraryState();
    s.drawingScale = scale.x;
    s.outputResolution = scale.y;
    s.patternOrigin = offset;
    s.lineWidthFactor = lineWidthFactor;
    s.offsetBeforeScaling = offsetBeforeScaling;
}

// For 2 pixels per logical unit, 1200 units per inch and 96 dpi the factor is 2 * 1200 / 96 / 1000
// = 0.025. A zero dpi, an infinite or NaN quotient and a negative one give 0.0.
double LineWidthFactorFor(double pixelsPerLogical, double logPerInch, double dpi)
{
    const double f = pixelsPerLogical * logPerInch / dpi / 1000.0;
    return dpi > 0 && std::isfinite(f) && f > 0 ? f : 0.0;
}

void SetPalette(void* palette) { GetLibraryState().palette = palette; }
bool CustomCursor() { return GetLibraryState().customCursor; }

// A plain switch without nesting: one enable undoes however many disables came before it.
void EnableErrorOutput() { g_errorOutput = true; }
void DisableErrorOutput() { g_errorOutput = false; }
bool ErrorOutputEnabled() { return g_errorOutput; }

}  // namespace plvc
