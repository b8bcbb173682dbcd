// Vectorize Image: the colour tool (tool 15) and its modeless dialog. The
// tool takes over the view's mouse while the dialog is open: a click picks
// the pixel's colour into the selected row of the colour list, Shift+click
// and Ctrl+click zoom, right-click moves through the rows and
// Shift+right-click adds one; every command through the view but Help is
// swallowed. The dialog edits the options of each colour, loads, saves and
// deletes named schemes and, on OK, runs the vectorizing driver on the
// image: the whole image with the first row's options ("Complete Image")
// or each listed colour ("Selected Colors").
//
// Lifetime: OK, Cancel and document updates end the tool while one of its
// handlers (or a run) is still on the stack. The tool then leaves the tool
// stack at once, but tool and dialog are deleted only once every handler
// has returned, from the event loop, and never during a run: an update
// that arrives during a run ends the tool after it.
#pragma once

#include "VectOptions.h"

#include "doc/Tool.h"

#include <mfcwnd/Controls.h>
#include <mfcwnd/SliderCtrl.h>
#include <plvc/SpinIntCtrl.h>
#include <shrgui/DialogEx.h>
#include <shrgui/TableCtl.h>

#include <functional>
#include <vector>

class CBitmapBackdrop;
class CDrawBitmapBase;
class CPlotixDoc;
class CProgressGauge;
class CVectorizeImageDlg;
namespace pxm {
class GBitmap;
}

constexpr UINT ID_TOOL_VECTORIZE_COLOR = 15;

enum : int {
    IDD_VECTORIZE_IMAGE = 389,
    IDC_VECT_SCHEME = 1044,
    IDC_VECT_SAVE_SCHEME = 4,
    IDC_VECT_DELETE_SCHEME = 3,
    IDC_VECT_COMPLETE = 1297,
    IDC_VECT_SELECTED = 1298,
    IDC_VECT_TABLE = 1434,
    IDC_VECT_ADD = 1011,
    IDC_VECT_DELETE = 1013,
    IDC_VECT_GET_COLORS = 1435,
    IDC_VECT_REMOVE_ALL = 1012,
    IDC_VECT_TOLERANCE = 1409,
    IDC_VECT_TOLERANCE_VALUE = 1411,
    IDC_VECT_RETAIN = 1441,
    IDC_VECT_NEW_LAYERS = 1442,
    IDC_VECT_METHOD = 1440,
    IDC_VECT_SIGMA_SLIDER = 1421,
    IDC_VECT_SIGMA = 1018,
    IDC_VECT_HIGH_SLIDER = 1422,
    IDC_VECT_HIGH = 1019,
    IDC_VECT_LOW_SLIDER = 1423,
    IDC_VECT_LOW = 1020,
    IDC_VECT_SMOOTH = 1437,
    IDC_VECT_MIN_LENGTH = 1014,
    IDC_VECT_MIN_LENGTH_SPIN = 1439,
    IDC_VECT_POLYGONS = 1446,
};

// The two runs that OK starts (the image-processing object's by default).
struct VectorizeRuns {
    std::function<bool(CPlotixDoc&, CDrawBitmapBase&, pxm::GBitmap*, const VectColorItem&, bool retain,
                       CProgressGauge*)>
        image;
    std::function<bool(CPlotixDoc&, CDrawBitmapBase&, pxm::GBitmap*, const std::vector<VectColorItem>&,
                       CProgressGauge*)>
        colors;
};
// Replaces the runs (tests); null restores the driver's.
void SetVectorizeRuns(const VectorizeRuns* runs);

// The colour list: six cells a row (colour, tolerance, method, polygons,
// smoothing, length), each drawn by the control.
class CVectColorCtl : public shrgui::CTableCtl {
public:
    static constexpr int kColumns = 6;
    CVectorizeImageDlg* m_pDlg = nullptr;
    void DrawItem(CDC* dc, int cell, const RECT& rect, UINT state) override;
    // The text of a cell; the colour column of Selected Colors has none (a swatch).
    CString CellText(int cell) const;

protected:
    void OnLButtonDown(UINT flags, CPoint point) override;
};

class CVectorizeImageDlg : public shrgui::CDialogEx {
    DECLARE_MESSAGE_MAP()
public:
    static constexpr int TotalColors = 32;

    // The scheme file's user and shipped copies; empty: the program's.
    explicit CVectorizeImageDlg(const CString& userFile = CString(), const CString& shippedFile = CString());
    // Writes the scheme file, then destroys the window.
    ~CVectorizeImageDlg() override;

