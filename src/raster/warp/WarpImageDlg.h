// The Warp Image dialog: rectifies a backdrop image through a calibration.
// From the calibration and the image it derives the output map extents,
// the output size in pixels and the map units of one pixel; the operator
// may edit them; the image is then resampled into a new bitmap whose
// columns run along the map's X axis and whose rows run along its Y axis,
// and placed at the output extents.
//
// Three uses: without a window (SetWarpMethod, PrepareOutput and
// WarpBackdrop once per image, for the coordinate conversion of spatial
// editing); modal in limits mode (EditOutputLimits, the registration
// dialog's "Set Extents"), which resamples nothing; modal in full mode.
//
// The output-pixel system has its origin at (m_xMin, m_yMin): x counts
// columns from the left, y counts rows upward from the bottom edge, so
// output row r (0 = top row of the bitmap) lies at y = m_nHeight - r. The
// pixel warp m_geoRef maps output-pixel positions to source-pixel ones.
#pragma once

#include <mfcwnd/Controls.h>
#include <plotix_geom/DPoint2.h>
#include <plotix_geom/GeoRef.h>
#include <plvc/SpinIntCtrl.h>
#include <shrgui/DialogEx.h>

#include <vector>

class CCalibrationObject;
class CDrawBitmapBase;
namespace vtd {
class GBitmapImage;
}

enum : int {
    IDD_WARP_IMAGE = 547,
    IDC_WARPIMG_PARAMS_GROUP = 1316,
    IDC_WARPIMG_METHOD_LABEL = 1317,
    IDC_WARPIMG_METHOD = 1044,
    IDC_WARPIMG_RESAMPLE_LABEL = 1318,
    IDC_WARPIMG_RESAMPLE = 1045,
    IDC_WARPIMG_EXTENTS_GROUP = 1319,
    IDC_WARPIMG_XMIN_LABEL = 1320,
    IDC_WARPIMG_XMIN = 1098,
    IDC_WARPIMG_XMAX_LABEL = 1321,
    IDC_WARPIMG_XMAX = 1099,
    IDC_WARPIMG_YMIN_LABEL = 1322,
    IDC_WARPIMG_YMIN = 1101,
    IDC_WARPIMG_YMAX_LABEL = 1323,
    IDC_WARPIMG_YMAX = 1100,
    IDC_WARPIMG_XSIZE_LABEL = 1125,
    IDC_WARPIMG_XSIZE = 1003,
    IDC_WARPIMG_WIDTH = 1120,
    IDC_WARPIMG_WIDTH_SPIN = 1122,
    IDC_WARPIMG_YSIZE_LABEL = 1126,
    IDC_WARPIMG_YSIZE = 1004,
    IDC_WARPIMG_HEIGHT = 1121,
    IDC_WARPIMG_HEIGHT_SPIN = 1123,
    IDC_WARPIMG_Y_GROUP = 1325,
    IDC_WARPIMG_PROPORTIONAL = 1124,
    IDC_WARPIMG_BASIS_LABEL = 1324,
    IDC_WARPIMG_BASIS = 1232,
};

// The eight values that limits mode edits.
struct WarpOutputLimits {
    double xMin = 0, xMax = 1000, yMin = 0, yMax = 1000;
    double xPixelSize = 100, yPixelSize = 100;
    int width = 1000, height = 1000;
};

class CWarpImageDlg : public shrgui::CDialogEx {
    DECLARE_MESSAGE_MAP()
public:
    // The output counts the dialog accepts, as its spins do.
    static constexpr int kMaxCount = 32767;

    explicit CWarpImageDlg(CWnd* parent = nullptr);
    ~CWarpImageDlg() override;

    // Stores the warp method of the pixel warp; used before PrepareOutput or the dialog's start.
    CWarpImageDlg& SetWarpMethod(int method);
    // Prepares the output geometry of m_pBitmap without a window: the
    // image's size, the calibration's georeference (its point checks
    // raise their own errors) and, with m_bComputeExtents, the extents.
    void PrepareOutput();
    // Warps the image through the calibration (with 3 or more points, and
    // only when the warp is not a plain axis-aligned placement) and, unless
    // keepPlacement, places it at the output extents. False when the pixel
    // windows cannot be had or the bitmap cannot be made; the image is then
    // unchanged.
    bool WarpBackdrop(bool keepPlacement);

