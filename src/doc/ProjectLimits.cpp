/*
 * Derives a project's page, its matrices and its tolerances from the world limits and the map
 * units per inch, and moves the objects when limits or projection change. Limits and scale are
 * first stored in the document; RecalcTransforms then builds the page rectangle, both matrices,
 * the logical tolerances and the view extent from them. The objects hold logical points, so a
 * change of limits takes them to world units by the old matrix and back by the new one. The old
 * logical-to-world matrix must therefore be copied before RecalcTransforms overwrites it. A change
 * of projection instead leaves the objects in world units of the target system, fits limits around
 * them and only then maps them to the page.
 */
#include "ProjectLimits.h"

#include "DocHooks.h"
#include "PlotixDoc.h"
#include "doc/undo/UndoDocRecords.h"

#include "objects/DrawObject.h"

#include <plotix_err/MessageIds.h>
#include <positionlib/CoordinateSystem.h>

#include <plotix_err/ErrorReporter.h>
#include <plotix_err/Messages.h>

#include <commonlib/Logger.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Divisor by which GetProjectLimits turns the page rectangle into inches: a page 10,000,000 units
// wide reads as 10 inches.
constexpr int kStandardLogPerInch = 1000000;

// The logical page size: the longer side 10 inches, the other in proportion.
void PageSizeFor(const DRect& r, int logPerInch, int& width, int& height)
{
    // With 1,000,000 units per inch, a rectangle of 200 by 100 gives 10,000,000 by 5,000,000. A
    // rectangle without any size takes the first branch and gets a width of 10 inches and a height
    // of 0.
    const double w = std::fabs(r.Width());
    const double h = std::fabs(r.Height());
    const double longSide = 10.0 * logPerInch;
    if (w >= h) {
        width = static_cast<int>(longSide);
        height = w > 0 ? static_cast<int>(h * longSide / w) : 0;
    } else {
        height = static_cast<int>(longSide);
        width = h > 0 ? static_cast<int>(w * longSide / h) : 0;
    }
}

// Expects objects whose points are in world units, as the loop in SetNewProjection leaves them,
// and a RecalcTransforms already done for the new limits.
void TransformObjectsToLogical(CPlotixDoc& doc) { doc.m_DispList.TransformAll(doc.m_WorldToLog, true, true); }

// Limits R grown by a tenth on every side, with the scale that puts the
// longer side on 10 inches of page.
void SetLimitsAroundRect(CPlotixDoc& doc, DRect r)
{
    // The page is sized from the rectangle before it grows, but the scale below divides the grown
    // limits by it, so the margin also fits on the 10 inches. A width of 100 becomes limits 120
    // wide and a scale of 12 units per inch. Both axes grow by the same factor, so their scales
    // agree apart from rounding.
    int pageWidth = 0, pageHeight = 0;
    PageSizeFor(r, doc.m_LogPerInch, pageWidth, pageHeight);
    const double dx = r.Width() / 10.0;
    const double dy = r.Height() / 10.0;
    doc.SetLimits(r.left - dx, r.right + dx, r.bottom - dy, r.top + dy);
    doc.m_XUnits = std::fabs((doc.m_Xmax - doc.m_Xmin) / pageWidth * doc.m_LogPerInch);
    doc.m_YUnits = std::fabs((doc.m_Ymax - doc.m_Ymin) / pageHeight * doc.m_LogPerInch);
}

}  // namespace

namespace {

// Bottom becomes the Y minimum because world y grows upwards. Scale and page size are left for the
// caller to fill in, since each follows from the other.
ProjectLimits LimitsOf(const DRect& r)
{
    ProjectLimits l;
    l.m_Xmin = r.left;
    l.m_Xmax = r.right;
    l.m_Ymin = r.bottom;
    l.m_Ymax = r.top;
    return l;
}

}  // namespace

// The page size is given and the scale follows: limits 500 wide on 10 inches give 50 units per
// inch. The inches must not be zero.
ProjectLimits ProjectLimits::FromPageSize(const DRect& limits, double widthInches, double heightInches)
{
    ProjectLimits l = LimitsOf(limits);
    l.widthInches_ = widthInches;
    l.heightInches_ = heightInches;
    l.m_XUnits = std::fabs(limits.Width()) / widthInches;
    l.m_YUnits = std::fabs(limits.Height()) / heightInches;
    return l;
}

