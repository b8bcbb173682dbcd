// The dialogs of the image commands: Edge Detection, Convert to Black and
// White and Image Thinning show the visible part of the image beside a
// processed sample of it; Image Erosion & Dilation applies its passes to
// the image while it is open and can restore the image it started with.
#pragma once

#include "view/DlgBitmapCtrl.h"

#include <mfcwnd/Controls.h>
#include <mfcwnd/ToolBarCtrl.h>
#include <mfcwnd/UpDown.h>
#include <shrgui/DialogEx.h>

#include <functional>
#include <memory>
#include <vector>

class CCalibrationObject;
class CDrawBitmapBase;
class CPlotixDoc;
class CPlotixView;
class CSliderCtrl;
namespace pxm {
class GCachedBitmap;
}
namespace shr {
class IProgress;
}
namespace vtd {
class GBitmapImage;
}

enum : int {
    IDC_PREVIEW_TOOLFRAME = 1419,
    IDC_PREVIEW_INPUT = 1420,
    IDC_PREVIEW_OUTPUT = 1424,
    IDC_PREVIEW_BAR = 1425,
    IDC_CANNY_HIGH = 1015,
    IDC_CANNY_LOW = 1016,
    IDC_CANNY_SIGMA = 1018,
    IDC_CANNY_SIGMA_SLIDER = 1421,
    IDC_CANNY_HIGH_SLIDER = 1422,
    IDC_CANNY_LOW_SLIDER = 1423,
    IDC_CANNY_THIN = 1426,
    IDC_BW_METHOD = 1428,
    IDC_BW_SLIDER = 1429,
    IDC_BW_VALUE = 1430,
    IDC_THIN_STANDARD = 1298,
    IDC_THIN_ENHANCED = 1299,
    IDC_THIN_BEST = 1300,
    IDC_MORPH_PASSES = 1191,
    IDC_MORPH_SPIN = 1192,
    IDC_MORPH_METHOD = 1443,
    IDC_ADJUST_RESET = 3,
    IDC_ADJUST_APPLY = 4,
};

// A pixel-by-pixel bilinear copy of the rectangle of `src` (clipped to it)
// into `dst`, made cx x cy pixels of 32 bits; false when the pixels cannot be had.
bool ResampleRect(pxm::GCachedBitmap& src, const CRect& rect, int cx, int cy, pxm::GCachedBitmap& dst);

// A control's rectangle in the dialog's client coordinates; empty when the
// dialog has no such item.
CRect ClientRectOf(CWnd& dlg, int id);

// One button of a preview's toolbar: the command, the icon's name (a theme
// name or a resource path), the tooltip, and whether it is one of the bar's
// check group.
struct PreviewBarButton {
    UINT id;
    const char* icon;
    const char16_t* tip;
    bool check;
};
// Puts a toolbar of the buttons in place of the frame item (which it
// hides), its icons as large as the frame's short side leaves room for;
// the frame's rectangle.
CRect CreatePreviewBar(CWnd& dlg, CToolBarCtrl& bar, UINT barId, int frameId,
                       const std::vector<PreviewBarButton>& buttons, bool vertical);

// The dialog item's text; empty when the dialog has no such item.
CString ItemText(CWnd* dlg, int id);
// Truncation toward zero held inside the int range; a NaN or an infinity gives 0.
int TruncInt(double v);

// The shared part of the three dialogs with an input and a sample preview.
class CImagePreviewDlg : public shrgui::CDialogEx {
public:
    CImagePreviewDlg(const DlgTemplate& t, int sampleCap, CWnd* parent);
    ~CImagePreviewDlg() override;

    // The image object whose bitmap the input preview shows; set before the dialog opens.
    CDrawBitmapBase* m_pBitmapObject = nullptr;

