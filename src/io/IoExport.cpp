/*
 * Runs File Export from the save dialog to the finished file. Export chains ShowSaveDialog,
 * ShowOptions and ExportToFile and ends at the first that returns false; the path, the filter id
 * and the selected-only switch pass between them. ExportToFile opens the target on the shared
 * m_io, lets ExportRaster, ExportVector or ExportWorksheet send the content into it, then either
 * ends the export with its reference files or abandons it. A custom filter id branches off before
 * the target is opened and runs a CLASExport sheet instead. The dialogs are reached through the
 * IExportPrompts object that GetExportPrompts returns.
 */
#include "IoExport.h"

#include "ExportFormats.h"
#include "ExportParams.h"
#include "IoModule.h"
#include "LASExport.h"

#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"
#include "objects/AttribExport.h"
#include "objects/GraphicsPX.h"
#include "view/FileDialogs.h"
#include "view/ViewExport.h"

#include <commonlib/Logger.h>
#include <crskernel/GCSDef.h>
#include <mfcwnd/WinApp.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_err/Messages.h>
#include <sheetlib2/Wks.h>
#include <vtexchange/ExportPages.h>
#include <vtexchange/IoFilter.h>
#include <vtexchange/TrCell.h>
#include <vtrender/Path.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// The caller passes its own __LINE__, so the report points at the place that failed and not at
// this helper.
void ExportError(const CString& message, int line)
{
    plotix_err::CErrorReporter::Instance().ErrorMsg(message, kIoModule, plotix_err::SourceName(__FILE__), line);
}

// The real dialogs. RunOptionSheet is not overridden here, since the base class already shows the
// sheet.
class ExportDialogPrompts : public IExportPrompts {
public:
    bool ChooseExportFile(CWnd* parent, const CString& filter, const CString& title, CString& path, int& filterIndex,
                          bool& selectedOnly, bool& showOptions) override
    {
        CExportSaveDlg dlg(parent, path, filter);
        dlg.m_ofn.lpstrTitle = title.GetString();
        if (dlg.DoModal() != IDOK) return false;
        path = dlg.GetPathName();
        filterIndex = static_cast<int>(dlg.m_ofn.nFilterIndex);
        selectedOnly = dlg.m_bSelectedOnly;
        showOptions = dlg.m_bShowOptionsDlg;
        return true;
    }
    // The qualified call matters: CLASExport::DoModal itself calls RunLasSheet, so a plain
    // sheet.DoModal() would come back here without end.
    INT_PTR RunLasSheet(CLASExport& sheet) override { return sheet.CPropertySheet::DoModal(); }
};

// Not owned: whoever installs prompts keeps them alive until they are replaced. Null means the
// program's own dialogs.
IExportPrompts* g_exportPrompts = nullptr;

// The exchange library's export filters.
vtio::IoFilterList ExportFilters()
{
    vtio::IoFilterList list;
    list.LoadExportFilters(0xffff);
    return list;
}

// The one filter that claims the file's extension, or -1 when none or
// several do.
int ExtensionMatch(const CString& path, const vtio::IoFilterList& filters)
{
    // Both separators count, and a dot before the last one belongs to a folder: in "maps.v2/site"
    // the dot is at 4 and the slash at 7, so the path has no extension.
    const int dot = path.ReverseFind(u'.'), slash = std::max(path.ReverseFind(u'/'), path.ReverseFind(u'\\'));
    if (dot < 0 || dot < slash) return -1;
    const CString ext = path.Mid(dot + 1);
    int found = -1;
    for (std::size_t i = 0; i < filters.size(); ++i) {
        if (!filters[i].HasExtension(ext)) continue;
        // A second claimant makes the extension ambiguous, so the search gives up rather than
        // settle for the first.
        if (found >= 0) return -1;
        found = static_cast<int>(i);
    }
    return found;
}

// Whether logical y runs down the world (the page's usual set-up).
bool LogicalRunsDown(const CPlotixDoc& doc) { return doc.GetLogicalToWorldMatrix().m11 < 0; }

void Warn(const CString& message, int line)
{
    plotix_err::CErrorReporter::Instance().ThrowWarn(message, kIoModule, plotix_err::SourceName(__FILE__), line);
}