// The reverse of FromPageSize: limits 500 wide at 50 units per inch need 10 inches. The scales
// must be positive to give a usable page size.
ProjectLimits ProjectLimits::FromScale(const DRect& limits, double xScale, double yScale)
{
    ProjectLimits l = LimitsOf(limits);
    l.m_XUnits = xScale;
    l.m_YUnits = yScale;
    l.widthInches_ = std::fabs(limits.Width()) / xScale;
    l.heightInches_ = std::fabs(limits.Height()) / yScale;
    return l;
}

// Both axes grow by the same world distance, taken from the shorter span: limits of 200 by 100 and
// a fraction of 0.1 add 10 on each side. The signs make a reversed axis grow outwards too, so 100
// to 0 becomes 110 to -10. The page size in inches is copied unchanged; GrowByFraction brings it
// up to date.
ProjectLimits ProjectLimits::Grow(const ProjectLimits& p, double fraction)
{
    ProjectLimits l = p;
    const double a = std::min(std::fabs(p.m_Xmax - p.m_Xmin) * fraction, std::fabs(p.m_Ymax - p.m_Ymin) * fraction);
    const double sx = p.m_Xmax > p.m_Xmin ? 1 : -1, sy = p.m_Ymax > p.m_Ymin ? 1 : -1;
    l.m_Xmin -= sx * a;
    l.m_Xmax += sx * a;
    l.m_Ymin -= sy * a;
    l.m_Ymax += sy * a;
    return l;
}

// Moves p to the centre of t and applies it to the document. The new span comes from the page size
// and scale of p, not from its old limits, which are overwritten: 10 inches at 50 units per inch
// around a centre of 1000 give 750 to 1250.
void ProjectLimits::CenterOn(CPlotixDoc& doc, ProjectLimits& p, const ProjectLimits& t)
{
    const double cx = t.m_Xmin + (t.m_Xmax - t.m_Xmin) / 2, cy = t.m_Ymin + (t.m_Ymax - t.m_Ymin) / 2;
    const double hx = p.widthInches_ * p.m_XUnits / 2, hy = p.heightInches_ * p.m_YUnits / 2;
    p.m_Xmin = cx - hx;
    p.m_Xmax = cx + hx;
    p.m_Ymin = cy - hy;
    p.m_Ymax = cy + hy;
    p.widthInches_ = std::fabs(p.m_Xmax - p.m_Xmin) / p.m_XUnits;
    p.heightInches_ = std::fabs(p.m_Ymin - p.m_Ymax) / p.m_YUnits;
    SetProjectLimits(doc, p);
}

void ProjectLimits::GrowByFraction(double fraction)
{
    *this = Grow(*this, fraction);
    // The scale stays, so the page gets larger: a span of 200 at 20 units per inch that grows to
    // 220 goes from 10 to 11 inches. With a scale of zero the old page size is kept, as nothing
    // can be divided by it.
    if (m_XUnits != 0) widthInches_ = std::fabs(m_Xmax - m_Xmin) / std::fabs(m_XUnits);
    if (m_YUnits != 0) heightInches_ = std::fabs(m_Ymax - m_Ymin) / std::fabs(m_YUnits);
}

// Tests what ComputePageTransforms takes for granted, as that function divides by the scales and
// spans and converts to int without checks. The reason is optional and is written only on refusal.
bool AreLimitsUsable(double xmin, double xmax, double ymin, double ymax, double xunits, double yunits,
                     int logPerInch, bool xLog, bool yLog, CString* reason)
{
    auto fail = [reason](const char16_t* why) {
        if (reason) *reason = why;
        return false;
    };
    if (logPerInch <= 0) return fail(u"The logical units per inch are not positive.");
    // This comes before the comparisons because those with NaN are false, so a NaN would slip
    // through the tests for zero and for equal limits.
    for (double v : {xmin, xmax, ymin, ymax, xunits, yunits})
        if (!std::isfinite(v)) return fail(u"The project limits or scale are not numbers.");
    if (xunits == 0 || yunits == 0) return fail(u"The map units per inch are zero.");
    if (xmax == xmin || ymax == ymin) return fail(u"The project limits have no width or no height.");
    if ((xLog && (xmin <= 0 || xmax <= 0)) || (yLog && (ymin <= 0 || ymax <= 0)))
        return fail(u"The project limits of a logarithmic axis are not positive.");
    // Finite values can still overflow in the division, hence the second test for finite results.
    // A side below one logical unit would be cut to 0 in the integer page rectangle.
    const double w = std::fabs((xmax - xmin) / xunits * logPerInch);
    const double h = std::fabs((ymax - ymin) / yunits * logPerInch);
    if (!std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1)
        return fail(u"The project page has no width or no height.");
    // Three times the longer side becomes the view extent, which is an int. With 1,000,000 units
    // per inch this allows a page of about 715 inches.
    if (3.0 * std::max(w, h) > static_cast<double>(INT_MAX)) return fail(u"The project page is too large.");
    return true;
}

