// The coordinate systems of imported data: which system the data is in,
// whether an untouched document takes over the imported limits, scale and
// system, and how every imported point is converted.
#include "Import.h"

#include "ImportPrompts.h"
#include "IoModule.h"

#include "calib/UnitConversions.h"
#include "doc/DocHooks.h"
#include "doc/PlotixDoc.h"
#include "doc/ProjectLimits.h"
#include "doc/undo/UndoDocRecords.h"

#include "objects/DrawMText.h"
#include "objects/DrawObject.h"
#include "objects/DrawSupport.h"
#include "objects/DrawText.h"

#include <commonlib/Logger.h>
#include <crskernel/KnownSystems.h>
#include <plotix_err/ErrorReporter.h>
#include <positionlib/SameSystem.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <unordered_set>
#include <vector>

namespace {

// A zero width moves out by this share of each coordinate.
constexpr double kZeroWidthShare = 0.05;
// The margin of the new limits and the page of the map scales.
constexpr double kMarginShare = 0.1;
// The longer side of the imported extent is spread over this many inches of page, so a width of
// 500 units gives a scale of 50 units per inch.
constexpr double kPageInches = 10.0;

// DBL_MAX in a coordinate is the mark of a failed conversion. ConvertObjectPoints tests for it
// before it applies the document's matrix.
void MarkUnprojectable(DPoint2* pts, int count)
{
    for (int i = 0; i < count; ++i) pts[i] = DPoint2(DBL_MAX, DBL_MAX);
}

// Clears the error reporter's message boxes for a scope.
class QuietReporter {
public:
    // The whole flag set is saved before the one bit is cleared, so the destructor gives the
    // reporter back as it was found, even when the boxes were already off.
    QuietReporter() : m_flags(plotix_err::CErrorReporter::Instance().GetFlags())
    {
        plotix_err::CErrorReporter::Instance().ClearFlag(plotix_err::CErrorReporter::FLAG_SHOW_BOXES);
    }
    // Runs on every way out of the scope. Flag changes made inside the scope are lost with it.
    ~QuietReporter() { plotix_err::CErrorReporter::Instance().SetFlags(m_flags); }

private:
    unsigned m_flags;
};

// How far beyond its area of use, in degrees, a system still places
// points sensibly: its own width and height on each side, and this much
// at least.
constexpr double kAreaOfUseMargin = 10.0;

// The area of use of a system, in longitude and latitude, when PROJ knows
// it: by the system's EPSG code, or else as PROJ identifies the system.
bool AreaOfUse(const gcs::GCSDef& def, shr::Box2d& area)
{
    // A code of 0 skips the lookup by number, and a lookup that fails falls through to the one by
    // the definition itself.
    if (def.GetPOSC() != 0 &&
        PositionLib::CoordinateSystem(shr::GString(mfc::Format(u"EPSG:%u", def.GetPOSC()))).GetAreaOfUse(area))
        return true;
    return PositionLib::CoordinateSystem(def).GetAreaOfUse(area);
}

// A point (longitude, latitude) the system of the area cannot place
// sensibly: beyond the area grown by the margin.
bool FarOutside(const shr::Box2d& area, const shr::Vec2d& p)
{
    // An area from 170 to -170 gives a width of -340 here, which the next line turns into the true
    // 20 degrees.
    double width = area.x1 - area.x0;
    if (width < 0) width += 360;  // across the antimeridian
    // A system 6 degrees wide and 80 high gets 10 degrees more on its east and west sides, but 80
    // more to the north and south.
    const double mx = std::max(width, kAreaOfUseMargin), my = std::max(area.y1 - area.y0, kAreaOfUseMargin);
    // Latitude does not wrap round, so a plain comparison is enough here, unlike for the longitude
    // below.
    if (p.y < area.y0 - my || p.y > area.y1 + my) return true;
    // Once the grown area goes round the whole globe, no longitude can lie outside it. An area 120
    // degrees wide already reaches this, as 120 + 2 * 120 is 360.
    if (width + 2 * mx >= 360) return false;
    // The distance eastwards from the grown western edge, brought into 0 to 360. The 360 is added
    // because fmod keeps the sign. With an area from -10 to 10 the grown edge is -30 and the limit
    // 60: longitude 25 gives 55 and is inside, -40 gives 350 and is outside.
    const double east = std::fmod(std::fmod(p.x - (area.x0 - mx), 360.0) + 360.0, 360.0);
    return east > width + 2 * mx;
}

// The received objects (images aside) with a point that the target system
// cannot place sensibly, their points read in longitude and latitude.
int CountFarOutside(const PositionLib::CoordinateSystem& incoming, const shr::Box2d& area, CDisplayList& list)
{
    const PositionLib::CoordinateSystemTransformer toLonLat(incoming, PositionLib::CoordinateSystem(u"EPSG:4326"));
    // Without a way to longitude and latitude nothing can be judged, and a count of 0 keeps the
    // caller from warning.
    if (!toLonLat.IsValid()) return 0;
    int count = 0;
    std::vector<shr::Vec2d> lonLat;
    list.ForEach([&](CDrawObject* obj) {
        const int n = obj->GetPointCount();
        if (IsImageObject(obj) || n <= 0 || !obj->GetRealPoints()) return;
        lonLat.assign(n, shr::Vec2d());
        const DPoint2* real = obj->GetRealPoints();
        for (int i = 0; i < n; ++i) lonLat[static_cast<std::size_t>(i)] = shr::Vec2d(real[i].x, real[i].y);
        // The conversion works on the copy, so the object keeps its points in the incoming system
        // for the real projection later.
        toLonLat.Transform(lonLat.data(), lonLat.data(), n);
        // Adds at most 1 for an object, however many of its points are outside, because the result
        // is a count of objects and not of points.
        count += std::any_of(lonLat.begin(), lonLat.end(), [&](const shr::Vec2d& p) {
            // A point that did not come out as finite numbers says nothing about where it lies, so
            // it does not make the object count.
            return std::isfinite(p.x) && std::isfinite(p.y) && p.x != HUGE_VAL && FarOutside(area, p);
        });
    });
    return count;
}

}  // namespace