int CountObjects(CPlotixDoc& doc, bool selectedOnly)
{
    return selectedOnly ? doc.m_DispList.GetSelCount() : doc.m_DispList.GetCount();
}

}  // namespace

// The default for prompts that bring no answer of their own: the sheet is really shown and the
// result of DoModal is passed on unchanged.
INT_PTR IExportPrompts::RunOptionSheet(CPropertySheet& sheet) { return sheet.DoModal(); }

// The dialogs object is built on the first call and lives until the program ends. The installed
// prompts are looked up at each call, so SetExportPrompts takes effect from the next question on.
IExportPrompts& GetExportPrompts()
{
    static ExportDialogPrompts dialogs;
    return g_exportPrompts ? *g_exportPrompts : dialogs;
}

void SetExportPrompts(IExportPrompts* prompts) { g_exportPrompts = prompts; }

CIoExport::CIoExport(CPlotixDoc& doc) : m_Doc(doc) {}

// Abandons an export that is still open when the object goes, for instance after an exception from
// EndExportToFile that ExportToFile does not catch. It also runs after a finished export or with
// none begun, so AbandonExport has to accept those states.
CIoExport::~CIoExport()
{
    // A destructor must not throw: out of memory as the export's folder goes,
    // the folder stays for the next export into it to clear.
    try {
        m_io->AbandonExport();
    } catch (...) {
    }
}

// False covers a cancelled dialog as well as a failed export; the caller can't tell them apart
// from the result.
bool CIoExport::Export(CWnd* parent, bool acceptSelectedOnly, const CString& title)
{
    CString path, filterId;
    bool selectedOnly = false, showOptions = true;
    if (!ShowSaveDialog(parent, path, filterId, title, acceptSelectedOnly, selectedOnly, &showOptions)) return false;
    if (showOptions && !ShowOptions(parent, path, filterId, selectedOnly)) return false;
    return ExportToFile(path, filterId, selectedOnly);
}

// Turns the dialog's row into a filter id. The two switches are kept in locals and handed back
// only on success, so a cancel or a bad row leaves the caller's as they were. The user's
// selected-only choice is dropped when acceptSelectedOnly is false.
bool CIoExport::ShowSaveDialog(CWnd* parent, CString& path, CString& filterId, const CString& title,
                               bool acceptSelectedOnly, bool& selectedOnly, bool* showOptions)
{
    const vtio::IoFilterList filters = ExportFilters();
    const std::vector<ExportFormatEntry> rows = BuildExportFormatList(CString(filters.GetFilterString(2)));
    shr::g_Logger.Send(shr::LOG_INFO, u"Show file save dialog");
    int filterIndex = 0;
    bool chosenSelected = selectedOnly, chosenShow = showOptions ? *showOptions : true;
    if (!GetExportPrompts().ChooseExportFile(parent, JoinExportFormatList(rows), title.IsEmpty() ? CString(u"Export") : title,
                                             path, filterIndex, chosenSelected, chosenShow)) {
        shr::g_Logger.Send(shr::LOG_INFO, u"File Save canceled");
        return false;
    }
    // The dialog counts its rows from 1: an index of 3 is rows[2], and 0 becomes -1, which the
    // next test turns away.
    const int row = filterIndex - 1;
    if (row < 0 || row >= static_cast<int>(rows.size())) {
        shr::g_Logger.SendVA(shr::LOG_INFO, u"Dialog returned an out of range filter index: %d.", row);
        return false;
    }
    // A row's place in the dialog need not be its place in the filter list, so the row carries the
    // index. An index at or past the end of filters stands for a custom format, whose id is worked
    // out from the path.
    const int index = rows[static_cast<std::size_t>(row)].index;
    if (index < static_cast<int>(filters.size())) {
        // The id and not the index goes on to the later steps, because each of them loads a filter
        // list of its own.
        filterId = CString(filters[static_cast<std::size_t>(index)].id);
    } else if (!CustomFilterIdFor(path, filterId)) {
        return false;
    }
    if (acceptSelectedOnly) selectedOnly = chosenSelected;
    if (showOptions) *showOptions = chosenShow;
    return true;
}

