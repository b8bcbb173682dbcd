/*
 * Fits an image to project coordinates through control points and resamples it onto an upright
 * output raster. Recalculate turns reference coordinates into calibration-space positions, builds
 * the georeference and derives the residuals and, if automatic, the extents. From positions and
 * extents BuildWarpPointArrays fills two parallel arrays, which MakeWarpDef pairs into a warp for
 * CreateWarp to validate and WarpImage to resample with. ApplyToImage runs this chain on the image
 * itself, MakeWarpPreview on a reduced copy. The arrays, m_WarpGeoRef and m_Extents are shared
 * state, so the arrays must be rebuilt whenever the extents change and before a warp is created.
 */
#include "ImageWarpModel.h"

#include "doc/PlotixDoc.h"
#include "doc/ProjectLimits.h"
#include "doc/Units.h"
#include "objects/BitmapBackdrop.h"
#include "objects/CachedBitmap.h"
#include "objects/DrawBitmapBase.h"
#include "objects/PlxProgress.h"

#include <plotix_err/ErrorReporter.h>

#include <commonlib/Logger.h>
#include <imagewarp/ReprojectImage.h>
#include <mfc/Format.h>
#include <plotix_util/WarpMethods.h>
#include <rasterlib2/Bitmap.h>
#include <vtrender/GBitmapImage.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

