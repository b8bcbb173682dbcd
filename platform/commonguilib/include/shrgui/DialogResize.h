// A dialog whose controls follow its size: each control of the anchor table
// keeps its distances to the edges its flags name, so that it stretches or
// moves as the dialog is resized. Controls that share a row (a horizontal
// group) split the extra width between them.
#pragma once

#include <shrgui/DialogEx.h>

#include <vector>

namespace shrgui {

class CDialogResize : public CDialogEx {
    DECLARE_DYNAMIC(CDialogResize)
public:
    enum : unsigned {
        ANCHOR_STRETCH_X = 1,  // the right edge follows the dialog's right edge
        ANCHOR_STRETCH_Y = 2,  // the bottom edge follows the dialog's bottom
        ANCHOR_MOVE_X = 4,     // the control follows the right edge
        ANCHOR_MOVE_Y = 8,     // the control follows the bottom
    };
    // One row of the table; a table ends with the control id -1. A control
    // in column `part` of a group of `parts` columns takes 1/parts of the
    // extra width and moves by part/parts of it.
    struct Anchor {
        int id;
        unsigned flags;
        int part = 0;
        int parts = 1;
    };

    // The dialog id is the template's; `resizable` is kept for the callers.
    CDialogResize(const DlgTemplate& dialogTemplate, CWnd* parent, bool resizable = true);

    // The table, read up to the id -1.
    void SetResizeTable(const Anchor* table);
    // Records the present layout as the one the anchors keep; the styles
    // (a sizing border among them) make the dialog resizable.
    void InitResizing(bool addGripper, bool useMinSize, DWORD style);

protected:
    void OnSize(UINT type, int cx, int cy) override;

private:
    struct Placed {
        Anchor anchor;
        CRect rect;
    };
    std::vector<Anchor> m_table;
    std::vector<Placed> m_placed;
    CSize m_initial;
    bool m_ready = false;
};

}  // namespace shrgui
