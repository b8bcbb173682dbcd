// The property manager's rows whose value changes through a button: a row
// whose button runs a function, edit and combo-box rows with a small action
// button at their right end, and rows that show a line, a fill, or a line
// and fill as a sample.
#pragma once

#include "objects/FillAttr.h"
#include "objects/LineAttr.h"

#include <mfcwnd/Controls.h>
#include <vtpi/OptionTree.h>

// Item types of the rows.
enum : int {
    OT_ITEM_TEXTBTN = 1000,
    OT_ITEM_LINEBTN = 1003,
    OT_ITEM_FUNCBTN = 1006,
    OT_ITEM_EDITBTN = 1008,
    OT_ITEM_LINEFILLBTN = 1009,
    OT_ITEM_FILLBTN = 1010,
    OT_ITEM_COMBOBTN = 10101,
};

using OptionTreeAction = bool (*)(void*, void*, void*);

// A row's button runs the callback with the three arguments; true accepts
// the new value (the tree hears of it), false drops it.
class COptionTreeItemFuncBtn : public vtpi::COptionTreeItemVTDlgBtn {
public:
    COptionTreeItemFuncBtn();
    void SetCallback(OptionTreeAction callback) { m_callback = callback; }
    void SetArguments(void* a1, void* a2, void* a3);
    bool GetLastResult() const { return m_result; }

protected:
    void BtnClicked() override;

private:
    OptionTreeAction m_callback = nullptr;
    bool m_result = false;
    void* m_args[3] = {nullptr, nullptr, nullptr};
};

// The small button at the right end of an edit or combo-box row. A release
// inside it runs the action with the three arguments.
class CActionBtn : public CButton {
    DECLARE_DYNAMIC(CActionBtn)
public:
    void SetCallback(OptionTreeAction action) { m_action = action; }
    void SetArguments(void* a1, void* a2, void* a3);
    void SetOwningRow(vtpi::COptionTreeItem* row) { m_row = row; }
    vtpi::COptionTreeItem* GetOwningRow() const { return m_row; }

protected:
    void OnLButtonUp(UINT flags, CPoint point) override;
    // Whether the focus goes back to the row's control after a release.
    virtual bool ReturnsFocus() const { return true; }

private:
    vtpi::COptionTreeItem* m_row = nullptr;
    OptionTreeAction m_action = nullptr;
    void* m_args[3] = {nullptr, nullptr, nullptr};
};

// The combo-box row's button: the same, leaving the focus where it is.
class CComboActionBtn : public CActionBtn {
    DECLARE_DYNAMIC(CComboActionBtn)
protected:
    bool ReturnsFocus() const override { return false; }
};

namespace optiontree_detail {
// The action button's place and its showing, shared by the edit and combo
// rows: the button sits at the right end of the row's value column.
void CreateActionButton(vtpi::COptionTreeItem& row, CActionBtn& button, const CString& caption);
void PlaceControls(vtpi::COptionTreeItem& row, CActionBtn& button, bool show);
// Whether the mouse is over the action button (a focus loss then keeps the edit).
bool CursorOnButton(vtpi::COptionTreeItem& row);
}  // namespace optiontree_detail

class COptionTreeItemEditBtn : public vtpi::COptionTreeItemEdit {
public:
    COptionTreeItemEditBtn();
    ~COptionTreeItemEditBtn() override;
    // The edit (with the options) and then its action button; FALSE, with
    // no button, when the edit cannot be made.
    BOOL CreateEditItem(DWORD options, DWORD style);
    CActionBtn& GetActionButton() { return m_button; }

    void OnActivate() override;
    void OnMove() override;
    void OnCommit() override;
    void OnDeSelect() override;

protected:
    QWidget* CreateEditor(QWidget* parent) override;
    bool KeepEditOnFocusLoss() override;

private:
    CActionBtn m_button;
};

class COptionTreeItemComboBtn : public vtpi::COptionTreeItemComboBox {
public:
    COptionTreeItemComboBtn();
    ~COptionTreeItemComboBtn() override;
    // The combo box (with the style; the options are not used) and then its
    // action button with the caption.
    BOOL CreateComboItem(DWORD options, DWORD style, const CString& caption = CString());
    CComboActionBtn& GetActionButton() { return m_button; }

    void OnActivate() override;
    void OnMove() override;
    void OnCommit() override;
    void OnDeSelect() override;

protected:
    QWidget* CreateEditor(QWidget* parent) override;
    bool KeepEditOnFocusLoss() override;

private:
    CComboActionBtn m_button;
    CString m_caption;
};

// The sample rows. Their button stays hidden: the sample is the value.
class COptionTreeItemLineBtn : public vtpi::COptionTreeItemVTDlgBtn {
public:
    COptionTreeItemLineBtn();
    void DrawAttribute(CDC* dc, const RECT& rect) override;
    void SetData(void* data) override;
    void* GetData() override { return &m_Line; }

protected:
    void BtnClicked() override {}

private:
    CLineAttr m_Line;
};

class COptionTreeItemFillBtn : public vtpi::COptionTreeItemVTDlgBtn {
public:
    COptionTreeItemFillBtn();
    void DrawAttribute(CDC* dc, const RECT& rect) override;
    void SetData(void* data) override;
    void* GetData() override { return &m_Fill; }

protected:
    void BtnClicked() override {}

private:
    CFillAttr m_Fill;
};

// Shows its default line and fill (it takes no data).
class COptionTreeItemLineFillBtn : public vtpi::COptionTreeItemVTDlgBtn {
public:
    COptionTreeItemLineFillBtn();
    void DrawAttribute(CDC* dc, const RECT& rect) override;

protected:
    void BtnClicked() override {}

private:
    CLineAttr m_Line;
    CFillAttr m_Fill;
};

class COptionTreeItemTextBtn : public vtpi::COptionTreeItemVTDlgBtn {
public:
    COptionTreeItemTextBtn();
    void SetData(void*) override {}
    void* GetData() override { return nullptr; }

protected:
    void BtnClicked() override {}
};

// Whether a row that draws a sample over its value draws it now: not while
// it is activated (its button shows then), and only in a tree with its
// button window, which is hidden so that the sample shows.
bool BeginOptionTreeSample(vtpi::COptionTreeItemVTDlgBtn& row, CDC* dc);

// The sample box of the fill rows inside the attribute rectangle: inset by
// 1 on the left, 4 at the top, 8 on the right and 4 at the bottom, at most
// 100 pixels wide.
RECT OptionTreeSampleBox(const RECT& attribute);
