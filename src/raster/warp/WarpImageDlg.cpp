/*
 * Warps a raster image onto the map through its calibration points and runs the dialog that edits
 * the output's extents, pixel sizes and pixel counts. The caller sets the image, the calibration
 * object and the method first; PrepareOutput (without a window) or OnInitDialog then builds the
 * georeference and fills the shared geometry members, either from the calibration or from preset
 * limits. The focus and spin handlers keep extent, pixel size and count of an axis in step,
 * refusing a count outside 1..kMaxCount. WarpBackdrop does the work: it pairs output pixels with
 * source pixels, builds a second warp from the pairs, resamples unless the result is near enough
 * to axis-aligned, and places the image on the map. OK closes the dialog without warping; its
 * caller reads the members.
 */
#include "WarpImageDlg.h"

#include "raster/ImageDialogs.h"
#include "raster/RasterModule.h"

#include "calib/CalibrationObject.h"
#include "doc/PlotixDoc.h"
#include "doc/Units.h"
#include "objects/BitmapBackdrop.h"
#include "objects/CachedBitmap.h"
#include "objects/DrawBitmapBase.h"
#include "objects/PlxProgress.h"
#include "objects/Services.h"
#include "view/ProgressGauge.h"

#include <commonlib/Exception.h>
#include <crskernel/Warp.h>
#include <mfcwnd/DialogProc.h>
#include <mfcwnd/UpDown.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_err/Messages.h>
#include <plotix_util/WarpMethods.h>
#include <rasterlib2/Bitmap.h>
#include <vtrender/GBitmapImage.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char16_t* const kWarpSource = u"src\\WarpImageDlg";

const DlgTemplate& WarpImageTemplate()
{
    // Built once on first use. UDS_AUTOBUDDY makes an up-down control take the control before it
    // as its buddy, so the Width and Height spins must stay directly behind their edits. Items the
    // code does not address have the id -1; the Y group has an id because ApplyLimitsLayout reads
    // its position.
    static const DlgTemplate t{
        IDD_WARP_IMAGE,
        u"Warp Image",
        341,
        159,
        u"Sans",
        9,
        {{IDC_WARPIMG_PARAMS_GROUP, DlgItemKind::GroupBox, u"Warp Parameters", 6, 4, 160, 48},
         {IDC_WARPIMG_METHOD_LABEL, DlgItemKind::Text, u"Warp Method:", 12, 18, 62, 10},
         {IDC_WARPIMG_METHOD, DlgItemKind::ComboBox, u"", 76, 16, 84, 80, CBS_DROPDOWNLIST},
         {IDC_WARPIMG_RESAMPLE_LABEL, DlgItemKind::Text, u"Resample Method:", 12, 34, 62, 10},
         {IDC_WARPIMG_RESAMPLE, DlgItemKind::ComboBox, u"", 76, 32, 84, 60, CBS_DROPDOWNLIST},
         {IDC_WARPIMG_EXTENTS_GROUP, DlgItemKind::GroupBox, u"Output Map Extents", 6, 56, 160, 96},
         {IDC_WARPIMG_XMIN_LABEL, DlgItemKind::Text, u"&X Minimum:", 12, 70, 62, 10},
         {IDC_WARPIMG_XMIN, DlgItemKind::Edit, u"", 76, 68, 84, 12},
         {IDC_WARPIMG_XMAX_LABEL, DlgItemKind::Text, u"X Maximum:", 12, 86, 62, 10},
         {IDC_WARPIMG_XMAX, DlgItemKind::Edit, u"", 76, 84, 84, 12},
         {IDC_WARPIMG_YMIN_LABEL, DlgItemKind::Text, u"&Y Minimum:", 12, 102, 62, 10},
         {IDC_WARPIMG_YMIN, DlgItemKind::Edit, u"", 76, 100, 84, 12},
         {IDC_WARPIMG_YMAX_LABEL, DlgItemKind::Text, u"Y &Maximum:", 12, 118, 62, 10},
         {IDC_WARPIMG_YMAX, DlgItemKind::Edit, u"", 76, 116, 84, 12},
         {IDC_WARPIMG_BASIS_LABEL, DlgItemKind::Text, u"Set Extents Based Upon:", 12, 134, 62, 10},
         {IDC_WARPIMG_BASIS, DlgItemKind::ComboBox, u"", 76, 132, 84, 60, CBS_DROPDOWNLIST},
         {-1, DlgItemKind::GroupBox, u"X Output Image Extents", 172, 4, 164, 48},
         {IDC_WARPIMG_XSIZE_LABEL, DlgItemKind::Text, u"&1 Pixel =", 178, 18, 40, 10},
         {IDC_WARPIMG_XSIZE, DlgItemKind::Edit, u"", 220, 16, 70, 12},
         {-1, DlgItemKind::Text, u"Map Units", 294, 18, 38, 10},
         {-1, DlgItemKind::Text, u"Width:", 178, 34, 40, 10},
         {IDC_WARPIMG_WIDTH, DlgItemKind::Edit, u"", 220, 32, 60, 12},
         {IDC_WARPIMG_WIDTH_SPIN, DlgItemKind::UpDown, u"", 280, 32, 10, 12, UDS_AUTOBUDDY | UDS_ALIGNRIGHT},
         {-1, DlgItemKind::Text, u"Pixels", 294, 34, 38, 10},
         {IDC_WARPIMG_Y_GROUP, DlgItemKind::GroupBox, u"Y Output Image Extents", 172, 56, 164, 48},
         {IDC_WARPIMG_YSIZE_LABEL, DlgItemKind::Text, u"1 Pixel =", 178, 70, 40, 10},
         {IDC_WARPIMG_YSIZE, DlgItemKind::Edit, u"", 220, 68, 70, 12},
         {-1, DlgItemKind::Text, u"Map Units", 294, 70, 38, 10},
         {-1, DlgItemKind::Text, u"Height:", 178, 86, 40, 10},
         {IDC_WARPIMG_HEIGHT, DlgItemKind::Edit, u"", 220, 84, 60, 12},
         {IDC_WARPIMG_HEIGHT_SPIN, DlgItemKind::UpDown, u"", 280, 84, 10, 12, UDS_AUTOBUDDY | UDS_ALIGNRIGHT},
         {-1, DlgItemKind::Text, u"Pixels", 294, 86, 38, 10},
         {IDC_WARPIMG_PROPORTIONAL, DlgItemKind::CheckBox, u"Set &Proportional XY Scaling", 178, 110, 150, 10},
         {IDOK, DlgItemKind::DefPushButton, u"OK", 226, 138, 50, 14},
         {IDCANCEL, DlgItemKind::PushButton, u"Cancel", 284, 138, 50, 14}},
        kRasterModule};
    return t;
}