// Builds the option sheet from the pages that the filter's kind bits ask for. True means the
// export may go on, which includes formats with nothing to ask; false is a cancel or a reported
// error.
bool CIoExport::ShowOptions(CWnd* parent, const CString& path, const CString& filterId, bool selectedOnly)
{
    CDisplayList& objects = m_Doc.m_DispList;
    DRect logical;
    if (selectedOnly) objects.GetSelectedExtentsReal(logical);
    else objects.GetLogicalPointExtents(logical);
    const DMat2& toWorld = m_Doc.GetLogicalToWorldMatrix();
    const DPoint2 w0 = toWorld.Transform(DPoint2(logical.left, logical.top));
    const DPoint2 w1 = toWorld.Transform(DPoint2(logical.right, logical.bottom));
    // The matrix can flip an axis, so the corners are sorted again and the larger y becomes the
    // top. With a y scale of -0.01 and no offset, logical y from 0 to 200 gives world y from 0 to
    // -2, hence top 0 and bottom -2.
    const DRect world(std::min(w0.x, w1.x), std::max(w0.y, w1.y), std::max(w0.x, w1.x), std::min(w0.y, w1.y));
    if (CountObjects(m_Doc, selectedOnly) == 0) {
        ExportError(selectedOnly ? CString(u"No selected objects (turn off 'Selected objects only' to export everything).")
                           : CString(u"Nothing to export"),
              __LINE__);
        return false;
    }
    // A custom format brings its own sheet in ExportToFile, so there are no pages to show for it
    // here.
    if (IsCustomFilterId(filterId)) return true;
    vtio::IoFilterList list;
    if (!list.LoadExportFilter(filterId)) {
        if (!list.GetLastError().IsEmpty() && vtio::IoFilterList::LocateIniFile().IsEmpty())
            Warn(u"Can't find export filter list, perhaps vtio.ini is missing?", __LINE__);
        ExportError(plotix_err::FmtMsg(u"Unrecognized filter id: %s", filterId), __LINE__);
        return false;
    }
    if (list.empty()) Warn(u"Can't find export filter list, perhaps vtio.ini is missing?", __LINE__);
    const vtio::CFilterInfo& filter = list.front();
    const int kind = filter.kind;
    vtio::IoManager& io = *m_io;
    // These plain pointers only fix the order of the tabs. The pages belong to the unique_ptrs
    // below and must stay alive until the sheet is gone.
    std::vector<vtio::IoPropertyPage*> pages;
    std::unique_ptr<vtio::IoExportBitmapDlg> bitmap;
    std::unique_ptr<vtio::IoExportScaleDlg> scale;
    std::unique_ptr<vtio::IoExportSpatialRefDlg> spatial;
    // The kind is a set of bits, so one format can pass several of these tests and get several
    // pages.
    if (kind & vtio::FILTER_RASTER) {
        bitmap = std::make_unique<vtio::IoExportBitmapDlg>(io, filter, path, static_cast<IoHelpSink*>(this));
        ApplyBitmapDefaults(*bitmap, ComputeBitmapDefaults(m_Doc, 300, world, selectedOnly));
        pages.push_back(bitmap.get());
    }
    if (kind & (vtio::FILTER_VECTOR | vtio::FILTER_METAFILE)) {
        scale = std::make_unique<vtio::IoExportScaleDlg>(io, filter, path, static_cast<IoHelpSink*>(this));
        scale->SetExtents({logical.left, logical.bottom}, {logical.right, logical.top}, {world.left, world.bottom},
                          {world.right, world.top});
        scale->LoadOptions(true);
    }
    std::vector<vtio::IoPropertyPage*> own;
    io.GetPropertyPages(filter, own, path);
    std::vector<std::unique_ptr<vtio::IoPropertyPage>> owned;
    // The pages arrive as raw pointers that the caller must delete; owned takes them over, so an
    // early return frees them too.
    for (vtio::IoPropertyPage* p : own) {
        owned.emplace_back(p);
        pages.push_back(p);
    }
    if (kind & (vtio::FILTER_RASTER | vtio::FILTER_CAD)) {
        spatial = std::make_unique<vtio::IoExportSpatialRefDlg>(io, filter, path, static_cast<IoHelpSink*>(this));
        pages.push_back(spatial.get());
        // A drawing in world coordinates has no pixels for the world file
        // and the reference file.
        if (kind & (vtio::FILTER_VECTOR | vtio::FILTER_METAFILE)) {
            spatial->EnableChoice(1, false);
            spatial->EnableChoice(2, false);
        }
        // A format without a system of its own carries the drawing's in its
        // .prj unless the user says otherwise. A drawing without a system
        // has no .prj to write: the box is off and its stored choice stays
        // for the next drawing that has one.
        const bool hasSystem = !m_Doc.GetTabCalib().GetProjCalib().GetGCSDef().ProjString().empty();
        spatial->SetDefaultChoice(0, vtio::IoExportSpatialRefDlg::PrjByDefault(filter) && hasSystem);
        if (!hasSystem) spatial->EnableChoice(0, false);
        spatial->LoadOptions(true);
    }
    if (pages.empty()) return true;
    CString name = path;
    // The title shows the file without its folder. Cutting at the later of the two separators
    // handles mixed paths: "C:\out/map.dxf" leaves "map.dxf".
    const int slash = std::max(name.ReverseFind(u'/'), name.ReverseFind(u'\\'));
    if (slash >= 0) name = name.Mid(slash + 1);
    // Declared after the pages, so it is destroyed before them and does not hold on to a page that
    // is already deleted.
    CPropertySheet sheet(CString(u" Export Options - ") + name, parent);
    sheet.SetHelpButton(true);
    for (vtio::IoPropertyPage* page : pages) {
        CPropertyPage* handle = page->GetPropSheetPagePtr();
        Passert(handle);
        sheet.AddPage(handle);
    }
    // A result of -1, where the sheet could not be shown, ends the export just as a cancel does.
    if (GetExportPrompts().RunOptionSheet(sheet) != IDOK) return false;
    // Reached only after OK, so a cancel stores nothing from these two pages. They were built on
    // the same m_io whose options ReadBitmapOptions and GetRefFileTypes read during the export.
    if (bitmap) bitmap->SaveOptions(true);
    if (spatial) spatial->SaveOptions(true);
    return true;
}

