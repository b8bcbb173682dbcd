/*
 * Places an image by its world rectangle and derives the rest of its geometry from that. The
 * pixel-to-logical matrix is rebuilt on demand from the rectangle and the document's transform. An
 * optional clip outline, kept in logical coordinates, takes over from the image corners as the
 * source of the bounds and limits drawing; the outline, its count and the clipped flag change
 * together before the bounds are recomputed. Reprojection replaces the pixels, drops the outline
 * and then sets the new rectangle, while a failure sets a status bit that keeps the image off the
 * screen.
 */
#include "BitmapBackdrop.h"

#include "GraphicsPX.h"
#include "PlxProgress.h"

#include <commonlib/Logger.h>
#include <commonlib/RectTransformer.h>
#include <plotix_err/ErrorReporter.h>
#include <positionlib/TransformImage.h>
#include <shapemath/GpcPolygon.h>

#include <algorithm>
#include <cmath>

IMPLEMENT_SERIAL(CBitmapBackdrop, CDrawBitmap, 0)

namespace {

constexpr const char16_t* kBackdropSource = u"src\\BitmapBackdrop";

// Resampling density and largest interpolation error (pixels) of reprojection.
constexpr unsigned kWarpDensity = 50;
constexpr double kWarpMaxError = 0.125;

// Converts in place. With no document the points stay as they are, so world and logical
// coordinates then coincide.
void WorldToLogical(DPoint2* pts, int n)
{
    if (IObjectDocument* doc = GetDoc(true)) doc->GetWorldToLogicalMatrix().Transform(pts, pts, static_cast<unsigned>(n));
}

void LogicalToWorld(DPoint2* pts, int n)
{
    if (IObjectDocument* doc = GetDoc(true)) doc->LogicalToWorld(pts, n);
}

// Twice the signed area of a ring.
double RingArea(const std::vector<shr::Vec2d>& ring)
{
    // The sign follows the direction of the ring, so callers compare absolute values. The ring
    // (0,0), (1,0), (1,1), (0,1) gives 2. An empty ring gives 0, because the loop ends before the
    // wrapped index j is used.
    double a = 0;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) a += ring[j].x * ring[i].y - ring[i].x * ring[j].y;
    return a;
}

// Restores the graphics' opacity and device clip when drawing ends.
class DrawState {
public:
    // Must be built before the first change to clip or opacity, since it restores exactly what it
    // finds here, even when drawing is left by an exception.
    explicit DrawState(GraphicsPX& g)
        : m_g(g), m_opacity(g.GetOpacity()), m_hadClip(g.HasClip()), m_clip(g.GetClipDev()) {}
    ~DrawState()
    {
        m_g.SetOpacity(m_opacity);
        // No clip and an empty clip are opposites: the first shows everything, the second nothing.
        // The path alone can't tell them apart, hence the flag beside it.
        if (!m_hadClip) {
            m_g.ResetClip();
            return;
        }
        // The kept clip is in device pixels: set it without the transform.
        const shr::Mat3d saved = m_g.GetTransform();
        m_g.SetTransform(shr::Mat3d());
        if (m_clip.IsEmpty())
            m_g.SetClipNothing();
        else
            m_g.SetClip(m_clip);
        m_g.SetTransform(saved);
    }

private:
    GraphicsPX& m_g;
    double m_opacity;
    bool m_hadClip;
    vtd::Path m_clip;
};

}  // namespace

CBitmapBackdrop::CBitmapBackdrop()
{
    m_nType = VTOBJ_BACKDROP;
    m_bRectSelectable = 1;
    // Bogus extents mean that no position is known: Project refuses such an image, and
    // HasSourceExtents answers false while the source rectangle is bogus.
    DRect bogus;
    bogus.SetBogus();
    SetWorldExtents(bogus);
    m_rcSourceExtents.SetBogus();
    m_pDrawPts.reset();
    m_nDrawPts = 0;
    m_bClipped = false;
    m_wStatus |= STATUS_BIT4;
    m_bGeoReferenced = true;
}

CBitmapBackdrop::CBitmapBackdrop(const CBitmapBackdrop& other) : CDrawBitmap(other) {}

CBitmapBackdrop::~CBitmapBackdrop() = default;

CDrawObject* CBitmapBackdrop::Clone() const { return new CBitmapBackdrop(*this); }

CString CBitmapBackdrop::DescribeImage() const
{
    return m_strFileName.IsEmpty() ? CDrawBitmap::DescribeImage() : mfc::Format(u"\"%s\"", m_strFileName);
}