// Places the page in the middle of a square three times as wide as its longer side. A page of 10
// by 5 inches at 1,000,000 units per inch gives a square of 30,000,000 and a page from 10,000,000
// to 20,000,000 across and from 12,500,000 to 17,500,000 down. The input must pass
// AreLimitsUsable.
PageTransforms ComputePageTransforms(double xmin, double xmax, double ymin, double ymax, double xunits,
                                     double yunits, int logPerInch)
{
    PageTransforms t;
    const double W = std::fabs((xmax - xmin) / xunits * logPerInch);
    const double H = std::fabs((ymax - ymin) / yunits * logPerInch);
    const double S = 3.0 * std::max(W, H);
    const int left = static_cast<int>(S / 2) - static_cast<int>(W / 2);
    const int top = static_cast<int>(S / 2) - static_cast<int>(H / 2);
    t.page = CRect(left, top, static_cast<int>(W) + left, static_cast<int>(H) + top);
    t.viewExtent = static_cast<int>(S);

    // The anchor is the page edge that carries the smaller world value. On a reversed x axis that
    // is the right edge with xmax, and the scale is negative, so the left edge still maps to xmin.
    // In the same way the bottom edge maps to ymin whichever way y runs.
    const double x0 = xmax > xmin ? t.page.left : t.page.right;
    const double X0 = xmax > xmin ? xmin : xmax;
    const double y0 = ymax > ymin ? t.page.bottom : t.page.top;
    const double Y0 = ymax > ymin ? ymin : ymax;
    const double sx = (xmax - xmin) / W;
    const double sy = (ymax - ymin) / H;

    // x_world = X0 + (x - x0) sx, y_world = Y0 - (y - y0) sy
    t.logToWorld.SetIdentity();
    // The call written last acts on a point first: subtract the page anchor, scale, then add the
    // world anchor. The y scale is negated because logical y grows downwards and world y upwards.
    t.logToWorld.PreTranslate(X0, Y0);
    t.logToWorld.PreScale(sx, -sy);
    t.logToWorld.PreTranslate(-x0, -y0);
    // x = x0 + (x_world - X0) / sx, y = y0 - (y_world - Y0) / sy
    t.worldToLog.SetIdentity();
    t.worldToLog.PreTranslate(x0, y0);
    t.worldToLog.PreScale(W / (xmax - xmin), -H / (ymax - ymin));
    t.worldToLog.PreTranslate(-X0, -Y0);
    return t;
}

ProjectLimits GetProjectLimits(const CPlotixDoc& doc)
{
    ProjectLimits l;
    l.m_Xmin = doc.m_Xmin;
    l.m_Xmax = doc.m_Xmax;
    l.m_Ymin = doc.m_Ymin;
    l.m_Ymax = doc.m_Ymax;
    l.m_XUnits = doc.m_XUnits;
    l.m_YUnits = doc.m_YUnits;
    l.widthInches_ = doc.m_PageRect.Width() / static_cast<double>(kStandardLogPerInch);
    l.heightInches_ = doc.m_PageRect.Height() / static_cast<double>(kStandardLogPerInch);
    return l;
}

// The limits, scale and units per inch must already be in the document and must give a page. No
// object is moved here; callers that hold objects carry them over with a copy of the old matrix.
// The tolerances come after the matrices because they are measured with the new one.
void RecalcTransforms(CPlotixDoc& doc)
{
    const PageTransforms t =
        ComputePageTransforms(doc.m_Xmin, doc.m_Xmax, doc.m_Ymin, doc.m_Ymax, doc.m_XUnits, doc.m_YUnits, doc.m_LogPerInch);
    doc.m_PageRect = t.page;
    doc.m_LogToWorld = t.logToWorld;
    doc.m_WorldToLog = t.worldToLog;
    UpdateTolerances(doc);
    SetViewExtent(doc, t.viewExtent);
}

