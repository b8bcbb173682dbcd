// Color Reduction, Sharpen Image and Spatial Filter: the image adjustment
// dialogs whose operations are the raster library's colour reduction,
// unsharp masking and named 3 x 3 filters.
#pragma once

#include "raster/ImageDialogs.h"

#include <mfcwnd/Controls.h>
#include <mfcwnd/UpDown.h>

enum : int {
    IDC_FILTER_VALUE = 1014,    // the colour count, the percentage
    IDC_FILTER_SPIN = 1192,
    IDC_QUANT_METHOD = 1432,
    IDC_SPATIAL_FILTER = 1044,
};

class CQuantizationDlg : public CImageAdjustDlg {
public:
    explicit CQuantizationDlg(CWnd* parent = nullptr);
    // The new number of colours, 2 to 256.
    int m_nColors = 2;
    // The list index; the library's method code is one more.
    int m_nMethod = 0;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void RunOperation() override;

private:
    CComboBox m_MethodBox;
    CSpinButtonCtrl m_Spin;
};

class CSharpenBitmap : public CImageAdjustDlg {
public:
    explicit CSharpenBitmap(CWnd* parent = nullptr);
    // -100 to 100; the library's strength is a hundredth of it.
    int m_nPercent = 0;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void RunOperation() override;

private:
    CSpinButtonCtrl m_Spin;
};

class CSpatialBitmapFilter : public CImageAdjustDlg {
public:
    explicit CSpatialBitmapFilter(CWnd* parent = nullptr);
    // The filter mode of the selected entry.
    int SelectedMode() const;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void RunOperation() override;

private:
    CComboBox m_FilterBox;
};

// The entries of the Spatial Filter list, in order, with their modes.
struct SpatialFilterEntry {
    const char16_t* name;
    int mode;
};
const std::vector<SpatialFilterEntry>& SpatialFilterEntries();