// Works without the dialogs too: an empty or unknown filterId falls back to the one filter that
// claims the path's extension. Once BeginExportToFile has succeeded, each return below comes after
// either EndExportToFile or AbandonExport.
bool CIoExport::ExportToFile(const CString& path, const CString& filterId, bool selectedOnly)
{
    Passert(!path.IsEmpty());
    // The LAS sheet asks for its own options and writes the file itself, so no export is opened on
    // m_io. This comes before the filter lookup, which knows only the library's formats.
    if (IsCustomFilterId(filterId)) {
        CLASExport sheet(m_Doc, selectedOnly);
        sheet.SetFileName(path);
        return sheet.DoModal() == IDOK;
    }
    if (CountObjects(m_Doc, selectedOnly) == 0) {
        ExportError(plotix_err::FmtMsg(plotix_err::MSG_NOTHING_TO_EXPORT), __LINE__);
        return false;
    }
    const vtio::IoFilterList filters = ExportFilters();
    // The pointer leads into filters, so that list must stay alive and unchanged until
    // GetRefFileTypes has used it.
    const vtio::CFilterInfo* filter = filterId.IsEmpty() ? nullptr : filters.Find(filterId);
    if (!filter) {
        const int index = ExtensionMatch(path, filters);
        if (index < 0) {
            ExportError(u"Unable to uniquely determine the format for file. \r\n  Format must be explicity specified.",
                  __LINE__);
            return false;
        }
        filter = &filters[static_cast<std::size_t>(index)];
    }
    m_exportPath = path;
    const int kind = filter->kind;
    const bool worksheet = (kind & vtio::FILTER_WORKSHEET) != 0;
    if (m_io->BeginExportToFile(*filter, path, worksheet) != vtio::EXPORT_OK) return false;
    shr::g_Logger.SendVA(shr::LOG_INFO, u"Exporting to %s", path);
    const DRect box = GetExportBox(selectedOnly);
    // The CAD bit asks for world coordinates, and the one filter named by id gets them whatever
    // its bits. Only ExportVector looks at this flag.
    const bool world = (kind & vtio::FILTER_CAD) != 0 || filter->id == u"pdfv";
    // Declared outside the try because the drawing step fills it and the reference files need it
    // afterwards. It stays null for a worksheet.
    std::unique_ptr<gcs::GCSDef> crs;
    // Out of memory anywhere in the export (a million rows of a workbook put
    // together by its driver): the export's own files go, the old file stays.
    const auto outOfMemory = [&] {
        m_io->AbandonExport();
        ExportError(CString(u"Unable to export to ") + path + u": not enough memory.", __LINE__);
        return false;
    };
    bool drawn = false;
    try {
        // An exact comparison and not a bit test: a format with a vector or metafile bit beside
        // the raster bit is drawn by ExportVector.
        if (kind == vtio::FILTER_RASTER)
            drawn = ExportRaster(m_Doc.m_DispList, box, selectedOnly, crs);
        else if (kind & (vtio::FILTER_VECTOR | vtio::FILTER_METAFILE))
            drawn = ExportVector(m_Doc.m_DispList, box, selectedOnly, world, crs);
        else if (kind & vtio::FILTER_WORKSHEET)
            drawn = ExportWorksheet(m_Doc.m_DispList, filter->id, selectedOnly);
        else
            plotix_err::CErrorReporter::Instance().Throw(plotix_err::FmtMsg(u"Unknown export type 0x%08x.", kind),
                                                         kIoModule, plotix_err::SourceName(__FILE__), __LINE__);
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    } catch (...) {
        // Nothing of a failed drawing is kept: the target stays as it was.
        m_io->AbandonExport();
        // The exception goes on to the caller after the clean-up. Running out of memory is caught
        // ahead of it and becomes a message and a false result instead.
        throw;
    }
    if (!drawn) {
        m_io->AbandonExport();
        return false;
    }
    const int refKinds = GetRefFileTypes(*filter);
    try {
        // The library calls the lambda while it ends the export, and the side files are written
        // for the file name it passes in. The captured crs and refKinds are still alive then, as
        // the call has not returned.
        return m_io->EndExportToFile([&](const shr::GString& file) {
                   return WriteExportRefFiles(file, refKinds, crs.get());
               }) == vtio::EXPORT_OK;
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    }
}