void CBitmapBackdrop::FillPropertySections(IPropertyInspector& inspector, CDisplayList& list)
{
    // The image section is a separate interface, so an inspector that doesn't implement it gives
    // null here and is passed over.
    if (auto* images = dynamic_cast<IImagePropertyInspector*>(&inspector)) images->AddBitmapItemSection(list, u"Image Item Properties");
}

// Fits the pixel box to the rectangle spanned by two opposite world corners, taken to logical
// coordinates. For a 200 x 100 image with logical corners (10,10) and (410,210), pixel (100,50)
// lands on (210,110).
shr::Mat3d CBitmapBackdrop::GetMatrix3d() const
{
    DPoint2 c[2] = {m_rcWorld.TopLeft(), m_rcWorld.BottomRight()};
    WorldToLogical(c, 2);
    const shr::Box2d pixels(0, 0, m_image.GetWidth(), m_image.GetHeight());
    return shr::CRectTransformer(pixels, shr::Box2d(c[0].x, c[0].y, c[1].x, c[1].y)).GetMatrix();
}

// The reverse of GetMatrix3d, built from the same two corners with the boxes swapped. Results keep
// their fractions and aren't clamped, so a point outside the image gives a negative coordinate or
// one beyond the pixel size.
void CBitmapBackdrop::LogicalToPixel(DPoint2* pts, int count)
{
    DPoint2 c[2] = {m_rcWorld.TopLeft(), m_rcWorld.BottomRight()};
    WorldToLogical(c, 2);
    const CSize size = GetPixelSize();
    const shr::CRectTransformer t(shr::Box2d(c[0].x, c[0].y, c[1].x, c[1].y), shr::Box2d(0, 0, size.cx, size.cy));
    for (int i = 0; i < count; ++i) {
        const shr::Vec2d v = t.Transform(shr::Vec2d(pts[i].x, pts[i].y));
        pts[i].Set(v.x, v.y);
    }
}

void CBitmapBackdrop::PixelToLogical(DPoint2* pts, int count)
{
    const shr::Mat3d m = GetMatrix3d();
    for (int i = 0; i < count; ++i) {
        const shr::Vec2d v = m.Transform(shr::Vec2d(pts[i].x, pts[i].y));
        pts[i].Set(v.x, v.y);
    }
}

CRect CBitmapBackdrop::LogicalRectToPixelRect(CRect r)
{
    DPoint2 c[2] = {DPoint2(r.left, r.top), DPoint2(r.right, r.bottom)};
    LogicalToPixel(c, 2);
    CRect out(PointToPoint(c[0]), PointToPoint(c[1]));
    // The mapping may reverse an axis, which would leave the two corners in the wrong order.
    out.NormalizeRect();
    return out;
}

CPoint CBitmapBackdrop::LogicalToPixelPoint(CPoint p)
{
    DPoint2 d(p.x, p.y);
    LogicalToPixel(&d, 1);
    return PointToPoint(d);
}

CRect CBitmapBackdrop::GetBounds() const
{
    // The outline wins over the image corners. Otherwise the bounds are worked out afresh from the
    // matrix and not taken from m_rcBounds, so they follow the current world rectangle even before
    // RecalcBounds has run.
    if (m_bClipped && m_pDrawPts && m_nDrawPts > 0) return GetDPointsRect(m_pDrawPts.get(), m_nDrawPts);
    const shr::Mat3d m = GetMatrix3d();
    const shr::Vec2d a = m.Transform(shr::Vec2d(0, 0));
    const shr::Vec2d b = m.Transform(shr::Vec2d(m_image.GetWidth(), m_image.GetHeight()));
    const DPoint2 pts[2] = {DPoint2(a.x, a.y), DPoint2(b.x, b.y)};
    return GetDPointsRect(pts, 2);
}

void CBitmapBackdrop::RecalcBounds()
{
    if (m_bClipped) {
        // The count falls to 0 when there is no outline, so no point is expected behind a null
        // pointer.
        m_rcBounds = GetDPointsRect(m_pDrawPts.get(), m_pDrawPts ? m_nDrawPts : 0);
    } else {
        m_rcImage = DRect(0, 0, m_image.GetWidth(), m_image.GetHeight());
        const shr::Mat3d m = GetMatrix3d();
        const DPoint2 corners[4] = {{m_rcImage.left, m_rcImage.top},
                                    {m_rcImage.right, m_rcImage.top},
                                    {m_rcImage.right, m_rcImage.bottom},
                                    {m_rcImage.left, m_rcImage.bottom}};
        POINT pts[4];
        for (int i = 0; i < 4; ++i) {
            const shr::Vec2d v = m.Transform(shr::Vec2d(corners[i].x, corners[i].y));
            pts[i] = PointToPoint(DPoint2(v.x, v.y));
        }
        m_rcBounds = GetPointsBounds(pts, 4);
    }
    GetPixelSize();
}

