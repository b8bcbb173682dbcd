// "Rotate": the angle of Rotate, counter-clockwise in degrees, typed or set
// with the slider (thousandths of a degree).
#pragma once

#include <mfc/CString.h>
#include <shrgui/DialogEx.h>

class CSliderCtrl;

enum : int {
    IDC_ROTATE_ANGLE = 1019,
    IDC_ROTATE_SLIDER = 1357,
};

class CRotationDlg : public shrgui::CDialogEx {
    DECLARE_MESSAGE_MAP()
public:
    explicit CRotationDlg(CWnd* parent = nullptr);
    // The angle as text; the command reads it as a decimal number.
    CString m_strAngle;

    BOOL OnInitDialog() override;
    void OnOK() override;
    // The slider's position (moved or released) as the angle.
    void OnSlider();
    // Checks the typed angle: a wrong one is answered and the previous one
    // put back; a right one moves the slider. False when refused.
    bool CheckAngle();
    void OnAngleKillFocus() { CheckAngle(); }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    CSliderCtrl* Slider();
    // The angle with the document's decimals.
    static CString FormatAngle(double degrees);
};