// ClipExport set to 1 wins over the selection: the box is then the page, even though the drawing
// is still told to take selected objects only.
DRect CIoExport::GetExportBox(bool selectedOnly)
{
    CRect r;
    if (GetDocSettings().GetSettingInt(u"Settings", u"ClipExport", 0) == 1)
        r = m_Doc.GetPageRect();
    else if (selectedOnly)
        m_Doc.m_DispList.GetSelectedExtents(r);
    else
        m_Doc.m_DispList.GetExtents(r);
    return DRect(r.left, r.top, r.right, r.bottom);
}

// The values already in params serve as defaults where an option is not set. The checks must come
// before ExportRaster casts these doubles to unsigned, because casting NaN or an out-of-range
// value is undefined in C++.
void CIoExport::ReadBitmapOptions(ExportParamsImageCoords& params)
{
    const vtio::IoManager& io = *m_io;
    params.m_Width = io.GetOption(u"Width", params.m_Width);
    params.m_Height = io.GetOption(u"Height", params.m_Height);
    params.m_HDPI = io.GetOption(u"HDPI", params.m_HDPI);
    params.m_VDPI = io.GetOption(u"VDPI", params.m_VDPI);
    const double limit = vtio::GraphicsExport::kMaxRasterSide;
    const struct {
        double value;
        double most;
        const char16_t* message;
    } checks[] = {
        {params.m_Width, limit, u"Bitmap width must be greater than 0."},
        {params.m_Height, limit, u"Bitmap height must be greater than 0."},
        {params.m_HDPI, 1e6, u"Bitmap x DPI must be greater than 0."},
        {params.m_VDPI, 1e6, u"Bitmap y DPI must be greater than 0."},
    };
    for (const auto& c : checks) {
        // Written as a negated test so that NaN, which is not greater than anything, is caught as
        // well.
        if (!(c.value > 0)) Warn(c.message, __LINE__);
        // The fraction is cut off later, so a value is too large only from most + 1 on: with a
        // limit of 1000, 1000.7 passes and becomes 1000, while 1001 does not. Infinity is caught
        // by the first half.
        if (!std::isfinite(c.value) || c.value >= c.most + 1)
            Warn(plotix_err::FmtMsg(u"Bitmap size %g is beyond the largest the export can write (%g).", c.value,
                                    c.most),
                 __LINE__);
    }
}