    // ---- the steps (public for the spatial conversion's tests and ours)
    // The output extents over the image's outline (basis 0) or the points
    // in use (basis 1), the size exchange of a turned image, the axis
    // reversals and the pixel sizes.
    void ComputeOutputExtents(int basis);
    // One output-pixel and one source-pixel position per point in use.
    void CollectPointPairs();
    // Fits m_geoRef from the pairs with m_nWarpMethod.
    void BuildPixelWarp();
    // A warp of at most 4 pairs and a method below 4 that maps the image's
    // corners onto an axis-aligned rectangle within less than a pixel.
    bool IsAxisAligned();
    // Fills the output bitmap (m_nWidth x m_nHeight) from the image through
    // m_geoRef; the source is read in strips when it does not fit one
    // pixel window. False when a window cannot be had.
    bool ResampleImage(vtd::GBitmapImage& output);
    // The ten checks of OK, in order; the first failure is shown at its edit.
    bool ValidateEntries();

    // The count |(max - min) / size| (truncated) when it lies in 1..kMaxCount.
    static bool CountFromPixelSize(double minimum, double maximum, double size, int& count);

    CCalibrationObject* m_pCalObj = nullptr;
    CDrawBitmapBase* m_pBitmap = nullptr;
    bool m_bLimitsMode = false;
    bool m_bComputeExtents = true;
    double m_xMin = 0, m_xMax = 1000;
    double m_yMin = 0, m_yMax = 1000;
    double m_xPixelSize = 100, m_yPixelSize = 100;
    int m_nWidth = 1000, m_nHeight = 1000;
    int m_nBaseWidth = 1000, m_nBaseHeight = 1000;
    int m_nExtentsBasis = 0;
    int m_nResample = 0;
    int m_nWarpMethod = 3;
    bool m_bReverseX = false, m_bReverseY = false;
    std::vector<DPoint2> m_outPixelPts;
    std::vector<DPoint2> m_srcPixelPts;
    CGeoRef m_geoRef;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;

    void OnWarpMethodChange();
    void OnResampleChange();
    void OnBasisChange();
    void OnKillFocusXMin() { TakeExtent(IDC_WARPIMG_XMIN, m_xMin, true); }
    void OnKillFocusXMax() { TakeExtent(IDC_WARPIMG_XMAX, m_xMax, true); }
    void OnKillFocusYMin() { TakeExtent(IDC_WARPIMG_YMIN, m_yMin, false); }
    void OnKillFocusYMax() { TakeExtent(IDC_WARPIMG_YMAX, m_yMax, false); }
    void OnKillFocusXSize() { TakePixelSize(true); }
    void OnKillFocusYSize() { TakePixelSize(false); }
    void OnProportional() { TakePixelSize(true); }
    void OnWidthSpin(NMHDR* header, LRESULT* result);
    void OnHeightSpin(NMHDR* header, LRESULT* result);
    void OnKillFocusWidth() { TakeCount(true); }
    void OnKillFocusHeight() { TakeCount(false); }

private:
    // The value shown in the edit and read back, so that the member holds
    // what the operator sees; without a window only the reading back.
    double ShowAndReread(int id, double value, int decimals);
    void SetText(int id, const CString& text);
    CString GetText(int id) const;
    bool IsProportional() const;
    // The count rule's refusal: MSG_VALUE_RANGE with 1 and kMaxCount at the edit.
    void RefuseCount(int id);
    void TakeExtent(int id, double& member, bool xAxis);
    void TakePixelSize(bool xAxis);
    void TakeCount(bool xAxis);
    void SpinMoved(bool xAxis);
    // The pixel size for a new count of the axis, with the proportional
    // rule; false (after the refusal, nothing changed) when a count leaves the range.
    bool UpdatePixelSizeFromCount(bool xAxis, int count, int refuseAt);
    void ShowCount(bool xAxis);
    void ApplyLimitsLayout();
    int GetDocDecimals() const;

    CComboBox m_WarpBox;
    CComboBox m_ResampleBox;
    CComboBox m_BasisBox;
    plvc::CSpinIntCtrl m_WidthSpin;
    plvc::CSpinIntCtrl m_HeightSpin;
};

// The coordinate conversion's warp of one image without a window: the
// output prepared from the calibration, then the image warped and placed
// at the output extents. False when it could not be warped (unchanged).
bool WarpBackdropThroughCalibration(CDrawBitmapBase& image, CCalibrationObject& calib, int warpMethod);

// The registration dialog's "Set Extents": the Warp Image dialog in limits
// mode over the given values; true on OK, with the eight values updated.
bool EditOutputLimits(CDrawBitmapBase& image, CCalibrationObject& calib, int warpMethod, WarpOutputLimits& limits,
                      CWnd* parent = nullptr);
