// "Resize Image": the pixel size of an image object, its document size (in
// inches or centimetres after the page unit) and its resolution kept in
// step; after OK, ApplyResize resamples the bitmap by the chosen method and
// scales the image's world extents about their centre unless the document
// size is retained.
#pragma once

#include <mfcwnd/Controls.h>
#include <shrgui/DialogEx.h>

class CDrawBitmapBase;
class CPlotixDoc;

enum : int {
    IDC_RESIZE_PIXEL_WIDTH = 1014,
    IDC_RESIZE_DOC_WIDTH = 1015,
    IDC_RESIZE_PIXEL_HEIGHT = 1016,
    IDC_RESIZE_DOC_HEIGHT = 1017,
    IDC_RESIZE_RESOLUTION = 1018,
    IDC_RESIZE_CONSTRAIN = 1413,
    IDC_RESIZE_METHOD = 1414,
    IDC_RESIZE_RESET = 1415,
    IDC_RESIZE_WIDTH_UNIT = 1416,
    IDC_RESIZE_HEIGHT_UNIT = 1417,
    IDC_RESIZE_RESOLUTION_UNIT = 1418,
    IDC_RESIZE_RETAIN = 1419,
};

class CImageResizeDlg : public shrgui::CDialogEx {
public:
    // Centimetres per inch as the dialog shows them.
    static constexpr double kCmPerInch = 2.540005;
    // The document size's bounds in inches; in centimetres the upper bound
    // is the same 60 inches in the displayed unit.
    static constexpr double kMinDocSize = 0.10000000149011612;
    static constexpr double kMaxDocInches = 60.0;

    explicit CImageResizeDlg(CWnd* parent = nullptr);

    CDrawBitmapBase* m_pBitmapObject = nullptr;  // set before the dialog opens; not owned
    CPlotixDoc* m_pDoc = nullptr;                // records the step of ApplyResize (may be null)
    int m_nWidth = 0, m_nHeight = 0;             // new pixel size
    double m_DocWidth = 0, m_DocHeight = 0;      // in the page unit
    double m_Resolution = 1.0;                   // pixels per page unit
    int m_ResampleMethod = 0;                    // index: pxm::ResizeMethod - 1
    bool m_bUpdate = true;
    bool m_bScaleWorld = false;
    bool m_bCentimetres = false;

    // Resamples and rescales after IDOK in the step "Image modification";
    // false, after MSG_OUT_OF_MEMORY, when the new size cannot be had (the step
    // stays and the image is unchanged).
    bool ApplyResize();

    // The recalculations after an edit (each only while the update guard is on).
    void Reset();
    void UpdateFromPixels();
    void UpdateFromDocSize();
    // The upper bound of the document width and height in the page unit.
    double MaxDocSize() const { return m_bCentimetres ? kMaxDocInches * kCmPerInch : kMaxDocInches; }
    // A leaving edit's text taken: false (MSG_ENTER_NUMERIC_VALUE, focus back) when it is not a number.
    bool TakeEdit(int id);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

private:
    void OnRetainDocSize();
    bool IsChecked(int id);
    void Show(int id, const CString& text);
    CComboBox m_MethodBox;
};