// m_pIncoming is built from the definition in m_ImportedSystem and does not follow it by itself.
// Call this after a change of that definition, or layers and ground texts are converted from the
// former system.
void CImport::RebuildIncomingSystem()
{
    m_pIncoming = std::make_unique<PositionLib::CoordinateSystem>(m_ImportedSystem.GetGCSDef());
}

// Returns true on every path: a system that cannot be used does not stop the import, it only
// leaves m_ImportedSystem as it was.
bool CImport::ImportCRS(const vtio::TrCRS& crs)
{
    const gcs::CSDef* def = crs.GetCSDef();
    shr::g_Logger.SendVA(shr::LOG_INFO, u"VTIO imported CRS: %s", def ? def->GetName() : CString());
    // A layer without a definition has a system that was not taken.
    if (!def && m_bInFileLayer) m_bLayerSystemUnknown = true;
    // A null definition fails the cast as well, so both a missing definition and one of another
    // kind leave the import's system alone.
    if (const auto* gcsDef = dynamic_cast<const gcs::GCSDef*>(def)) {
        // A later layer of the file in another system keeps the import's.
        if (m_bInFileLayer && m_bFoundCRS && m_ImportedSystem.HasProjection()) {
            // The layer's definition passes through SetGCSDef just as the import's did, so the two
            // are compared in the same form.
            CProjectionCalibObj layerSystem;
            layerSystem.SetGCSDef(*gcsDef);
            if (!gcs::SameSystem(layerSystem.GetGCSDef(), m_ImportedSystem.GetGCSDef(), true, true)) {
                // Only prepares the conversion; EndFileLayer carries it out. The early return
                // keeps the layer's definition from replacing the one that the earlier objects are
                // in.
                ConvertLayerFrom(layerSystem);
                return true;
            }
        }
        // A definition without a datum takes the default one.
        m_ImportedSystem.SetGCSDef(*gcsDef);
        // From here on the system is settled for the file: a later layer with a different one is
        // converted into it.
        m_bFoundCRS = true;
        RebuildIncomingSystem();
    }
    return true;
}

// Notes where the layer starts, so that EndFileLayer can work on this layer's entries alone. It
// has to run before the layer's ImportCRS, whose results it would otherwise wipe out.
void CImport::BeginFileLayer()
{
    m_bInFileLayer = true;
    m_LayerFirstEntry = m_AttributeMap.size();
    // The bounds from before the layer are kept because converting it makes its own share of
    // m_ImportBounds wrong.
    m_LayerStartBounds = m_ImportBounds;
    m_pLayerTransform.reset();
    m_bDropLayer = false;
    m_bLayerSystemUnknown = false;
    m_LayerSystemName.Empty();
}

