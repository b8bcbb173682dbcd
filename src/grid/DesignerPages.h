// The "Graticule and Grid Designer": the Graticule page, the Grid page and
// the sheet that shows them by the active calibration's system. Each page
// edits a working copy of the document's options and, when applied after a
// change, rebuilds its overlay and stores the options.
#pragma once

#include "Overlay.h"

#include <mfcwnd/Controls.h>
#include <mfcwnd/PropertySheet.h>
#include <plvc/Buttons.h>
#include <plvc/SpinIntCtrl.h>
#include <shrgui/SpinDoubleCtrl.h>

class CPlotixDoc;

namespace plotix_grid {

class COverlayPage : public CPropertyPage {
    DECLARE_DYNAMIC(COverlayPage)
public:
    COverlayPage(const DlgTemplate& dialogTemplate, CPlotixDoc& doc, OverlayKind kind);

    BOOL OnApply() override;

    // The page's values; the controls show them while the page is open.
    CGridGratOpts m_opts;
    bool m_dirty = false;

    // The up-down arrows of the label frequency, tick size, label angle
    // and decimals fields, X then Y.
    plvc::CSpinIntCtrl m_XFreqSpin, m_YFreqSpin;
    shrgui::CSpinDoubleCtrl m_XTickSpin, m_YTickSpin;
    shrgui::CSpinDoubleCtrl m_XAngleSpin, m_YAngleSpin;
    plvc::CSpinIntCtrl m_XDecimalsSpin, m_YDecimalsSpin;
    // The buttons that show the X and Y line styles.
    plvc::CLineButton m_XLineButton, m_YLineButton;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Loads the working copy from the document, as the page opens.
    virtual void LoadOptions() = 0;
    virtual void SetDefaultRanges() = 0;
    virtual bool Build() = 0;
    virtual CGridGratOpts& StoredOptions() = 0;
    // Fills the page's own controls after the shared ones show the values.
    virtual void ShowExtraControls() {}
    void MarkChanged();
    void ShowAngleState();
    void ShowLineStyles();
    // The attribute sheet on the axis's line style or label font.
    void EditLineStyle(CLineAttr& style);
    void EditLabelFont(CTextAttr& font);

    CPlotixDoc& m_doc;
    OverlayKind m_kind;
    bool m_loading = false;
};

class CGraticulePage : public COverlayPage {
public:
    explicit CGraticulePage(CPlotixDoc& doc);

protected:
    void LoadOptions() override;
    void SetDefaultRanges() override;
    bool Build() override;
    CGridGratOpts& StoredOptions() override;
};

class CGridPage : public COverlayPage {
public:
    explicit CGridPage(CPlotixDoc& doc);
    CComboBox m_Units;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void ShowExtraControls() override;
    void LoadOptions() override;
    void SetDefaultRanges() override;
    bool Build() override;
    CGridGratOpts& StoredOptions() override;
};

class CGratGridDlg : public CPropertySheet {
public:
    CGratGridDlg(CPlotixDoc& doc, CWnd* parent);
    CGraticulePage m_Graticule;
    CGridPage m_Grid;

protected:
    BOOL OnInitDialog() override;
};

// Opens the designer on the document.
void RunGraticuleDesigner(CPlotixDoc& doc);
// Installs the designer as the view's "&Graticule and Grid..." command.
void InstallGraticuleCommand();

}  // namespace plotix_grid
