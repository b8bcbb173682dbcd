// The line-style picker: a drop-down button drawing a sample of its style,
// whose panel lists samples of the library's line styles with the selected
// style's name and a "&Custom..." button opening the line-style editor; and
// the list itself (CLineStyleTabCtl), which the editor also uses.
//
// Style numbers: 0 to 4 stock, 5 invisible, 1000 + i the dashed entry i of
// the owner's table, 5000 + id the system complex style of legacy id `id`.
#pragma once

#include <plvc/Buttons.h>
#include <plvc/DropDownPanel.h>

#include <shrgui/TableCtl.h>

namespace plvc {

class CLineStyleTable;

using LineStylePickCallback = void (*)(void* context, int style);

// Kind masks of the list: 1 stock, 2 dashed, 4 complex.
constexpr unsigned LINE_SHOW_STOCK = 1;
constexpr unsigned LINE_SHOW_DASHED = 2;
constexpr unsigned LINE_SHOW_COMPLEX = 4;
constexpr unsigned LINE_SHOW_ALL = 7;

class CLineStyleTabCtl : public shrgui::CTableCtl {
    DECLARE_DYNAMIC(CLineStyleTabCtl)
public:
    CLineStyleTabCtl() = default;

    // Rows and columns at least 1 (else an internal error). The cells are
    // the entries of the library's table whose kind is in the mask.
    void Initialize(int rows, int columns, UINT labelId, UINT customId, int style, CLineStyleTable& table,
                    UINT flags, unsigned mask);
    // Selects the style's entry, adding it to the library's table when missing.
    void SetStyle(int style);
    // The selected style as a number of the owner's table (a dashed entry
    // the owner lacks is added to it).
    int GetStyle();
    // Selection by index of the library's table.
    void SetCurSel(int tableIndex);
    int GetCurSel() const;
    unsigned GetLineShowTypes() const { return m_mask; }
    CLineStyleTable* GetTable() const { return m_table; }

    void DrawItem(CDC* dc, int cell, const RECT& rect, UINT state) override;
    void OnSelChange(int cell) override;
    void OnDrag(int from, int to) override;
    void SetToolInfo(int cell, shrgui::TABLETOOLINFO& tool) override;

private:
    UINT m_labelId = 0;
    UINT m_customId = 0;
    unsigned m_mask = LINE_SHOW_ALL;
    CLineStyleTable* m_table = nullptr;
};

class CLineStyleButton : public CDropButton {
    DECLARE_DYNAMIC(CLineStyleButton)
public:
    CLineStyleButton() = default;

    // Both store, redraw and tell the parent (code 1) even when nothing changed.
    void Initialize(int style, CLineStyleTable& table, UINT ownerId);
    void SetStyle(int style, bool redraw);
    int GetStyle() const { return m_style; }
    UINT ParentID() const { return m_ownerId; }
    // The pen kind of the style: 1000 to 4999 give 3, 5000 and above 4, 5 gives 0, n gives n + 1.
    int GetPenStyle() const { return PenStyleOf(m_style); }
    static int PenStyleOf(int style);
    void SetCallback(void* context, LineStylePickCallback callback)
    {
        m_callbackContext = context;
        m_callback = callback;
    }

    bool DoDropDown() override;
    void DrawItem(LPDRAWITEMSTRUCT drawItem) override;

private:
    CLineStyleTable* m_table = nullptr;
    int m_style = 0;
    UINT m_ownerId = 0;
    void* m_callbackContext = nullptr;
    LineStylePickCallback m_callback = nullptr;
};

// The drop-down panel of the line-style button.
class CLineStyleDlg : public CDropDownPanel {
    DECLARE_DYNAMIC(CLineStyleDlg)
    DECLARE_MESSAGE_MAP()
public:
    enum { IDD = 17811, IDC_CUSTOM = 1065, IDC_GRID = 1066, IDC_LABEL = 1067 };
    explicit CLineStyleDlg(CWnd* parent = nullptr);

    CLineStyleTabCtl m_grid;
    CLineStyleButton* m_pOwner = nullptr;
    int m_style = 0;
    CLineStyleTable* m_pTable = nullptr;
    bool m_customRequested = false;
    LineStylePickCallback m_callback = nullptr;
    void* m_callbackContext = nullptr;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnLineStyleCustom();
    void OnTableClick(NMHDR* header, LRESULT* result);
};

}  // namespace plvc