    CDlgBitmapCtrl m_Input{true};
    CDlgBitmapCtrl m_Output{true};
    // The input's zoom in, zoom out, extents and pan buttons, the one of the
    // current mouse mode pressed.
    CToolBarCtrl m_PreviewBar;
    // Builds a sample of the visible area and runs the dialog's operation on it.
    void UpdateSample();
    pxm::GCachedBitmap* GetSample();
    int GetSampleCount() const { return m_nSamples; }

protected:
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // The dialog's operation on the sample; its answer is not used.
    virtual void ProcessSample(pxm::GCachedBitmap* sample) = 0;
    // Sliders of the dialog report here.
    virtual void OnSlider(CSliderCtrl*, UINT) {}
    CSliderCtrl* Slider(int id);

private:
    int m_nCap;
    int m_nSamples = 0;
    std::unique_ptr<vtd::GBitmapImage> m_Scratch;
    std::unique_ptr<CCalibrationObject> m_Calib;
};

class CCannyEdgeDlg : public CImagePreviewDlg {
public:
    explicit CCannyEdgeDlg(CWnd* parent = nullptr);
    float m_Sigma = 0.75f;
    int m_High = 50;
    int m_Low = 10;
    bool m_bThin = false;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void ProcessSample(pxm::GCachedBitmap* sample) override;
    void OnSlider(CSliderCtrl* slider, UINT code) override;

private:
    // Takes the edit's value after checking it; false (with a message) when refused.
    bool TakeEdit(int id);
};

class CBlackWhiteImage : public CImagePreviewDlg {
public:
    explicit CBlackWhiteImage(CWnd* parent = nullptr);
    int m_Threshold = 128;
    int m_Method = 0;
    // The document that records OK's undo step, and the view redrawn after it (may be null).
    CPlotixDoc* m_pDoc = nullptr;
    CPlotixView* m_pView = nullptr;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void ProcessSample(pxm::GCachedBitmap* sample) override;
    void OnSlider(CSliderCtrl* slider, UINT code) override;

private:
    CComboBox m_MethodBox;
};

class CImageThinningDlg : public CImagePreviewDlg {
public:
    explicit CImageThinningDlg(CWnd* parent = nullptr);
    int m_Method = 0;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void ProcessSample(pxm::GCachedBitmap* sample) override;
};

// The apply-and-reset protocol of the image adjustment dialogs: opening
// saves a copy of the image (Reset stays disabled without one); Apply runs
// the dialog's operation on the image in an "Image modification" step of
// its own, so that presses compound; Reset puts the saved copy back without
// a step; OK applies once unless the settings are applied already; Close
// keeps what was applied.
class CImageAdjustDlg : public shrgui::CDialogEx {
public:
    CImageAdjustDlg(const DlgTemplate& t, CWnd* parent);
    ~CImageAdjustDlg() override;

    CDrawBitmapBase* m_pBitmapObject = nullptr;
    // The document that records each Apply's undo step, and the view redrawn after it (may be null).
    CPlotixDoc* m_pDoc = nullptr;
    CPlotixView* m_pView = nullptr;
    bool m_bApplied = false;

    // Runs the operation on the image in an undo step of its own.
    void Apply();
    // Puts back the image as it was when the dialog opened.
    void Reset();
    bool HasSavedCopy() const { return m_bHasSaved; }

protected:
    // Checks the object and saves the copy; derived dialogs fill their lists
    // first and set their ranges afterwards.
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    // The dialog's operation on the image.
    virtual void RunOperation() = 0;
    // Runs a raster-library operation on the writable bitmap of the
    // object's image under a progress window titled `text`, then commits the image.
    void RunOnImage(const char16_t* text, const std::function<bool(pxm::GCachedBitmap&, shr::IProgress*)>& op);

private:
    std::unique_ptr<vtd::GBitmapImage> m_Saved;
    bool m_bHasSaved = false;
};

class CErosionFilterDlg : public CImageAdjustDlg {
public:
    explicit CErosionFilterDlg(CWnd* parent = nullptr);

    int m_PassSize = 1;
    int m_Method = 0;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void RunOperation() override;

private:
    CComboBox m_MethodBox;
    CSpinButtonCtrl m_Spin;
};

// Opens the "Image modification" step of the image in the document.
void OpenImageStep(CPlotixDoc& doc, CPlotixView* view, CDrawBitmapBase& image);
// Redraws the view and updates every view of its document; nothing without a view.
void RedrawAfterImageChange(CPlotixView* view);
