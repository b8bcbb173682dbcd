// The import run: filter list, Open dialog, filter match, the file's layer,
// the routes by kind, and moving what arrived into the document.
#include "Import.h"

#include "GridImport.h"
#include "ImportPrompts.h"
#include "IoModule.h"
#include "LASImport.h"

#include "calib/UnitConversions.h"
#include "doc/DocImport.h"
#include "doc/DocHooks.h"
#include "doc/DocLayerList.h"
#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"
#include "doc/ProjectLimits.h"
#include "doc/undo/UndoDocState.h"
#include "doc/undo/UndoRecords.h"

#include "objects/BitmapBackdrop.h"
#include "objects/DrawMText.h"
#include "objects/DrawObject.h"
#include "objects/PlxProgress.h"

#include <commonlib/Logger.h>
#include <mfcwnd/WaitCursor.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_err/Messages.h>
#include <plvc/Folders.h>
#include <vtexchange/DrawingUnits.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

namespace {

// Logical units of the page margin that the style scale leaves: 15 %.
constexpr double kStyleMargin = 0.15;
// The last numbered form of a file's layer name.
constexpr unsigned kLastLayerNumber = 255;

CString SourceOf(const char* file) { return plotix_err::SourceName(file); }

// The project's unit of so many metres; none for 0 or a length it has no
// unit of.
int CalibUnitsOfMetres(double metres)
{
    // Written as a negation so that NaN is turned away along with zero and negative lengths.
    if (!(metres > 0)) return CALIB_NONE;
    const int code = GetUnitCodeFromScale(1.0 / metres);
    // The unit found must give back the length to within one part in a million: 0.3048006 m is not
    // accepted for a unit of 0.3048 m, as the ratio is off by about two millionths.
    return std::abs(GetCalibUnitsPerMeter(code) * metres - 1.0) < 1e-6 ? code : CALIB_NONE;
}

// The undo step as the objects record into it.
IUndoStep* StepOf(CUndo* undo) { return undo; }

void WorldToLogical(CPlotixDoc& doc, DPoint2* pts, int n)
{
    // The points are transformed in place. The count is tested first because a negative one would
    // become huge as unsigned.
    if (pts && n > 0) doc.GetWorldToLogicalMatrix().Transform(pts, pts, static_cast<unsigned>(n));
}

// The scale that the style widths of imported objects take: the page's
// share (less the margin when asked) per unit of the limits' longer side,
// in inches.
double StyleScale(CPlotixDoc& doc, double margin)
{
    const CRect page = doc.GetPageRect();
    const double w = doc.GetLimitsWidth(), h = doc.GetLimitsHeight();
    double scale;
    // With a page 1000 logical units wide, a margin of 0.15 and limits 50 wide, the scale is (1000
    // - 150) / 50 = 17 logical units per world unit; at 100 logical units per inch the result is
    // 0.17.
    if (std::fabs(w) > std::fabs(h))
        scale = (page.Width() - margin * page.Width()) / w;
    else
        scale = (page.Height() - margin * page.Height()) / h;
    // The absolute value makes the result independent of the sign of the page's or the limits'
    // extent.
    return std::fabs(scale / doc.GetLogPerInch());
}

// The layers the import made that received no object (the file's layer
// when the file's own layers took every object) go again, recorded in the
// step.
void DropEmptyNewLayers(CPlotixDoc& doc, const CLayerList& before, CUndo* undo)
{
    // Works on a copy of the list, because RemoveLayer changes the document's own list during the
    // loop.
    const CLayerList layers = doc.GetLayerList();
    for (const std::shared_ptr<CLayer>& layer : layers) {
        if (std::find(before.begin(), before.end(), layer) != before.end()) continue;
        if (doc.m_DispList.GetFirstObjectOfLayer(layer->GetID())) continue;
        // Read before the removal, since the document needs another current layer if this was the
        // one.
        const bool current = layer->m_Active != 0;
        shr::g_Logger.SendVA(shr::LOG_DETAIL, u"Layer '%s' received no objects and is removed.", layer->GetName());
        RemoveLayer(doc, layer);
        // The record gets the layer after it has left the document, so that undoing the import can
        // deal with the removal too.
        if (undo) undo->AddRecord(new CUndoLayerDelete(layer));
        if (current && !doc.GetLayerList().empty()) SetCurrentLayer(doc, doc.GetLayerList().front()->GetID());
    }
}

}  // namespace