// Moves the clip outline alone; the world rectangle is left to TransformWorldExtents. Without an
// outline there is nothing to do.
void CBitmapBackdrop::Transform(const DMat2& m)
{
    if (m_pDrawPts && m_nDrawPts > 0) m.Transform(m_pDrawPts.get(), m_pDrawPts.get(), static_cast<unsigned>(m_nDrawPts));
}

// The corners come column by column, left-top, left-bottom, right-top, right-bottom, so they don't
// form a ring that can be drawn in this order. GetRealPoints uses the same order and the same
// m_Corners buffer: a call to either overwrites what the other returned.
DPoint2* CBitmapBackdrop::GetLogicalPoints()
{
    const CRect b = GetBounds();
    m_Corners[0].Set(b.left, b.top);
    m_Corners[1].Set(b.left, b.bottom);
    m_Corners[2].Set(b.right, b.top);
    m_Corners[3].Set(b.right, b.bottom);
    return m_Corners;
}

DPoint2* CBitmapBackdrop::GetRealPoints()
{
    m_Corners[0].Set(m_rcWorld.left, m_rcWorld.top);
    m_Corners[1].Set(m_rcWorld.left, m_rcWorld.bottom);
    m_Corners[2].Set(m_rcWorld.right, m_rcWorld.top);
    m_Corners[3].Set(m_rcWorld.right, m_rcWorld.bottom);
    return m_Corners;
}

const DPoint2* CBitmapBackdrop::GetRealPoints() const { return const_cast<CBitmapBackdrop*>(this)->GetRealPoints(); }

void CBitmapBackdrop::GetCornerPoints(DPoint2& minX, DPoint2& maxX, DPoint2& minY, DPoint2& maxY) const
{
    minX.Set(m_rcWorld.left, m_rcWorld.top);
    maxX.Set(m_rcWorld.right, m_rcWorld.top);
    minY.Set(m_rcWorld.left, m_rcWorld.top);
    maxY.Set(m_rcWorld.right, m_rcWorld.bottom);
}

void CBitmapBackdrop::ClipToPolygon(const DPoint2* pts, int count)
{
    // The old outline has to go first. GetBounds would otherwise return the previous clip, and a
    // new polygon could only shrink the visible part, never widen it.
    m_pDrawPts.reset();
    m_nDrawPts = 0;
    m_bClipped = false;
    RecalcBounds();
    const CRect b = GetBounds();
    const shr::Vec2d box[4] = {{static_cast<double>(b.left), static_cast<double>(b.top)},
                               {static_cast<double>(b.right), static_cast<double>(b.top)},
                               {static_cast<double>(b.right), static_cast<double>(b.bottom)},
                               {static_cast<double>(b.left), static_cast<double>(b.bottom)}};
    geom::GpcPolygon polygon;
    if (pts && count > 0) polygon.AddContour(plotix_geom::DPoint2ToVec2dConst(pts), static_cast<std::size_t>(count));
    const geom::GpcPolygon both = polygon.Intersect(geom::GpcPolygon(box, 4));
    // One outline: the largest piece of the overlap.
    const geom::GpcPolygon::Contour* best = nullptr;
    // The overlap can fall into several pieces, and only one outline can be stored. With pieces of
    // area 40 and 25 the first is kept, whichever way round its points run.
    for (const geom::GpcPolygon::Contour& c : both.GetContours())
        if (!best || std::fabs(RingArea(c)) > std::fabs(RingArea(*best))) best = &c;
    std::vector<DPoint2> outline;
    if (best)
        for (const shr::Vec2d& v : *best) outline.emplace_back(v.x, v.y);
    SetClipPoints(outline.data(), static_cast<int>(outline.size()));
    m_bClipped = true;
}

void CBitmapBackdrop::RemoveClipping()
{
    m_pDrawPts.reset();
    m_nDrawPts = 0;
    m_bClipped = false;
    // RecalcBounds chooses its branch by m_bClipped, so the flag must be cleared before this call.
    RecalcBounds();
}

