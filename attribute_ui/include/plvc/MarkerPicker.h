// Symbols: the grid of the 224 symbols of a symbol set, each drawn in the
// current colour with a label naming the selected number, and the
// "Symbol Properties" dialog and property page that edit a whole symbol
// attribute (set, symbol, size and colour) with it.
#pragma once

#include <plvc/ColorPicker.h>
#include <plvc/MarkerData.h>

#include <mfcwnd/PropertySheet.h>
#include <shrgui/SpinDoubleCtrl.h>
#include <shrgui/TableCtl.h>

namespace plvc {

class CMarkerTabCtl : public shrgui::CTableCtl {
    DECLARE_DYNAMIC(CMarkerTabCtl)
public:
    static constexpr int kCells = 224;
    CMarkerTabCtl() = default;

    // A symbol above 255 is warned about (17872) and shows as 0; a set
    // index below -1, or fewer than one row or column, is an internal error.
    void Initialize(int rows, int columns, UINT labelId, int setIndex, int symbol, const CString& face, UINT flags);
    // -1: the built-in set.
    void SetFont(int setIndex);
    // The set of that symbol font.
    void SetFont(const CString& face);
    // White symbols show on light grey cells, other colours on white ones.
    void SetColor(COLORREF color);
    void SetMarker(int code) { CTableCtl::SetCurSel(code, true); }
    int GetMarker() const { return GetCurSel(); }
    int GetSetIndex() const { return m_setIndex; }
    const CString& GetFace() const { return m_face; }

    void DrawItem(CDC* dc, int cell, const RECT& rect, UINT state) override;
    void OnSelChange(int cell) override;

private:
    UINT m_labelId = 0;
    int m_setIndex = -1;
    COLORREF m_color = 0;
    CString m_face;
};

// The members and handling the dialog and the page share.
class CMarkerAttribEditor {
public:
    enum {
        IDC_SET = 1059,
        IDC_NUMBER = 1060,
        IDC_GRID = 1061,
        IDC_SIZE_LABEL = 1062,
        IDC_SIZE = 1063,
        IDC_SIZE_SPIN = 1064,
        IDC_COLOR_LABEL = 1157,
        IDC_COLOR = 1158,
    };
    // Bits of m_changed.
    enum : DWORD { CHANGED_SET = 1, CHANGED_SYMBOL = 2, CHANGED_SIZE = 4, CHANGED_COLOR = 8 };

    CMarkerData m_data;
    bool m_enableSize = true;
    bool m_enableColor = true;
    bool m_colorFlag = false;
    DWORD m_changed = 0;
    CMarkerTabCtl m_grid;
    CColorButton m_colorButton;
    shrgui::CSpinDoubleCtrl m_sizeSpin;

protected:
    virtual ~CMarkerAttribEditor() = default;
    void InitControls(CWnd* self, UINT ownerId, UINT gridFlags);
    // page: the field shows size * 1000 / logical units per inch and stores v * 1000.
    void Exchange(CDataExchange* dx, bool page);
    void SetChanged(CWnd* self);
    void GridChanged();
    void ColorChanged();
    // Takes the chosen set into the attribute before the values are taken.
    void CommitSet(CWnd* self);
};

class CMarkerAttribDlg : public shrgui::CDialogEx, public CMarkerAttribEditor {
    DECLARE_DYNAMIC(CMarkerAttribDlg)
    DECLARE_MESSAGE_MAP()
public:
    enum { IDD = 17817 };
    // -1: the library's template.
    explicit CMarkerAttribDlg(int templateId = -1, CWnd* parent = nullptr);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnSetChange();
    void OnSizeChange();
    void OnGridSelect(NMHDR* header, LRESULT* result);
    void OnGridDblClk(NMHDR* header, LRESULT* result);
    void OnColorChange(NMHDR* header, LRESULT* result);
};

class CMarkerPropPage : public CPropertyPage, public CMarkerAttribEditor {
    DECLARE_DYNCREATE(CMarkerPropPage)
    DECLARE_MESSAGE_MAP()
public:
    enum { IDD = 17821 };
    explicit CMarkerPropPage(int templateId = -1);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnSetChange();
    void OnSizeChange();
    void OnGridSelect(NMHDR* header, LRESULT* result);
    void OnGridDblClk(NMHDR* header, LRESULT* result);
    void OnColorChange(NMHDR* header, LRESULT* result);
};

}  // namespace plvc
