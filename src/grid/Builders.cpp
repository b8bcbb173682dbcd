/*
 * Builds the graticule and the grid as overlay lines in the document and proposes ranges for them.
 * Both builders go through BuildOverlay, which checks the options, opens one undo step, prepares
 * the layer and generates the lines; what differs is the callback that turns line points into the
 * calibration's coordinates. The graticule sends geographic points through a coordinate
 * transformer, while the grid converts between units by way of meters. The range functions write
 * to the options only, and ChooseDesignerPages tells which of the two overlays suits the
 * calibration.
 */
#include "Builders.h"

#include "doc/DocHooks.h"
#include "doc/PlotixDoc.h"
#include "doc/ProjectLimits.h"

#include "calib/CalibrationObject.h"
#include "calib/ProjectionCalibObj.h"

#include <commonlib/Logger.h>
#include <crskernel/GCSDef.h>
#include <positionlib/CoordinateSystem.h>

#include <cmath>
#include <vector>

namespace plotix_grid {

namespace {

CUndo* OpenStep(CPlotixDoc& doc, int code)
{
    IDocViewHooks* hooks = GetDocViewHooks();
    return doc.AddUndo(code, &doc.m_DispList, hooks ? hooks->GetCurrentView() : nullptr, nullptr);
}

void Finish(CPlotixDoc& doc, CUndo* undo)
{
    // The limits are fitted first, with the same step at hand, so that the views redraw against
    // the new limits.
    FitLimitsToObjects(doc, undo);
    if (IDocViewHooks* hooks = GetDocViewHooks()) hooks->FillLayerPane(&doc);
    doc.UpdateAllViews(nullptr, 0, nullptr);
}

// Builds one overlay: its step, its emptied layer, its lines.
bool BuildOverlay(CPlotixDoc& doc, const CGridGratOpts& opts, OverlayKind kind, const ToWorld& toWorld)
{
    const bool graticule = kind == OverlayKind::Graticule;
    // The pages refuse such settings; nothing else may build them either.
    if (const OverlayCheck check = CheckOverlayOptions(opts, kind); !check.ok) {
        shr::g_Logger.Send(shr::LOG_WARNING, CString(u"Overlay not built: ") + check.message);
        return false;
    }
    // Opened only once the options have passed: refused settings leave no undo step and the old
    // overlay untouched. The layer is emptied with this step in hand, so it has to exist before
    // PrepareOverlayLayer runs.
    CUndo* undo = OpenStep(doc, graticule ? UNDO_GRATICULE_EDITS : UNDO_GRID_EDITS);
    BYTE layer = 0;
    if (!PrepareOverlayLayer(doc, graticule ? u"Graticule" : u"Grid", undo, layer)) return false;
    if (doc.GetLayerList().size() == 1) return true;
    BuildOverlayLines(doc, opts, kind, layer, undo, toWorld);
    Finish(doc, undo);
    return true;
}

}  // namespace

bool BuildGraticule(CPlotixDoc& doc, const CGridGratOpts& opts)
{
    if (!opts.m_YLinesOn && !opts.m_XLinesOn) return true;
    const gcs::GCSDef& def = doc.GetTabCalib().GetProjCalib().GetGCSDef();
    const PositionLib::CoordinateSystemTransformer transformer(MakeGeographicSystem(def.GetDatum()),
                                                               PositionLib::CoordinateSystem(def));
    // Tested before BuildOverlay, so a system that cannot be reached leaves the layers and the
    // undo list alone.
    if (!transformer.IsValid()) {
        shr::g_Logger.Send(shr::LOG_WARNING,
                           CString(u"BuildGraticule: no transformation to the calibration's system: ") +
                               transformer.GetError());
        return false;
    }
    return BuildOverlay(doc, opts, OverlayKind::Graticule, [&transformer](OverlayPoints& lines) {
        // Each line's first point as given, for the log.
        std::vector<DPoint2> fronts;
        fronts.reserve(lines.first.size());
        // Copied now because the transformation writes over the points in place.
        for (const std::size_t first : lines.first) fronts.push_back(lines.pts[first]);
        // All lines' points in one array, in place: a long array is shared
        // out over the cores.
        shr::Vec2d* all = plotix_geom::DPoint2ToVec2d(lines.pts.data());
        transformer.Transform(all, all, static_cast<int>(lines.pts.size()));
        for (std::size_t i = 0; i < lines.first.size(); ++i) {
            const std::size_t first = lines.first[i];
            const DPoint2& front = fronts[i];
            // A point that cannot be transformed is left out of its line.
            int kept = 0;
            for (int k = 0; k < lines.count[i]; ++k) {
                const DPoint2 p = lines.pts[first + static_cast<std::size_t>(k)];
                // Kept points close up towards the line's start; the write place never passes the
                // read place, so nothing unread is overwritten. With five points and the second
                // not finite, kept ends at 4 and the third to fifth points move to places 1 to 3.
                if (std::isfinite(p.x) && std::isfinite(p.y)) lines.pts[first + static_cast<std::size_t>(kept++)] = p;
            }
            if (kept < 3) {
                // Near the limits of a projection; the other lines still go in.
                shr::g_Logger.SendVA(shr::LOG_INFO,
                                     u"BuildGraticule: line at (%g, %g) left out, %d projected point(s).",
                                     front.x, front.y, kept);
                kept = 0;
            }
            // Only the count shrinks; the array keeps its length, so the first indexes of the
            // other lines stay valid.
            lines.count[i] = kept;
        }
    });
}

bool BuildGrid(CPlotixDoc& doc, const CGridGratOpts& opts)
{
    if (!opts.m_YLinesOn && !opts.m_XLinesOn) return true;
    const CALIB_UNITS calibUnits = doc.GetTabCalib().GetCalibUnits();
    const auto gridUnits = static_cast<CALIB_UNITS>(opts.m_Units);
    return BuildOverlay(doc, opts, OverlayKind::Grid, [&](OverlayPoints& lines) {
        // Equal units skip the trip through meters, which could only add rounding.
        if (gridUnits == calibUnits) return;
        const int n = static_cast<int>(lines.pts.size());
        doc.ConvertPointsToMeters(gridUnits, lines.pts.data(), n);
        doc.ConvertPointsFromMeters(calibUnits, lines.pts.data(), n);
    });
}
void SetGraticuleDefaultRanges(CPlotixDoc& doc, CGridGratOpts& opts)
{
    CCalibrationObject& calib = doc.GetTabCalib();
    DRect r = doc.m_DispList.GetExtentsForGraticule(true);
    if (r.IsBogus()) r = doc.m_DispList.GetExtentsForGraticule(false);
    // The objects' extents are in degrees where the system is in use.
    const bool geo = calib.HasCoordSystem();
    if (r.IsBogus()) {
        opts.m_XStart = -180, opts.m_XEnd = 180, opts.m_XIncr = 30;
        opts.m_YStart = -90, opts.m_YEnd = 90, opts.m_YIncr = 30;
        return;
    }
    r.Normalize();
    const Range x = NiceRange(r.left, r.right), y = NiceRange(r.bottom, r.top);
    opts.m_XStart = x.start, opts.m_XEnd = x.end, opts.m_XIncr = x.step;
    opts.m_YStart = y.start, opts.m_YEnd = y.end, opts.m_YIncr = y.step;
    if (geo) {
        // The bounds are latitudes only where a coordinate system is in use, so other Y ranges
        // stay as computed. A start of -120 becomes -90; the increment does not change.
        if (opts.m_YStart < -90.0) opts.m_YStart = -90.0;
        if (opts.m_YEnd > 90.0) opts.m_YEnd = 90.0;
    }
}

void SetGridDefaultRanges(CPlotixDoc& doc, CGridGratOpts& opts)
{
    DRect r = doc.m_DispList.GetRealPointExtents(false);
    if (r.IsBogus()) return;
    r.Normalize();
    // An extent 1000 wide grows by 25 on each side, so 0..1000 becomes -25..1025.
    r.Inflate(r.Width() * 0.025, r.Height() * 0.025);
    CCalibrationObject& calib = doc.GetTabCalib();
    if (calib.HasCoordSystem()) {
        DPoint2 corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
        doc.ConvertPointsToMeters(calib.GetCalibUnits(), corners, 2);
        doc.ConvertPointsFromMeters(static_cast<CALIB_UNITS>(opts.m_Units), corners, 2);
        r = DRect(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
        r.Normalize();
    }
    const Range x = NiceRange(r.left, r.right), y = NiceRange(r.bottom, r.top);
    opts.m_XStart = x.start, opts.m_XEnd = x.end, opts.m_XIncr = x.step;
    opts.m_YStart = y.start, opts.m_YEnd = y.end, opts.m_YIncr = y.step;
}

// A plain latitude/longitude system gets the graticule alone, a projected system gets both, and a
// definition that has no projection and is not projected gets the grid alone. Whatever makes
// plainLatLon true also makes georeferenced true, so at least one page is on.
DesignerPages ChooseDesignerPages(const CCalibrationObject& calib)
{
    const gcs::GCSDef& def = calib.GetProjCalib().GetGCSDef();
    const gcs::ProjectionDef* projection = def.GetProjection();
    const int method = projection ? projection->GetMethod() : 0;
    const bool georeferenced = (projection && def.IsGeographicSystem()) || method == 25 || method == 26 ||
                               def.IsProjectedSystem();
    // A latitude/longitude system has no linear unit: the kernel's linear
    // scale of 0.
    const bool plainLatLon = projection && def.IsGeographicSystem() && !def.IsProjectedSystem();
    DesignerPages pages;
    pages.graticule = georeferenced;
    pages.grid = !plainLatLon;
    return pages;
}

}  // namespace plotix_grid