CString Printf(const char* format, double value)
{
    // Ample for "%.13g", which needs at most 20 characters: sign, 13 digits, point and an exponent
    // such as e+308.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return CString::FromUtf8(buffer);
}

// The value cut to 13 significant digits, as "%.13g" shows it.
double Cut13(double value) { return std::strtod(Printf("%.13g", value).ToUtf8().c_str(), nullptr); }

// The caller passes its own __LINE__, so that the report names the check that failed and not this
// helper.
void ShowError(CWnd* dialog, int id, const CString& message, int line)
{
    plotix_err::CErrorReporter::Instance().DlgErrorMsg(dialog, id, message, kWarpSource, plotix_err::SourceName(__FILE__),
                                                       line);
}

}  // namespace

// Typed numbers are taken when their field loses the focus, not at each keystroke, so a half-typed
// number does not change the geometry.
BEGIN_MESSAGE_MAP(CWarpImageDlg, shrgui::CDialogEx)
ON_CBN_SELCHANGE(IDC_WARPIMG_METHOD, OnWarpMethodChange)
ON_CBN_SELCHANGE(IDC_WARPIMG_RESAMPLE, OnResampleChange)
ON_CBN_SELCHANGE(IDC_WARPIMG_BASIS, OnBasisChange)
ON_EN_KILLFOCUS(IDC_WARPIMG_XMIN, OnKillFocusXMin)
ON_EN_KILLFOCUS(IDC_WARPIMG_XMAX, OnKillFocusXMax)
ON_EN_KILLFOCUS(IDC_WARPIMG_YMIN, OnKillFocusYMin)
ON_EN_KILLFOCUS(IDC_WARPIMG_YMAX, OnKillFocusYMax)
ON_EN_KILLFOCUS(IDC_WARPIMG_XSIZE, OnKillFocusXSize)
ON_EN_KILLFOCUS(IDC_WARPIMG_YSIZE, OnKillFocusYSize)
ON_BN_CLICKED(IDC_WARPIMG_PROPORTIONAL, OnProportional)
ON_NOTIFY(UDN_DELTAPOS, IDC_WARPIMG_WIDTH_SPIN, OnWidthSpin)
ON_NOTIFY(UDN_DELTAPOS, IDC_WARPIMG_HEIGHT_SPIN, OnHeightSpin)
ON_EN_KILLFOCUS(IDC_WARPIMG_WIDTH, OnKillFocusWidth)
ON_EN_KILLFOCUS(IDC_WARPIMG_HEIGHT, OnKillFocusHeight)
END_MESSAGE_MAP()

CWarpImageDlg::CWarpImageDlg(CWnd* parent) : shrgui::CDialogEx(WarpImageTemplate(), parent) {}

CWarpImageDlg::~CWarpImageDlg() = default;

// Stores the number without building anything, so it has to come before PrepareOutput or DoModal,
// which build the georeference from it.
CWarpImageDlg& CWarpImageDlg::SetWarpMethod(int method)
{
    m_nWarpMethod = method;
    return *this;
}

// The whole pixels of the given size that fit between the limits, rounded down: 0 to 100 at size
// 30 is 3.33, so 3. The absolute value lets reversed limits and negative sizes through. On false
// the count is left untouched.
bool CWarpImageDlg::CountFromPixelSize(double minimum, double maximum, double size, int& count)
{
    const double n = std::fabs((maximum - minimum) / size);
    // Written as a negated range so that NaN (equal limits with size 0) is refused along with
    // infinity. The upper bound is kMaxCount + 1 because the fraction is cut off below: kMaxCount
    // + 0.5 still gives kMaxCount.
    if (!(n >= 1.0 && n < kMaxCount + 1.0)) return false;
    count = static_cast<int>(n);
    return true;
}

int CWarpImageDlg::GetDocDecimals() const
{
    const CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    return doc ? doc->GetDecimals() : 3;
}

void CWarpImageDlg::SetText(int id, const CString& text)
{
    // Without a window this does nothing, which lets the geometry code run for
    // WarpBackdropThroughCalibration, where no dialog is ever created.
    if (!GetSafeHwnd()) return;
    if (CWnd* item = GetDlgItem(id)) item->SetWindowText(text);
}

CString CWarpImageDlg::GetText(int id) const
{
    CString text;
    if (!GetSafeHwnd()) return text;
    if (CWnd* item = GetDlgItem(id)) item->GetWindowText(text);
    return text;
}

bool CWarpImageDlg::IsProportional() const
{
    // Without a window the answer is false, so the axes are then independent.
    return GetSafeHwnd() && IsDlgButtonChecked(GetSafeHwnd(), IDC_WARPIMG_PROPORTIONAL) != 0;
}

double CWarpImageDlg::ShowAndReread(int id, double value, int decimals)
{
    // The document's decimals, unless they would lose the value (a pixel
    // size in degrees, extents in degrees): then as many digits as the
    // value needs, so that what is read back is the value itself.
    CString text = FormatFixed(decimals, value);
    double shown = 0.0;
    // With 3 decimals 1.5 shows as 1.500 and stays, while 0.00027 shows as 0.000, reads back as 0
    // and is therefore written again with 13 digits. Comparing at 13 digits ignores differences in
    // the last bits of the double.
    if (!ParseNumericString(text, shown) || Cut13(shown) != Cut13(value)) {
        text = Printf("%.13g", value);
        ParseNumericString(text, shown);
    }
    SetText(id, text);
    return shown;
}

// ---------------------------------------------------------------------------
// Output geometry

void CWarpImageDlg::PrepareOutput()
{
    Passert(m_pBitmap);
    Passert(m_pCalObj);
    const CSize size = m_pBitmap->GetPixelSize();
    // The base sizes keep the image's own width and height; ComputeOutputExtents starts from them
    // each time and may exchange the working pair.
    m_nWidth = m_nBaseWidth = size.cx;
    m_nHeight = m_nBaseHeight = size.cy;
    // The georeference for the chosen method has to exist before ComputeOutputExtents, which maps
    // points of the image through ApplyWarp.
    const bool createdContext = m_pCalObj->BuildGeoRef(m_nWarpMethod, true);
    Passert(createdContext);
    if (m_bComputeExtents) {
        ComputeOutputExtents(m_nExtentsBasis);
        return;
    }
    // Preset extents go through the same text round trip as in the dialog, so a run without a
    // window works with the numbers the fields would have given.
    const int decimals = GetDocDecimals();
    m_xMin = ShowAndReread(IDC_WARPIMG_XMIN, m_xMin, decimals);
    m_xMax = ShowAndReread(IDC_WARPIMG_XMAX, m_xMax, decimals);
    m_yMin = ShowAndReread(IDC_WARPIMG_YMIN, m_yMin, decimals);
    m_yMax = ShowAndReread(IDC_WARPIMG_YMAX, m_yMax, decimals);
    m_xPixelSize = ShowAndReread(IDC_WARPIMG_XSIZE, m_xPixelSize, decimals);
    m_yPixelSize = ShowAndReread(IDC_WARPIMG_YSIZE, m_yPixelSize, decimals);
    SetText(IDC_WARPIMG_WIDTH, FormatFixed(0, m_nBaseWidth));
    SetText(IDC_WARPIMG_HEIGHT, FormatFixed(0, m_nBaseHeight));
}