void CBitmapBackdrop::ClipToSourceOutline(IObjectDocument*)
{
    const DRect& r = m_rcSourceExtents;
    const double w = r.Width(), h = r.Height();
    // Each side is sampled at 100 points because a straight geographic edge may become a curve
    // once projected; four corners alone would cut across it.
    std::vector<DPoint2> pts(400);
    for (int i = 0; i < 100; ++i) {
        // The four runs go along the bottom, up the right side, back along the top and down the
        // left. Each stops one step short of the corner where the next begins, so i = 99 reaches
        // 99/100 of the side and no corner appears twice.
        pts[static_cast<std::size_t>(i)].Set(r.left + i * w / 100, r.bottom);
        pts[static_cast<std::size_t>(100 + i)].Set(r.right, r.bottom + i * h / 100);
        pts[static_cast<std::size_t>(200 + i)].Set(r.right - i * w / 100, r.top);
        pts[static_cast<std::size_t>(300 + i)].Set(r.left, r.top - i * h / 100);
    }
    // A projection that fails leaves the clipping as it was.
    IImageServices* services = objsvc::GetImageServices();
    if (!services || !services->GeographicToProjected(pts.data(), 400)) {
        shr::g_Logger.Send(shr::LOG_WARNING, u"Image source outline could not be projected; clipping left unchanged.");
        return;
    }
    WorldToLogical(pts.data(), 400);
    SetClipPoints(pts.data(), 400);
    m_bClipped = true;
}

void CBitmapBackdrop::TransformWorldExtents(const DMat2& m)
{
    // The matrix works in logical coordinates, so the corners make a round trip from world to
    // logical and back. A georeferenced image keeps its world rectangle, and only its outline is
    // moved.
    if (!m_bGeoReferenced) {
        DPoint2 c[2] = {m_rcWorld.TopLeft(), m_rcWorld.BottomRight()};
        WorldToLogical(c, 2);
        m.Transform(c, c, 2);
        LogicalToWorld(c, 2);
        SetWorldExtents(DRect(c[0].x, c[0].y, c[1].x, c[1].y));
    }
    Transform(m);
}

void CBitmapBackdrop::ResetClipToExtents(bool reset)
{
    if (!reset) return;
    DPoint2 c[4];
    m_rcWorld.GetCorners(c);
    // All four corners are converted, and their bounds taken, because the transform need not leave
    // the rectangle parallel to the axes.
    WorldToLogical(c, 4);
    DRect b;
    b.BoundPoints(c, 4);
    // Bounds of logical points: top is the smaller y.
    const double left = b.left, right = b.right, top = std::min(b.top, b.bottom), bottom = std::max(b.top, b.bottom);
    // A closed ring: the fifth point repeats the first. An array that already holds five points is
    // reused.
    const DPoint2 ring[5] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};
    if (m_nDrawPts != 5 || !m_pDrawPts) m_pDrawPts.reset(new DPoint2[5]);
    std::copy(ring, ring + 5, m_pDrawPts.get());
    m_nDrawPts = 5;
}

// Writes the cut-out into the target and leaves this object's own image alone. False means that
// the target has no writable bitmap or that a step failed.
bool CBitmapBackdrop::CropToPixelRect(vtd::GBitmapImage& target, const CRect& rect)
{
    GPlxProgress progress(u"Trimming Image...", GAUGE_TIME_ESTIMATE, 100);
    pxm::GCachedBitmap* dst = target.GetWritableBitmap();
    if (!dst || !dst->Create(*m_image.GetBitmap(), rect, 2, &progress)) return false;
    return dst->CommitAll(&progress);
}

CString CBitmapBackdrop::GetColorFormatName()
{
    static const char16_t* const names[] = {u"1 bit/pixel Grayscale",      u"4 bits/pixel Grayscale",
                                            u"8 bits/pixel Grayscale",     u"16 bits/pixel Grayscale",
                                            u"32 bits/pixel Grayscale",    u"1 bit/pixel Indexed Color",
                                            u"4 bits/pixel Indexed Color", u"8 bits/pixel Indexed Color",
                                            u"24 bits/pixel True Color",   u"32 bits/pixel True Color",
                                            u"32 bits/pixel True Color"};
    const int cf = m_image.GetBitmap() ? m_image.GetBitmap()->GetColorFormat() : 0;
    // Format codes start at 1 and the table at 0, so code 8 picks names[7], the 8-bit indexed
    // entry. A missing bitmap counts as code 0 and gets the fallback text.
    return cf >= 1 && cf <= 11 ? CString(names[cf - 1]) : CString(u"Unknown Color Format");
}