// Ends in one of three states: nothing to do for the same system, a transform in
// m_pLayerTransform, or m_bDropLayer when no conversion exists. m_pIncoming must already be built,
// as it is dereferenced at once.
void CImport::ConvertLayerFrom(const CProjectionCalibObj& system)
{
    const PositionLib::CoordinateSystem source(system.GetGCSDef());
    if (PositionLib::IsSameSystem(source, *m_pIncoming)) return;
    m_LayerSystemName = system.GetDisplayName();
    shr::GString reason;
    if (PositionLib::CoordinateSystemTransformer::IsValid(source, *m_pIncoming, reason)) {
        m_pLayerTransform = std::make_unique<PositionLib::CoordinateSystemTransformer>(source, *m_pIncoming);
    } else {
        shr::g_Logger.SendVA(shr::LOG_WARNING, u"No conversion from '%s': %s", m_LayerSystemName, CString(reason));
        // The removal waits for EndFileLayer, which knows the full range of the layer's entries.
        m_bDropLayer = true;
    }
}

// Empties the entries from first up to, but not including, last whose object keep turns down, and
// then takes those objects out of the received list. The result counts objects.
int CImport::DropReceivedObjects(std::size_t first, std::size_t last, const std::function<bool(CDrawObject&)>& keep)
{
    // A set, so that an object named by two entries is counted once, and so that the walk through
    // the list below can look it up quickly.
    std::unordered_set<CDrawObject*> dropped;
    for (std::size_t i = first; i < last && i < m_AttributeMap.size(); ++i) {
        CDrawObject* obj = m_AttributeMap[i].first;
        // Entries emptied by an earlier call are null and are passed over, so they are not counted
        // twice.
        if (!obj || keep(*obj)) continue;
        dropped.insert(obj);
        // The entry is emptied and not erased, because layer ranges and ground heights refer to
        // entries by index; erasing one would shift all that follow.
        m_AttributeMap[i] = {nullptr, shr::CParamList()};
    }
    if (dropped.empty()) return 0;
    // This map is keyed by the object's pointer, so its entries have to go together with the
    // objects.
    for (CDrawObject* obj : dropped) m_PaperWidths.erase(obj);
    std::vector<POSITION> places;
    for (POSITION pos = m_ReceivedObjects.GetHeadPosition(); pos;) {
        // GetNext moves pos on, so the position of the object it returns has to be kept
        // beforehand. The list itself is changed only after the walk.
        const POSITION at = pos;
        if (dropped.count(m_ReceivedObjects.GetNext(pos))) places.push_back(at);
    }
    m_ReceivedObjects.TakeOut(places, true);
    return static_cast<int>(dropped.size());
}

// Closes the layer's range and then converts or drops its objects, as ConvertLayerFrom prepared.
// The operator is told only about objects that were lost.
void CImport::EndFileLayer(const CString& name)
{
    m_bInFileLayer = false;
    const std::size_t first = m_LayerFirstEntry, last = m_AttributeMap.size();
    // A catalog that began with this layer still has the open end -1. It is closed here, so that
    // entries of later layers stay out of its range.
    for (Catalog& catalog : m_NamedIds)
        if (catalog.ofLayer && catalog.first == first && catalog.last == static_cast<std::size_t>(-1)) catalog.last = last;
    // Only noted for now: whether the layer must go depends on whether another layer of the file
    // brings a system, which DropLayersOfUnknownSystems decides.
    if (m_bLayerSystemUnknown) m_UnknownSystemLayers.push_back({first, last, name});
    if (!m_pLayerTransform && !m_bDropLayer) return;
    // Moved into a local so that the member is empty again on every way out. It is null when the
    // layer can only be dropped.
    const std::unique_ptr<PositionLib::CoordinateSystemTransformer> transform = std::move(m_pLayerTransform);
    m_bDropLayer = false;
    const CString target = m_ImportedSystem.GetDisplayName();
    int total = 0;
    // Counted before the drop, which turns entries into nulls; the messages below need the number
    // there was before.
    for (std::size_t i = first; i < last; ++i) total += m_AttributeMap[i].first != nullptr;
    // The bounds are the layer's again, in the import's system.
    m_ImportBounds = m_LayerStartBounds;
    // The test also does the work: it projects each object, and lets only those with valid
    // geometry grow the bounds. Without a transform it turns down everything.
    const int dropped = DropReceivedObjects(first, last, [&](CDrawObject& obj) {
        if (!transform) return false;
        // A CDrawText is converted through its one point and its status word, while other objects
        // project themselves.
        if (auto* text = dynamic_cast<CDrawText*>(&obj))
            ProjectOnePoint(*transform, *text->GetRealPoints(), *text->GetLogicalPoints(), text->m_wStatus);
        else
            obj.Project(*transform);
        if (!obj.IsGeometryValid()) return false;
        GrowBounds(obj);
        return true;
    });
    if (transform)
        shr::g_Logger.SendVA(shr::LOG_INFO, u"Layer '%s' converted from '%s' into '%s'.", name, m_LayerSystemName, target);
    if (dropped == 0) return;
    const CString text =
        transform ? mfc::Format(u"%d of the %d objects of the layer '%s' cannot be converted from its coordinate system, "
                                u"'%s', into '%s' and are not imported.",
                                dropped, total, name, m_LayerSystemName, target)
                  : mfc::Format(u"The layer '%s' is in the coordinate system '%s', which cannot be converted into '%s' "
                                u"of the file's other layers: its %d objects are not imported.",
                                name, m_LayerSystemName, target, total);
    shr::g_Logger.Send(shr::LOG_WARNING, text);
    plotix_err::CErrorReporter::Instance().WarnMsg(plotix_err::CErrorReporter::STYLE_WARNING, text, kIoModule,
                                                   plotix_err::SourceName(__FILE__), __LINE__);
}

