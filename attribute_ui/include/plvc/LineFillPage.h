// "Line-Fill": one property page editing the outline and the fill of an
// area, with a line sample and a fill sample outlined with the line. The
// line side works as the "Line Properties" page, the fill side as the
// "Fill Properties" page; each side keeps its own change mask.
#pragma once

#include <plvc/ColorPicker.h>
#include <plvc/FillData.h>
#include <plvc/FillPropPage.h>
#include <plvc/LineData.h>
#include <plvc/LinePropPage.h>
#include <plvc/LineStylePicker.h>
#include <plvc/PatternPicker.h>

#include <mfcwnd/Controls.h>
#include <mfcwnd/PropertySheet.h>
#include <shrgui/SpinDoubleCtrl.h>

#include <cstdint>

namespace plvc {

class CLineFillPage : public CPropertyPage {
    DECLARE_DYNCREATE(CLineFillPage)
    DECLARE_MESSAGE_MAP()
public:
    enum {
        IDD = 2103,          // with the cover modes
        IDD_NO_COVER = 21031,
        IDC_PATTERN = 1097,
        IDC_FOREGROUND = 1098,
        IDC_BACKGROUND_SWITCH = 1099,
        IDC_BACKGROUND = 1100,
        IDC_LINE_COLOR = 1101,
        IDC_STYLE = 1102,
        IDC_WIDTH = 1103,
        IDC_WIDTH_SPIN = 1104,
        IDC_FILL_SAMPLE = 1105,
        IDC_SCALE = 1106,
        IDC_SCALE_SPIN = 1107,
        IDC_COVER_GROUP = 2120,
        IDC_TILING = 2121,
        IDC_STRETCHING = 2122,
    };
    // Template -1: 2103 when the library offers picture fills, else 21031.
    explicit CLineFillPage(int templateId = -1, int unused = 30);

    int m_templateId;
    CString m_caption;
    CLineData m_line;
    CFillData m_fill;
    CColorButton m_lineColourButton;
    CLineStyleButton m_styleButton;
    shrgui::CSpinDoubleCtrl m_widthSpin;
    shrgui::CSpinDoubleCtrl m_endScaleSpin;
    CComboBox m_startList;
    CComboBox m_endList;
    CColorButton m_foreButton;
    CColorButton m_backButton;
    CPatternButton m_patternButton;
    shrgui::CSpinDoubleCtrl m_scaleSpin;
    std::uint16_t m_lineChanged = 0;
    std::uint16_t m_fillChanged = 0;
    bool m_endStyles = true;
    bool m_colourFlag = false;
    int m_unused;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnDrawItem(int controlId, LPDRAWITEMSTRUCT drawItem) override;
    void OnForeground(NMHDR* header, LRESULT* result);
    void OnBackground(NMHDR* header, LRESULT* result);
    void OnBackgroundSwitch();
    void OnPattern(NMHDR* header, LRESULT* result);
    void OnCover();
    void OnScaleChange();
    void OnLineColour(NMHDR* header, LRESULT* result);
    void OnStyle(NMHDR* header, LRESULT* result);
    void OnWidthChange();
    void OnEndScaleChange();
    void OnStartCap();
    void OnEndCap();

private:
    void FillChanged(std::uint16_t bit, bool modified);
    void LineChanged(std::uint16_t bit, bool bothSamples);
};

}  // namespace plvc