// Derives extents, reversals, output size and pixel sizes from the calibration, overwriting
// whatever these members and their fields held. Basis 0 maps the image's outline, basis 1 takes
// the calibration points in use; another value is an internal error.
void CWarpImageDlg::ComputeOutputExtents(int basis)
{
    Passert(m_pBitmap);
    Passert(m_pCalObj);
    // Starts inside out, so that the first point given to grow sets all four limits.
    double minX = DBL_MAX, minY = DBL_MAX, maxX = -DBL_MAX, maxY = -DBL_MAX;
    auto grow = [&](const DPoint2& p) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    };
    CRect bounds = m_pBitmap->GetBounds();
    bounds.NormalizeRect();
    if (basis == 0) {
        // About 1000 samples along each edge, whatever its length.
        std::vector<DPoint2> pts;
        // Room for two edges of 1000 samples in each direction plus the four corners: 2000 + 2000
        // + 4.
        pts.reserve(4004);
        // The edges are sampled because a curved warp can bow an edge outwards, so that its
        // extreme lies between two corners.
        const double stepX = 0.001 * bounds.Width(), stepY = 0.001 * bounds.Height();
        if (stepX > 0)
            for (double x = bounds.left; x < bounds.right; x += stepX) {
                pts.emplace_back(x, bounds.top);
                pts.emplace_back(x, bounds.bottom);
            }
        if (stepY > 0)
            for (double y = bounds.top; y < bounds.bottom; y += stepY) {
                pts.emplace_back(bounds.left, y);
                pts.emplace_back(bounds.right, y);
            }
        // The loops stop short of the right and bottom ends, so the bottom right corner would be
        // missed without these.
        pts.emplace_back(bounds.left, bounds.top);
        pts.emplace_back(bounds.right, bounds.top);
        pts.emplace_back(bounds.left, bounds.bottom);
        pts.emplace_back(bounds.right, bounds.bottom);
        m_pCalObj->ApplyWarp(pts.data(), static_cast<int>(pts.size()));
        for (const DPoint2& p : pts) grow(p);
    } else if (basis == 1) {
        // The address difference in the condition is the point's index: entries of the array from
        // GetNumPoints on are not counted, nor are points that are not in use.
        for (const CCalibPoint& p : m_pCalObj->GetPointArray())
            if (&p - m_pCalObj->GetPointArray().data() < m_pCalObj->GetNumPoints() && p.m_InUse)
                grow(DPoint2(p.m_CalcX, p.m_CalcY));
    } else {
        Passert(false);
    }

    // A left edge nearer to horizontal than to vertical on the map: the
    // image is turned by more than 45 degrees, so its sizes exchange. The
    // exchange starts from the prepared sizes, so that computing the
    // extents again (another basis) does not exchange them back.
    m_nWidth = m_nBaseWidth;
    m_nHeight = m_nBaseHeight;
    // The image's left edge, bottom end first, mapped to see which way it runs. If its ends come
    // out 10 apart in x and 2 in y, an 800 x 600 image gets a 600 x 800 output. Equal distances,
    // exactly 45 degrees, do not exchange.
    DPoint2 edge[2] = {DPoint2(bounds.left, bounds.bottom), DPoint2(bounds.left, bounds.top)};
    m_pCalObj->ApplyWarp(edge, 2);
    const bool exchanged = std::fabs(edge[0].x - edge[1].x) > std::fabs(edge[0].y - edge[1].y);
    if (exchanged) std::swap(m_nWidth, m_nHeight);

    // The reversals, against the first point as the pivot, whether in use
    // or not. The sources are compared as the image's pixels, whose rows
    // run down the image: a map whose y climbs up the rows is upright.
    const int n = m_pCalObj->GetNumPoints();
    m_bReverseX = m_bReverseY = false;
    if (n > 0) {
        const auto& pts = m_pCalObj->GetPointArray();
        std::vector<DPoint2> src(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) src[i].Set(pts[i].m_SrcX, pts[i].m_SrcY);
        m_pBitmap->LogicalToPixel(src.data(), n);
        // Points to the left (a), to the right (b), above (c) and below (d) the first point. A
        // later match replaces an earlier one, so it is the last on that side and not the
        // farthest; with none on a side the index stays 0, the pivot itself.
        int a = 0, b = 0, c = 0, d = 0;
        for (int i = 1; i < n; ++i) {
            if (src[i].x < src[0].x) a = i;
            if (src[i].x > src[0].x) b = i;
            if (src[i].y < src[0].y) c = i;
            if (src[i].y > src[0].y) d = i;
        }
        // Reversed when the left point maps further right than the right one. With source x of 50,
        // 10 and 90 mapped to 500, 900 and 100, a is 1, b is 2 and 900 > 100 reverses X. A single
        // point compares with itself and reverses nothing.
        m_bReverseX = pts[a].m_CalcX > pts[b].m_CalcX;
        m_bReverseY = pts[d].m_CalcY > pts[c].m_CalcY;
    }
    // With a coordinate system or exchanged sizes the extents are stored ascending, whatever the
    // points say.
    if (m_pCalObj->HasCoordSystem() || exchanged) m_bReverseX = m_bReverseY = false;

    // On a reversed axis the "minimum" holds the larger value. Code that uses these members must
    // allow for a negative difference, as CollectPointPairs does, or normalize, as WarpBackdrop
    // does.
    m_xMin = m_bReverseX ? maxX : minX;
    m_xMax = m_bReverseX ? minX : maxX;
    m_yMin = m_bReverseY ? maxY : minY;
    m_yMax = m_bReverseY ? minY : maxY;
    // The members are cut to the digits the fields show. TakeExtent compares the field's text with
    // the member, and a longer member would make a field that merely lost the focus look edited.
    m_xMin = Cut13(m_xMin);
    m_xMax = Cut13(m_xMax);
    m_yMin = Cut13(m_yMin);
    m_yMax = Cut13(m_yMax);
    SetText(IDC_WARPIMG_XMIN, Printf("%.13g", m_xMin));
    SetText(IDC_WARPIMG_XMAX, Printf("%.13g", m_xMax));
    SetText(IDC_WARPIMG_YMIN, Printf("%.13g", m_yMin));
    SetText(IDC_WARPIMG_YMAX, Printf("%.13g", m_yMax));
    // Taken from the sorted limits, so the sizes are not negative even on a reversed axis, and
    // from the counts after the exchange.
    m_xPixelSize = Cut13((maxX - minX) / m_nWidth);
    m_yPixelSize = Cut13((maxY - minY) / m_nHeight);
    SetText(IDC_WARPIMG_XSIZE, Printf("%.13g", m_xPixelSize));
    SetText(IDC_WARPIMG_YSIZE, Printf("%.13g", m_yPixelSize));
    SetText(IDC_WARPIMG_WIDTH, FormatFixed(0, m_nBaseWidth));
    SetText(IDC_WARPIMG_HEIGHT, FormatFixed(0, m_nBaseHeight));
    // The two pixel sizes were computed independently and need not agree, so the box that ties
    // them together is cleared.
    if (GetSafeHwnd()) CheckDlgButton(GetSafeHwnd(), IDC_WARPIMG_PROPORTIONAL, 0);
}