// The list is built on the first call and shared afterwards. DoImport turns it into the "All
// Common Types" entry of the Open dialog.
const std::vector<CString>& GetCommonImportPatterns()
{
    static const std::vector<CString> patterns = {
        u"*.bln",  u"*.bmp",  u"*.bna",   u"*.bw",  u"*.csv",  u"*.dat",     u"*.dxf",       u"*.e00",  u"*.emf",
        u"*.gif",  u"*.gpx",  u"*.vtb",   u"*.vti", u"*.j2000", u"*.j2k",    u"*.jp2",       u"*.jpc",  u"*.jpeg",
        u"*.jpeg2000", u"*.jpg", u"*.jpt", u"*.las", u"*.lgs",  u"*.mif",    u"*.pdf",       u"*.ply",  u"*.png",
        u"*.seg",  u"*.shp",  u"*.sid",   u"*.sp1", u"*.sun",  u"*.tar",     u"*.tar.gz",    u"*.tga",  u"*.tif",
        u"*.tiff", u"*.wmf",  u"*.xls",   u"*.xlsm", u"*.xlsx", u"*.zip"};
    return patterns;
}

// The undo step is opened here, before a file is even chosen, so a cancelled or failed import has
// a step to take back; RunImportCommand does that. The exchange library is connected to this
// object and hands over what it reads through that connection.
CImport::CImport(CPlotixDoc* doc) : m_pDoc(doc), m_pIncoming(std::make_unique<PositionLib::CoordinateSystem>())
{
    Passert(doc);
    if (void* main = GetMainWindowHandle()) m_io->SetParentWindow(main);
    m_pUndo = doc->AddUndo(UNDO_IMPORT, nullptr, nullptr, nullptr);
    m_ImportBounds.SetBogus();
    m_IncomingFlag = 0;
    m_bFoundCRS = false;
    m_bDocAdopted = false;
    m_io->ConnectImport(this);
    IDocSettings& settings = GetDocSettings();
    settings.LoadDefaultTextAttr(m_CurText);
    settings.LoadDefaultLineAttr(m_CurLine);
    settings.LoadDefaultFillAttr(m_CurFill);
}

CImport::~CImport()
{
    // The connection is cut first, so that the manager no longer refers to an object that is going
    // away.
    m_io->ConnectImport(nullptr);
    m_AttributeMap.clear();
}

// Expects the extension without its dot, in any case of letters; DoImport trims the dot.
bool CImport::IsLASExtension(const CString& extension) { return extension.CompareNoCase(u"las") == 0; }

bool CImport::ShowFileOpenDialog(const CString& filterText)
{
    shr::g_Logger.Send(shr::LOG_INFO, u"Show file open dialog");
    std::vector<CString> paths;
    // The stored names are replaced only after the dialog is confirmed, so a cancel leaves them as
    // they were.
    if (!GetImportPrompts().ChooseFiles(filterText, paths)) {
        shr::g_Logger.Send(shr::LOG_INFO, u"File Open canceled");
        return false;
    }
    m_FileNames = paths;
    return true;
}

// Answers an index into the full filter list, which DoImport uses to pick the filter, or -1 when
// nothing was chosen or no filter can read the file.
int CImport::ShowMatchFilterDialog(const CString& path, const vtio::IoFilterList& all,
                                   const vtio::IoFilterList& candidates)
{
    shr::g_Logger.Send(shr::LOG_INFO, u"Show match filter dialog");
    if (candidates.empty()) {
        // A file of a kind that a filter reads, which its reader fails on,
        // is damaged rather than of a format without a filter.
        CString message = m_io->GetMatchFailure();
        if (message.IsEmpty())
            message = plotix_err::FmtMsg(
                u"No filters were found that could read '%s'.  It appears the format is not supported.", path);
        plotix_err::CErrorReporter::Instance().ErrorMsg(message, kIoModule, SourceOf(__FILE__), __LINE__);
        return -1;
    }
    // Starting at -1 makes a prompt that confirms without a choice count as no choice.
    int chosen = -1;
    if (!GetImportPrompts().ChooseFilter(path, all, candidates, chosen)) {
        shr::g_Logger.Send(shr::LOG_INFO, u"Match Filter dialog canceled");
        return -1;
    }
    return chosen;
}

std::shared_ptr<CLayer> CreateImportLayer(CPlotixDoc& doc, const CString& name, CUndo* undo)
{
    CString candidate = name;
    // The calls with false only look the name up; the one after the loop creates the layer and
    // records it in the undo step.
    std::shared_ptr<CLayer> layer = FindOrCreateLayer(doc, candidate, false, false, nullptr);
    if (!layer) shr::g_Logger.SendVA(shr::LOG_DETAIL, u"Could not find layer: %s", name);
    // If "wells" and "wells-2" exist, the third look-up finds "wells-3" free and the loop ends
    // with that name. The numbers tried run from 2 to 254.
    for (unsigned counter = 2; layer && counter != kLastLayerNumber; ++counter) {
        candidate.Format(u"%s-%u", name, counter);
        shr::g_Logger.SendVA(shr::LOG_DETAIL, u"Trying new layer name: %s", candidate);
        layer = FindOrCreateLayer(doc, candidate, false, false, nullptr);
    }
    Passert(layer == nullptr);
    layer = FindOrCreateLayer(doc, candidate, true, false, undo);
    // The new layer becomes current, and the grid route puts its post object on the current layer.
    if (layer) SetCurrentLayer(doc, layer->GetID());
    return layer;
}