// Works through the layers that EndFileLayer noted. It belongs after the last layer, when it is
// known whether the file gave a system at all.
void CImport::DropLayersOfUnknownSystems()
{
    // The list is taken over and cleared before the early return below, so a second call finds no
    // layers to work on.
    const std::vector<UnknownSystemLayer> layers = std::move(m_UnknownSystemLayers);
    m_UnknownSystemLayers.clear();
    // Without a system of another layer the import asks for one.
    if (!m_bFoundCRS || !m_ImportedSystem.HasProjection()) return;
    bool any = false;
    for (const UnknownSystemLayer& layer : layers) {
        // The noted ranges still hold, because entries dropped meanwhile were emptied in place. A
        // test that is false for everything removes the whole layer.
        const int dropped = DropReceivedObjects(layer.first, layer.last, [](CDrawObject&) { return false; });
        if (dropped == 0) continue;
        any = true;
        const CString text = mfc::Format(
            u"The coordinate system of the layer '%s' is not one Plotix knows, while the file's other layers are in "
            u"'%s': its %d objects are not imported.",
            layer.name, m_ImportedSystem.GetDisplayName(), dropped);
        shr::g_Logger.Send(shr::LOG_WARNING, text);
        plotix_err::CErrorReporter::Instance().WarnMsg(plotix_err::CErrorReporter::STYLE_WARNING, text, kIoModule,
                                                       plotix_err::SourceName(__FILE__), __LINE__);
    }
    // Bounds cannot be reduced by taking an object out, so they are gathered anew from the
    // remaining entries, but only when something was dropped.
    if (!any) return;
    // The bounds of what is left.
    m_ImportBounds.SetBogus();
    for (const auto& entry : m_AttributeMap)
        if (entry.first) GrowBounds(*entry.first);
}

// Tries the sources in order: the system already read from the file, then the reference files for
// the path, then the operator. The result is false only when the operator declines.
bool CImport::LoadSideFileCRS(const CString& path)
{
    if (m_ImportedSystem.HasProjection()) {
        shr::g_Logger.SendVA(shr::LOG_INFO, u"GCS loaded as part of file '%s'", path);
    } else {
        shr::g_Logger.SendVA(shr::LOG_INFO, u"Attempting load of GCS information for '%s'", path);
        m_bFoundCRS = m_ImportedSystem.LoadFromReferenceFiles(path);
        if (m_bFoundCRS) RebuildIncomingSystem();
        if (!m_bFoundCRS && !AskImportedCRS()) return false;
    }
    // Tested after both branches, because either can end with a projection. The later steps look
    // for this 1 before they treat the points as being in a known system.
    if (m_ImportedSystem.HasProjection()) m_IncomingFlag = 1;
    return true;
}

// The prompt works on a calibration of its own, so a cancel leaves the import's system and flag
// untouched.
bool CImport::AskImportedCRS()
{
    CCalibrationObject calib;
    calib.GetProjCalib() = m_ImportedSystem;
    calib.m_UseCoordSys = m_IncomingFlag;
    // The dialog offers the drawing's own unit (a DXF header's $INSUNITS).
    if (m_DrawingUnits != CALIB_NONE && m_ImportedSystem.GetCalibUnits() == CALIB_NONE) calib.SetCalibUnits(m_DrawingUnits);
    if (!GetImportPrompts().AssignCoordinateSystem(calib)) return false;
    m_ImportedSystem = calib.GetProjCalib();
    m_IncomingFlag = calib.m_UseCoordSys;
    // Without a system, the drawing is in the units that the dialog shows.
    if (m_IncomingFlag != 1) m_ImportedSystem.SetCalibUnits(calib.GetCalibUnits());
    if (m_IncomingFlag == 1) m_ImportedSystem.CheckProjection();
    if (m_ImportedSystem.HasProjection()) RebuildIncomingSystem();
    return true;
}

