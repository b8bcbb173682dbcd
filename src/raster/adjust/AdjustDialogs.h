// Change Brightness, Change Contrast, Change Saturation and Median Filter:
// small dialogs that adjust the pixels of an image in place. Apply works on
// the current pixels (repeated Applies add up), each in its own "Image
// modification" step; Reset puts back the image as it was when the dialog
// opened (no step); OK applies once unless something was applied already;
// Close keeps what was applied.
#pragma once

#include "raster/ImageDialogs.h"

#include <mfcwnd/Controls.h>
#include <mfcwnd/UpDown.h>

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
    IDC_MEDIAN_SIZE = 1015,
};

// The shared part: a library call on the image's bitmap under a progress
// window, with the saved copy, Apply and Reset of every adjusting dialog.
class CBitmapAdjustDlg : public CImageAdjustDlg {
public:
    CBitmapAdjustDlg(const DlgTemplate& t, const char16_t* progressTitle, CWnd* parent);

protected:
    // Runs the library call; a failure reports MSG_OUT_OF_MEMORY, the step kept.
    void RunOperation() override;
    // The library call on the image's bitmap; false when it failed.
    virtual bool Run(pxm::GBitmap& bitmap, shr::IProgress* progress) = 0;

private:
    const char16_t* m_ProgressTitle;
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