// ---------------------------------------------------------------------------
// The pixel warp

void CWarpImageDlg::CollectPointPairs()
{
    // A count below 1 would make the divisions below meaningless; the point lists are then left as
    // they were.
    if (m_nWidth < 1 || m_nHeight < 1) return;
    // The step comes from extent and count and not from the pixel size member, because counts are
    // rounded down: 0 to 100 at size 30 gives 3 columns of 33.3, which fill the whole extent. A
    // reversed axis has a negative step: from 1000 to 0 in 100 columns it is -10, and x = 900
    // still lands in column 10.
    const double dx = (m_xMax - m_xMin) / m_nWidth, dy = (m_yMax - m_yMin) / m_nHeight;
    m_outPixelPts.clear();
    m_srcPixelPts.clear();
    const auto& pts = m_pCalObj->GetPointArray();
    const int n = m_pCalObj->GetNumPoints();
    for (int i = 0; i < n; ++i) {
        const CCalibPoint& p = pts[i];
        if (!p.m_InUse) continue;
        // Output positions are cut to whole pixels, and y counts from m_yMin, not from the top
        // row; ResampleImage flips its rows to match. The source position below keeps its
        // fraction.
        m_outPixelPts.emplace_back(TruncToInt((p.m_CalcX - m_xMin) / dx), TruncToInt((p.m_CalcY - m_yMin) / dy));
        DPoint2 src(p.m_SrcX, p.m_SrcY);
        m_pBitmap->LogicalToPixel(&src, 1);
        m_srcPixelPts.push_back(src);
    }
}

// Fits the warp from output pixels (its source side) to image pixels (its destination side). This
// direction lets ResampleImage ask for each output pixel where its colour comes from, so that
// stretching leaves no holes. Needs the lists of CollectPointPairs.
void CWarpImageDlg::BuildPixelWarp()
{
    gcs::WarpDef def;
    const int n = static_cast<int>(m_outPixelPts.size());
    def.SetNumControlPoints(n);
    for (int i = 0; i < n; ++i) {
        def.ReplaceSourcePoint(i, m_outPixelPts[i].x, m_outPixelPts[i].y);
        def.ReplaceDestinationPoint(i, m_srcPixelPts[i].x, m_srcPixelPts[i].y);
    }
    // The number is cast as it stands, so m_nWarpMethod has to use the values of gcs::WarpMethod.
    def.SetMethod(static_cast<gcs::WarpMethod>(m_nWarpMethod));
    m_geoRef.RefCreateSystem(def);
}

// Tells whether the pixel warp keeps rows and columns straight, in which case WarpBackdrop leaves
// the pixels alone and just places the image. Five or more point pairs, or a method from 4 up, are
// resampled without looking. BuildPixelWarp has to run first.
bool CWarpImageDlg::IsAxisAligned()
{
    if (m_outPixelPts.size() >= 5 || m_nWarpMethod >= 4) return false;
    const CSize size = m_pBitmap->GetPixelSize();
    const double w = size.cx, h = size.cy;
    DPoint2 c[4] = {DPoint2(0, 0), DPoint2(0, h), DPoint2(w, 0), DPoint2(w, h)};
    m_geoRef.RefForward(c, 4);
    // The ends of the two horizontal edges may differ in y, and those of the two vertical edges in
    // x, by less than one pixel: a tilt of 0.7 is cut to 0 and passes, one of 1.2 does not.
    return TruncToInt(c[0].y - c[2].y) == 0 && TruncToInt(c[1].y - c[3].y) == 0 && TruncToInt(c[0].x - c[1].x) == 0 &&
           TruncToInt(c[2].x - c[3].x) == 0;
}