void UpdateTolerances(CPlotixDoc& doc)
{
    // A tolerance in world units that exceeds the longer side of the project is reset to 0 with a
    // warning in the log.
    const double M = std::max(std::fabs(doc.m_Xmax - doc.m_Xmin), std::fabs(doc.m_Ymax - doc.m_Ymin));
    for (double* tol : {&doc.m_SnapTol, &doc.m_VertexTol}) {
        if (*tol > M) {
            shr::g_Logger.Send(shr::LOG_WARNING, plotix_err::FmtMsg(plotix_err::MSG_TOLERANCE_RESET));
            *tol = 0;
        }
    }
    // Measures a logical diagonal in world units, so that both axis scales count, and takes the
    // ratio of the two lengths. At 50 world units and 1,000,000 logical units per inch the ratio
    // is 20,000, and a tolerance of 2 becomes 40,000 logical units. A world length of zero gives 0
    // instead of a division by zero.
    const DPoint2 a = doc.m_LogToWorld.Transform(DPoint2{100, 100});
    const DPoint2 b = doc.m_LogToWorld.Transform(DPoint2{200, 200});
    const double world = std::hypot(b.x - a.x, b.y - a.y);
    const double r = world > 0 ? std::hypot(100.0, 100.0) / world : 0.0;
    doc.m_SnapTolLog = r * doc.m_SnapTol;
    doc.m_VertexTolLog = r * doc.m_VertexTol;
}

// Without hooks the extent is still stored, but no view is told of it.
void SetViewExtent(CPlotixDoc& doc, int extent)
{
    doc.m_ViewExtent = extent;
    if (IDocViewHooks* hooks = GetDocViewHooks()) hooks->ResetViewPageSizes(doc);
}

void ApplyProjectLimits(CPlotixDoc& doc, const ProjectLimits& l, int limitsFromBasis, int preserveOnImport)
{
    // The objects go to world units by the old limits and back by the new.
    const DMat2 toWorld = doc.m_LogToWorld;
    // The matrix copied above has to be taken before RecalcTransforms. The objects keep their
    // world positions and get new logical points on the new page. The limits are not tested here,
    // so they must be ones that AreLimitsUsable accepts.
    doc.SetLimits(l.m_Xmin, l.m_Xmax, l.m_Ymin, l.m_Ymax);
    doc.m_XUnits = l.m_XUnits;
    doc.m_YUnits = l.m_YUnits;
    doc.m_LimitsFromBasis = limitsFromBasis;
    doc.m_PreserveLimitsOnImport = static_cast<BYTE>(preserveOnImport);
    RecalcTransforms(doc);
    doc.m_DispList.RetransformAll(toWorld, doc.m_WorldToLog, true);
    doc.GetTabCalib().CreateAllPointMarkers(&doc);
    doc.RefreshViews();
}

// Changes limits and scale but passes the document's own two settings back in, so they stay as
// they are.
void SetProjectLimits(CPlotixDoc& doc, const ProjectLimits& limits)
{
    ApplyProjectLimits(doc, limits, doc.m_LimitsFromBasis, doc.m_PreserveLimitsOnImport);
}

// The limits of 100,000 at 10,000 units per inch give a page of 10 by 10 inches. Unlike
// ApplyProjectLimits, this does not carry objects over to the new matrices.
void ResetProject(CPlotixDoc& doc)
{
    doc.m_RasterProject = 0;
    doc.SetLimits(0, 100000, 0, 100000);
    doc.m_XUnits = doc.m_YUnits = 10000;
    doc.GetTabCalib();
    RecalcTransforms(doc);
    doc.RefreshViews();
}

void FitLimitsToObjects(CPlotixDoc& doc, CUndo* undo)
{
    // The records are added before anything changes. The zoom record needs a current view and is
    // left out without one; the limits record does not.
    if (undo) {
        IDocViewHooks* hooks = GetDocViewHooks();
        if (CPlotixView* view = hooks ? hooks->GetCurrentView() : nullptr) undo->AddRecord(new CUndoZoom(view));
        undo->AddProjLimitsRecord(doc);
    }
    CRect e;
    doc.m_DispList.GetDrawingExtents(e);
    // Without drawing extents the current limits serve as the rectangle, and SetLimitsAroundRect
    // still grows them by a tenth on each side.
    DRect r(doc.m_Xmin, doc.m_Ymax, doc.m_Xmax, doc.m_Ymin);
    if (Width64(e) != 0 || Height64(e) != 0) {
        // Logical bottom is the larger y on the page and the smaller y in the world, so the
        // corners are taken as left-bottom and right-top.
        const DPoint2 lb = doc.m_LogToWorld.Transform(DPoint2{double(e.left), double(e.bottom)});
        const DPoint2 rt = doc.m_LogToWorld.Transform(DPoint2{double(e.right), double(e.top)});
        r = DRect(lb.x, rt.y, rt.x, lb.y);
    }
    // The objects go to world units by the old limits and back by the new.
    const DMat2 toWorld = doc.m_LogToWorld;
    SetLimitsAroundRect(doc, r);
    RecalcTransforms(doc);
    doc.m_DispList.RetransformAll(toWorld, doc.m_WorldToLog, true);
}

