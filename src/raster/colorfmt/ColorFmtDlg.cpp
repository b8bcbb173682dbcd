/*
 * Lets the user pick one of six colour formats and converts a backdrop's bitmap to it. One button
 * table feeds both the dialog template and the lookup from control id to format code. A click
 * stores the code in m_ColorFormat; OnOK opens the image step, converts under a progress window
 * and closes.
 */
#include "ColorFmtDlg.h"

#include "raster/ImageDialogs.h"
#include "raster/RasterModule.h"

#include "doc/PlotixDoc.h"
#include "objects/BitmapBackdrop.h"
#include "objects/BitmapColorFormat.h"
#include "objects/PlxProgress.h"

#include <plotix_err/ErrorReporter.h>

#include <mfcwnd/DialogProc.h>
#include <mfcwnd/WaitCursor.h>
#include <vtrender/GBitmapImage.h>

namespace {

struct FormatButton {
    int id;
    const char16_t* text;
    // Must not be 0, which FormatOfButton returns for an id that is not in the table.
    int format;
};

// In screen order.
constexpr FormatButton kButtons[] = {
    {IDC_COLORFMT_GRAY1, u"1 bit/pixel Grayscale", 1},
    {IDC_COLORFMT_GRAY8, u"8 bits/pixel Grayscale", 3},
    {IDC_COLORFMT_INDEXED1, u"1 bit/pixel Indexed Color", 6},
    {IDC_COLORFMT_INDEXED4, u"4 bits/pixel Indexed Color", 7},
    {IDC_COLORFMT_INDEXED8, u"8 bits/pixel Indexed Color", 8},
    {IDC_COLORFMT_RGB24, u"24 bits/pixel True Color", 9},
};

const DlgTemplate& ColorFmtTemplate()
{
    static const DlgTemplate t = [] {
        DlgTemplate d{409, u"Change Color Format", 190, 118, u"Sans", 9, {}, kRasterModule};
        d.items.push_back({-1, DlgItemKind::GroupBox, u"Select New Format", 6, 4, 124, 108});
        int y = 18;
        for (const FormatButton& b : kButtons) {
            d.items.push_back({b.id, DlgItemKind::RadioButton, b.text, 12, y, 112, 10});
            // The six rows start at 18, 33 and so on to 93, and the last ends at 103, inside the
            // group box's bottom edge at 112; a seventh would overrun it.
            y += 15;
        }
        d.items.push_back({IDOK, DlgItemKind::DefPushButton, u"OK", 138, 6, 46, 14});
        d.items.push_back({IDCANCEL, DlgItemKind::PushButton, u"Cancel", 138, 24, 46, 14});
        return d;
    }();
    return t;
}

}  // namespace

int CColorFmtDlg::FormatOfButton(int id)
{
    for (const FormatButton& b : kButtons)
        if (b.id == id) return b.format;
    return 0;
}

CColorFmtDlg::CColorFmtDlg(CDrawObject* obj, CWnd* parent) : shrgui::CDialogEx(ColorFmtTemplate(), parent), pObj(obj)
{
    Passert(pObj);
}

BOOL CColorFmtDlg::OnInitDialog()
{
    shrgui::CDialogEx::OnInitDialog();
    // The ids 1297 to 1303 span all six buttons, so the others are cleared. The format stored next
    // must match the button checked here.
    CheckRadioButton(GetSafeHwnd(), IDC_COLORFMT_GRAY1, IDC_COLORFMT_INDEXED1, IDC_COLORFMT_RGB24);
    m_ColorFormat = 9;
    return TRUE;
}

BOOL CColorFmtDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Clicks on OK and Cancel look up as 0 and go on to the base class.
    if (HIWORD(wParam) == BN_CLICKED)
        if (const int format = FormatOfButton(LOWORD(wParam))) {
            m_ColorFormat = format;
            return TRUE;
        }
    return shrgui::CDialogEx::OnCommand(wParam, lParam);
}

void CColorFmtDlg::OnOK()
{
    auto* backdrop = dynamic_cast<CBitmapBackdrop*>(pObj);
    if (!backdrop) return;  // only a backdrop's colours change; the dialog stays open
    // The step is opened before the conversion, while the backdrop still has its old pixels.
    if (m_pDoc) OpenImageStep(*m_pDoc, nullptr, *backdrop);
    vtd::GBitmapImage* srcBmp = backdrop->GetImage();
    Passert(srcBmp);
    {
        CWaitCursor wait;
        GPlxProgress progress(u"Change Color Format...", 2, 100);
        ChangeBitmapColorFormat(*srcBmp, m_ColorFormat, &progress);
    }
    EndDialog(IDOK);
}
