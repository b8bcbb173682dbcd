// The colour picker: a drop-down button showing its colour, whose panel is
// a grid of the library's named colours with a "&Custom..." button opening
// the full colour editor; and "Select Color", a colour picker with an
// opacity in percent. Picks are opaque (alpha 255); SetColor keeps alpha.
#pragma once

#include <plvc/Buttons.h>
#include <plvc/DropDownPanel.h>

#include <bcg/BCGPColorDialog.h>
#include <commonlib/Color4b.h>
#include <shrgui/DialogEx.h>
#include <shrgui/TableCtl.h>

namespace plvc {

// Called with the picked colour instead of changing the button.
using ColorPickCallback = void (*)(void* context, shr::Color4b color);

class CColorButton : public CDropButton {
    DECLARE_DYNAMIC(CColorButton)
public:
    CColorButton() = default;

    // Stores the colour made opaque, the flag and the owner's id; no redraw, no notification.
    void Initialize(shr::Color4b color, bool flag, UINT ownerId);
    // Stores the colour as it is (alpha kept); no redraw.
    void SetColor(shr::Color4b color) { m_color = color; }
    void SetTransparency(BYTE alpha) { m_color.a = alpha; }
    shr::Color4b GetColor() const { return m_color; }
    UINT ParentID() const { return m_ownerId; }
    void SetCallback(void* context, ColorPickCallback callback)
    {
        m_callbackContext = context;
        m_callback = callback;
    }

    bool DoDropDown() override;
    void DrawItem(LPDRAWITEMSTRUCT drawItem) override;

private:
    shr::Color4b m_color{255, 255, 255, 255};
    bool m_flag = true;
    UINT m_ownerId = 0;
    void* m_callbackContext = nullptr;
    ColorPickCallback m_callback = nullptr;
};

// The grid of the library's named colours; cell i is entry i.
class CColorTabCtl : public shrgui::CTableCtl {
    DECLARE_DYNAMIC(CColorTabCtl)
public:
    CColorTabCtl() = default;
    // Rows and columns at least 1 (else an internal error); the label shows
    // the selected colour's name; the colour is selected (added when the
    // table lacks it).
    void Initialize(int rows, int columns, UINT labelId, COLORREF color, UINT flags, BYTE unused);
    void SetColor(COLORREF color);
    COLORREF GetColor() const;

    void DrawItem(CDC* dc, int cell, const RECT& rect, UINT state) override;
    void OnSelChange(int cell) override;
    void OnDrag(int from, int to) override;
    void SetToolInfo(int cell, shrgui::TABLETOOLINFO& tool) override;

private:
    UINT m_labelId = 0;
};

// The drop-down panel of the colour button.
class CColorDlg : public CDropDownPanel {
    DECLARE_DYNAMIC(CColorDlg)
    DECLARE_MESSAGE_MAP()
public:
    enum { IDD = 17815, IDC_LABEL = 1043, IDC_GRID = 1044, IDC_CUSTOM = 1045 };
    explicit CColorDlg(CWnd* parent = nullptr);

    CColorButton* m_pOwner = nullptr;
    shr::Color4b m_color{255, 255, 255, 255};
    CColorTabCtl m_grid;
    bool m_customRequested = false;
    void* m_callbackContext = nullptr;
    ColorPickCallback m_callback = nullptr;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnCustomColor();
    void OnTableClick(NMHDR* header, LRESULT* result);
};

// The full colour editor; the library's custom-cursor flag is set while it shows.
class CColorEditDlg : public CBCGPColorDialog {
    DECLARE_DYNAMIC(CColorEditDlg)
public:
    CColorEditDlg(COLORREF initial, DWORD flags, CWnd* parent, HPALETTE palette);
    ~CColorEditDlg() override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
};

// "Select Color": a colour and its opacity in percent. OK writes a picked
// colour into the caller's; Cancel leaves it as it was.
class CColorSelectDlg : public shrgui::CDialogEx {
    DECLARE_DYNAMIC(CColorSelectDlg)
    DECLARE_MESSAGE_MAP()
public:
    enum { IDD = 17825, IDC_COLOR = 1003, IDC_OPACITY_LABEL = 22081, IDC_OPACITY = 22084 };
    CColorSelectDlg(shr::Color4b& color, CWnd* parent = nullptr, bool hideOpacity = false);
    double GetOpacityPercent() const { return m_opacityPercent; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnColorChange(NMHDR* header, LRESULT* result);

private:
    shr::Color4b& m_target;
    shr::Color4b m_picked;
    bool m_hasPick = false;
    double m_opacityPercent;
    CColorButton m_button;
    bool m_hideOpacity;
};

}  // namespace plvc