void SetLimitsFromObjects(CPlotixDoc& doc)
{
    // The objects' logical bounds grown by 1% on each side, in world units.
    CRect e;
    doc.m_DispList.GetExtents(e);
    DRect r;
    if (!doc.m_DispList.IsEmpty()) {
        // Top and bottom move apart with opposite signs because logical y grows downwards. Bounds
        // 1000 units wide get 10 more on the left and on the right.
        const double gx = static_cast<double>(Width64(e)) * 0.01, gy = static_cast<double>(Height64(e)) * 0.01;
        const DPoint2 lb = doc.m_LogToWorld.Transform(DPoint2{e.left - gx, e.bottom + gy});
        const DPoint2 rt = doc.m_LogToWorld.Transform(DPoint2{e.right + gx, e.top - gy});
        r = DRect(lb.x, rt.y, rt.x, lb.y);
        // An object placed too far out for the page's integer coordinates
        // has bounds that do not hold it: its points count as well (they
        // are the world positions of its logical points unless an axis is
        // logarithmic).
        if (!doc.GetTabCalib().HasLogAxis())
            doc.m_DispList.ForEach([&r](CDrawObject* obj) {
                if (IsImageObject(obj) || !obj->HasValidCoordinates() || !obj->GetRealPoints()) return;
                const DPoint2* pts = obj->GetRealPoints();
                for (int i = 0, n = obj->GetPointCount(); i < n; ++i) {
                    // One infinite coordinate would make the limits infinite, so such points are
                    // passed over. The points counted here widen the box without a margin of their
                    // own.
                    if (!std::isfinite(pts[i].x) || !std::isfinite(pts[i].y)) continue;
                    r.left = std::min(r.left, pts[i].x);
                    r.right = std::max(r.right, pts[i].x);
                    r.top = std::max(r.top, pts[i].y);
                    r.bottom = std::min(r.bottom, pts[i].y);
                }
            });
    }
    // Both sides are needed: objects on one horizontal or vertical line give no scale for the
    // other axis and end in the warning, with the document unchanged.
    if (r.Width() != 0 && r.Height() != 0) {
        ProjectLimits l = ProjectLimits::FromPageSize(r, doc.m_PageRect.Width() / 1000000.0,
                                                      doc.m_PageRect.Height() / 1000000.0);
        // The coarser scale goes to both axes so that the whole box fits in the old page size. A
        // box of 1000 by 200 on 10 by 10 inches gives 100 and 20; with 100 for both, the height
        // takes 2 inches. The page inches in l no longer match, but ApplyProjectLimits reads just
        // the limits and scales.
        l.m_XUnits = l.m_YUnits = std::max(l.m_XUnits, l.m_YUnits);
        SetProjectLimits(doc, l);
        return;
    }
    plotix_err::CErrorReporter::Instance().WarnMsg(plotix_err::CErrorReporter::STYLE_WARNING,
                                                   u"There aren't enough valid objects to establish the project limits.",
                                                   nullptr, plotix_err::SourceName(__FILE__), __LINE__);
}

bool HasValidGeographicCoordinates(CPlotixDoc& doc)
{
    const CCalibrationObject& calib = doc.GetTabCalib();
    // Coordinates that are not latitude and longitude have no such range to keep, so they pass
    // without a look at the objects.
    if (!calib.GetProjCalib().m_HasProjection || calib.GetCalibUnits() != CALIB_LATLONG) return true;
    long long total = 0, valid = 0;
    doc.m_DispList.ForEachConst([&](const CDrawObject* obj) {
        if (obj->Type() == VTOBJ_BITMAP || obj->Type() == VTOBJ_BACKDROP) return;
        const DPoint2* pts = obj->GetRealPoints();
        for (int i = 0, n = obj->GetPointCount(); pts && i < n; ++i) {
            ++total;
            // The bounds themselves are valid, and a NaN fails the comparisons and counts as
            // invalid. A project with no points passes, as 0 equals 0.
            if (pts[i].x >= -180 && pts[i].x <= 180 && pts[i].y >= -90 && pts[i].y <= 90) ++valid;
        }
    });
    return total == valid;
}