// Fills the output by looking up each of its pixels in the source image. The output must already
// have the size m_nWidth x m_nHeight. False means a failure or a gauge that asked to stop; the
// rows are then not committed and the caller must drop the output.
bool CWarpImageDlg::ResampleImage(vtd::GBitmapImage& output)
{
    Passert(m_pBitmap);
    CProgressGauge gauge(u"Prepare Warping...", GAUGE_TIME_ESTIMATE, 100);
    gauge.SetCount(1, 100);
    pxm::GCachedBitmap* source = m_pBitmap->GetImage() ? m_pBitmap->GetImage()->GetWritableBitmap() : nullptr;
    pxm::GCachedBitmap* target = output.GetWritableBitmap();
    if (!source || !target || target->GetWidth() != m_nWidth || target->GetHeight() != m_nHeight) return false;
    CBitmapPixelAccess in(source, false), out(target, true);
    gauge.SetCount(5, 100);
    if (!in.SetCacheSize(100, 0)) return false;
    // When the cache holds the whole source one pass is enough; otherwise the source is read in
    // strips below.
    const bool whole = in.IsFullHeight();
    gauge.SetCount(50, 100);
    if (!out.SetCacheSize(25, 0)) return false;
    gauge.SetCount(75, 100);
    const bool indexed = vtd::IsIndexedPixelFormat(output.GetPixelFormat());
    const COLORREF warp = GetWarpColor();
    const BYTE wr = GetRValue(warp), wg = GetGValue(warp), wb = GetBValue(warp);
    std::vector<DPoint2> row(static_cast<std::size_t>(m_nWidth));
    gauge.SetCount(100, 100);
    gauge.SetText(u"Warping Image...");
    gauge.Restart();

    // One output row: every point whose source y lies in [lo, hi].
    auto process = [&](int r, double lo, double hi) -> bool {
        // Output rows run down while the warp's y runs up, hence the flip: at height 200 row 0
        // asks for y = 200 and row 199 for y = 1. RefForward overwrites the points, so the row is
        // set anew for every pass.
        for (int j = 0; j < m_nWidth; ++j) row[j].Set(j, m_nHeight - r);
        m_geoRef.RefForward(row.data(), m_nWidth);
        BYTE* dst = out.GetRowPixels(r);
        if (!dst) return false;
        for (int j = 0; j < m_nWidth; ++j) {
            const double y = row[j].y;
            // Points outside the strip are skipped and keep what another pass wrote. The negated
            // form also skips NaN.
            if (!(y >= lo && y <= hi)) continue;
            const PixelBGRA c = m_pBitmap->GetPixelAt(row[j].x, y, m_nResample, in);
            BYTE* p = dst + 4 * static_cast<std::size_t>(j);
            // A pixel of the warp colour gets the alpha kMinAlpha instead of 255; in an indexed
            // format its colour becomes white as well.
            if (c.r == wr && c.g == wg && c.b == wb) {
                p[0] = indexed ? 255 : c.b;
                p[1] = indexed ? 255 : c.g;
                p[2] = indexed ? 255 : c.r;
                p[3] = kMinAlpha;
            } else {
                p[0] = c.b;
                p[1] = c.g;
                p[2] = c.r;
                p[3] = 255;
            }
        }
        return true;
    };

    if (whole) {
        for (int r = 0; r < m_nHeight; ++r) {
            if (!process(r, -HUGE_VAL, HUGE_VAL)) return false;
            if (!gauge.SetCount(r + 1, m_nHeight)) return false;
        }
    } else {
        // Strips in one direction, each overlapping the previous one by two
        // rows; the first takes everything above the image and the last
        // everything below it, as the whole pass would.
        for (int r = 0; r < m_nHeight; ++r) {
            // Every row starts out in the warp colour, because a strip pass writes just the points
            // whose source row it covers.
            BYTE* dst = out.GetRowPixels(r);
            if (!dst) return false;
            for (int j = 0; j < m_nWidth; ++j) {
                dst[4 * j] = wb;
                dst[4 * j + 1] = wg;
                dst[4 * j + 2] = wr;
            }
        }
        const int S = source->GetHeight();
        int f = in.GetFirstRow(), l = in.GetLastRow();
        // An estimate for the gauge, one pass over the output per strip plus one. With 1000 source
        // rows, a first strip ending at row 249 and 200 output rows it is 1003.
        const int total = static_cast<int>(m_nHeight * (static_cast<double>(S) / l + 1));
        // The lower bound below treats a strip starting at row 0 as the one that takes everything
        // above the image, so the cache has to begin there.
        if (f != 0) return false;
        int first = f, last = l - 1, done = 0;
        while (first < S) {
            const double lo = first == 0 ? -HUGE_VAL : first;
            const bool final = l + 1 >= S;
            // The bound stops just short of the last cached row, so that the row after the sampled
            // one is in memory too. With rows 0 to 249 cached it is just under 249: y = 248.9 lies
            // between rows 248 and 249, both present.
            const double hi = final ? HUGE_VAL : last + 1 - 1e-9;
            for (int r = 0; r < m_nHeight; ++r) {
                if (!process(r, lo, hi)) return false;
                if (!gauge.SetCount(++done, total)) return false;
            }
            if (final) break;
            // Stepping back two rows closes the seam. After a strip ending at row 249 the next is
            // asked to start at row 247 and takes points from y = 248, while the previous one went
            // up to 249; the points in between are simply written twice.
            if (!in.SetCacheSize(100, l - 2)) return false;
            f = in.GetFirstRow();
            l = in.GetLastRow();
            first = f + 1;
            last = l < S - 1 ? l - 1 : S - 1;
        }
    }
    gauge.SetText(u"Updating the image...");
    gauge.SetCount(90, 100);
    // Done once, after all passes, so an early return above leaves the output uncommitted.
    out.Commit();
    gauge.SetCount(99, 100);
    return true;
}

// Resamples the image if its warp calls for it and then sets its map placement, which
// keepPlacement leaves as it was. With one or two points there is no resampling, just the
// placement. On false the placement has not been touched.
bool CWarpImageDlg::WarpBackdrop(bool keepPlacement)
{
    Passert(m_pBitmap);
    Passert(m_pCalObj);
    if (m_pCalObj->GetNumPoints() > 2) {
        CollectPointPairs();
        BuildPixelWarp();
        if (!IsAxisAligned()) {
            auto* backdropBmp = dynamic_cast<CBitmapBackdrop*>(m_pBitmap);
            Passert(backdropBmp);
            GPlxProgress progress(u"Creating New Image", GAUGE_TIME_ESTIMATE, 100);
            pxm::GCachedBitmap* source = backdropBmp->GetImage()->GetWritableBitmap();
            // The result is built in a bitmap of its own because the source is read during the
            // whole run.
            CPlotixCachedBitmap image;
            pxm::GCachedBitmap* created = image.GetWritableBitmap();
            if (!source || !created->Create(m_nWidth, m_nHeight, source->GetColorFormat())) return false;
            // Formats below CF_RGB24 store indices, so the new bitmap needs the source's colour
            // table for its pixels to mean the same colours.
            if (created->GetColorFormat() < pxm::CF_RGB24)
                created->FillColorTable(source->GetColorTable().data(), source->GetNumColorTableItems());
            if (!ResampleImage(image)) return false;
            // The image's pixels are replaced only here, after the resampling has succeeded; a
            // cancelled run returns above with the old ones intact.
            if (!source->Create(*created, nullptr)) return false;
            backdropBmp->m_bGeoReferenced = true;
        }
    }
    if (keepPlacement) return true;
    m_pBitmap->m_rcImage = DRect(0, 0, m_nWidth, m_nHeight);
    // A reversed axis has its larger value in the minimum, so the rectangle is sorted before it
    // becomes the placement.
    DRect world(m_xMin, m_yMax, m_xMax, m_yMin);
    world.Normalize();
    m_pBitmap->SetWorldExtents(world);
    m_pBitmap->m_bGeoReferenced = true;
    m_pBitmap->RecalcBounds();
    return true;
}

// ---------------------------------------------------------------------------
// The dialog