// Reshapes the document only when it is empty, not calibrated, not locked and there is an extent
// to fit. It needs the final bounds and system, and has to run before the points are converted,
// because m_bDocAdopted decides how ConvertObjectPoints goes about it.
void CImport::MatchDocumentToImport()
{
    CPlotixDoc& doc = *m_pDoc;
    CCalibrationObject& calib = doc.GetTabCalib();
    // Stays null when nothing stands in the way. The first reason that applies is the one logged.
    const char16_t* refusal = nullptr;
    if (!doc.m_DispList.IsEmpty())
        refusal = u"Not changing document to match imported objects because the document already contains objects.";
    else if (!calib.IsDefault())
        refusal = u"Not changing document to match imported objects because the document calibration has been modified "
                  u"by the user.";
    else if (doc.m_PreserveLimitsOnImport)
        refusal = u"Not changing document to match imported objects because the user has locked project limits.";
    else if (m_ImportBounds.IsBogus() || !(m_ImportBounds.Width() > 0 || m_ImportBounds.Height() > 0))
        refusal = u"Not changing document to match imported objects because the imported limits were nonexistent.";
    // A single point has neither width nor height and also ends here, since no scale can be taken
    // from it.
    if (refusal) {
        shr::g_Logger.Send(shr::LOG_INFO, refusal);
        // A project without a coordinate system of its own still takes the
        // file's, unless the operator calibrated it.
        if (calib.IsDefault() && m_IncomingFlag == 1 && m_ImportedSystem.HasProjection() &&
            !calib.GetProjCalib().HasProjection() && calib.m_UseCoordSys != 1)
            AdoptImportedSystem();
        return;
    }

    // ConvertObjectPoints chooses its route by the calibration unit, so a latitude/longitude
    // system must carry CALIB_LATLONG.
    if (m_IncomingFlag == 1 && m_ImportedSystem.GetProjectionMethod() == gcs::PROJ_METHOD_LATLONG) {
        for (CProjectionCalibObj* system : {&calib.GetProjCalib(), &m_ImportedSystem}) {
            system->SetCalibUnits(CALIB_LATLONG);
            system->SetDocUnits(CALIB_LATLONG);
        }
    }

    DRect b = m_ImportBounds;
    b.Normalize();
    // A vertical line at x = 200 becomes 190 to 210, as 5 percent of 200 is 10. The height is
    // above 0 here, because an extent without either was refused above.
    if (b.Width() == 0) {
        b.left -= std::fabs(b.left) * kZeroWidthShare;
        b.right += std::fabs(b.right) * kZeroWidthShare;
        // At coordinate 0 the share moves nothing: widen by half the height.
        if (b.Width() == 0) {
            // A line of height 40 at x = 0 becomes -20 to 20.
            b.left -= b.Height() / 2;
            b.right += b.Height() / 2;
        }
    }
    // The width is above 0 by now. A horizontal line of width 100 at y = 50 is given the range 0
    // to 100, which makes the extent square.
    if (b.Height() == 0) {
        b.bottom -= std::fabs(b.Width()) / 2;
        b.top += std::fabs(b.Width()) / 2;
    }
    const double w = b.Width(), h = b.Height();
    // An extent from 0 to 100 gets limits from -10 to 110.
    const double xmin = b.left - w * kMarginShare, xmax = b.right + w * kMarginShare;
    const double ymin = b.bottom - h * kMarginShare, ymax = b.top + h * kMarginShare;

    double xScale = 1.0, yScale = 1.0;
    // Both axes share the longer side's scale unless the shorter side would come out under an
    // inch. At 1000 by 500 both scales are 100 and the height takes 5 inches; at 1000 by 50 it
    // would take half an inch, so yScale becomes 5 and the height fills 10 inches too.
    if (w > h) {
        xScale = yScale = w / kPageInches;
        if (h / yScale < 1.0) yScale = h / kPageInches;
    } else {
        xScale = yScale = h / kPageInches;
        if (w / xScale < 1.0) xScale = w / kPageInches;
    }

    IDocViewHooks* hooks = GetDocViewHooks();
    CPlotixView* view = hooks ? hooks->GetCurrentView() : nullptr;
    if (hooks && view) hooks->RefreshViewsToFullExtent(doc);
    // The records have to be made before SetLimits, while the document still has the state that an
    // undo returns to.
    if (m_pUndo) {
        m_pUndo->AddRecord(new CUndoZoom(view));
        m_pUndo->AddProjLimitsRecord(doc);
    }
    doc.SetLimits(xmin, xmax, ymin, ymax);
    doc.m_XUnits = xScale;
    doc.m_YUnits = yScale;
    // The list goes to world coordinates before RecalcTransforms and back to logical ones after
    // it, so that logical positions agree with the new limits and scales.
    doc.m_DispList.TransformAll(doc.GetLogicalToWorldMatrix(), false, true);
    RecalcTransforms(doc);
    doc.m_DispList.TransformAll(doc.GetWorldToLogicalMatrix(), false, true);

    if (m_pUndo) m_pUndo->AddRecord(new CUndoCalibration(calib));
    // Without a coordinate system the drawing's unit serves as the document's, unless the operator
    // or the file already gave one.
    if (m_IncomingFlag != 1 && m_ImportedSystem.GetCalibUnits() == CALIB_NONE) m_ImportedSystem.SetCalibUnits(m_DrawingUnits);
    calib.GetProjCalib() = m_ImportedSystem;
    calib.SetCalibUnits(m_ImportedSystem.GetCalibUnits());
    calib.m_UseCoordSys = m_IncomingFlag;
    if (m_IncomingFlag == 1) calib.m_CoordSysActive = 1;
    // Tells ConvertObjectPoints that the document now has the imported system, so no second system
    // is involved.
    m_bDocAdopted = true;
}

