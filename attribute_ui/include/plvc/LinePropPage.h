// "Line Properties": a property page editing a working copy of a line
// (style, colour, width, end styles and their scale) with a live sample;
// `changed` says which properties the user touched.
#pragma once

#include <plvc/ColorPicker.h>
#include <plvc/LineData.h>
#include <plvc/LineStylePicker.h>

#include <mfcwnd/Controls.h>
#include <mfcwnd/PropertySheet.h>
#include <shrgui/SpinDoubleCtrl.h>

#include <cstdint>

namespace plvc {

// Bits of a line page's change mask.
enum : std::uint32_t {
    LINE_CHANGED_COLOR = 1,
    LINE_CHANGED_STYLE = 8,
    LINE_CHANGED_WIDTH = 16,
    LINE_CHANGED_ENDS = 32,
};

// The line-style item of a style number of the line-style button: a copy of
// the drawing library's complex style for 5000 and above, the entry of the
// process-wide table for 1000 to 4999, an empty item otherwise.
LINEITEM LineItemOfStyle(int style);

// The ids the line and line-fill pages share for the end styles.
enum : int {
    IDC_END_LABEL = 1000,
    IDC_SCALE_LABEL = 1001,
    IDC_START_LABEL = 1002,
    IDC_LINE_SAMPLE = 1072,
    IDC_ENDS_GROUP = 1073,
    IDC_START_CAP = 1074,
    IDC_END_SCALE = 1075,
    IDC_END_SCALE_SPIN = 1076,
    IDC_END_CAP = 1077,
};

class CLinePropPage : public CPropertyPage {
    DECLARE_DYNCREATE(CLinePropPage)
    DECLARE_MESSAGE_MAP()
public:
    enum {
        IDD = 17826,
        IDD_PLAIN = 17822,
        IDC_STYLE = 1068,
        IDC_COLOR = 1069,
        IDC_WIDTH = 1070,
        IDC_WIDTH_SPIN = 1071,
    };
    // Template -1: 17826 with end styles, 17822 without.
    explicit CLinePropPage(bool endStyles = true, int templateId = -1, int unused = 30);

    CColorButton m_colourButton;
    CLineStyleButton m_styleButton;
    shrgui::CSpinDoubleCtrl m_endScaleSpin;
    shrgui::CSpinDoubleCtrl m_widthSpin;
    CComboBox m_startList;
    CComboBox m_endList;
    int m_templateId;
    CLineData m_data;
    std::uint32_t m_changed = 0;
    bool m_endStyles;
    bool m_colourFlag = false;
    int m_unused;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnDrawItem(int controlId, LPDRAWITEMSTRUCT drawItem) override;
    void OnColour(NMHDR* header, LRESULT* result);
    void OnStyle(NMHDR* header, LRESULT* result);
    void OnWidthChange();
    void OnEndScaleChange();
    void OnStartCap();
    void OnEndCap();

private:
    // Whether the template has the end-style controls.
    bool HasEndControls() const;
    void Changed(std::uint32_t bit, bool modified);
    // Edits count once the page is set up (filling the fields is no edit).
    bool m_ready = false;
};

}  // namespace plvc