DPoint2 GetDisplayPixelsPerLogical(const CPlotixDoc& doc)
{
    // The conversion to double keeps the fraction: 96 over 1,000,000 is 0.000096, where integer
    // division would give 0.
    return {doc.m_DisplayRes.cx / static_cast<double>(doc.m_LogPerInch),
            doc.m_DisplayRes.cy / static_cast<double>(doc.m_LogPerInch)};
}

namespace {

bool IsFiniteRect(const DRect& r)
{
    return std::isfinite(r.left) && std::isfinite(r.right) && std::isfinite(r.top) && std::isfinite(r.bottom);
}

// The extents in the target system of a box given in the source system,
// from points along its edges; false when a point fails.
bool TransformBoxExtents(const PositionLib::CoordinateSystem& source, const PositionLib::CoordinateSystem& target,
                         const shr::Box2d& box, DRect& out)
{
    // A projection can bend the straight edges of the box, so its corners alone may miss the true
    // extremes. The 17 positions on each of the 4 edges give 68 points; the corners occur twice,
    // which does no harm to a minimum or maximum.
    constexpr int kSteps = 16;
    std::vector<shr::Vec2d> pts;
    for (int i = 0; i <= kSteps; ++i) {
        const double t = static_cast<double>(i) / kSteps;
        const double x = box.x0 + (box.x1 - box.x0) * t;
        const double y = box.y0 + (box.y1 - box.y0) * t;
        pts.insert(pts.end(), {{x, box.y0}, {x, box.y1}, {box.x0, y}, {box.x1, y}});
    }
    const PositionLib::CoordinateSystemTransformer transformer(source, target);
    if (!transformer.Transform(pts.data(), pts.data(), static_cast<int>(pts.size()))) return false;
    out = DRect(pts[0].x, pts[0].y, pts[0].x, pts[0].y);
    for (const shr::Vec2d& p : pts) {
        out.left = std::min(out.left, p.x);
        out.right = std::max(out.right, p.x);
        out.bottom = std::min(out.bottom, p.y);
        out.top = std::max(out.top, p.y);
    }
    // A transform can succeed and still yield infinite values. The result is then false although
    // out has been written, so callers must not use it.
    return IsFiniteRect(out);
}

// The limits around a projected zone: its origin (the projection's false
// easting and northing) in latitude/longitude, a box of 6 by 8 degrees
// around it, and that box's extents in the system.
bool ZoneLimits(const CProjectionCalibObj& part, DRect& r)
{
    const gcs::ProjectionDef* projection = part.GetGCSDef().GetProjection();
    if (!projection) return false;
    const PositionLib::CoordinateSystem system(part.GetGCSDef());
    const PositionLib::CoordinateSystem& wgs84 = GetWGS84GeographicSystem();
    // The false easting and northing are the coordinates the projection gives to its own origin,
    // so transforming them back yields that origin in degrees. For a UTM zone it lies on the
    // central meridian at the equator, and the box then spans the 6 degrees of the zone and 4
    // degrees to either side of the equator.
    shr::Vec2d origin(projection->GetParameter(gcs::PROJ_PARAM_FALSE_EASTING),
                      projection->GetParameter(gcs::PROJ_PARAM_FALSE_NORTHING));
    const PositionLib::CoordinateSystemTransformer toGeographic(system, wgs84);
    if (!toGeographic.Transform(&origin, &origin, 1)) return false;
    const shr::Box2d box(origin.x - 3, origin.y - 4, origin.x + 3, origin.y + 4);
    return TransformBoxExtents(wgs84, system, box, r);
}

}  // namespace