// Runs one import from the Open dialog to the refreshed views. False stands for a cancel as well
// as for a failure; the caller then takes the undo step back.
bool CImport::DoImport(CPlotixDoc* doc)
{
    Passert(doc);
    Passert(m_pUndo != nullptr);
    CString ini;
    // The filter list is loaded from this file, so without it there is nothing to offer and the
    // run ends before the dialog.
    if (!plvc::LocateFile(vtio::kIniFileName, ini, true)) {
        plotix_err::CErrorReporter::Instance().ErrorMsg(u"Can't find vtio.ini", kIoModule, SourceOf(__FILE__), __LINE__);
        return false;
    }
    shr::g_Logger.Send(shr::LOG_INFO, u"Getting filter list");
    vtio::IoFilterList filters;
    // A load error is logged but does not end the run; the dialog opens with whatever filters the
    // list holds.
    if (!filters.LoadImportFilters(vtio::kImportKindMask, ini))
        shr::g_Logger.Send(shr::LOG_ERROR, filters.GetLastError());
    shr::g_Logger.SendVA(shr::LOG_INFO, u"Retrieved %u filters", static_cast<unsigned>(filters.size()));

    std::vector<shr::GString> patterns(GetCommonImportPatterns().begin(), GetCommonImportPatterns().end());
    CString filterText = vtio::BuildCommonFilterString(filters, patterns, u"All Common Types (*..)|");
    filterText += u"All Files (*.*)|*.*|";
    filterText += filters.GetFilterString(2);
    if (!ShowFileOpenDialog(filterText)) return false;
    if (m_FileNames.empty()) return false;

    // Only the first chosen file is imported.
    const CString path = m_FileNames.front();
    const std::filesystem::path fsPath(path.ToUtf8());
    // The stem loses just the last extension: "site.tar.gz" gives the layer name "site.tar" and
    // the extension "gz".
    const CString name = CString::FromUtf8(fsPath.stem().string());
    CString extension = CString::FromUtf8(fsPath.extension().string());
    extension.TrimLeft(u'.');

    // LAS files have their own reader and skip the filter match, so the index stays -1 and is not
    // used for them.
    const bool las = IsLASExtension(extension);
    int index = -1;
    if (!las) {
        shr::g_Logger.Send(shr::LOG_INFO, u"Matching filter");
        vtio::IoFilterList candidates;
        index = m_io->MatchFilter(path, filters, candidates, true);
        // The user is asked only when the match did not settle on one filter.
        if (index < 0) index = ShowMatchFilterDialog(path, filters, candidates);
        // The index comes from a match or a dialog, so its range is checked before it picks from
        // the list.
        if (index < 0 || index >= static_cast<int>(filters.size())) return false;
    }

    // Taken before the file's layer is made: whatever is missing from this list later counts as
    // made by the import.
    const CLayerList before = doc->GetLayerList();
    const BYTE currentBefore = static_cast<BYTE>(doc->GetCurrentLayerId());
    CreateImportLayer(*doc, name, m_pUndo);
    bool result = false;
    if (las) {
        result = ImportLASFile(doc, path);
    } else {
        const vtio::CFilterInfo filter = filters[static_cast<std::size_t>(index)];
        // A filter may carry several kind bits. The routes are tried in this order until one
        // succeeds, so a filter marked both vector and raster is tried as an image when its vector
        // route fails.
        if (filter.kind & vtio::FILTER_WORKSHEET) result = RunDataFileImport(path);
        if (!result && (filter.kind & (vtio::FILTER_VECTOR | vtio::FILTER_METAFILE | vtio::FILTER_CAD)))
            result = ImportFile(path, filter, true);
        if (!result && (filter.kind & vtio::FILTER_GRID)) result = ImportGridFile(doc, path, filter);
        if (!result && (filter.kind & vtio::FILTER_RASTER)) result = ImportImageFile(doc, path, filter, true);
    }
    if (result) result = ApplyNamedIds();
    // Runs only after a success and after the last route, when it is known which layers received
    // objects.
    if (result) DropEmptyNewLayers(*doc, before, m_pUndo);
    if (!result) {
        // A failed import leaves no layer of its own, neither the file's nor
        // those of its tables, and the layer that was current before is
        // current again.
        for (const std::shared_ptr<CLayer>& made : CLayerList(doc->GetLayerList()))
            if (std::find(before.begin(), before.end(), made) == before.end()) RemoveLayer(*doc, made);
        SetCurrentLayer(*doc, currentBefore);
    }

    // Reached after success and failure alike, since layers may have come or gone in both cases.
    doc->UpdateAllViews(nullptr, 0, nullptr);
    if (IDocViewHooks* hooks = GetDocViewHooks()) hooks->FillLayerPane(doc);
    return result;
}

