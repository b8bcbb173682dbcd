/*
 * Builds a base map of the open project in Relievo, which it drives through automation. The menu
 * command asks for the kind of map, then the project is exported to temporary files and Relievo is
 * told to load them into a new plot document. The choice leads either to one raster image or to a
 * post file followed by a vector file. These exports work through shared document settings and the
 * document's selection, so they have to run while a settings guard is alive; it restores the
 * settings and clears the selection afterwards.
 */
#include "RelvBaseMap.h"

#include "calib/UnitConversions.h"
#include "doc/CommandTable.h"
#include "doc/DocSettings.h"
#include "doc/GlobalOptions.h"
#include "doc/PlotixDoc.h"
#include "io/IoExport.h"
#include "objects/DrawObject.h"
#include "objects/Layer.h"
#include "view/PlotixView.h"
#include "view/ProgressGauge.h"
#include "view/ViewCommands.h"

#include <mfcwnd/CmdUI.h>
#include <mfcwnd/DialogProc.h>
#include <mfcwnd/WinApp.h>
#include <plotix_err/ErrorReporter.h>

#include <sys/stat.h>

namespace plotix_com {

namespace {

constexpr const char16_t* kSettings = u"Settings";
constexpr short kTypePolyline = 1, kTypePolygon = 2, kTypeSymbol = 6, kTypePost = 9;
// Display units "Latitude / Longitude".
constexpr int kUnitsLatLong = 6;

// Does not return, so callers can use the object they tested without an else branch. The line is
// passed in so that the report names the failed check and not this function.
[[noreturn]] void WarnBaseMap(const char16_t* text, int line)
{
    plotix_err::CErrorReporter::Instance().ThrowWarn(text, nullptr, plotix_err::SourceName(__FILE__), line);
}

// Gives -1 when the file cannot be examined, so a caller's test for <= 0 covers a missing file as
// well as an empty one.
long long FileSize(const CString& path)
{
    struct stat info {};
    return ::stat(path.ToUtf8().c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// Built on first use and then shared. WS_GROUP on the first radio button starts the group that
// both buttons belong to.
const DlgTemplate& BaseMapTemplate()
{
    static const DlgTemplate t{IDD_RELV_BASEMAP,
                               u"Relievo Map",
                               186,
                               82,
                               u"MS Shell Dlg",
                               8,
                               {{-1, DlgItemKind::GroupBox, u"Create Base Map by:", 7, 7, 172, 46},
                                {IDC_RELV_SINGLE_RASTER, DlgItemKind::RadioButton, u"Creating a &single raster base map",
                                 14, 20, 160, 10, WS_GROUP},
                                {IDC_RELV_INDIVIDUAL, DlgItemKind::RadioButton, u"&Exporting individual objects", 14, 34,
                                 160, 10},
                                {IDOK, DlgItemKind::DefPushButton, u"OK", 75, 61, 50, 14},
                                {IDCANCEL, DlgItemKind::PushButton, u"Cancel", 129, 61, 50, 14}},
                               "plotix"};
    return t;
}

}  // namespace

// ---- the dialog

BEGIN_MESSAGE_MAP(CRelvBaseMapDlg, shrgui::CDialogEx)
ON_BN_CLICKED(IDC_RELV_SINGLE_RASTER, OnSingleRaster)
ON_BN_CLICKED(IDC_RELV_INDIVIDUAL, OnIndividualObjects)
END_MESSAGE_MAP()

CRelvBaseMapDlg::CRelvBaseMapDlg(CPlotixDoc& doc, CWnd* parent)
    : shrgui::CDialogEx(BaseMapTemplate(), parent), m_Doc(doc)
{
}

// Runs after Cancel as well as after OK, and stores the choice that the next OnInitDialog reads.
// That includes a switch to raster made by OnOK.
CRelvBaseMapDlg::~CRelvBaseMapDlg()
{
    GetDocSettings().SetSettingInt(kSettings, u"Relievo Basemap", m_bSingleRaster ? 1 : 0);
}

BOOL CRelvBaseMapDlg::OnInitDialog()
{
    shrgui::CDialogEx::OnInitDialog();
    // With nothing stored the default is 1, a single raster. Any value other than 0 counts as
    // raster.
    m_bSingleRaster = GetDocSettings().GetSettingInt(kSettings, u"Relievo Basemap", 1) != 0;
    // The range runs by control id, not by the order on the dialog, where the raster button comes
    // first.
    CheckRadioButton(GetSafeHwnd(), IDC_RELV_INDIVIDUAL, IDC_RELV_SINGLE_RASTER,
                     m_bSingleRaster ? IDC_RELV_SINGLE_RASTER : IDC_RELV_INDIVIDUAL);
    return TRUE;
}

void CRelvBaseMapDlg::OnOK()
{
    const CDisplayList& list = m_Doc.m_DispList;
    // Only polylines and polygons count towards the limit. 60 polylines and 41 polygons make 101
    // and bring up the question; exactly 100 do not. Answering No keeps the individual export, and
    // either answer closes the dialog with IDOK.
    const int lines = list.GetCountOfType(kTypePolyline) + list.GetCountOfType(kTypePolygon);
    if (!m_bSingleRaster && lines > 100) {
        const int answer = plotix_err::CErrorReporter::Instance().WarnMsg(
            plotix_err::CErrorReporter::STYLE_YESNO,
            u"The Plotix project contains a large number of objects to export.  Do you wish to export the project to "
            u"a single raster base map?",
            nullptr, plotix_err::SourceName(__FILE__), __LINE__);
        if (answer == IDYES) m_bSingleRaster = true;
    }
    EndDialog(IDOK);
}

// ---- the settings guard

CRelvExportSettings::CRelvExportSettings(CPlotixDoc& doc, CPlotixView* view)
    : m_Doc(doc),
      m_View(view),
      m_ClipExport(GetDocSettings().GetSettingInt(kSettings, u"ClipExport", 0)),
      m_BitDispUnits(GetDocSettings().GetSettingInt(kSettings, u"BitDispUnits", 0))
{
    // By now the initialisers have copied both settings, so later changes during the run cannot
    // reach the saved values.
    GetGlobalOptions().SetDrawingEnabled(false);
}

// Also runs when WarnBaseMap throws, so a failed run restores the settings too. Drawing is
// switched on whatever its state was before, so guards must not be nested. The selection is
// cleared, not put back to what it was before the export.
CRelvExportSettings::~CRelvExportSettings()
{
    GetGlobalOptions().SetDrawingEnabled(true);
    GetDocSettings().SetSettingInt(kSettings, u"ClipExport", m_ClipExport);
    GetDocSettings().SetSettingInt(kSettings, u"BitDispUnits", m_BitDispUnits);
    // With no view to do it, the selection is cleared directly in the display list.
    if (m_View) m_View->OnDeselectAll();
    else m_Doc.m_DispList.DeselectAll();
}

void CRelvExportSettings::AdjustBitDispUnits()
{
    // Changes the stored setting but leaves m_BitDispUnits at 1, so the destructor can put the
    // user's value back. AddRasterBaseMap reads the setting later, finds 0 and passes its limits
    // on unscaled.
    const CProjectionCalibObj& projection = m_Doc.GetTabCalib().GetProjCalib();
    if (projection.HasProjection() && projection.GetDocUnits() == kUnitsLatLong && m_BitDispUnits == 1)
        GetDocSettings().SetSettingInt(kSettings, u"BitDispUnits", 0);
}

// ---- the export

bool AddRasterBaseMap(const RelvBinding& binding, RelvBaseMapRun& run, const RelvObject& shapes, CProgressGauge*)
{
    CDisplayList& list = run.doc.m_DispList;
    list.SelectAll(true);
    // An empty project counts as success with nothing to add. False is kept for the case where the
    // options are not accepted, and it stops the run.
    if (list.GetSelCount() == 0) return true;
    const CString path = run.folder.MakeRelvTempFile(u"tif");
    CIoExport exporter(run.doc);
    if (!exporter.ShowOptions(AfxGetMainWnd(), path, u"tif", false)) {
        CTempImageFiles drop(path);
        return false;
    }
    exporter.ExportToFile(path, u"tif", false);
    // Lives until the function returns, and so past the calls in which Relievo is given the path.
    CTempImageFiles files(path);
    if (FileSize(path) <= 0) return true;

    const RelvObject map = shapes.InvokeObject(relv::shapes::AddBaseMap,
                                               {relv::Variant::Text(path.str()), relv::Variant::Text(u"")});
    const RelvObject layer = GetFirstLayer(binding, map);

    // The box the raster export drew: the page with "ClipExport" on, the
    // objects' bounds otherwise.
    CRect box;
    if (GetDocSettings().GetSettingInt(kSettings, u"ClipExport", 0) != 0) box = run.doc.GetPageRect();
    else list.GetSelectedExtents(box);
    // Two opposite corners are enough: left and bottom, then right and top. LogicalToWorld
    // converts them in place.
    DPoint2 corners[2] = {{static_cast<double>(box.left), static_cast<double>(box.bottom)},
                          {static_cast<double>(box.right), static_cast<double>(box.top)}};
    run.doc.LogicalToWorld(corners, 2);
    // The factor stays 1 unless the setting asks for display units. A corner at 250 with a factor
    // of 2 would be passed on as 500.
    double f = 1.0;
    if (GetDocSettings().GetSettingInt(kSettings, u"BitDispUnits", 1) != 0)
        f = GetCalibUnitsPerMeter(run.doc.GetTabCalib().GetProjCalib().GetDocUnits());
    // The limits go in as left, right, bottom, top, so both x values come before the y values.
    layer.Invoke(binding.imageLimitsEntry,
                 {relv::Variant::Double(corners[0].x * f), relv::Variant::Double(corners[1].x * f),
                  relv::Variant::Double(corners[0].y * f), relv::Variant::Double(corners[1].y * f)});
    return true;
}

// Puts the visible symbols and posts into a data file and has Relievo show them as a post map. The
// selection is rebuilt from nothing, because one left by the user would otherwise be exported too.
bool AddPostMap(const RelvBinding& binding, RelvBaseMapRun& run, const RelvObject& shapes, CProgressGauge*)
{
    CDisplayList& list = run.doc.m_DispList;
    list.DeselectAll();
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        // GetNext also moves pos on, so the continue below cannot stall the loop.
        CDrawObject* obj = list.GetNext(pos);
        if (!obj || (obj->Type() != kTypeSymbol && obj->Type() != kTypePost)) continue;
        const std::shared_ptr<CLayer> layer = run.doc.GetLayerById(obj->GetLayer());
        // An object whose layer is hidden or cannot be found stays unselected.
        if (layer && layer->m_Visible) obj->Select(false);
    }
    // A project without such objects is no failure: true lets AddBaseMaps go on to the vector map.
    if (list.GetSelCount() == 0) return true;
    const CString path = run.folder.MakeRelvTempFile(u"dat");
    CIoExport exporter(run.doc);
    exporter.ExportToFile(path, u"dat", true);
    if (FileSize(path) <= 0) return true;
    std::vector<relv::Variant> args = {relv::Variant::Text(path.str())};
    // AddPostMap is called with six arguments, the path and five zeros.
    for (int k = 0; k < 5; ++k) args.push_back(relv::Variant::Long(0));
    const RelvObject map = shapes.InvokeObject(relv::shapes::AddPostMap, std::move(args));
    GetFirstLayer(binding, map).Invoke(relv::layer::PutName, {relv::Variant::Text(u"Plotix Post")});
    return true;
}

// Only a failed export gives false; an export that leaves no data is passed over with true.
// Nothing more is set on the new map, so the returned object is released at once.
bool AddVectorBaseMap(const RelvBinding&, RelvBaseMapRun& run, const RelvObject& shapes, CProgressGauge*)
{
    const CString path = run.folder.MakeRelvTempFile(u"vti");
    CIoExport exporter(run.doc);
    if (!exporter.ExportToFile(path, u"vti", false)) return false;
    if (FileSize(path) <= 0) return true;
    shapes.InvokeObject(relv::shapes::AddBaseMap, {relv::Variant::Text(path.str()), relv::Variant::Text(u"")}).Release();
    return true;
}

bool AddBaseMaps(const RelvBinding& binding, RelvBaseMapRun& run, const RelvObject& shapes, CProgressGauge* gauge,
                 bool singleRaster)
{
    if (singleRaster) return AddRasterBaseMap(binding, run, shapes, gauge);
    // Both exports that follow run with clipping off. The user's value comes back through
    // CRelvExportSettings, so this function must be called while one is alive.
    GetDocSettings().SetSettingInt(kSettings, u"ClipExport", 0);
    if (!AddPostMap(binding, run, shapes, gauge)) return false;
    return AddVectorBaseMap(binding, run, shapes, gauge);
}

RelvObject BuildBaseMapDocument(const RelvBinding& binding, RelvBaseMapRun& run, const RelvObject& application,
                                CProgressGauge* gauge, bool singleRaster)
{
    // Comes first so that the settings are saved before anything changes them. It lasts until the
    // return or a throw.
    CRelvExportSettings settings(run.doc, run.view);
    settings.AdjustBitDispUnits();
    // Relievo stays hidden during the work and is shown again further down, once the maps are in
    // place.
    application.Invoke(relv::app::PutVisible, {relv::Variant::Bool(false)});
    const RelvObject documents = application.InvokeObject(relv::app::GetDocuments);
    if (!documents) WarnBaseMap(u"Couldn't acquire the Documents interface from Relievo.", __LINE__);
    const RelvObject plotDoc = NewPlotDoc(binding, application);
    if (!plotDoc) WarnBaseMap(u"Couldn't create a new Relievo PlotDoc.", __LINE__);
    SetWindowRedraw(binding, application, false);
    const RelvObject shapes = plotDoc.InvokeObject(relv::plotdoc::GetShapes);
    if (!shapes) WarnBaseMap(u"Couldn't acquire the Shapes interface from Relievo.", __LINE__);
    // When a builder returns false this block is skipped: nothing is combined, shown or reported,
    // and the Documents object is still returned.
    if (AddBaseMaps(binding, run, shapes, gauge, singleRaster)) {
        SetWindowRedraw(binding, application, true);
        shapes.Invoke(relv::shapes::SelectAll);
        // CombineMaps works on the selection, hence SelectAll first. A post map plus a vector map
        // makes two shapes to combine; a single raster is one and is left as it is.
        if (shapes.InvokeLong(relv::shapes::Count) > 1)
            plotDoc.InvokeObject(relv::plotdoc::GetSelection).InvokeObject(relv::selection::CombineMaps).Release();
        application.Invoke(relv::app::PutVisible, {relv::Variant::Bool(true)});
        ReportRelievoResult(u"Relievo made a base map of the project in a new plot document.");
    }
    return documents;
}

bool ExportBaseMap(const RelvBinding& binding, RelvBaseMapRun& run, CProgressGauge* gauge, bool singleRaster,
                   bool report)
{
    // RunRelvDriver supplies the application object. The lambda holds references to the arguments,
    // so it must not be kept beyond this call.
    return RunRelvDriver(report, [&](const RelvObject& application) {
        return BuildBaseMapDocument(binding, run, application, gauge, singleRaster);
    });
}

void CreateRelievoBaseMap(CPlotixDoc& doc, CPlotixView* view)
{
    CRelvBaseMapDlg dlg(doc);
    // Cancel leaves before the gauge, the run or any contact with Relievo is set up.
    if (dlg.DoModal() == IDCANCEL) return;
    CProgressGauge gauge(u"Creating Relievo Export Objects...", GAUGE_CANCELLABLE | GAUGE_TIME_ESTIMATE, 100);
    const int major = GetRelievoMajorVersion();
    RelvBaseMapRun run(doc, view);
    const RelvBinding& binding = ChooseRelvBinding(major);
    // only the older binding reports its automation errors
    ExportBaseMap(binding, run, &gauge, dlg.m_bSingleRaster, binding.number == kRelvBinding1.number);
}

void InstallRelievoBaseMapCommand()
{
    CommandRow row{
        .id = ID_CREATE_RELIEVO_BASEMAP,
        .run = [](CPlotixView& view) {
            // A view without a document makes the command do nothing.
            if (CPlotixDoc* doc = view.GetDocument()) CreateRelievoBaseMap(*doc, &view);
        },
        .update = [](CPlotixView& view, CCmdUI& ui) {
            CPlotixDoc* doc = view.GetDocument();
            // The tests run from left to right, so Relievo's presence is looked up only for a
            // document that has at least one object.
            ui.Enable(doc && doc->m_DispList.GetCount() > 0 && IsRelievoAvailable());
        },
        .status = u"Create Relievo Base Map\nRelievo Basemap",
        .menus = {{MENU_PROJECT, u"&Map/&Relievo", 100, u"Create Base &Map..."}},
        .bar = {BAR_BOUNDARY, 400},
        .picture = ":/commands/relievo-basemap.svg"};
    // Has to come before the registration below, which moves row away.
    SetViewCommand(row.id, row.run, row.update);
    // the io area's command table
    RegisterCommandTable(CommandTable{"io", {std::move(row)}, {}});
}

}  // namespace plotix_com
