// "Text Properties": the text attribute (face, colour, height, style,
// alignments) edited in a dialog or in a property page, optionally with
// the text itself, and a live sample "Some sample text" filling its box.
// Both edit a working copy and say in `changed` what the user touched.
#pragma once

#include <plvc/ColorPicker.h>
#include <plvc/FontData.h>

#include <mfcwnd/PropertySheet.h>
#include <shrgui/DialogEx.h>
#include <shrgui/SpinDoubleCtrl.h>

#include <cstdint>

namespace plvc {

// Bits of the text editors' change mask.
enum : std::uint32_t {
    TEXT_CHANGED_HALIGN = 1,
    TEXT_CHANGED_VALIGN = 2,
    TEXT_CHANGED_BOLD = 4,
    TEXT_CHANGED_ITALIC = 8,
    TEXT_CHANGED_STRIKEOUT = 16,
    TEXT_CHANGED_UNDERLINE = 32,
    TEXT_CHANGED_FACE = 64,
    TEXT_CHANGED_HEIGHT = 128,
    TEXT_CHANGED_COLOR = 0x100,
    TEXT_CHANGED_TEXT = 0x200,
};

// The text page's opacity percent of an alpha (rounded half away from
// zero) and the alpha of a percent (truncated: 50 gives 127).
int TextAlphaToPercent(BYTE alpha);
BYTE TextPercentToAlpha(int percent);

// What the dialog and the page share.
class CFontAttribEditor {
public:
    enum {
        IDC_FACE = 1078,
        IDC_HEIGHT = 1079,
        IDC_HEIGHT_SPIN = 1080,
        IDC_BOLD = 1081,
        IDC_ITALIC = 1082,
        IDC_STRIKEOUT = 1083,
        IDC_UNDERLINE = 1084,
        IDC_TEXT_LABEL = 1085,
        IDC_HALIGN = 1086,
        IDC_VALIGN = 1087,
        IDC_COLOR = 1088,
        IDC_TEXT = 1089,
        IDC_SAMPLE = 1090,
        IDC_ALIGN_GROUP = 1091,
        IDC_COLOR_GROUP = 22017,
        IDC_SAMPLE_GROUP = 22018,
        IDC_OPACITY = 22076,
        IDC_OPACITY_SPIN = 22077,
    };

    CFontData m_data;
    // The owner's text; null: the text is not edited.
    CString* m_text = nullptr;
    // Bit 1 the horizontal list, bit 2 the vertical one.
    BYTE m_alignMask = 3;
    // Enter starts a new line in the text (else Ctrl+Enter does).
    bool m_wantReturn = false;
    std::uint32_t m_changed = 0;
    CColorButton m_colourButton;
    shrgui::CSpinDoubleCtrl m_sizeSpin;

protected:
    virtual ~CFontAttribEditor() = default;
    // The text area: ready for editing with the caption "Text", or hidden.
    void InitText(CWnd* self);
    void InitLists(CWnd* self);
    void Exchange(CDataExchange* dx, int maxHeight);
    void TakeFace(CWnd* self);
    void StyleClicked(CWnd* self, int id);
    void HeightEdited(CWnd* self);
    void DrawSample(CWnd* self, LPDRAWITEMSTRUCT drawItem) const;
    // Edits count once the window is set up (filling the fields is no edit).
    bool Ready(CWnd* self) const;
    bool m_ready = false;
};

class CFontAttribDlg : public shrgui::CDialogEx, public CFontAttribEditor {
    DECLARE_DYNAMIC(CFontAttribDlg)
    DECLARE_MESSAGE_MAP()
public:
    enum { IDD = 17818 };
    // -1: the library's template.
    explicit CFontAttribDlg(int templateId = -1, CWnd* parent = nullptr);

    bool m_showColour = true;
    bool m_underlineEnabled = true;
    bool m_strikeoutEnabled = true;
    int m_maxHeight = 720;
    bool m_colourFlag = false;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnDrawItem(int controlId, LPDRAWITEMSTRUCT drawItem) override;
    void OnFace();
    void OnHAlign();
    void OnVAlign();
    void OnStyleBox(UINT id);
    void OnHeight();
    void OnText();
    void OnColour(NMHDR* header, LRESULT* result);
};

class CFontPropPage : public CPropertyPage, public CFontAttribEditor {
    DECLARE_DYNCREATE(CFontPropPage)
    DECLARE_MESSAGE_MAP()
public:
    enum { IDD = 17824 };
    explicit CFontPropPage(int templateId = -1);

    shrgui::CSpinDoubleCtrl m_opacitySpin;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnDrawItem(int controlId, LPDRAWITEMSTRUCT drawItem) override;
    void OnFace();
    void OnHAlign();
    void OnVAlign();
    void OnStyleBox(UINT id);
    void OnHeight();
    void OnText();
    void OnColour(NMHDR* header, LRESULT* result);
    void OnOpacity();
};

}  // namespace plvc