// The options are read first, because the pixel size feeds both the drawing surface and the
// coordinate system. The result is true whenever the function returns, so trouble in the drawing
// reaches ExportToFile as an exception.
bool CIoExport::ExportRaster(CDisplayList& list, const DRect& box, bool selectedOnly,
                             std::unique_ptr<gcs::GCSDef>& crs)
{
    ExportParamsImageCoords params(box, LogicalRunsDown(m_Doc));
    ReadBitmapOptions(params);
    const auto width = static_cast<unsigned>(params.m_Width), height = static_cast<unsigned>(params.m_Height);
    const unsigned reduction = m_io->GetOption(u"ColorReductionMethod", 4u);
    const int depth = m_io->GetOption(u"ColorDepth", 24);
    const shr::ColorFormat format = vtio::IoExportBitmapDlg::ColorDepthToColorFormat(depth);
    m_io->GetGraphicsExport().SetSmoothingHint(GetDocSettings().GetAliasLines());
    GraphicsPX g(*m_io, width, height, format, static_cast<unsigned>(params.m_HDPI),
                 static_cast<unsigned>(params.m_VDPI), vtio::IoExportBitmapDlg::ReductionFromOption(reduction),
                 static_cast<GPlxProgress*>(this), m_bandBudget);
    // Rows run down the image: the flip puts the box's top at row 0.
    params.SetupGraphics(g, true, m_Doc);
    crs = MakeExportCRSForRect(m_Doc, box, width, height, true);
    // The surface learns the coordinate system before the first object is drawn. Ownership stays
    // with the caller's crs, which outlives g.
    PassExportCRS(g, crs.get());
    list.DrawForExportInBands(g, *this, selectedOnly);
    return true;
}

// Serves two set-ups. World coordinates take their parameters from the document and are not
// flipped; page coordinates take an image size from the box and are flipped like a raster.
bool CIoExport::ExportVector(CDisplayList& list, const DRect& box, bool selectedOnly, bool world,
                             std::unique_ptr<gcs::GCSDef>& crs)
{
    std::unique_ptr<ExportParams> params;
    // Both stay 0 for world coordinates, where there is no pixel grid to describe to
    // MakeExportCRSForRect.
    unsigned width = 0, height = 0;
    if (world) {
        params = std::make_unique<ExportParamsGeoCoords>(m_Doc, box);
    } else {
        auto image = std::make_unique<ExportParamsImageCoords>(box, LogicalRunsDown(m_Doc));
        // The size has to be read before image is moved into params, which leaves image null.
        width = static_cast<unsigned>(image->m_Width);
        height = static_cast<unsigned>(image->m_Height);
        params = std::move(image);
    }
    GraphicsPX g(*m_io, params->MakeInitRecord());
    crs = MakeExportCRSForRect(m_Doc, box, width, height, true);
    PassExportCRS(g, crs.get());
    params->SetupGraphics(g, !world, m_Doc);
    vtd::Path clip;
    const shr::Vec2d corners[4] = {{box.left, box.top}, {box.right, box.top}, {box.right, box.bottom}, {box.left, box.bottom}};
    // Objects that reach past the box, such as those over the edge of the page when ClipExport is
    // on, are cut at its sides.
    clip.AddPolygon(corners, 4);
    g.IntersectClip(clip);
    list.DrawForExport(g, *this, selectedOnly, true);
    return true;
}

void SetDefaultWksCellFormat(vtio::TrCellFmt& format) { SetDefaultCellFormat(format); }

// The two numberings follow no common rule, so each pair is listed: 16 gives 3, for example. A
// format without a case gives 0 and not an error.
int WksFormatToInitCode(int wksFormat)
{
    switch (wksFormat) {
    case 5: return 1;
    case 15: return 2;
    case 16: return 3;
    case 18: return 4;
    case 23: return 5;
    default: return 0;
    }
}