void CWarpImageDlg::DoDataExchange(CDataExchange* dx)
{
    shrgui::CDialogEx::DoDataExchange(dx);
    DDX_Control(dx, IDC_WARPIMG_METHOD, m_WarpBox);
    DDX_Control(dx, IDC_WARPIMG_RESAMPLE, m_ResampleBox);
    DDX_Control(dx, IDC_WARPIMG_BASIS, m_BasisBox);
    // The spins have the same range, 1 to kMaxCount, that CountFromPixelSize and TakeCount accept.
    plvc::DDX_Spin(dx, IDC_WARPIMG_WIDTH_SPIN, m_WidthSpin, 1, kMaxCount, 1, plvc::WRAP_AROUND);
    plvc::DDX_Spin(dx, IDC_WARPIMG_HEIGHT_SPIN, m_HeightSpin, 1, kMaxCount, 1, plvc::WRAP_AROUND);
}

// The image and the calibration object have to be set before DoModal. The order matters: the base
// sizes and the georeference come first because the extents depend on them, and the layout change
// comes last.
BOOL CWarpImageDlg::OnInitDialog()
{
    shrgui::CDialogEx::OnInitDialog();
    Passert(m_pBitmap);
    Passert(m_pCalObj);
    if (m_bComputeExtents) {
        const CSize size = m_pBitmap->GetPixelSize();
        m_nWidth = m_nBaseWidth = size.cx;
        m_nHeight = m_nBaseHeight = size.cy;
    } else {
        // Preset limits bring their own counts, which become the base for the ratio in SpinMoved
        // instead of the image's size.
        m_nBaseWidth = m_nWidth;
        m_nBaseHeight = m_nHeight;
    }
    m_pCalObj->BuildGeoRef(m_nWarpMethod, true);
    plotix_util::SetWarpComboMethods(m_WarpBox, m_pCalObj->GetNumActivePoints());
    m_ResampleBox.AddString(u"Nearest Neighbor");
    m_ResampleBox.AddString(u"Bilinear Interpolation");
    m_BasisBox.AddString(u"Input Bitmap Extents");
    m_BasisBox.AddString(u"Calibration Coordinates");
    // Stays checked with preset limits only; ComputeOutputExtents clears it again.
    CheckDlgButton(GetSafeHwnd(), IDC_WARPIMG_PROPORTIONAL, 1);
    m_WarpBox.SetCurSel(0);
    m_ResampleBox.SetCurSel(0);
    m_BasisBox.SetCurSel(0);
    if (m_bComputeExtents) {
        ComputeOutputExtents(m_nExtentsBasis);
    } else {
        const int decimals = GetDocDecimals();
        m_xMin = ShowAndReread(IDC_WARPIMG_XMIN, m_xMin, decimals);
        m_xMax = ShowAndReread(IDC_WARPIMG_XMAX, m_xMax, decimals);
        m_yMin = ShowAndReread(IDC_WARPIMG_YMIN, m_yMin, decimals);
        m_yMax = ShowAndReread(IDC_WARPIMG_YMAX, m_yMax, decimals);
        m_xPixelSize = ShowAndReread(IDC_WARPIMG_XSIZE, m_xPixelSize, decimals);
        m_yPixelSize = ShowAndReread(IDC_WARPIMG_YSIZE, m_yPixelSize, decimals);
        m_nWidth = static_cast<int>(ShowAndReread(IDC_WARPIMG_WIDTH, m_nBaseWidth, 0));
        m_nHeight = static_cast<int>(ShowAndReread(IDC_WARPIMG_HEIGHT, m_nBaseHeight, 0));
    }
    if (m_bLimitsMode) ApplyLimitsLayout();
    return TRUE;
}

// Turns the dialog into the limits editor: hides the warp parameters and moves the extents group
// with its controls up into their place.
void CWarpImageDlg::ApplyLimitsLayout()
{
    for (int id : {IDC_WARPIMG_PARAMS_GROUP, IDC_WARPIMG_METHOD_LABEL, IDC_WARPIMG_METHOD, IDC_WARPIMG_RESAMPLE_LABEL,
                   IDC_WARPIMG_RESAMPLE})
        if (CWnd* item = GetDlgItem(id)) item->ShowWindow(SW_HIDE);
    auto rectOf = [this](int id) {
        CRect r;
        if (CWnd* item = GetDlgItem(id)) {
            item->GetWindowRect(&r);
            CPoint a = r.TopLeft(), b = r.BottomRight();
            // MoveWindow takes a child's position in client coordinates of the dialog, while
            // GetWindowRect gives screen coordinates.
            ScreenToClient(&a);
            ScreenToClient(&b);
            r = CRect(a, b);
        }
        return r;
    };
    // Measured before anything moves, since the loop changes the extents group. In template units
    // the tops are 56 and 4, so everything rises by 52.
    const int shift = rectOf(IDC_WARPIMG_EXTENTS_GROUP).top - rectOf(IDC_WARPIMG_PARAMS_GROUP).top;
    for (int id : {IDC_WARPIMG_EXTENTS_GROUP, IDC_WARPIMG_XMIN_LABEL, IDC_WARPIMG_XMIN, IDC_WARPIMG_XMAX_LABEL, IDC_WARPIMG_XMAX,
                   IDC_WARPIMG_YMIN_LABEL, IDC_WARPIMG_YMIN, IDC_WARPIMG_YMAX_LABEL, IDC_WARPIMG_YMAX, IDC_WARPIMG_BASIS_LABEL,
                   IDC_WARPIMG_BASIS}) {
        CRect r = rectOf(id);
        r.OffsetRect(0, -shift);
        // The raised group would end at 100 template units; it is stretched to 104, the bottom of
        // the Y group beside it, which does not move.
        if (id == IDC_WARPIMG_EXTENTS_GROUP) r.bottom = rectOf(IDC_WARPIMG_Y_GROUP).bottom;
        if (CWnd* item = GetDlgItem(id)) item->MoveWindow(r);
    }
    SetWindowText(u"Change Output Limits");
}

void CWarpImageDlg::OnWarpMethodChange()
{
    const int sel = m_WarpBox.GetCurSel();
    if (sel < 0) return;
    // The item's data holds the method number. The position in the list will not do, because the
    // list is filled according to the number of active points.
    m_nWarpMethod = static_cast<int>(m_WarpBox.GetItemData(sel));
    if (plotix_util::SelectWarpMethod(m_nWarpMethod, m_pCalObj->GetNumActivePoints()) == 0) m_WarpBox.SetCurSel(-1);
    try {
        // If the method cannot be built for these points, the internal error ends the handler here
        // and not the program, and the selection is not restored below.
        m_pCalObj->BuildGeoRef(m_nWarpMethod, true);
    } catch (const shr::InternalErrorException&) {
        return;
    }
    for (int i = 0; i < m_WarpBox.GetCount(); ++i)
        if (static_cast<int>(m_WarpBox.GetItemData(i)) == m_nWarpMethod) {
            m_WarpBox.SetCurSel(i);
            break;
        }
}