void CBitmapBackdrop::GetExtraColorList(std::vector<ImageColorChange>&) {}

void CBitmapBackdrop::Draw(GraphicsPX& g) { DrawClipped(g, false); }

void CBitmapBackdrop::DrawForExport(GraphicsPX& g, IExportContext&) { DrawClipped(g, true); }

// The common path of Draw and DrawForExport. The invalid-coordinates check and the building of
// reductions apply to the screen alone: an export still draws an image marked invalid, and doesn't
// build reductions first.
void CBitmapBackdrop::DrawClipped(GraphicsPX& g, bool forExport)
{
    IImageServices* services = objsvc::GetImageServices();
    if (!IsVisible() || (services && !services->ShowImagesOnScreen())) return;
    if (!forExport && (m_wStatus & STATUS_COORDS_INVALID)) return;
    if (!forExport && !IsBitmapOptimized(*this)) {
        shr::g_Logger.Send(shr::LOG_INFO, u"Bitmap wasn't optimized, optimizing before drawing.");
        m_image.CommitAll(nullptr);
    }
    DrawState state(g);
    const CRect page = services ? services->GetPageRect() : CRect();
    const shr::Vec2d pageRing[4] = {{static_cast<double>(page.left), static_cast<double>(page.top)},
                                    {static_cast<double>(page.right), static_cast<double>(page.top)},
                                    {static_cast<double>(page.right), static_cast<double>(page.bottom)},
                                    {static_cast<double>(page.left), static_cast<double>(page.bottom)}};
    // An empty page, which is also what missing services give, yields a path of no points, and the
    // page then isn't used as a clip.
    const vtd::Path pagePath(pageRing, page.IsRectEmpty() ? 0 : 4);
    if (m_bClipped) {
        if (!m_pDrawPts) plotix_err::CErrorReporter::Instance().Throw(u"Passert failed: m_pDrawPts", nullptr, kBackdropSource, __LINE__);
        // The outline is in logical coordinates like the output of GetMatrix3d, so it can be
        // intersected under the same transform that the image is drawn with.
        g.IntersectClip(vtd::Path(plotix_geom::DPoint2ToVec2dConst(m_pDrawPts.get()), static_cast<std::size_t>(m_nDrawPts)));
        if (!pagePath.IsEmpty()) g.IntersectClip(pagePath);
    }
    // Opacities multiply: 0.5 on the graphics and 0.4 on the image give 0.2. DrawState puts the
    // old value back, or later objects would inherit the product.
    g.SetOpacity(g.GetOpacity() * m_dOpacity);
    DrawImage(g, GetMatrix3d());
}

void CBitmapBackdrop::Project(const PositionLib::CoordinateSystemTransformer& transformer)
{
    if (m_wStatus & STATUS_COORDS_INVALID) return;
    if (!IsBitmapOptimized(*this)) {
        shr::g_Logger.Send(shr::LOG_INFO, u"Bitmap wasn't optimized, optimizing before projection.");
        m_image.CommitAll(nullptr);
    }
    // Remembered because the transformed image may come back in a different pixel format.
    const int pixelFormat = m_image.GetPixelFormat();
    const shr::Box2d srcBox = plotix_geom::RectToBox(m_rcWorld);
    shr::Box2d dstBox;
    GPlxProgress progress(u"Transforming image...", GAUGE_TIME_ESTIMATE, 100);
    // Bogus extents take the same way out as a failed transformation: the status bit is set, while
    // pixels, outline and world rectangle stay unchanged.
    std::unique_ptr<vtd::GBitmapImage> result =
        m_rcWorld.IsBogus() ? nullptr
                            : PositionLib::TransformImage(transformer, m_image, srcBox, dstBox, kWarpDensity, kWarpMaxError);
    if (!result) {
        shr::g_Logger.Send(shr::LOG_ERROR, u"Failed to transform bitmap.");
        m_wStatus |= STATUS_COORDS_INVALID;
        return;
    }
    if (result->GetPixelFormat() != pixelFormat) {
        progress.ProgressMessage(u"Converting back to original bit depth.");
        // A failed conversion isn't fatal; the result then simply keeps the format it was
        // transformed in.
        if (auto back = result->Clone(pixelFormat, &progress)) result = std::move(back);
    }
    shr::g_Logger.SendVA(shr::LOG_DETAIL, u"Transformed bitmap from (%f,%f)-(%f,%f) to (%f,%f)-(%f,%f)", srcBox.x0,
                         srcBox.y0, srcBox.x1, srcBox.y1, dstBox.x0, dstBox.y0, dstBox.x1, dstBox.y1);
    progress.ProgressMessage(u"Converting back to Plotix bitmap.");
    m_image.CopyFrom(*result);
    progress.ProgressMessage(u"Optimizing image.");
    m_image.CommitAll(nullptr);
    // The outline belongs to the old coordinates and can't be kept. This call computes the bounds
    // from the old world rectangle, which is why RecalcBounds runs again after the new extents are
    // set.
    RemoveClipping();
    m_bGeoReferenced = true;
    SetWorldExtents(plotix_geom::BoxToRect(dstBox));
    ClearWarpPoints();
    RecalcBounds();
}