bool CImport::ImportLASFile(CPlotixDoc* doc, const CString& path)
{
    Passert(m_pUndo);
    Passert(doc);
    m_pDoc = doc;
    CDisplayList list;
    CLASImport las(*doc);
    if (!las.Import(path, &list, m_pUndo)) return false;
    // The reader can succeed and still deliver nothing, so the list is tested separately.
    if (list.IsEmpty()) {
        // Nothing to bring in: a failure, so that the project stays as it was.
        plotix_err::CErrorReporter::Instance().ErrorMsg(plotix_err::FmtMsg(plotix_err::MSG_NO_OBJECTS_TO_IMPORT), kIoModule, SourceOf(__FILE__), __LINE__);
        return false;
    }
    // The import bounds run upward (top the largest depth); the log's run downward.
    const DRect& e = las.GetExtents();
    m_ImportBounds = DRect(e.left, e.bottom, e.right, e.top);
    // Empties the list into the document and matches the document to the import, so the limits
    // read next already reflect that.
    if (!AddConvertedObjects(list)) return false;

    // A margin of a fifth of the extent on every side, on a square page.
    ProjectLimits limits = GetProjectLimits(*doc);
    // Limits from 0 to 100 become -20 to 120.
    const double a = 0.2 * (limits.m_Xmax - limits.m_Xmin);
    const double b = 0.2 * (limits.m_Ymax - limits.m_Ymin);
    const DRect widened(limits.m_Xmin - a, limits.m_Ymax + b, limits.m_Xmax + a, limits.m_Ymin - b);
    // The longer page side is used for both directions.
    const double side = std::max(limits.widthInches_, limits.heightInches_);
    // The old limits are recorded before they change; recorded afterwards, undo would have only
    // the new ones.
    m_pUndo->AddProjLimitsRecord(*doc);
    SetProjectLimits(*doc, ProjectLimits::FromPageSize(widened, side, side));
    return true;
}

// The route for vector files, metafiles and CAD drawings. The filter's objects arrive in the
// received list while ImportFromFile runs, and the steps after it settle the coordinate system
// before anything is converted.
bool CImport::ImportFile(const CString& path, const vtio::CFilterInfo& filter, bool mayAskOptions)
{
    Passert(m_pUndo);
    // These two metafile filters run without asking for options, whatever the caller allows.
    if (filter.id == u"ioEmf" || filter.id == u"ioWmf") mayAskOptions = false;
    shr::g_Logger.SendVA(shr::LOG_INFO, u"Importing '%s'", path);
    if (!m_io->ImportFromFile(filter, path, mayAskOptions)) return false;
    DropLayersOfUnknownSystems();
    // A drawing's own unit, where its header names one (a DXF's): the
    // system's dialog offers it.
    if (filter.drivers.Find(u"DXF") >= 0) m_DrawingUnits = CalibUnitsOfMetres(vtio::DrawingUnitMetres(path.ToUtf8()));
    if (!LoadSideFileCRS(path)) return false;
    // Has to come before the conversion, whose target is the document's system and units.
    MatchDocumentToImport();
    return ConvertReceivedDrawing();
}

// Converts the received objects in place in two stages, first into the document's world
// coordinates and then into logical ones. They stay in the received list;
// TransferObjectsToDocument moves them on.
bool CImport::ConvertReceivedObjects()
{
    CPlotixDoc& doc = *m_pDoc;
    // Into the document's system and units, then to logical coordinates.
    if (m_IncomingFlag == 1)
        ProjectImportedObjects(doc, m_pIncoming.get(), m_ReceivedObjects);
    else
        ConvertImportedUnits(doc, doc.GetTabCalib().GetCalibUnits(), m_ImportedSystem.GetCalibUnits(), m_ReceivedObjects,
                             this);
    // The bounds follow when the objects move into the document.
    m_ReceivedObjects.ForEach([&doc](CDrawObject* obj) {
        // Backdrops are left out because the transfer places them with PlaceImportedBackdrop.
        if (obj->Type() != VTOBJ_BACKDROP) WorldToLogical(doc, obj->GetLogicalPoints(), obj->GetPointCount());
    });
    return true;
}