void SetDefaultProjectionLimits(CPlotixDoc& doc, const CCalibrationObject& source)
{
    CCalibrationObject& calib = doc.GetTabCalib();
    // The calibration is taken over before the kind is tested, so a source of another kind still
    // replaces it while the limits stay as they were.
    calib = source;
    CProjectionCalibObj& part = calib.GetProjCalib();
    if (part.GetKind() != 1) return;
    part.CheckProjection();
    DRect r;
    bool chosen = false;
    switch (part.GetProjectionMethod()) {
    case gcs::PROJ_METHOD_LATLONG:
        r = DRect(-40, 40, 40, -40);
        chosen = true;
        break;
    case gcs::PROJ_METHOD_UTM: chosen = ZoneLimits(part, r); break;
    default: break;
    }
    // Also reached when ZoneLimits fails, for instance because a point cannot be transformed.
    if (!chosen) r = DRect(-10000, 10000, 10000, -10000);
    r.Normalize();
    // The box is fitted to 10 by 10 inches whatever its shape, so the x and y scales can differ.
    // The fallback box of 20,000 by 20,000 gives 2000 units per inch on both axes.
    SetProjectLimits(doc, ProjectLimits::FromPageSize(r, 10, 10));
    if (IDocViewHooks* hooks = GetDocViewHooks()) hooks->RefreshViewsToFullExtent(doc);
    doc.SetModifiedFlag(TRUE);
    doc.UpdateAllViews(nullptr, 0, nullptr);
}

void SetNewProjection(CPlotixDoc& doc, const CProjectionCalibObj& targetPart, int kind, bool force, bool skipBitmaps)
{
    shr::ScopedLogMessage scope(u"SetNewProjection");
    // Comes before the reprojection, which changes the objects in place.
    doc.AddUndo(UNDO_PROJECTION, &doc.m_DispList, static_cast<CDrawObject*>(nullptr));
    // The target may be the current calibration's own part: work on a copy.
    CProjectionCalibObj target = targetPart;
    target.CheckProjection();
    CProjectionCalibObj& current = doc.GetTabCalib().GetProjCalib();
    // A target equal to the current projection needs no work unless force is set.
    if (current.GetKind() != 1 || kind != 1 || !(force || current != target)) return;
    if (!current.HasProjection())
        plotix_err::CErrorReporter::Instance().Throw(u"Passert failed: srcProjCal.GetGCSDef()", nullptr,
                                                     plotix_err::SourceName(__FILE__), __LINE__);
    if (!target.HasProjection())
        plotix_err::CErrorReporter::Instance().Throw(u"Passert failed: destProjCal.GetGCSDef()", nullptr,
                                                     plotix_err::SourceName(__FILE__), __LINE__);

    gcs::GCSDef sourceDef = current.GetGCSDef();
    // The warp is removed from a copy, so the calibration in the document keeps its own while the
    // source system is built without it.
    sourceDef.SetWarp(nullptr);
    const PositionLib::CoordinateSystem source(sourceDef);
    const PositionLib::CoordinateSystem targetSystem(target.GetGCSDef());
    const CString sourceName = source.GetLeafName();
    const CString targetName = targetSystem.GetLeafName();
    shr::ScopedLogMessage named(CString(u"New projection from '") + sourceName + u"' to '" + targetName + u"'");
    CString reason;
    // Tested before the first object is touched, so a refusal leaves objects, calibration and
    // limits as they were.
    if (!PositionLib::CoordinateSystemTransformer::IsValid(source, targetSystem, reason)) {
        plotix_err::CErrorReporter::Instance().WarnMsg(
            plotix_err::CErrorReporter::STYLE_WARNING,
            CString(u"Document coordinate system: '") + sourceName +
                u"' cannot be transformed to the requested coordinate system: '" + targetName + u"'",
            nullptr, plotix_err::SourceName(__FILE__), __LINE__);
        return;
    }

    // Every object ends in world coordinates of the target system: the
    // reprojection puts them there; objects left out (images when asked,
    // objects whose reprojection raised) keep their place through the old
    // matrix, so that the new one maps them back consistently. Objects that
    // could not be reprojected are counted and reported, not left silent.
    const PositionLib::CoordinateSystemTransformer transformer(source, targetSystem);
    const DMat2 oldLogToWorld = doc.m_LogToWorld;
    int failed = 0;
    doc.m_DispList.ForEach([&](CDrawObject* obj) {
        if (skipBitmaps && IsImageObject(obj)) {
            obj->Transform(oldLogToWorld);
            return;
        }
        // An object that was invalid before the call is not counted as a failure of this
        // reprojection.
        const bool wasValid = (obj->GetStatus() & (STATUS_COORDS_INVALID | STATUS_REAL_INVALID)) == 0;
        bool ok = true;
        try {
            obj->Project(transformer);
            // Project can fail without raising, by setting a status flag, so both ways end in the
            // same fallback.
            ok = (obj->GetStatus() & (STATUS_COORDS_INVALID | STATUS_REAL_INVALID)) == 0;
        } catch (const shr::Exception&) {
            ok = false;
        } catch (CException* e) {
            // The class library throws its exceptions as pointers, and the handler that does not
            // pass one on must delete it.
            e->Delete();
            ok = false;
        }
        // A failed reprojection leaves the logical points as they were.
        if (!ok) obj->Transform(oldLogToWorld);
        obj->RecalcBounds();
        if (wasValid && !ok) ++failed;
    });
    // This reference points into the document's calibration, so the assignment switches the
    // document to the target. It follows the loop, in which the old matrix and source system still
    // apply.
    current = target;
    if (failed > 0) {
        CString text;
        text.Format(u"%d object(s) could not be transformed to the coordinate system '%s' and are marked invalid.",
                    failed, targetName);
        shr::g_Logger.Send(shr::LOG_ERROR, text);
        plotix_err::CErrorReporter::Instance().WarnMsg(plotix_err::CErrorReporter::STYLE_WARNING, text, nullptr,
                                                       plotix_err::SourceName(__FILE__), __LINE__);
    }

    if (current.m_HasProjection) {
        DRect r;
        doc.m_DispList.GetWorldExtents(r);
        // Objects without usable extents get a rectangle of the whole world in degrees.
        if (r.IsEmpty() || !IsFiniteRect(r)) r = DRect(-180, 90, 180, -90);
        SetLimitsAroundRect(doc, r);
        const CCalibrationObject& calib = doc.GetTabCalib();
        // SetLimitsAroundRect does not check its result: a rectangle without height divides 0 by 0
        // for the y scale, and the test for finite numbers catches that here.
        if (!AreLimitsUsable(doc.m_Xmin, doc.m_Xmax, doc.m_Ymin, doc.m_Ymax, doc.m_XUnits, doc.m_YUnits,
                             doc.m_LogPerInch, calib.m_XAxisType == AXIS_LOGARITHMIC, calib.m_YAxisType == AXIS_LOGARITHMIC, &reason)) {
            // No matrix is built from limits that give no page.
            shr::g_Logger.Send(shr::LOG_ERROR, CString(u"Projected limits rejected: ") + reason);
            // Grown by a tenth per side, this gives limits of -216 to 216 by -108 to 108 at 43.2
            // units per inch.
            SetLimitsAroundRect(doc, DRect(-180, 90, 180, -90));
        }
    }
    // The order matters: the matrices must belong to the new limits before the objects, now in
    // world units, are mapped to the page, and the measures are computed from the objects after
    // that.
    RecalcTransforms(doc);
    TransformObjectsToLogical(doc);
    doc.m_DispList.RecalcAllMeasures();
    doc.RefreshViews();
    doc.m_CalibChanged = 0;
}