// The records go out in a fixed order: initializer, format phase, default cell format, data phase,
// then the rows. ExportObject returns 0 for success, and the first other code ends the function;
// ExportToFile then abandons the export. The path in the last message is the one ExportToFile
// stored in m_exportPath.
bool CIoExport::ExportWorksheet(CDisplayList& list, const CString& filterId, bool selectedOnly)
{
    vtio::TrInitWksExp init(u"Sheet1");
    int count = 0, fields = 0;
    list.GetCountAndMaxAttributes(count, fields);
    init.recordCount = static_cast<std::uint32_t>(count);
    init.fieldCount = static_cast<std::uint32_t>(fields);
    init.formatCode = WksFormatToInitCode(wks2::FilterIDToWksFormat(filterId));
    if (const int rc = m_io->ExportObject(init)) {
        shr::g_Logger.SendVA(shr::LOG_ERROR, u"Error exporting worksheet initializer: %d", rc);
        return false;
    }
    if (m_io->ExportObject(vtio::TrPhase(false))) {
        shr::g_Logger.Send(shr::LOG_ERROR, u"Error exporting format phase indicator.");
        return false;
    }
    vtio::TrCellFmt format(0, 0, 0);
    SetDefaultWksCellFormat(format);
    if (m_io->ExportObject(format)) {
        shr::g_Logger.Send(shr::LOG_ERROR, u"Error exporting default worksheet cell format.");
        return false;
    }
    if (m_io->ExportObject(vtio::TrPhase(true))) {
        shr::g_Logger.Send(shr::LOG_ERROR, u"Error exporting data phase indicator.");
        return false;
    }
    if (!list.ExportPointsToWorksheet(*m_io, selectedOnly)) {
        // A refused cell fails the export rather than leave rows out, with
        // the exporter's reason where it gave one.
        const CString why = m_io->GetExportError();
        ExportError(plotix_err::FmtMsg(u"Unable to export to %s: %s.", m_exportPath,
                                       why.IsEmpty() ? CString(u"the worksheet format refused a cell") : why),
                    __LINE__);
        return false;
    }
    return true;
}

int CIoExport::GetRefFileTypes(const vtio::CFilterInfo& filter)
{
    static const struct {
        const char16_t* key;
        int kind;
    } kinds[] = {{u"SaveRefInfoAsVTIREF", 1},
                 {u"SaveRefInfoAsVTIREF2", 2},
                 {u"SaveRefInfoAsESRIWorld", 4},
                 {u"SaveRefInfoAsBlueMarbleRSF", 8},
                 {u"SaveRefInfoAsESRIPrj", 16}};
    int mask = 0;
    for (const auto& k : kinds)
        if (m_io->GetOption(k.key, k.kind == 16 && vtio::IoExportSpatialRefDlg::PrjByDefault(filter))) mask += k.kind;
    return mask;
}

// This and the two functions below are called back while the list is drawn, since the drawing
// functions pass *this as the export context. Their records go to the same m_io as the drawing, so
// the order of the calls is the order in the export.
void CIoExport::LayerMarker(bool end, const CString& layerName)
{
    m_io->ExportObject(vtio::TrLayer(end ? vtio::TrLayer::END : vtio::TrLayer::BEGIN, layerName));
}

void CIoExport::Metadata(const CString& name, const CString& value) { m_io->ExportObject(vtio::TrMetadata(name, value)); }

void CIoExport::BeginObject() { m_io->ExportObject(vtio::TrObjectStart()); }

// A fresh exporter serves each command, so options and an unfinished export held by its manager do
// not carry over to the next one. The result is dropped, as there is nothing left to do for a
// cancel or a failure.
void RunExportCommand(CPlotixDoc& doc)
{
    CIoExport exporter(doc);
    exporter.Export(AfxGetMainWnd(), true);
}

void InstallExportCommand()
{
    // Static because SetViewExport is given its address, which must stay valid after this function
    // returns.
    static struct : IViewExport {
        void RunExport(CPlotixDoc& doc) override { RunExportCommand(doc); }
    } command;
    SetViewExport(&command);
}