// Replaces the received texts and keeps the attribute entries pointing at the right objects. Old
// and new objects are paired by comparing the list order before and after the replacement.
void CImport::ConvertTextsKeepingAttributes()
{
    std::vector<CDrawObject*> before;
    m_ReceivedObjects.ForEach([&before](CDrawObject* obj) { before.push_back(obj); });
    // The old pointers serve only for comparison from here on, as the replaced texts may no longer
    // exist.
    const std::unordered_set<CDrawObject*> old(before.begin(), before.end());
    m_ReceivedObjects.ConvertTextToMText();
    // Each text becomes a multi-line text in its place (or goes when it is
    // empty): its data values go with it.
    std::unordered_map<CDrawObject*, CDrawObject*> replaced;
    std::size_t i = 0;
    m_ReceivedObjects.ForEach([&](CDrawObject* obj) {
        // An object that was there before marks a fixed point: old entries passed over on the way
        // to it have gone. With A, text t, empty text e and B before, and A, T and B after, T is
        // paired with t, and reaching B marks e as gone.
        if (old.count(obj)) {
            while (i < before.size() && before[i] != obj) replaced[before[i++]] = nullptr;
            ++i;
        } else if (i < before.size()) {
            replaced[before[i++]] = obj;
        }
    });
    // Old objects left over after the last surviving one have gone as well.
    for (; i < before.size(); ++i) replaced[before[i]] = nullptr;
    for (auto& entry : m_AttributeMap)
        if (const auto it = replaced.find(entry.first); it != replaced.end()) {
            // An entry whose object went keeps its place with a null pointer and no values; the
            // transfer skips such entries while it walks the map in list order.
            entry.first = it->second;
            if (!it->second) entry.second = shr::CParamList();
        }
}

bool CImport::ConvertReceivedDrawing()
{
    CPlotixDoc& doc = *m_pDoc;
    CWaitCursor wait;
    // Texts become multi-line texts first: only those convert between systems.
    ConvertTextsKeepingAttributes();
    // Collected after the texts were replaced and before their coordinates change, then used for
    // sizing once the conversion is done.
    const std::vector<GroundText> groundTexts = CollectGroundTexts();
    ConvertReceivedObjects();
    SizeGroundTexts(groundTexts);

    // The current line attributes are the default ones while the route runs.
    IDocSettings& settings = GetDocSettings();
    CLineAttr savedDefault;
    settings.LoadDefaultLineAttr(savedDefault);
    settings.SaveDefaultLineAttr(m_CurLine);
    // Puts the saved default back on every way out of the function, including the early return
    // below and an exception.
    struct RestoreDefault {
        IDocSettings& s;
        const CLineAttr& a;
        ~RestoreDefault() { s.SaveDefaultLineAttr(a); }
    } restore{settings, savedDefault};

    const std::vector<CDrawObject*> found =
        m_ReceivedObjects.FindAll([](const CDrawObject* o) { return o->Type() == VTOBJ_MTTEXT; });
    // Remembered before the transfer, which empties the received list and deletes invalid objects.
    // The pointers are only looked up, not followed.
    const std::unordered_set<CDrawObject*> texts(found.begin(), found.end());
    // Counted now because the list is empty after the transfer.
    const int received = m_ReceivedObjects.GetCount();
    const int moved = TransferObjectsToDocument();
    // Failing here lets DoImport try the filter's next kind or clear the layers away.
    if (moved == 0) {
        plotix_err::CErrorReporter::Instance().WarnMsg(plotix_err::CErrorReporter::STYLE_WARNING,
                                                       u"None of the objects in the document could be imported.",
                                                       kIoModule, SourceOf(__FILE__), __LINE__);
        return false;
    }
    if (moved < received)
        plotix_err::CErrorReporter::Instance().WarnMsg(
            plotix_err::CErrorReporter::STYLE_WARNING,
            plotix_err::FmtMsg(u"Several invalid objects were not imported (%u out of %u total objects).",
                               static_cast<unsigned>(received - moved), static_cast<unsigned>(received)),
            kIoModule, SourceOf(__FILE__), __LINE__);

    if (!doc.m_PreserveLimitsOnImport) {
        // Recorded before the first of the limit changes below, so one record covers them all.
        m_pUndo->AddProjLimitsRecord(doc);
        SetLimitsFromObjects(doc);
        // The scale changed with the limits: texts of a height on the ground
        // take it at the new one.
        SizeGroundTexts(groundTexts);
        const ProjectLimits limits = GetProjectLimits(doc);
        DRect box(limits.m_Xmin, limits.m_Ymax, limits.m_Xmax, limits.m_Ymin);
        box.Normalize();
        const DRect before = box;
        // The received texts that the document took (those left out are gone).
        std::vector<CDrawObject*> kept;
        doc.m_DispList.ForEach([&](CDrawObject* obj) {
            if (texts.count(obj)) kept.push_back(obj);
        });
        // Limits taken from the objects may cut off text that reaches beyond them, so the box
        // grows by each kept text's own bounds.
        for (CDrawObject* text : kept) {
            if (!text->HasValidCoordinates()) continue;
            text->RecalcBounds();
            const CRect b = text->GetBounds();
            DPoint2 c[2] = {DPoint2(b.left, b.top), DPoint2(b.right, b.bottom)};
            // Bounds are logical, so their corners go back to world coordinates under the limits
            // just set; Normalize then puts the sides in order.
            doc.LogicalToWorld(c, 2);
            DRect r(c[0].x, c[0].y, c[1].x, c[1].y);
            r.Normalize();
            box.Union(r);
        }
        // The limits are set again only if some text reached outside. Passing the units of the
        // limits just set keeps the scale, so the texts do not change size against the box
        // measured for them.
        if (box != before) {
            DRect limitsBox(box.left, box.top, box.right, box.bottom);
            SetProjectLimits(doc, ProjectLimits::FromScale(limitsBox, limits.m_XUnits, limits.m_YUnits));
        }
        if (m_ImportedSystem != doc.GetTabCalib().GetProjCalib())
            shr::g_Logger.Send(shr::LOG_INFO, u"Projection: imported differs from document.");
    }
    return true;
}