// Takes over the system alone and leaves the limits and scales. m_bDocAdopted is not set, so
// ConvertObjectPoints uses its route for a document with its own system, which m_UseCoordSys = 1
// opens.
void CImport::AdoptImportedSystem()
{
    CCalibrationObject& calib = m_pDoc->GetTabCalib();
    shr::g_Logger.SendVA(shr::LOG_INFO, u"The document takes the imported coordinate system '%s'.",
                         m_ImportedSystem.GetDisplayName());
    if (m_pUndo) m_pUndo->AddRecord(new CUndoCalibration(calib));
    if (m_ImportedSystem.GetProjectionMethod() == gcs::PROJ_METHOD_LATLONG)
        for (CProjectionCalibObj* system : {&calib.GetProjCalib(), &m_ImportedSystem}) {
            system->SetCalibUnits(CALIB_LATLONG);
            system->SetDocUnits(CALIB_LATLONG);
        }
    calib.GetProjCalib() = m_ImportedSystem;
    calib.SetCalibUnits(m_ImportedSystem.GetCalibUnits());
    calib.m_UseCoordSys = 1;
    calib.m_CoordSysActive = 1;
}

// Converts two arrays of n points in place. p goes on to the document's logical coordinates, while
// q stays where the projection steps leave it and never passes through the matrix.
void CImport::ConvertObjectPoints(DPoint2* p, DPoint2* q, int n)
{
    CPlotixDoc& doc = *m_pDoc;
    const int u = m_ImportedSystem.GetCalibUnits();
    // Marks all points of both arrays, not just the bad one, so that an object is never left half
    // converted.
    auto failed = [&]() {
        shr::g_Logger.Send(shr::LOG_ERROR, u"Some points could not be projected and the object will not be imported.");
        MarkUnprojectable(p, n);
        MarkUnprojectable(q, n);
    };
    if (m_bDocAdopted) {
        if (m_IncomingFlag == 1) {
            if (u != CALIB_METER) {
                ConvertPointsToMeters(u, p, n);
                ConvertPointsToMeters(u, q, n);
            }
            if (u == CALIB_LATLONG) {
                if (!m_ImportedSystem.GeographicToProjected(p, n)) failed();
            } else {
                // Silences the message boxes for both projection calls below; a failure is logged
                // once by failed() instead.
                QuietReporter quiet;
                // Both arrays go to geographic coordinates, and then p alone is projected back. A
                // point that cannot make the round trip is found this way.
                const bool ok = m_ImportedSystem.ProjectedToGeographic(q, n) && m_ImportedSystem.ProjectedToGeographic(p, n);
                if (!ok || !m_ImportedSystem.GeographicToProjected(p, n)) failed();
            }
        }
    } else {
        CCalibrationObject& calib = doc.GetTabCalib();
        // Needs a system on both sides. If either has none, the points keep their values and only
        // the matrix below applies.
        if (m_IncomingFlag == 1 && calib.m_UseCoordSys == 1) {
            if (u != CALIB_METER) {
                ConvertPointsToMeters(u, p, n);
                ConvertPointsToMeters(u, q, n);
            }
            // Stays true for a latitude/longitude file, whose points are geographic already and
            // skip the first step.
            bool ok = true;
            if (u != CALIB_LATLONG)
                ok = m_ImportedSystem.ProjectedToGeographic(p, n) && m_ImportedSystem.ProjectedToGeographic(q, n);
            if (!ok || !calib.GetProjCalib().GeographicToProjected(p, n)) failed();
        }
    }
    // A marked object must not reach the matrix, which would change the DBL_MAX values and make
    // the mark unrecognizable.
    for (int i = 0; i < n; ++i)
        if (p[i].x == DBL_MAX || p[i].y == DBL_MAX) return;
    if (n > 0) doc.GetWorldToLogicalMatrix().Transform(p, p, static_cast<unsigned>(n));
}

