// "Fill Properties": a property page editing a working copy of a fill
// (pattern, colours, background opacity, pattern scale, cover mode) with a
// live sample; `changed` says which properties the user touched.
#pragma once

#include <plvc/ColorPicker.h>
#include <plvc/FillData.h>
#include <plvc/PatternPicker.h>
#include <plvc/SpinIntCtrl.h>

#include <mfcwnd/PropertySheet.h>
#include <shrgui/SpinDoubleCtrl.h>

#include <cstdint>

namespace plvc {

// Bits of a fill page's change mask.
enum : std::uint32_t {
    FILL_CHANGED_FOREGROUND = 1,
    FILL_CHANGED_BACKGROUND = 2,
    FILL_CHANGED_BACKGROUND_SWITCH = 4,
    FILL_CHANGED_PATTERN = 8,
    FILL_CHANGED_SCALE = 16,
    FILL_CHANGED_COVER = 32,
};

// The background opacity in percent of an alpha and back, each rounded half away from zero.
int AlphaToOpacityPercent(BYTE alpha);
BYTE OpacityPercentToAlpha(int percent);

class CFillPropPage : public CPropertyPage {
    DECLARE_DYNCREATE(CFillPropPage)
    DECLARE_MESSAGE_MAP()
public:
    enum {
        IDD = 4100,
        IDC_FOREGROUND = 1092,
        IDC_BACKGROUND = 1093,
        IDC_PATTERN = 1094,
        IDC_SAMPLE = 1095,
        IDC_COVER_GROUP = 2120,
        IDC_TILING = 2121,
        IDC_STRETCHING = 2122,
        IDC_SCALE = 22047,
        IDC_SCALE_SPIN = 22048,
        IDC_OPACITY = 22076,
        IDC_OPACITY_SPIN = 22077,
    };
    explicit CFillPropPage(int unused = 2100);

    CColorButton m_foreButton;
    CColorButton m_backButton;
    CPatternButton m_patternButton;
    shrgui::CSpinDoubleCtrl m_scaleSpin;
    CSpinIntCtrl m_opacitySpin;
    int m_templateId = IDD;
    CFillData m_data;
    bool m_colourFlag = false;
    std::uint32_t m_changed = 0;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnDrawItem(int controlId, LPDRAWITEMSTRUCT drawItem) override;
    void OnForeground(NMHDR* header, LRESULT* result);
    void OnBackground(NMHDR* header, LRESULT* result);
    void OnPattern(NMHDR* header, LRESULT* result);
    void OnCover();
    void OnScaleChange();
    void OnOpacityChange();

private:
    void Changed(std::uint32_t bit, bool modified);
};

}  // namespace plvc