namespace {

// A plain pointer that nothing here deletes: whoever sets it keeps the object alive, and it must
// be set before ApplyToImage reaches its placing step.
IBackdropPlacement* g_placement = nullptr;

bool Finite(const DPoint2& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// A count of output pixels: truncated toward zero, 0 for what no int holds.
int TruncatedCount(double v)
{
    if (!std::isfinite(v) || v <= 0) return 0;
    // The range is tested before the cast because converting a double too large for int is
    // undefined. Such a value gives INT_MAX; 5.9 gives 5.
    return v >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(v);
}

// Undo recording off while it lives, back on only when it was on.
class UndoSuspension {
public:
    // m_wasOn is read in the initializer list, before the body turns undo off. Read later, it
    // would miss the former state and the destructor would leave undo off.
    explicit UndoSuspension(CPlotixDoc* doc) : m_doc(doc), m_wasOn(doc && doc->IsUndoEnabled())
    {
        if (m_doc) m_doc->DisableUndo();
    }
    ~UndoSuspension()
    {
        if (m_doc && m_wasOn) m_doc->EnableUndo();
    }
    // A copy would switch undo back on when the first of the two dies, while the other still
    // counts on it being off.
    UndoSuspension(const UndoSuspension&) = delete;
    UndoSuspension& operator=(const UndoSuspension&) = delete;

private:
    CPlotixDoc* m_doc;
    bool m_wasOn;
};

}  // namespace

void SetBackdropPlacement(IBackdropPlacement* placement) { g_placement = placement; }
IBackdropPlacement* GetBackdropPlacement() { return g_placement; }

CImageWarpModel::CImageWarpModel() = default;
CImageWarpModel::~CImageWarpModel() = default;

// Ties the four image corners to the project limits when fewer than two points exist; a set of two
// or more is kept as it is. Pixel rows count downward, so row 0 goes with Ymax and row h with
// Ymin.
void CImageWarpModel::SetDefaultPoints()
{
    if (m_Calib.GetNumPoints() >= 2) return;
    const int w = m_PreviewSize.cx, h = m_PreviewSize.cy;
    auto& reporter = plotix_err::CErrorReporter::Instance();
    if (w < 1) reporter.ThrowWarn(u"Cannot calibrate an image with 0 width.", nullptr, plotix_err::SourceName(__FILE__), __LINE__);
    if (h < 1) reporter.ThrowWarn(u"Cannot calibrate an image with 0 height.", nullptr, plotix_err::SourceName(__FILE__), __LINE__);
    Passert(m_pDoc != nullptr);
    const ProjectLimits limits = GetProjectLimits(*m_pDoc);
    const double corners[4][4] = {{0, 0, limits.m_Xmin, limits.m_Ymax},
                                  {double(w), 0, limits.m_Xmax, limits.m_Ymax},
                                  {0, double(h), limits.m_Xmin, limits.m_Ymin},
                                  {double(w), double(h), limits.m_Xmax, limits.m_Ymin}};
    std::vector<CCalibPoint> points;
    for (const auto& c : corners) {
        CCalibPoint p;
        p.m_SrcX = c[0];
        p.m_SrcY = c[1];
        p.m_WorldX = p.m_CalcX = c[2];
        p.m_WorldY = p.m_CalcY = c[3];
        p.m_InUse = true;
        points.push_back(p);
        if (points.size() >= 2) {
            int i = 0, j = 0;
            // Despite its name, the call returns true when the points differ, and the assertion
            // relies on that. It runs after each added corner from the second on.
            const bool ptsDifferent = FindEqualCalibPoints(static_cast<int>(points.size()), points.data(), i, j);
            Passert(ptsDifferent);
        }
    }
    m_Calib.SetPoints(4, points);
}

// Fills m_CalcX and m_CalcY from the reference coordinates: projected when a coordinate system is
// active, else log10 on logarithmic axes. Points out of use keep their reference values. It works
// on a copy and stores it at the end, so a false return leaves the points in m_Calib untouched.
bool CImageWarpModel::PrepareCalibSpacePoints()
{
    const int n = m_Calib.GetNumPoints();
    if (n < 1) return false;
    std::vector<CCalibPoint> points(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) points[i] = m_Calib.GetPoint(i);
    bool converted = true;
    for (CCalibPoint& p : points) {
        DPoint2 c(p.m_WorldX, p.m_WorldY);
        if (p.m_InUse) {
            if (m_Calib.m_CoordSysActive) {
                // The conversion stands left of && so that it still runs for the remaining points
                // after one has failed.
                converted = m_Calib.GetProjCalib().WorldToCalibSpace(&c, 1) && converted;
            } else {
                // 1000 becomes 3, while 0 gives minus infinity and a negative value NaN; the
                // finite test below then refuses the whole set.
                if (m_Calib.m_XAxisType == AXIS_LOGARITHMIC) c.x = std::log10(c.x);
                if (m_Calib.m_YAxisType == AXIS_LOGARITHMIC) c.y = std::log10(c.y);
            }
        }
        p.m_CalcX = c.x;
        p.m_CalcY = c.y;
    }
    // the quiet check runs on the calibration-space positions, linear axes
    std::vector<CCalibPoint> check = points;
    // The logarithms are already taken, so the check copy carries the converted values as its
    // world coordinates. Checked as logarithmic again, a valid 0.1, now -1, would count as a bad
    // coordinate.
    for (CCalibPoint& p : check) {
        if (p.m_InUse && (!std::isfinite(p.m_CalcX) || !std::isfinite(p.m_CalcY))) return false;
        p.m_WorldX = p.m_CalcX;
        p.m_WorldY = p.m_CalcY;
    }
    if (!converted || !IsValidCalibPointSet(n, check.data(), 0, 0)) return false;
    m_Calib.SetPoints(n, points);
    return true;
}

// When the points cannot be prepared, it returns before touching m_bCalculated, the residuals or
// the RMS text, and ShowCalculation is not called. A failed build, in contrast, is reported
// through the text.
void CImageWarpModel::Recalculate()
{
    if (!PrepareCalibSpacePoints()) return;
    if (m_Calib.m_WarpMethod == 0) m_Calib.m_WarpMethod = kDefaultWarpMethod;
    const bool built = m_Calib.BuildGeoRef(m_Calib.m_WarpMethod, false);
    m_bCalculated = built && m_Calib.IsCalibrated();
    if (m_bCalculated) {
        // each point in use gets its own residual; points out of use show 0
        const int n = m_Calib.GetNumPoints(), active = m_Calib.GetNumActivePoints();
        // At least one element, so the buffer is never empty even with no active point.
        std::vector<double> inUse(static_cast<std::size_t>(std::max(active, 1)), 0.0);
        double total = 0.0;
        m_Calib.ComputeError(&total, inUse.data(), active);
        m_PointErrors.assign(static_cast<std::size_t>(n), 0.0);
        // i runs over all points, k over those in use. With points used, unused, used and
        // residuals 0.3 and 0.5, m_PointErrors becomes 0.3, 0, 0.5.
        for (int i = 0, k = 0; i < n; ++i)
            if (m_Calib.GetPoint(i).m_InUse && k < active) m_PointErrors[i] = inUse[k++];
        const int decimals = m_pDoc ? m_pDoc->GetDecimals() : 2;
        m_RmsText = CString(u"Total RMS: ") + FormatFixed(decimals, total);
        if (m_bAutoExtents) ComputeAutoExtents();
    } else {
        m_RmsText = u"Calibration not calculated.";
    }
    ShowCalculation();
}

// Maps the image border through the calibration and takes the bounding box. The edges are sampled
// as well as the corners because a curved warp can bulge past the corners.
void CImageWarpModel::ComputeAutoExtents()
{
    if (!m_pBitmapObject) return;
    const CSize size = m_pBitmapObject->GetPixelSize();
    const int w = size.cx, h = size.cy;
    if (w < 1 || h < 1) return;
    double xmin = DBL_MAX, ymin = DBL_MAX, xmax = -DBL_MAX, ymax = -DBL_MAX;
    // Widens the box by one mapped pixel position and returns the mapped point. A point that fails
    // or is not finite leaves the box alone.
    auto grow = [&](DPoint2 p) {
        const bool ok = m_Calib.ApplyWarp(&p, 1);
        if (!ok || !Finite(p)) return p;
        xmin = std::min(xmin, p.x);
        xmax = std::max(xmax, p.x);
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
        return p;
    };
    for (int x = 0; x < w; x += 2) {
        grow(DPoint2(x, 0));
        grow(DPoint2(x, h));
    }
    for (int y = 0; y < h; y += 2) {
        grow(DPoint2(0, y));
        grow(DPoint2(w, y));
    }
    // The loops stop short of w and h, so the far corners need their own calls: with w = 5 they
    // visit x = 0, 2 and 4.
    grow(DPoint2(0, 0));
    const DPoint2 p0 = grow(DPoint2(0, h));
    grow(DPoint2(w, 0));
    grow(DPoint2(w, h));
    DPoint2 p1(0, 0);
    m_Calib.ApplyWarp(&p1, 1);
    if (xmin > xmax || ymin > ymax) return;  // nothing could be mapped
    // p1 and p0 are the mapped top and bottom of the image's left edge. If that edge runs more
    // along x than along y, the image lies on its side and comparing x with columns or y with rows
    // says nothing about a reversed axis.
    const bool turned = std::fabs(p1.x - p0.x) > std::fabs(p1.y - p0.y);

    // Finds the points furthest left, right, up and down in the image, including those out of use.
    // On a tie the first one stays, since the comparisons are strict.
    const int n = m_Calib.GetNumPoints();
    int minX = -1, maxX = -1, minY = -1, maxY = -1;
    for (int i = 0; i < n; ++i) {
        const CCalibPoint p = m_Calib.GetPoint(i);
        if (minX < 0 || p.m_SrcX < m_Calib.GetPoint(minX).m_SrcX) minX = i;
        if (maxX < 0 || p.m_SrcX > m_Calib.GetPoint(maxX).m_SrcX) maxX = i;
        if (minY < 0 || p.m_SrcY < m_Calib.GetPoint(minY).m_SrcY) minY = i;
        if (maxY < 0 || p.m_SrcY > m_Calib.GetPoint(maxY).m_SrcY) maxY = i;
    }
    // X is reversed when the leftmost point has the larger x, Y when the lowest point in the image
    // has the larger y. The n > 0 test keeps index -1 from reaching GetPoint.
    m_bXReversed = n > 0 && m_Calib.GetPoint(minX).m_WorldX > m_Calib.GetPoint(maxX).m_WorldX;
    m_bYReversed = n > 0 && m_Calib.GetPoint(maxY).m_WorldY > m_Calib.GetPoint(minY).m_WorldY;
    if (m_Calib.m_CoordSysActive || turned) m_bXReversed = m_bYReversed = false;

    m_Extents.xStart = m_bXReversed ? xmax : xmin;
    m_Extents.xEnd = m_bXReversed ? xmin : xmax;
    m_Extents.yStart = m_bYReversed ? ymax : ymin;
    m_Extents.yEnd = m_bYReversed ? ymin : ymax;
    // A span of 200 over 100 columns gives 2 units per pixel, and dividing back gives 100 columns.
    // Rounding in that division can leave the truncated count one short. A zero span yields a
    // count of 0 instead of a division by zero.
    m_Extents.xPixel = (xmax - xmin) / w;
    m_Extents.yPixel = (ymax - ymin) / h;
    m_Extents.width = m_Extents.xPixel != 0 ? TruncatedCount((xmax - xmin) / m_Extents.xPixel) : 0;
    m_Extents.height = m_Extents.yPixel != 0 ? TruncatedCount((ymax - ymin) / m_Extents.yPixel) : 0;
}

// Writes each point in use as a pair: its position in output pixels and its position in the image.
// Both arrays grow together, so equal indexes belong to the same point.
void CImageWarpModel::BuildWarpPointArrays()
{
    if (m_Extents.width < 1 || m_Extents.height < 1) return;
    m_OutputPositions.clear();
    m_ImagePositions.clear();
    // The output raster is placed upright, as every backdrop is drawn: its
    // first column at the smaller x and its first row at the larger y of the
    // extents, whichever way the calibration runs. Rows counted up from the
    // lower y would show the image upside down.
    const DRect upright = OutputRect();
    const double dx = upright.Width() / m_Extents.width;
    const double dy = upright.Height() / m_Extents.height;
    for (int i = 0; i < m_Calib.GetNumPoints(); ++i) {
        const CCalibPoint p = m_Calib.GetPoint(i);
        if (!p.m_InUse) continue;
        // With x from 100 to 300 over 100 columns, dx is 2 and x = 150 falls on column 25. With y
        // from 0 to 100 over 50 rows, y = 80 falls on row 10, counted from the top.
        m_OutputPositions.emplace_back((p.m_CalcX - upright.left) / dx, (upright.top - p.m_CalcY) / dy);
        m_ImagePositions.emplace_back(p.m_SrcX, p.m_SrcY);
    }
}

// Reversed axes store their start above their end; Normalize puts the sides back in order for
// placing and for pixel positions.
DRect CImageWarpModel::OutputRect() const
{
    DRect r(m_Extents.xStart, m_Extents.yStart, m_Extents.xEnd, m_Extents.yEnd);
    r.Normalize();
    return r;
}

gcs::WarpDef CImageWarpModel::MakeWarpDef() const
{
    std::vector<shr::Vec2d> out, image;
    for (const DPoint2& p : m_OutputPositions) out.emplace_back(p.x, p.y);
    for (const DPoint2& p : m_ImagePositions) image.emplace_back(p.x, p.y);
    // The method is the model's own m_WarpMethod, not m_Calib.m_WarpMethod, which Recalculate
    // builds the georeference with.
    return plotix_util::CalibArrayToWarpDef(out, image, static_cast<gcs::WarpMethod>(m_WarpMethod));
}

bool CImageWarpModel::CreateWarp()
{
    const gcs::WarpDef def = MakeWarpDef();
    shr::GString reason;
    if (def.Validate(reason)) {
        m_WarpGeoRef.RefCreateSystem(def);
        return true;
    }
    // Drops the georeference of an earlier successful call, so that a refused definition does not
    // leave the old warp in use.
    m_WarpGeoRef.ResetGeoRef();
    shr::g_Logger.SendVA(1, u"Attempt to create warp failed, reason :'%s'", reason);
    return false;
}

// Tells whether the image can be placed without resampling. It needs the warp from CreateWarp and
// checks that the mapped corners still form a level rectangle; the pixel counts are compared by
// ApplyToImage.
bool CImageWarpModel::IsPlainPlacement(int w, int h)
{
    if (m_OutputPositions.size() >= 5 || m_WarpMethod >= 4) return false;
    DPoint2 c[4] = {DPoint2(0, 0), DPoint2(0, h), DPoint2(w, 0), DPoint2(w, h)};
    if (!m_WarpGeoRef.RefForward(c, 4)) return false;
    const DPoint2 &p00 = c[0], &p0h = c[1], &pw0 = c[2], &pwh = c[3];
    // The ends of the top and bottom edges may differ by less than one pixel in y, those of the
    // left and right edges in x. The negated comparison also refuses NaN.
    for (double d : {p00.y - pw0.y, p0h.y - pwh.y, p00.x - p0h.x, pw0.x - pwh.x})
        if (!(std::fabs(d) < 1.0)) return false;
    // An image that runs the other way than the upright output (its first
    // row at the bottom, or its first column at the right) is mirrored by
    // the warp, not placed as it is.
    return p00.x < pw0.x && p00.y < p0h.y;
}

// Resamples the backdrop's bitmap onto a grid of m_Extents.width by m_Extents.height and puts the
// result into the same image object. It builds its definition from the arrays, so they must match
// the current extents. Without a result the pixels are not replaced.
bool CImageWarpModel::WarpImage(CBitmapBackdrop& backdrop)
{
    const gcs::WarpDef def = MakeWarpDef();
    vtd::GBitmapImage* image = backdrop.GetImage();
    if (!image) return false;
    gcs::UCSDef source;
    source.SetWarp(&def);
    const gcs::UCSDef target;
    GPlxProgress progress(u"Warping image...", 2, 100);
    if (!IsBitmapOptimized(backdrop)) {
        progress.ProgressMessage(u"Optimizing image");
        image->CommitAll(&progress);
    }
    // the output grid: one unit of the warp's source points per pixel
    const shr::Box2d grid(0, 0, m_Extents.width, m_Extents.height);
    std::unique_ptr<vtd::GBitmapImage> result =
        reproj::ReprojectImage(*image, source, target, 0.0, reproj::MethodForResample(m_ResampleMethod), 16, 50,
                               &grid, 500, &progress);
    if (!result) return false;
    image->GetWritableBitmap()->ChangeFrom(*result->GetWritableBitmap());
    return true;
}

bool CImageWarpModel::ApplyToImage()
{
    BuildWarpPointArrays();
    if (!CreateWarp()) return false;
    Passert(m_pBitmapObject != nullptr);
    const CSize size = m_pBitmapObject->GetPixelSize();
    auto* bmpBack = dynamic_cast<CBitmapBackdrop*>(m_pBitmapObject);
    // A difference of one pixel is tolerated, since the truncated counts of the automatic extents
    // can come out one short.
    const bool resample = !IsPlainPlacement(size.cx, size.cy) || std::abs(m_Extents.width - size.cx) > 1 ||
                          std::abs(m_Extents.height - size.cy) > 1;
    if (resample) {
        Passert(bmpBack != nullptr);
        // an image that could not be warped is not placed either
        if (!WarpImage(*bmpBack)) return false;
    }
    Passert(bmpBack != nullptr);
    Passert(m_pDoc != nullptr && g_placement != nullptr);
    // Placing comes after the warp because the rectangle describes the resampled raster, not the
    // original pixels.
    g_placement->PlaceBackdropImage(*m_pDoc, OutputRect(), *bmpBack);
    std::vector<DPoint2> stored;
    for (int i = 0; i < m_Calib.GetNumPoints(); ++i) {
        const CCalibPoint p = m_Calib.GetPoint(i);
        stored.emplace_back(p.m_CalcX, p.m_CalcY);
    }
    m_pBitmapObject->SetWarpPoints(stored);
    return true;
}

// A valid set with enough active points for its method, or an empty set, is assigned whole.
// Otherwise just the settings and points below are copied, so an unfinished calibration still
// carries over and the target's other members stay as they were.
void CImageWarpModel::CopyCalibration(CCalibrationObject& target, const CCalibrationObject& source)
{
    const int n = source.GetNumPoints();
    const CCalibPoint* pts = source.GetPointArray().data();
    const bool valid = n == 0 || (IsValidCalibPointSet(n, pts, source.m_XAxisType, source.m_YAxisType) &&
                                  static_cast<unsigned>(source.GetNumActivePoints()) >=
                                      gcs::WarpDef::RequiredControls(static_cast<gcs::WarpMethod>(source.m_WarpMethod)));
    if (valid) {
        target = source;
        return;
    }
    target.m_UseCoordSys = source.m_UseCoordSys;
    target.m_CoordSysActive = source.m_CoordSysActive;
    target.m_XAxisType = source.m_XAxisType;
    target.m_YAxisType = source.m_YAxisType;
    target.m_WarpMethod = source.m_WarpMethod;
    target.GetProjCalib() = source.GetProjCalib();
    // The array may be longer than the point count, so just its first n entries are taken.
    target.SetPoints(n, std::vector<CCalibPoint>(source.GetPointArray().begin(), source.GetPointArray().begin() + n));
}

// Scales the longer side to 250 and keeps the proportions: 1000 by 500 gives 250 by 125, a square
// 250 by 250. A very thin output truncates to 0, as 1000 by 2 does, and MakeWarpPreview then
// returns null.
CSize CImageWarpModel::PreviewOutputSize(int width, int height)
{
    constexpr int kSide = 250;
    if (width > height) return CSize(kSide, height > 0 ? static_cast<int>(kSide * static_cast<double>(height) / width) : 0);
    return CSize(width > 0 && height > 0 ? static_cast<int>(kSide * static_cast<double>(width) / height) : 0, kSide);
}

// Builds the warped preview as a new backdrop owned by the caller, or null on failure. The extents
// are shrunk for the duration of the call; the arrays and m_WarpGeoRef keep their reduced values
// afterwards, and ApplyToImage rebuilds both.
std::unique_ptr<CBitmapBackdrop> CImageWarpModel::MakeWarpPreview()
{
    UndoSuspension suspended(m_pDoc);
    const WarpExtents saved = m_Extents;
    // Puts the full-size extents back on every return path. It holds a reference to saved, which
    // must therefore be declared before it.
    struct Restore {
        WarpExtents& extents;
        const WarpExtents& saved;
        ~Restore() { extents = saved; }
    } restore{m_Extents, saved};

    auto preview = std::make_unique<CBitmapBackdrop>();
    if (!m_pBitmapObject || !m_pBitmapObject->GetImage()) return nullptr;
    preview->SetWorldExtents(*m_pBitmapObject->GetWorldExtentsPtr());
    const CSize shrunk = PreviewOutputSize(m_Extents.width, m_Extents.height);
    m_Extents.width = shrunk.cx;
    m_Extents.height = shrunk.cy;
    BuildWarpPointArrays();
    const pxm::GCachedBitmap* source = m_pBitmapObject->GetImage()->GetBitmap();
    if (!source || !source->IsValid()) return nullptr;
    // the image positions in the pixels of the reduced copy
    for (DPoint2& p : m_ImagePositions) {
        // The warp reads from the reduced copy, so column 400 of a 1000 pixel wide source becomes
        // 100 in a 250 pixel wide one. This must precede CreateWarp, which takes its points from
        // the array.
        p.x *= static_cast<double>(shrunk.cx) / source->GetWidth();
        p.y *= static_cast<double>(shrunk.cy) / source->GetHeight();
    }
    if (!CreateWarp()) return nullptr;
    pxm::GCachedBitmap* copy = preview->GetImage() ? preview->GetImage()->GetWritableBitmap() : nullptr;
    if (!source || !copy || shrunk.cx < 1 || shrunk.cy < 1 ||
        !copy->Create(*source, RECT{0, 0, source->GetWidth(), source->GetHeight()}, shrunk.cx, shrunk.cy,
                      pxm::RM_Nearest, nullptr))
        return nullptr;
    if (!WarpImage(*preview)) return nullptr;
    return preview;
}