// Takes down the anchors in the file's own coordinates. It has to run before the objects are
// converted, because SizeGroundTexts starts from the unconverted anchor.
std::vector<CImport::GroundText> CImport::CollectGroundTexts() const
{
    std::vector<GroundText> texts;
    for (const auto& [entry, height] : m_GroundHeights) {
        // Entries of dropped objects are null, and their heights are passed over.
        const CDrawObject* obj = entry < m_AttributeMap.size() ? m_AttributeMap[entry].first : nullptr;
        if (obj && obj->Type() == VTOBJ_MTTEXT) texts.push_back({entry, *obj->GetRealPoints(), height});
    }
    return texts;
}

// Sets text sizes from heights given in ground units. The document's limits and scales must be
// final, because the height is measured through its world to logical matrix.
void CImport::SizeGroundTexts(const std::vector<GroundText>& texts)
{
    CPlotixDoc& doc = *m_pDoc;
    // A logarithmic axis has no one scale to give a height.
    if (texts.empty() || doc.GetTabCalib().HasLogAxis()) return;
    // The conversion that the objects' points took into the document.
    const bool project = m_IncomingFlag == 1;
    const CProjectionCalibObj& docSystem = doc.GetTabCalib().GetProjCalib();
    std::unique_ptr<PositionLib::CoordinateSystemTransformer> transform;
    if (project && docSystem.HasProjection() && m_pIncoming->IsValid()) {
        const PositionLib::CoordinateSystem target(docSystem.GetGCSDef());
        shr::GString reason;
        // For the same system, or when there is no conversion, transform stays null and the two
        // points go on with the file's coordinates.
        if (!PositionLib::IsSameSystem(*m_pIncoming, target) &&
            PositionLib::CoordinateSystemTransformer::IsValid(*m_pIncoming, target, reason))
            transform = std::make_unique<PositionLib::CoordinateSystemTransformer>(*m_pIncoming, target);
    }
    const int fileUnits = m_ImportedSystem.GetCalibUnits(), docUnits = doc.GetTabCalib().GetCalibUnits();
    for (const GroundText& t : texts) {
        // The object is looked up again by its entry, since it may have been dropped after its
        // text was collected; the cast then gives null.
        auto* text = dynamic_cast<CDrawMText*>(m_AttributeMap[t.entry].first);
        if (!text) continue;
        // The anchor and the point the height above it go where the text
        // went; their distance on the page is the height.
        shr::Vec2d v[2] = {shr::Vec2d(t.anchor.x, t.anchor.y), shr::Vec2d(t.anchor.x, t.anchor.y + t.height)};
        if (transform && !transform->Transform(v, v, 2)) continue;
        DPoint2 p[2] = {DPoint2(v[0].x, v[0].y), DPoint2(v[1].x, v[1].y)};
        if (!project && fileUnits != docUnits) {
            ConvertPointsToMeters(fileUnits, p, 2);
            ConvertPointsFromMeters(docUnits, p, 2);
        }
        doc.GetWorldToLogicalMatrix().Transform(p, p, 2u);
        // The conversion may turn the upright height, so the full distance counts: an offset of 3
        // and 4 is a height of 5 logical units, before the division into points.
        const double points = std::hypot(p[1].x - p[0].x, p[1].y - p[0].y) / kMTextLogicalPerPoint;
        // A height that came out as zero or not finite leaves the text at the size it had.
        if (std::isfinite(points) && points > 0) text->SetTextSize(points);
    }
}