// Moves the received objects one by one into the document and answers how many it took. Objects
// marked invalid are deleted, and their attribute entries are emptied with them.
int CImport::TransferObjectsToDocument()
{
    CPlotixDoc& doc = *m_pDoc;
    GPlxProgress gauge(u"Import objects...", GAUGE_TIME_ESTIMATE, 100);
    // Computed once, so that all objects of the import are scaled alike.
    const double styleScale = StyleScale(doc, kStyleMargin);
    const int total = m_ReceivedObjects.GetCount();
    int position = 0, count = 0;
    std::size_t entry = 0;  // the attribute entries follow the list's order
    while (!m_ReceivedObjects.IsEmpty()) {
        CDrawObject* obj = m_ReceivedObjects.GetFirstObject();
        while (entry < m_AttributeMap.size() && !m_AttributeMap[entry].first) ++entry;
        // Not every object has an entry. If the next filled entry belongs to a later object, the
        // position stays where it is until that object comes up.
        const bool hasEntry = entry < m_AttributeMap.size() && m_AttributeMap[entry].first == obj;
        // A width on the page (a KML line's pixels) stays that width.
        CLineAttr* line = m_PaperWidths.count(obj) ? obj->GetLineAttr() : nullptr;
        // Saved because ScaleForImport would scale this width with the others; it is written back
        // right after.
        const LONG paperWidth = line ? line->m_width : 0;
        obj->ScaleForImport(styleScale);
        if (line) line->m_width = paperWidth;
        if (auto* image = dynamic_cast<CBitmapBackdrop*>(obj)) PlaceImportedBackdrop(&doc, *image);
        // Bounds are computed after scaling and placing, since both can change them.
        obj->RecalcBounds();
        m_ReceivedObjects.RemoveHead();
        // The object has left the received list, so its link to that list is cleared before
        // another list takes it or it is deleted.
        obj->m_pDisplayList = nullptr;
        // Emptied rather than erased, so that the positions of the later entries hold and no entry
        // points at a deleted object.
        if (hasEntry && (obj->GetStatus() & STATUS_REAL_INVALID)) m_AttributeMap[entry] = {nullptr, shr::CParamList()};
        if (hasEntry) ++entry;
        if (obj->GetStatus() & STATUS_REAL_INVALID) {
            delete obj;
        } else {
            doc.m_DispList.AddObjectToLayer(obj);
            // Recorded once the object is in the document's list, which the record is given along
            // with it.
            if (m_pUndo) StepOf(m_pUndo)->AddCreate(*obj, doc.m_DispList);
            ++count;
        }
        // Reports on every 256th object and on the last, to keep the gauge from slowing a long
        // import.
        if ((++position & 255) == 0 || position == total) gauge.ProgressProportion(static_cast<double>(position) / total);
    }
    return count;
}