    // The row of the selected cell, -1 without one.
    int GetSelectedRow() const;
    // The pick: the colour becomes the selected row's (ignored during a run or without a selection).
    void SetSelectedColor(COLORREF color);
    // Right-click: column 1 of the next row, after the last the first.
    void SelectNextRow();
    void UpdateOptionControls();
    void EnableColorControls(bool enable);
    void RefreshTable();
    void RedrawRow(int row, int firstColumn = 0, int lastColumn = CVectColorCtl::kColumns - 1);

    // The handlers (public for the tool and the tests).
    void OnCompleteImage();
    void OnSelectedColors();
    void OnAddColor();
    void OnDeleteColor();
    void OnRemoveAllColors();
    void OnMethodChange();
    void OnSmoothChange();
    void OnRetainImage();
    void OnNewLayers();
    void OnAutoPolygons();
    void OnKillFocusMinLength();
    void OnKillFocusSigma();
    void OnKillFocusHigh() { TakeThreshold(IDC_VECT_HIGH); }
    void OnKillFocusLow() { TakeThreshold(IDC_VECT_LOW); }
    void OnSchemeChange();
    void OnSaveScheme();
    void OnDeleteScheme();
    void OnVectorize();
    void OnCancelVectorize();
    void OnSlider(CSliderCtrl* slider, UINT code);

    // A vectorizing run started by OK is in progress (colour picks are ignored).
    static bool IsRunning();

    bool m_CompleteImage = true;
    CVectColorCtl m_ColorTable;
    std::vector<VectColorItem> m_VectColors;
    CVectSchemeReader m_SchemeReader;
    int m_MinLength = 10;
    // The tool that owns the dialog (null for a dialog of its own).
    class CVectorizeColorTool* m_pTool = nullptr;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override { OnVectorize(); }
    void OnCancel() override { OnCancelVectorize(); }
    void OnDeltaPosMinLength(NMHDR* header, LRESULT* result);

private:
    void InitializeTable();
    // The selected row after its checks (internal errors outside 0..31),
    // or -1 when it lies beyond the list.
    int CheckedRow(const char16_t* lowCheck, const char16_t* highCheck, int line) const;
    void FillSchemeBox(const CString& select);
    void TakeThreshold(int id);
    void SetItemText(int id, const CString& text);
    CString ItemText(int id) const;
    CSliderCtrl* Slider(int id);
    void SetMode(bool complete);

    CComboBox m_SchemeBox;
    CComboBox m_MethodBox;
    CComboBox m_SmoothBox;
    plvc::CSpinIntCtrl m_MinLengthSpin;
};

class CVectorizeColorTool : public CTool {
public:
    explicit CVectorizeColorTool(const CString& userFile = CString(), const CString& shippedFile = CString());
    ~CVectorizeColorTool() override;

    void OnKeyDown(CPlotixView* view, UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnKeyUp(CPlotixView* view, UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnLButtonDown(CPlotixView* view, UINT flags, const CPoint& logical) override;
    void OnRButtonDown(CPlotixView* view, UINT flags, const CPoint& logical) override;
    bool OnCommand(CPlotixView* view, UINT id) override;
    void OnDocumentUpdated() override;
    // Not while a handler of the tool or its dialog runs.
    bool CanPop() override { return m_nBusy == 0; }

    // The colour of the image's pixel at the logical point, packed red |
    // green << 8 | blue << 16; outside the image the background colour.
    static COLORREF PickImageColor(CDrawBitmapBase& image, const CPoint& logical);

    void SetImage(CBitmapBackdrop* image) { m_pImage = image; }
    CBitmapBackdrop* GetImage() const { return m_pImage; }
    CVectorizeImageDlg& GetDialog() { return m_Dialog; }

    // Ends the tool: it leaves the tool stack now (the select tool becomes
    // current) and is deleted from the event loop once no handler of it
    // runs any more.
    void RequestEnd();
    bool IsEnding() const { return m_bEnding; }

    // Marks a handler of the tool or its dialog as running.
    class BusyScope {
    public:
        explicit BusyScope(CVectorizeColorTool* tool);
        ~BusyScope();
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        CVectorizeColorTool* m_tool;
    };

    // Deletes the tools that have ended and whose handlers have all returned
    // (the event loop does this on its own).
    static void DeleteEndedTools();
    // How many ended tools wait for deletion.
    static int GetEndedToolCount();

private:
    void LeaveStack();
    void QueueDelete();

    CVectorizeImageDlg m_Dialog;
    CBitmapBackdrop* m_pImage = nullptr;
    int m_nBusy = 0;
    bool m_bEnding = false;
    bool m_bEndAfterRun = false;
    bool m_bQueued = false;
};

// The Vectorize Image command on the selected image: pushes the tool and
// gives the focus to its dialog.
void RunVectorizeImage(CPlotixDoc& doc, CDrawBitmapBase& image);