// A null result means that the operator has already been warned, so the caller can simply stop.
std::unique_ptr<PositionLib::CoordinateSystemTransformer> MakeCoordinateTransformer(
    const PositionLib::CoordinateSystem& source, const PositionLib::CoordinateSystem& target)
{
    shr::GString reason;
    if (PositionLib::CoordinateSystemTransformer::IsValid(source, target, reason)) {
        shr::g_Logger.SendVA(shr::LOG_INFO, u"Coord sys from: %s to %s", source.GetLeafName(), target.GetLeafName());
        return std::make_unique<PositionLib::CoordinateSystemTransformer>(source, target);
    }
    plotix_err::CErrorReporter::Instance().WarnMsg(
        plotix_err::CErrorReporter::STYLE_WARNING,
        CString(u"Incoming coordinate system: '") + source.GetLeafName() +
            u"' cannot be transformed into the existing coordinate system: '" + target.GetLeafName() + u"'",
        kIoModule, plotix_err::SourceName(__FILE__), __LINE__);
    return nullptr;
}

// Projects the list into the document's system, in place. If either side has no usable system, the
// objects are left as they are.
void ProjectImportedObjects(CPlotixDoc& doc, const PositionLib::CoordinateSystem* incoming, CDisplayList& list)
{
    const CProjectionCalibObj& docSystem = doc.GetTabCalib().GetProjCalib();
    if (!docSystem.HasProjection() || !incoming || !incoming->IsValid()) return;
    const PositionLib::CoordinateSystem target(docSystem.GetGCSDef());
    // In the document's own system (one that took the file's, or names the
    // same datum and projection) the points stay exactly as the file has them.
    const bool same = PositionLib::IsSameSystem(*incoming, target);
    std::unique_ptr<PositionLib::CoordinateSystemTransformer> t;
    if (!same && !(t = MakeCoordinateTransformer(*incoming, target))) return;
    // Objects far outside the area the document's system is made for come
    // out anywhere, far from the project and distorted: the operator is
    // told how many, and they are imported where the system puts them.
    shr::Box2d area;
    // The check comes before the projection, because CountFarOutside reads the points as being in
    // the incoming system.
    if (AreaOfUse(docSystem.GetGCSDef(), area))
        if (const int far = CountFarOutside(*incoming, area, list); far > 0) {
            const CString text = mfc::Format(
                u"%d of the %d imported objects lie outside the area where the project's coordinate system, '%s', "
                u"can be used (longitude %g to %g, latitude %g to %g). They are drawn where that system puts "
                u"them, out of place and distorted; Full Extents shows them. Undo the import and import them into "
                u"a project whose coordinate system covers them.",
                far, list.GetCount(), CString(target.GetLeafName()), area.x0, area.x1, area.y0, area.y1);
            shr::g_Logger.Send(shr::LOG_WARNING, text);
            plotix_err::CErrorReporter::Instance().WarnMsg(plotix_err::CErrorReporter::STYLE_WARNING, text, kIoModule,
                                                           plotix_err::SourceName(__FILE__), __LINE__);
        }
    // Comes after the area check and not before it, so that data already in the document's system
    // is checked too.
    if (same) return;
    list.ForEach([&t](CDrawObject* obj) {
        if (obj->Type() == VTOBJ_BACKDROP) return;
        obj->Project(*t);
        // An object that cannot be projected stays in the list and is only flagged here, while
        // EndFileLayer removes such objects.
        if (!obj->IsGeometryValid()) obj->m_wStatus |= STATUS_REAL_INVALID;
    });
}

// Goes from the imported unit to the document's by way of meters, so no table of unit pairs is
// needed. Backdrops keep their points.
void ConvertImportedUnits(CPlotixDoc& doc, int docUnits, int importedUnits, CDisplayList& list, CImport* import)
{
    if (docUnits != importedUnits)
        list.ForEach([&](CDrawObject* obj) {
            if (obj->Type() == VTOBJ_BACKDROP) return;
            const int n = obj->GetPointCount();
            // The real and the logical points are both converted, so that the two sets stay in
            // step.
            for (DPoint2* pts : {obj->GetRealPoints(), obj->GetLogicalPoints()}) {
                ConvertPointsToMeters(importedUnits, pts, n);
                ConvertPointsFromMeters(docUnits, pts, n);
            }
        });
    // Runs even when the units agree, and after the conversion, so that it sees values in the
    // document's unit.
    ApplyLogarithmicAxes(doc, list, import);
}