// No selection is -1 and counts as the first entry, nearest neighbour.
void CWarpImageDlg::OnResampleChange() { m_nResample = std::max(0, m_ResampleBox.GetCurSel()); }

void CWarpImageDlg::OnBasisChange()
{
    m_nExtentsBasis = std::max(0, m_BasisBox.GetCurSel());
    // Recomputes everything, so extents and pixel sizes typed before are replaced.
    ComputeOutputExtents(m_nExtentsBasis);
}

void CWarpImageDlg::RefuseCount(int id) { ShowError(this, id, plotix_err::FmtMsg(plotix_err::MSG_VALUE_RANGE, 1.0, double(kMaxCount)), __LINE__); }

void CWarpImageDlg::ShowCount(bool xAxis)
{
    SetText(xAxis ? IDC_WARPIMG_WIDTH : IDC_WARPIMG_HEIGHT, mfc::Format(u"%i", xAxis ? m_nWidth : m_nHeight));
}

// Takes an edited limit while keeping the pixel size, so the count follows: at size 10, moving the
// maximum from 100 to 250 over a minimum of 0 turns 10 pixels into 25. Text that is no number is
// ignored here and reported by ValidateEntries on OK.
void CWarpImageDlg::TakeExtent(int id, double& member, bool xAxis)
{
    double v = 0.0;
    if (!ParseNumericString(GetText(id), v)) return;
    double& lo = xAxis ? m_xMin : m_yMin;
    double& hi = xAxis ? m_xMax : m_yMax;
    // Equal to its own old value means nothing was edited; equal to the opposite limit would leave
    // an empty extent. Both are ignored.
    if (v == lo || v == hi) return;
    // The count the new extent gives must stay in range.
    const double newLo = &member == &lo ? v : lo, newHi = &member == &hi ? v : hi;
    int count = 0;
    if (!CountFromPixelSize(newLo, newHi, xAxis ? m_xPixelSize : m_yPixelSize, count)) {
        RefuseCount(id);
        return;
    }
    // Written after the check, so a refused limit leaves member and count as they were.
    member = v;
    (xAxis ? m_nWidth : m_nHeight) = count;
    ShowCount(xAxis);
}

// Takes an edited pixel size while keeping the extents; the count follows. In proportional mode
// the other axis gets the same size: with x from 0 to 100 and y from 0 to 50, size 5 gives 20 by
// 10 pixels.
void CWarpImageDlg::TakePixelSize(bool xAxis)
{
    const int id = xAxis ? IDC_WARPIMG_XSIZE : IDC_WARPIMG_YSIZE;
    const CString text = GetText(id);
    double v = 0.0;
    if (!ParseNumericString(text, v) || v == 0.0) return;
    const double lo = xAxis ? m_xMin : m_yMin, hi = xAxis ? m_xMax : m_yMax;
    // The sign has to match the direction of the axis: positive for ascending limits, negative for
    // descending ones. Otherwise the entry is ignored.
    if ((v > 0 && !(lo <= hi)) || (v < 0 && !(lo >= hi))) return;
    if (v == (xAxis ? m_xPixelSize : m_yPixelSize)) return;
    const bool proportional = IsProportional();
    int count = 0, other = 0;
    // Both counts are checked before a member is written, so a refusal on the other axis does not
    // leave the two out of step.
    if (!CountFromPixelSize(lo, hi, v, count) ||
        (proportional && !CountFromPixelSize(xAxis ? m_yMin : m_xMin, xAxis ? m_yMax : m_xMax, v, other))) {
        RefuseCount(id);
        return;
    }
    (xAxis ? m_xPixelSize : m_yPixelSize) = v;
    (xAxis ? m_nWidth : m_nHeight) = count;
    ShowCount(xAxis);
    if (proportional) {
        SetText(xAxis ? IDC_WARPIMG_YSIZE : IDC_WARPIMG_XSIZE, text);
        (xAxis ? m_yPixelSize : m_xPixelSize) = v;
        (xAxis ? m_nHeight : m_nWidth) = other;
        ShowCount(!xAxis);
    }
}

// The reverse of TakePixelSize: a count gives the pixel size. With x from 0 to 100 a count of 40
// gives 2.5, and in proportional mode y from 0 to 50 gets 2.5 and 20 pixels. The count of the
// edited axis is the caller's to store; on false no member has changed.
bool CWarpImageDlg::UpdatePixelSizeFromCount(bool xAxis, int count, int refuseAt)
{
    const double extent = xAxis ? m_xMax - m_xMin : m_yMax - m_yMin;
    const double size = std::fabs(extent) / count;
    // The field shows four decimals, while the member keeps the full value.
    const CString text = Printf("%.4lf", size);
    const bool proportional = IsProportional();
    int other = 0;
    if (proportional &&
        !CountFromPixelSize(xAxis ? m_yMin : m_xMin, xAxis ? m_yMax : m_xMax, size, other)) {
        RefuseCount(refuseAt);
        return false;
    }
    (xAxis ? m_xPixelSize : m_yPixelSize) = size;
    SetText(xAxis ? IDC_WARPIMG_XSIZE : IDC_WARPIMG_YSIZE, text);
    if (proportional) {
        SetText(xAxis ? IDC_WARPIMG_YSIZE : IDC_WARPIMG_XSIZE, text);
        (xAxis ? m_yPixelSize : m_xPixelSize) = size;
        (xAxis ? m_nHeight : m_nWidth) = other;
        ShowCount(!xAxis);
    }
    return true;
}

void CWarpImageDlg::SpinMoved(bool xAxis)
{
    plvc::CSpinIntCtrl& spin = xAxis ? m_WidthSpin : m_HeightSpin;
    const int value = spin.GetPos();
    if (value < 1 || value > kMaxCount) return;
    // Both counts are changed before the pixel size is checked, so they are kept here to be put
    // back if it is refused.
    const int saved = xAxis ? m_nWidth : m_nHeight, savedOther = xAxis ? m_nHeight : m_nWidth;
    (xAxis ? m_nWidth : m_nHeight) = value;
    if (IsProportional()) {
        // The ratio of the sizes the output was prepared with.
        const long long base = xAxis ? m_nBaseWidth : m_nBaseHeight, baseOther = xAxis ? m_nBaseHeight : m_nBaseWidth;
        // From a base of 800 x 600 a width of 400 gives a height of 300. The product is formed in
        // 64 bits because two large counts can exceed an int. UpdatePixelSizeFromCount then
        // replaces this count with the one that follows from the shared pixel size.
        if (base > 0) (xAxis ? m_nHeight : m_nWidth) = static_cast<int>(std::min<long long>(baseOther * value / base, kMaxCount));
        ShowCount(!xAxis);
    }
    if (!UpdatePixelSizeFromCount(xAxis, value, xAxis ? IDC_WARPIMG_WIDTH : IDC_WARPIMG_HEIGHT)) {
        (xAxis ? m_nWidth : m_nHeight) = saved;
        (xAxis ? m_nHeight : m_nWidth) = savedOther;
        ShowCount(true);
        ShowCount(false);
    }
}

