/*
 * Asks for an angle between -360 and 360 degrees, kept in step between an edit box and a slider.
 * The slider writes its position into m_strAngle and the edit as it is dragged; text typed in the
 * edit goes the other way through CheckAngle, when the edit loses the focus or on OK. The caller
 * can set m_strAngle before the dialog opens and reads it after OK.
 */
#include "RotationDlg.h"

#include "doc/PlotixDoc.h"
#include "doc/Units.h"
#include "view/DlgUtil.h"

#include <mfcwnd/Dialog.h>
#include <mfcwnd/SliderCtrl.h>

#include <cmath>

namespace {

constexpr int kRotateRangeInclusive = 4;
constexpr double kMaxDegrees = 360.0;
constexpr int kThousandths = 1000;

const DlgTemplate& RotationTemplate()
{
    static const DlgTemplate t{359,
                               u"Rotate",
                               200,
                               80,
                               u"Sans",
                               9,
                               {{-1, DlgItemKind::Text, u"&Counterclockwise &rotation in degrees:", 6, 6, 130, 10},
                                {IDC_ROTATE_ANGLE, DlgItemKind::Edit, u"", 140, 4, 54, 12},
                                {IDC_ROTATE_SLIDER, DlgItemKind::Custom, u"", 6, 22, 188, 16, 0, CSliderCtrl::kClassName},
                                {-1, DlgItemKind::Text, u"-360", 6, 40, 20, 10},
                                {-1, DlgItemKind::Text, u"360", 176, 40, 18, 10},
                                {IDOK, DlgItemKind::DefPushButton, u"OK", 44, 58, 50, 14},
                                {IDCANCEL, DlgItemKind::PushButton, u"Cancel", 106, 58, 50, 14}},
                               "plotix_spatial"};
    return t;
}

int Decimals()
{
    const CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    return doc ? doc->GetDecimals() : 2;
}

}  // namespace

BEGIN_MESSAGE_MAP(CRotationDlg, shrgui::CDialogEx)
ON_EN_KILLFOCUS(IDC_ROTATE_ANGLE, OnAngleKillFocus)
END_MESSAGE_MAP()

CRotationDlg::CRotationDlg(CWnd* parent) : shrgui::CDialogEx(RotationTemplate(), parent)
{
    m_strAngle.Format(u"%i", 0);
}

CString CRotationDlg::FormatAngle(double degrees) { return FormatFixed(Decimals(), degrees); }

CSliderCtrl* CRotationDlg::Slider() { return dynamic_cast<CSliderCtrl*>(GetDlgItem(IDC_ROTATE_SLIDER)); }

BOOL CRotationDlg::OnInitDialog()
{
    shrgui::CDialogEx::OnInitDialog();
    GetDlgItem(IDC_ROTATE_ANGLE)->SetWindowText(m_strAngle);
    if (CSliderCtrl* slider = Slider()) {
        slider->SetRange(-360 * kThousandths, 360 * kThousandths);
        slider->SetPageSize(50 * kThousandths);
        slider->SetLineSize(25 * kThousandths);
        // The text is the source of the first position: "12.5" becomes 12500.
        slider->SetPos(static_cast<int>(std::atof(m_strAngle.ToUtf8().c_str()) * kThousandths));
    }
    return TRUE;
}

LRESULT CRotationDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_HSCROLL && CWnd::FromHandlePermanent(reinterpret_cast<HWND>(lParam)) == Slider()) {
        const UINT code = LOWORD(wParam);
        if (code == TB_THUMBTRACK || code == TB_ENDTRACK) OnSlider();
        return 0;
    }
    return shrgui::CDialogEx::WindowProc(message, wParam, lParam);
}

void CRotationDlg::OnSlider()
{
    CSliderCtrl* slider = Slider();
    if (!slider) return;
    m_strAngle = FormatAngle(static_cast<double>(slider->GetPos()) / kThousandths);
    GetDlgItem(IDC_ROTATE_ANGLE)->SetWindowText(m_strAngle);
}

bool CRotationDlg::CheckAngle()
{
    double value = 0;
    // An accepted angle moves the slider but is not stored in m_strAngle, which OnOK fills from
    // the edit. So a refused angle gives way to the text m_strAngle last held, such as the one
    // from the slider.
    if (!GetDlgItemDouble(this, IDC_ROTATE_ANGLE, &value, kRotateRangeInclusive, -kMaxDegrees, kMaxDegrees, true)) {
        // the previous angle back, with the document's decimals
        m_strAngle = FormatAngle(std::atof(m_strAngle.ToUtf8().c_str()));
        mfcwnd::ReturnFocusToItem(this, IDC_ROTATE_ANGLE, m_strAngle);
        return false;
    }
    if (CSliderCtrl* slider = Slider()) slider->SetPos(static_cast<int>(value * kThousandths));
    return true;
}

void CRotationDlg::OnOK()
{
    // Enter in the edit does not leave it: the angle is checked here too
    if (!CheckAngle()) return;
    // Read only after the check, so that a refused text keeps the dialog open and never becomes
    // the result.
    GetDlgItem(IDC_ROTATE_ANGLE)->GetWindowText(m_strAngle);
    EndDialog(IDOK);
}