// Brings the list's objects onto logarithmic document axes. Those that cannot follow are removed
// after a warning, and the rest stay.
void ApplyLogarithmicAxes(CPlotixDoc& doc, CDisplayList& list, CImport* import)
{
    const CCalibrationObject& calib = doc.GetTabCalib();
    const bool xLog = calib.m_XAxisType == AXIS_LOGARITHMIC, yLog = calib.m_YAxisType == AXIS_LOGARITHMIC;
    // With no logarithmic axis there is nothing to convert.
    if (!xLog && !yLog) return;
    if (list.CopyRealToLogical(xLog, yLog, true)) return;
    plotix_err::CErrorReporter::Instance().WarnMsg(plotix_err::CErrorReporter::STYLE_OKCANCEL,
                                                   plotix_err::FmtMsg(plotix_err::MSG_LOG_AXIS_OBJECTS_REMOVED), kIoModule, SourceOf(__FILE__), __LINE__);
    // Only the import's own received list has attribute entries. They are dropped before
    // DeleteSelected, while the objects they point to still exist.
    if (import && &list == &import->GetReceivedObjects()) import->DropAttributeEntries(true);
    list.DeleteSelected();
}

// The shared ending of the LAS and grid routes: it takes every object out of the list, converts it
// and hands it to the document. The caller sets the import bounds first.
bool CImport::AddConvertedObjects(CDisplayList& list)
{
    CPlotixDoc& doc = *m_pDoc;
    // Bounds without width or height give no scale to work with, so a grid of a single column or a
    // single row is refused here.
    if (m_ImportBounds.Width() == 0 || m_ImportBounds.Height() == 0) {
        plotix_err::CErrorReporter::Instance().ErrorMsg(plotix_err::FmtMsg(plotix_err::MSG_IMPORT_NO_DIMENSION), kIoModule, SourceOf(__FILE__), __LINE__);
        return false;
    }
    MatchDocumentToImport();
    // No margin here, unlike in the transfer of received drawings.
    const double styleScale = StyleScale(doc, 0.0);
    {
        CWaitCursor wait;
        ApplyLogarithmicAxes(doc, list, this);
        GPlxProgress gauge(u"Converting object coordinates", GAUGE_TIME_ESTIMATE, 100);
        // The objects convert their points through this import.
        class Converter : public IObjectCalibration {
        public:
            Converter(CImport& import, CPlotixDoc& doc) : m_import(import), m_calib(doc.GetTabCalib()) {}
            bool HasCoordSystem() const override { return m_calib.HasCoordSystem(); }
            bool HasLogAxis() const override { return m_calib.HasLogAxis(); }
            void AntiLogPoints(DPoint2* pts, int count) const override { m_calib.AntiLogPoints(pts, count); }
            bool ApplyAxesAndProjection(DPoint2* pts, int count, bool degrees) const override
            {
                return m_calib.ApplyAxesAndProjection(pts, count, degrees);
            }
            CALIB_UNITS GetCalibUnits() const override { return m_calib.GetCalibUnits(); }
            CALIB_UNITS GetDocUnits() const override { return m_calib.GetDocUnits(); }
            bool ProjectedToGeographic(DPoint2* pts, int count) const override
            {
                return m_calib.ProjectedToGeographic(pts, count);
            }
            gcs::EllipsoidDef GetEllipsoid() const override { return m_calib.GetEllipsoid(); }
            // Both arrays hold the file's coordinates: the logical ones are
            // converted in place, the real ones as the import keeps them.
            void ConvertObjectPoints(const DPoint2* logical, DPoint2* real, int count) const override
            {
                // The cast is needed because the interface declares the logical points const while
                // this conversion writes to them.
                m_import.ConvertObjectPoints(const_cast<DPoint2*>(logical), real, count);
            }

        private:
            CImport& m_import;
            CCalibrationObject& m_calib;
        } converter(*this, doc);
        // Taken before the loop, which empties the list.
        const int total = list.GetCount();
        int position = 0;
        while (!list.IsEmpty()) {
            CDrawObject* obj = list.RemoveHead();
            obj->m_pDisplayList = nullptr;
            // Asks the object to convert its points, which comes back to this import through the
            // converter; scaling and bounds follow because they depend on the converted points.
            obj->LogicalToReal(converter);
            obj->ScaleForImport(styleScale);
            obj->RecalcBounds();
            doc.m_DispList.AddObjectToLayer(obj);
            if (m_pUndo) StepOf(m_pUndo)->AddCreate(*obj, doc.m_DispList);
            gauge.ProgressProportion(static_cast<double>(++position) / total);
        }
        gauge.ProgressMessage(CString());
    }
    // The history keeps its length, as when a step is opened.
    while (doc.GetUndoList().GetCount() > doc.GetUndoLevels()) delete doc.GetUndoList().RemoveTail();
    while (!doc.GetRedoList().IsEmpty()) delete doc.GetRedoList().RemoveHead();
    return true;
}

