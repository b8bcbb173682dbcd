// Change Brightness, Change Contrast, Change Saturation and Median Filter:
// small dialogs that adjust the pixels of an image in place. Apply works on
// the current pixels (repeated Applies add up), each in its own "Image
// modification" step; Reset puts back the image as it was when the dialog
// opened (no step); OK applies once unless something was applied already;
// Close keeps what was applied.
#pragma once

#include <mfcwnd/Controls.h>
#include <mfcwnd/UpDown.h>
#include <shrgui/DialogEx.h>

#include <memory>

class CDrawBitmapBase;
class CPlotixDoc;
class CPlotixView;
namespace pxm {
class GBitmap;
}
namespace shr {
class IProgress;
}
namespace vtd {
class GBitmapImage;
}

enum : int {
    IDC_ADJUST_VALUE = 1014,
    IDC_ADJUST_SPIN = 1192,
    IDC_ADJUST_RESET = 3,
    IDC_ADJUST_APPLY = 4,
    IDC_MEDIAN_SIZE = 1015,
};

// The shared part: the saved copy, Apply and Reset.
class CBitmapAdjustDlg : public shrgui::CDialogEx {
public:
    CBitmapAdjustDlg(const DlgTemplate& t, const char16_t* progressTitle, CWnd* parent);
    ~CBitmapAdjustDlg() override;

    // The image object (a backdrop), set before the dialog opens; not owned.
    CDrawBitmapBase* m_pBitmapObject = nullptr;
    // The document that records each Apply's step, and the view redrawn
    // after it (either may be null).
    CPlotixDoc* m_pDoc = nullptr;
    CPlotixView* m_pView = nullptr;
    bool m_bApplied = false;

    // Runs the adjustment on the image in a step of its own; a failure
    // reports message 5001, the step kept.
    void Apply();
    // Puts back the image as it was when the dialog opened.
    void Reset();
    bool HasSavedCopy() const { return m_bHasSaved; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // The library call on the image's bitmap; false when it failed.
    virtual bool Run(pxm::GBitmap& bitmap, shr::IProgress* progress) = 0;

private:
    const char16_t* m_ProgressTitle;
    std::unique_ptr<vtd::GBitmapImage> m_Saved;
    bool m_bHasSaved = false;
};

// A percentage from -100 to 100 (edit and spin) handed on as a fraction.
class CBitmapPercentDlg : public CBitmapAdjustDlg {
public:
    using Op = bool (pxm::GBitmap::*)(double, shr::IProgress*);
    CBitmapPercentDlg(const DlgTemplate& t, const char16_t* progressTitle, Op op, int initial, CWnd* parent);
    int m_Value;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    bool Run(pxm::GBitmap& bitmap, shr::IProgress* progress) override;

private:
    Op m_Op;
    CSpinButtonCtrl m_Spin;
};

class CBitmapBrightness : public CBitmapPercentDlg {
public:
    explicit CBitmapBrightness(CWnd* parent = nullptr);
};

class CBitmapContrast : public CBitmapPercentDlg {
public:
    explicit CBitmapContrast(CWnd* parent = nullptr);
};

class CBitmapSaturation : public CBitmapPercentDlg {
public:
    explicit CBitmapSaturation(CWnd* parent = nullptr);
};

class CBitmapMedianFilter : public CBitmapAdjustDlg {
public:
    explicit CBitmapMedianFilter(CWnd* parent = nullptr);
    // The window size the combo shows ("3" to "11").
    int GetSampleSize();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    bool Run(pxm::GBitmap& bitmap, shr::IProgress* progress) override;

private:
    CComboBox m_SizeBox;
};
