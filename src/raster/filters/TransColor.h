// Modify Image Colors: a modeless dialog of colour rules over the selected
// backdrop image, its rule table, and the tool that picks rule colours by
// clicks in the image while the dialog is open. Each application is one
// "Color Replacement" step; Cancel takes back the applications made since
// the dialog opened; the rules are kept with the image.
#pragma once

#include "doc/Tool.h"
#include "objects/DrawBitmapBase.h"

#include <shrgui/DialogEx.h>
#include <shrgui/TableCtl.h>

#include <memory>
#include <vector>

class CBitmapBackdrop;
class CPlotixDoc;
class CPlotixView;
class CSliderCtrl;
namespace plvc {
class CColorButton;
}

enum : int {
    IDC_TRANS_TABLE = 1057,
    IDC_TRANS_TOLERANCE = 1409,
    IDC_TRANS_ALPHA = 1410,
    IDC_TRANS_TOLERANCE_TEXT = 1411,
    IDC_TRANS_ALPHA_TEXT = 1271,
    IDC_TRANS_MAKE_TRANSPARENT = 1297,
    IDC_TRANS_REPLACE = 1298,
    IDC_TRANS_NEW_COLOR = 1014,
    IDC_TRANS_ALL_OPAQUE = 1456,
    IDC_TRANS_ADD = 1011,
    IDC_TRANS_REMOVE_ALL = 1012,
    IDC_TRANS_DELETE = 1013,
    IDC_TRANS_APPLY = 1015,
};

constexpr UINT ID_TOOL_TRANS_COLOR = 14;
// The most rules an image keeps.
constexpr int kMaxColorRules = 256;

class CTransparentDlg;

// The rule table: one row per rule, four cells per row (colour, tolerance,
// transparency, new colour); the current row is the current cell / 4.
class CClassColorCtl : public shrgui::CTableCtl {
public:
    explicit CClassColorCtl(CTransparentDlg* parent);
    void Setup();
    // The current row; no selection counts as row 0.
    int CurrentRow() const;
    void DrawItem(CDC* dc, int cell, const RECT& rect, UINT state) override;

private:
    CTransparentDlg* m_pDlg;
};

class CTransparentDlg : public shrgui::CDialogEx {
public:
    // The dialog works on the document's first selected image; the view
    // receives Cancel's Undo commands and is redrawn after each application.
    CTransparentDlg(CPlotixDoc* doc, CPlotixView* view);
    ~CTransparentDlg() override;

    // Creates the modeless dialog and shows it.
    bool CreateAndShow();

    void AddRule();
    void DeleteRule();
    void RemoveAllRules();
    void NextRule();
    void SetCurrentColor(COLORREF color);
    void RefreshControls();
    // Applies the rules to the image in a step of its own.
    void ApplyRules();
    void EnableOK(bool enable);

    // Ends the dialog: at once, or, while one of its handlers runs, once
    // the event loop is back (the tool that owns it may end inside them).
    static void Release(std::unique_ptr<CTransparentDlg> dlg);

    std::vector<ImageColorChange> m_rules;
    std::vector<ImageColorChange> m_savedRules;
    int m_nTolerance = 0;
    int m_nAlpha = 0;
    BOOL m_bAllOpaque = FALSE;
    bool m_bLastAllOpaque = false;
    int m_nApplyCount = 0;
    bool m_bApplying = false;
    CClassColorCtl m_colorTable;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    friend class CClassColorCtl;
    // Counts the handlers running, so that Release waits for them.
    struct Busy {
        explicit Busy(CTransparentDlg* d) : dlg(d) { ++dlg->m_nBusy; }
        ~Busy() { --dlg->m_nBusy; }
        CTransparentDlg* dlg;
    };
    CDrawBitmapBase* SelectedImage();
    CSliderCtrl* Slider(int id);
    void SelectRowAfterAdd();
    void RedrawRowCells(int row, std::initializer_list<int> columns);
    // The current row when it names a rule, else -1.
    int CurrentRule() const;
    void OnSlider(CSliderCtrl* slider, UINT code);
    void ReportFailure(const CString& reason);

    CPlotixDoc* m_pDoc;
    CPlotixView* m_pView;
    std::unique_ptr<plvc::CColorButton> m_newColor;
    int m_nBusy = 0;
};

class CTransColorTool : public CTool {
public:
    // Opens the dialog over the document's selection.
    CTransColorTool(CPlotixDoc* doc, CPlotixView* view);
    ~CTransColorTool() override;

    void OnKeyDown(CPlotixView* view, UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnKeyUp(CPlotixView* view, UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnLButtonDown(CPlotixView* view, UINT flags, const CPoint& point) override;
    void OnRButtonDown(CPlotixView* view, UINT flags, const CPoint& point) override;
    bool OnCommand(CPlotixView* view, UINT id) override;
    void OnDocumentUpdated() override;

    CTransparentDlg* GetDialog() const { return m_pDlg.get(); }

    CBitmapBackdrop* m_pBitmap = nullptr;

private:
    CPlotixDoc* m_pDoc;
    std::unique_ptr<CTransparentDlg> m_pDlg;
};

// The view's Modify Image Colors command on the selected image.
void StartModifyImageColors(CPlotixView& view, CDrawBitmapBase& image);