void ResetCalibrationToCartesian(CPlotixDoc& doc)
{
    CCalibrationObject cartesian;
    cartesian.m_WarpMethod = 0;
    CCalibrationObject& calib = doc.GetTabCalib();
    // The whole calibration is replaced first and the units are set afterwards, as the assignment
    // would overwrite them. Limits and objects are not changed here.
    calib = cartesian;
    calib.SetCalibUnits(0);
    calib.GetProjCalib().SetDocUnits(0);
}

void CPlotixDoc::GetRealObjectExtents(DRect& result) const
{
    CRect e;
    m_DispList.GetExtents(e);
    if (e.left == 0 && e.top == 0 && e.right == 0 && e.bottom == 0) return;  // no objects
    // Integer division cuts the margin to whole units: a width of 250 gets 2 on each side, and one
    // below 100 gets none. The 64-bit type leaves room for the bounds to grow past the int range.
    const std::int64_t gx = Width64(e) / 100, gy = Height64(e) / 100;
    const double left = static_cast<double>(e.left - gx), right = static_cast<double>(e.right + gx);
    const double top = static_cast<double>(e.top - gy), bottom = static_cast<double>(e.bottom + gy);
    // Returns early only when both sides are empty, so a single line still gives a result. On
    // either early return the caller's rectangle is untouched and must already hold a meaningful
    // value.
    if (right == left && bottom == top) return;
    const DPoint2 lb = m_LogToWorld.Transform(DPoint2{left, bottom});
    const DPoint2 rt = m_LogToWorld.Transform(DPoint2{right, top});
    result.left = lb.x;
    result.bottom = lb.y;
    result.right = rt.x;
    result.top = rt.y;
}