void CBitmapBackdrop::Serialize(CArchive& ar)
{
    const int version = GetCurrentFileVersion();
    CDrawBitmap::Serialize(ar);
    if (ar.IsStoring()) {
        // This order is the file format: it must match what the loading branch reads for the
        // current version.
        ar << m_rcWorld << m_strFileName << m_strSourceName << m_rcSourceExtents;
        const int n = m_pDrawPts ? m_nDrawPts : 0;
        ar << static_cast<LONG>(n);
        for (int i = 0; i < n; ++i) ar << m_pDrawPts[i].x << m_pDrawPts[i].y;
        ar << static_cast<BYTE>(m_bGeoReferenced ? 1 : 0);
        ar << m_dOpacity;
    } else {
        // Records before version 262 hold neither names nor outline. The double and the 8 bytes
        // are read only to move past them, and version 261 alone adds a world rectangle.
        if (version < 262) {
            double dropped = 0;
            BYTE block[8];
            ar >> dropped;
            if (ar.Read(block, 8) != 8) AfxThrowArchiveException(CArchiveException::endOfFile);
            if (version == 261) {
                DRect w;
                ar >> w;
                SetWorldExtents(w);
            }
        } else {
            if (version <= 283) {
                double d1 = 0, d2 = 0;
                ar >> d1 >> d2;
                BYTE block[16];
                // The skipped fields must be passed at their exact size or everything after them
                // is misread: two doubles and 8 bytes make 24 bytes up to version 264, and 32
                // bytes from 265 to 283.
                const UINT n = version < 265 ? 8 : 16;
                if (ar.Read(block, n) != n) AfxThrowArchiveException(CArchiveException::endOfFile);
            }
            DRect w;
            ar >> w;
            SetWorldExtents(w);
            ar >> m_strFileName >> m_strSourceName >> m_rcSourceExtents;
            LONG n = 0;
            ar >> n;
            if (n < 0) AfxThrowArchiveException(CArchiveException::badIndex);
            // A point takes two doubles, 16 bytes, so 1000 points need 16000. This comes before
            // the vector is sized, so that a damaged count doesn't lead to a huge allocation.
            ar.EnsureAvailable(static_cast<ULONGLONG>(n), 16);
            std::vector<DPoint2> pts(static_cast<std::size_t>(n));
            for (DPoint2& p : pts) ar >> p.x >> p.y;
            SetClipPoints(pts.data(), n);
            if (version >= 267) {
                BYTE geo = 0;
                ar >> geo;
                m_bGeoReferenced = geo != 0;
            }
            // The flag isn't stored but follows from the count, and it must be set before
            // RecalcBounds, which depends on it.
            m_bClipped = n >= 1;
            RecalcBounds();
        }
        // Opacity was a byte in versions 277 to 282, where 128 becomes about 0.502, and is a
        // double from 283 on. Older records carry none and leave the member as it was.
        if (version >= 277 && version <= 282) {
            BYTE b = 0;
            ar >> b;
            m_dOpacity = b / 255.0;
        } else if (version >= 283) {
            ar >> m_dOpacity;
        }
    }
    if (!m_rcWorld.IsBogus() && !m_rcWorld.IsNormalized()) {
        DRect r = m_rcWorld;
        r.Normalize();
        SetWorldExtents(r);
    }
    m_bRectSelectable = 1;
    // Comes last, when the whole record has been read and the archive stands behind this object.
    if (ar.IsLoading()) ReportUnreadableImage(*this);
}
