/*
 * Grids a project's points through the Relievo automation server and, on request, opens a map of
 * the result there. GridDataWithRelievo lets the installed dialog collect the points and fill a
 * RelvGridDataValues, which the later steps only read. RunGridData passes GridAndMap to the driver
 * as the work to do on the application object. GridAndMap makes the grid call, adds a map if the
 * grid was written and one is wanted, then either shows the server or quits it. The dialog pointer
 * is the one state kept between calls, and it must be set before the command can do anything.
 */
#include "RelvGridData.h"

#include "doc/GlobalOptions.h"

#include <mfcwnd/WaitCursor.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>

#include <optional>

namespace plotix_com {

namespace {

// Not owned: nothing here deletes it, so whoever installs a dialog keeps it alive until another or
// null replaces it.
IRelvGridDataDialog* g_dialog = nullptr;

// Leaves by throwing, so code after a failed check can use the object it tested. The line comes
// from the caller, so the report names the step that failed.
[[noreturn]] void WarnGridData(const char16_t* text, int line)
{
    plotix_err::CErrorReporter::Instance().ThrowWarn(text, nullptr, plotix_err::SourceName(__FILE__), line);
}

// Drawing is off for its life.
class DrawingOff {
public:
    DrawingOff() { GetGlobalOptions().SetDrawingEnabled(false); }
    ~DrawingOff() { GetGlobalOptions().SetDrawingEnabled(true); }
    DrawingOff(const DrawingOff&) = delete;
    DrawingOff& operator=(const DrawingOff&) = delete;
};

}  // namespace

void SetRelvGridDataDialog(IRelvGridDataDialog* dialog) { g_dialog = dialog; }
IRelvGridDataDialog* GetRelvGridDataDialog() { return g_dialog; }

// The method is an index into the table: 0 gives 1, 3 (radial basis) gives 8 and 4 gives 9.
int GridMethodCode(int gridMethod)
{
    static constexpr int kCodes[] = {1, 3, 6, 8, 9};
    if (gridMethod < 0 || gridMethod > 4) Passert(false);
    return kCodes[gridMethod];
}

std::vector<relv::Variant> GridDataArguments(const RelvGridDataValues& dlg)
{
    using relv::Variant;
    // Slots that are not set below, such as 5 to 8, go out as Missing but still hold their place,
    // since the call tells its arguments apart by position alone.
    std::vector<Variant> args(relv::app::kGridDataArguments, Variant::Missing());
    // positions are 1-based, as the call lists them
    const auto set = [&args](std::size_t position, Variant v) { args[position - 1] = std::move(v); };
    // Looked up ahead of the switch, whose default branch would take a method outside 0..4 for
    // linear triangulation.
    const int code = GridMethodCode(dlg.m_GridMethod);
    set(1, Variant::Text(dlg.m_DataFile.str()));
    set(2, Variant::Long(1));
    set(3, Variant::Long(2));
    set(4, Variant::Long(3));
    set(9, Variant::Long(dlg.m_numCols));
    set(10, Variant::Long(dlg.m_numRows));
    set(11, Variant::Double(dlg.m_xMin));
    set(12, Variant::Double(dlg.m_xMax));
    set(13, Variant::Double(dlg.m_yMin));
    set(14, Variant::Double(dlg.m_yMax));
    set(15, Variant::Int(code));
    set(16, Variant::Long(0));
    // Only the chosen method's options are sent. Methods 0 and 1 share slots 27 and 28 for the
    // anisotropy; the other slots differ by method.
    switch (dlg.m_GridMethod) {
    case 0:  // inverse distance to a power
        set(27, Variant::Double(dlg.m_anisoRatio));
        set(28, Variant::Double(dlg.m_anisoAngle));
        set(29, Variant::Double(dlg.m_idPower));
        set(30, Variant::Double(dlg.m_idSmoothing));
        break;
    case 1:  // minimum curvature
        set(27, Variant::Double(dlg.m_anisoRatio));
        set(28, Variant::Double(dlg.m_anisoAngle));
        set(35, Variant::Double(dlg.m_mcMaxResidual));
        set(36, Variant::Long(dlg.m_mcMaxIterations));
        set(37, Variant::Double(dlg.m_mcInternalTension));
        set(38, Variant::Double(dlg.m_mcBoundaryTension));
        set(39, Variant::Double(dlg.m_mcRelaxation));
        break;
    case 2:  // nearest neighbour
        set(19, Variant::Double(dlg.m_nnRange1));
        set(20, Variant::Double(dlg.m_nnRange2));
        set(21, Variant::Double(dlg.m_nnAngle));
        break;
    case 3:  // radial basis functions
        set(48, Variant::Long(dlg.m_rbBasis + 1));
        set(49, Variant::Double(dlg.m_rbR2));
        break;
    default: break;  // linear triangulation: the rows of every method only
    }
    set(50, Variant::Text(dlg.m_OutputGrid.str()));
    set(51, Variant::Long(2));
    return args;
}

bool CallGridData(const RelvObject& application, const RelvGridDataValues& dlg)
{
    return application.InvokeBool(relv::app::GridData, GridDataArguments(dlg));
}

namespace {

// The map entry the dialog's radios choose, or none.
std::optional<std::uint32_t> ChosenMapEntry(const RelvGridDataValues& dlg)
{
    // The first flag set wins. m_ImageMap is true by default, so with m_ContourMap set as well the
    // result is a contour map.
    if (dlg.m_ContourMap) return relv::shapes::AddContourMap;
    if (dlg.m_ImageMap) return relv::shapes::AddImageMap;
    if (dlg.m_ShadedRelief) return relv::shapes::AddReliefMap;
    return std::nullopt;
}

// Where the grid and its map went, as the user is told.
CString GridResultText(const RelvGridDataValues& dlg, bool mapped)
{
    CString text = u"Relievo wrote the grid file " + dlg.m_OutputGrid;
    // Without a map made, or with no kind chosen, the text names the grid file alone.
    const std::optional<std::uint32_t> entry = mapped ? ChosenMapEntry(dlg) : std::nullopt;
    if (entry) {
        const char16_t* kind = *entry == relv::shapes::AddContourMap ? u"contour map"
                               : *entry == relv::shapes::AddImageMap ? u"image map"
                                                                     : u"shaded relief map";
        text += CString(u" and its ") + kind + u" " +
                CString::FromUtf8(relv::GridMapFile(dlg.m_OutputGrid.ToUtf8(), *entry).c_str());
    }
    return text + u".";
}

}  // namespace

void CreateGridMap(const RelvObject& application, const RelvGridDataValues& dlg)
{
    CWaitCursor wait;
    const RelvObject documents = application.InvokeObject(relv::app::GetDocuments);
    if (!documents) WarnGridData(u"Couldn't acquire the Documents interface from Relievo.", __LINE__);
    const RelvObject plotDoc = documents.InvokeObject(relv::documents::Add, {relv::Variant::Long(1)});
    if (!plotDoc) WarnGridData(u"Couldn't create a new Relievo PlotDoc.", __LINE__);
    const RelvObject shapes = plotDoc.InvokeObject(relv::plotdoc::GetShapes);
    if (!shapes) WarnGridData(u"Couldn't acquire the Shapes interface from Relievo.", __LINE__);
    const std::optional<std::uint32_t> entry = ChosenMapEntry(dlg);
    // With no kind chosen the new plot document stays empty.
    if (!entry) return;
    shapes.InvokeObject(*entry, {relv::Variant::Text(dlg.m_OutputGrid.str())}).Release();
}

RelvObject GridAndMap(const RelvObject& application, const RelvGridDataValues& dlg)
{
    const RelvBinding& binding = kRelvBinding1;
    // The server works hidden; only the branch that made a map shows it again.
    application.Invoke(relv::app::PutVisible, {relv::Variant::Bool(false)});
    const RelvObject documents = application.InvokeObject(relv::app::GetDocuments);
    if (!documents) WarnGridData(u"Couldn't acquire the Document interface from Relievo.", __LINE__);
    if (!NewPlotDoc(binding, application)) WarnGridData(u"Couldn't create a new Relievo PlotDoc.", __LINE__);
    // Redraw stays off through the gridding and the map, and comes back on once the window is
    // visible.
    SetWindowRedraw(binding, application, false);
    const bool gridded = CallGridData(application, dlg);
    if (!gridded) {
        // a failed gridding must not pass for a good one
        plotix_err::CErrorReporter::Instance().ErrorMsg(
            CString(u"Relievo could not write the grid file ") + dlg.m_OutputGrid + u".", nullptr,
            plotix_err::SourceName(__FILE__), __LINE__);
    }
    // The map is built from the grid file, so a failed gridding rules it out whatever the dialog
    // asked for.
    const bool mapped = gridded && dlg.m_CreateMap;
    if (mapped) CreateGridMap(application, dlg);
    if (mapped) {
        application.Invoke(relv::app::PutVisible, {relv::Variant::Bool(true)});
        SetWindowRedraw(binding, application, true);
    } else {
        application.Invoke(relv::app::Quit);
    }
    if (gridded) ReportRelievoResult(GridResultText(dlg, mapped));
    // Returned after a failed gridding too, so the result does not tell whether a grid was
    // written.
    return documents;
}

bool RunGridData(bool report, const RelvGridDataValues& dlg)
{
    // The lambda holds dlg by reference, so it must not be kept beyond this call.
    return RunRelvDriver(report, [&dlg](const RelvObject& application) { return GridAndMap(application, dlg); });
}

void GridDataWithRelievo(CPlotixDoc& doc)
{
    IRelvGridDataDialog* dialog = GetRelvGridDataDialog();
    if (!dialog) return;
    grd::CData data;
    dialog->CollectGridData(data, doc, 0, nullptr);
    // Two points are refused with a warning, three go on to the dialog.
    if (data.size() <= 2) {
        plotix_err::CErrorReporter::Instance().WarnMsg(plotix_err::CErrorReporter::STYLE_WARNING,
                                                       plotix_err::FmtMsg(plotix_err::MSG_GRID_INSUFFICIENT_DATA), nullptr,
                                                       plotix_err::SourceName(__FILE__), __LINE__);
        return;
    }
    RelvGridDataValues values;
    if (!dialog->RunGridDataDialog(data, doc, values)) return;
    CWaitCursor wait;
    // Made after the dialog closes, so drawing still works while it is open. The destructor turns
    // drawing on again even when a step in the run throws.
    DrawingOff drawingOff;
    RunGridData(true, values);
}

}  // namespace plotix_com