// The route for grids: the nodes become one post object on the current layer, which then goes
// through AddConvertedObjects.
bool CImport::ImportGridFile(CPlotixDoc* doc, const CString& path, const vtio::CFilterInfo& filter)
{
    Passert(m_pUndo);
    Passert(doc);
    plotix::CGrid grid;
    // the filter that the user or the match chose reads it: the grid import
    // does not ask for the format again
    if (!ImportGrid(grid, path, IMPORT_GRID_WHOLE, GridFormatFromId(filter.id.ToUtf8().c_str()), true)) return false;
    // Without a projection in the grid the imported system stays as it was, and a side file may
    // still supply one.
    if (grid.GetSystem().HasProjection()) {
        m_ImportedSystem = grid.GetSystem();
        m_IncomingFlag = 1;
        m_ImportedSystem.CheckProjection();
        m_bFoundCRS = true;
        // Follows the assignment above, so that the incoming system is built from the grid's own
        // and not from the earlier one.
        RebuildIncomingSystem();
    }
    if (!LoadSideFileCRS(path)) return false;
    CDisplayList list;
    CMarkerAttr marker;
    GetDocSettings().LoadDefaultMarkerAttr(marker);
    CDrawObject* post = grid.CreatePostObject(marker, static_cast<BYTE>(doc->GetCurrentLayerId()));
    if (!post) return false;
    list.AddTail(post);
    // Two opposite corners are enough, because the nodes lie between the grid's limits on both
    // axes.
    DPoint2 corners[2] = {DPoint2(grid.GetXMin(), grid.GetYMin()), DPoint2(grid.GetXMax(), grid.GetYMax())};
    const int units = m_ImportedSystem.GetCalibUnits();
    // The bounds are brought to metres when the file's system uses another unit; without an
    // incoming system the numbers are kept.
    if (units != CALIB_METER && m_IncomingFlag == 1) doc->ConvertPointsToMeters(static_cast<CALIB_UNITS>(units), corners, 2);
    // The larger Y is the top here, as in the LAS route.
    m_ImportBounds = DRect(corners[0].x, corners[1].y, corners[1].x, corners[0].y);
    // Only reversed bounds end the import here. A zero width or height passes and is reported by
    // AddConvertedObjects.
    if (m_ImportBounds.left > m_ImportBounds.right || m_ImportBounds.bottom > m_ImportBounds.top) return false;
    return AddConvertedObjects(list);
}

namespace {

// Undoes and drops the import's step when it is still the newest one.
void RevertImport(CPlotixDoc& doc, CUndo* step, BOOL wasModified)
{
    // The step is compared with the newest one first, so that an earlier step of the user is not
    // reverted if the import's own is no longer on top.
    if (step && !doc.GetUndoList().IsEmpty() && doc.GetUndoList().GetHead() == step) doc.RevertLastUndo(nullptr);
    // Set after the reversal, so that the flag ends at the caller's value whatever the reversal
    // did to it.
    doc.SetModifiedFlag(wasModified);
    doc.UpdateAllViews(nullptr, 0, nullptr);
    if (IDocViewHooks* hooks = GetDocViewHooks()) hooks->FillLayerPane(&doc);
}

}  // namespace

void RunImportCommand(CPlotixDoc& doc)
{
    // Read before the import object exists, because its constructor already opens an undo step.
    const BOOL wasModified = doc.IsModified();
    bool ok = false;
    // Kept outside the block, as the import object is gone when the step is compared later.
    CUndo* step = nullptr;
    {
        CImport import(&doc);
        // The step opened for what the import brings leaves the project as
        // it was until something comes in.
        doc.SetModifiedFlag(wasModified);
        step = import.GetUndo();
        try {
            ok = import.DoImport(&doc);
        } catch (...) {
            // The exception goes on to be reported as any escaping one is.
            RevertImport(doc, step, wasModified);
            throw;
        }
    }
    // Covers a cancelled dialog as well as a failed import; the project returns to its earlier
    // content and modified flag.
    if (!ok) {
        RevertImport(doc, step, wasModified);
        return;
    }
    doc.GetTabCalib().CreateAllPointMarkers(&doc);
    if (IDocViewHooks* hooks = GetDocViewHooks()) hooks->RefreshViewsToFullExtent(doc);
    // Set explicitly, since the flag was put back to its earlier value when the step was opened.
    doc.SetModifiedFlag(TRUE);
}

void InstallImportCommand()
{
    // A static object lives until the program ends, so the pointer handed to SetDocImport stays
    // valid; calling this again installs the same one.
    static class : public IDocImport {
        void RunImport(CPlotixDoc& doc) override { RunImportCommand(doc); }
    } command;
    SetDocImport(&command);
}