void CWarpImageDlg::OnWidthSpin(NMHDR*, LRESULT* result)
{
    SpinMoved(true);
    // A result of 0 lets the up-down control carry out the step; any other value would block it.
    if (result) *result = 0;
}

void CWarpImageDlg::OnHeightSpin(NMHDR*, LRESULT* result)
{
    SpinMoved(false);
    if (result) *result = 0;
}

void CWarpImageDlg::TakeCount(bool xAxis)
{
    const int id = xAxis ? IDC_WARPIMG_WIDTH : IDC_WARPIMG_HEIGHT;
    const CString text = GetText(id);
    double v = 0.0;
    // A fraction such as 12.5 is reported as an invalid number rather than rounded.
    if (!ParseNumericString(text, v) || v != std::trunc(v)) {
        ShowError(this, id, plotix_err::FmtMsg(plotix_err::MSG_INVALID_NUMBER, text), __LINE__);
        return;
    }
    // Tested on the double, before the cast, which would be undefined for a number too large for
    // an int.
    if (v < 1 || v > kMaxCount) {
        ShowError(this, id, plotix_err::FmtMsg(plotix_err::MSG_VALUE_RANGE, 1.0, double(kMaxCount)), __LINE__);
        return;
    }
    const int value = static_cast<int>(v);
    SetText(id, mfc::Format(u"%i", value));
    int& member = xAxis ? m_nWidth : m_nHeight;
    // An unchanged count leaves the pixel size alone, so leaving the field does not recompute it.
    // The member is written only after the new size was accepted.
    if (value != member && !UpdatePixelSizeFromCount(xAxis, value, id)) return;
    member = value;
}

// Checks the texts of the fields, not the members, and stops at the first failure with its
// message. Width and height are not in the table; TakeCount checks them when they lose the focus.
bool CWarpImageDlg::ValidateEntries()
{
    struct Check {
        int id;
        int kind;  // 0 a number, 1 differs from the other extent, 2 not zero
        int other;
    };
    // The order matters: comparing with the other limit or with zero comes after the number checks
    // of the fields involved, so these comparisons work on numbers that were really read.
    static const Check checks[] = {
        {IDC_WARPIMG_XMIN, 0, 0},          {IDC_WARPIMG_XMAX, 0, 0}, {IDC_WARPIMG_XMAX, 1, IDC_WARPIMG_XMIN},
        {IDC_WARPIMG_YMIN, 0, 0},          {IDC_WARPIMG_YMAX, 0, 0}, {IDC_WARPIMG_YMAX, 1, IDC_WARPIMG_YMIN},
        {IDC_WARPIMG_YSIZE, 0, 0},         {IDC_WARPIMG_YSIZE, 2, 0}, {IDC_WARPIMG_XSIZE, 0, 0},
        {IDC_WARPIMG_XSIZE, 2, 0},
    };
    for (const Check& c : checks) {
        double v = 0.0;
        const bool numeric = ParseNumericString(GetText(c.id), v);
        if (c.kind == 0 && !numeric) {
            ShowError(this, c.id, plotix_err::FmtMsg(plotix_err::MSG_ENTER_NUMERIC_VALUE), __LINE__);
            return false;
        }
        if (c.kind == 1) {
            double other = 0.0;
            ParseNumericString(GetText(c.other), other);
            if (v == other) {
                ShowError(this, c.id, plotix_err::FmtMsg(plotix_err::MSG_MAP_LIMITS_EQUAL), __LINE__);
                return false;
            }
        }
        if (c.kind == 2 && v == 0.0) {
            ShowError(this, c.id, plotix_err::FmtMsg(plotix_err::MSG_MAP_UNIT_ZERO), __LINE__);
            return false;
        }
    }
    return true;
}

void CWarpImageDlg::OnOK()
{
    // A failed check has shown its message and leaves the dialog open for correction.
    if (ValidateEntries()) EndDialog(IDOK);
}

// Warps and places the image without showing a dialog: no window is created, so the geometry code
// works on the members alone. False means the pixels could not be made or the run was stopped.
bool WarpBackdropThroughCalibration(CDrawBitmapBase& image, CCalibrationObject& calib, int warpMethod)
{
    CWarpImageDlg dlg;
    dlg.m_pBitmap = &image;
    dlg.m_pCalObj = &calib;
    dlg.SetWarpMethod(warpMethod);
    dlg.PrepareOutput();
    return dlg.WarpBackdrop(false);
}

bool EditOutputLimits(CDrawBitmapBase& image, CCalibrationObject& calib, int warpMethod, WarpOutputLimits& limits,
                      CWnd* parent)
{
    CWarpImageDlg dlg(parent);
    dlg.m_pBitmap = &image;
    dlg.m_pCalObj = &calib;
    dlg.m_bLimitsMode = true;
    // Makes OnInitDialog show the caller's limits instead of deriving new ones from the
    // calibration.
    dlg.m_bComputeExtents = false;
    dlg.SetWarpMethod(warpMethod);
    dlg.m_xMin = limits.xMin;
    dlg.m_xMax = limits.xMax;
    dlg.m_yMin = limits.yMin;
    dlg.m_yMax = limits.yMax;
    dlg.m_xPixelSize = limits.xPixelSize;
    dlg.m_yPixelSize = limits.yPixelSize;
    dlg.m_nWidth = limits.width;
    dlg.m_nHeight = limits.height;
    // On Cancel the caller's limits stay as they were, since the edits were made in the dialog's
    // own members.
    if (dlg.DoModal() != IDOK) return false;
    // The values are assigned by position, so this list has to follow the order of the members in
    // WarpOutputLimits.
    limits = {dlg.m_xMin, dlg.m_xMax, dlg.m_yMin, dlg.m_yMax, dlg.m_xPixelSize, dlg.m_yPixelSize, dlg.m_nWidth,
              dlg.m_nHeight};
    return true;
}
