/*
 * Lets a button drop down a grid of symbols and take over the one clicked. SetSymbol stores the
 * current choice, DoDropDown copies it into a panel on the stack, and the panel's data exchange
 * puts the picked code back into its own m_code as it closes with IDOK. Only that code returns to
 * the button; set, face and colour are inputs.
 */
#include "SymbolPicker.h"

#include <shrgui/TableCtl.h>

namespace {

const DlgTemplate kSymbolPanel = {
    CSymbolSelDlg::IDD, nullptr, 140, 124, u"MS Sans Serif", 8,
    {{CSymbolSelDlg::IDC_NUMBER, DlgItemKind::Text, u"", 0, 0, 140, 10, SS_SUNKEN},
     {CSymbolSelDlg::IDC_GRID, DlgItemKind::Custom, nullptr, 0, 10, 140, 114, WS_BORDER | WS_TABSTOP,
      shrgui::CTableCtl::kClassName}}};

using plvc::CDropButton;
using plvc::CDropDownPanel;

}  // namespace

IMPLEMENT_DYNAMIC(CMarkerSelButton, CDropButton)

void CMarkerSelButton::SetSymbol(int setIndex, int code, const CString& face)
{
    m_setIndex = setIndex;
    m_code = code;
    m_face = face;
}

bool CMarkerSelButton::DoDropDown()
{
    CSymbolSelDlg panel(this);
    panel.m_setIndex = m_setIndex;
    panel.m_code = m_code;
    panel.m_face = m_face;
    panel.m_color = m_fillColor;
    // The button's code is written only after IDOK, so closing the panel any other way keeps the
    // old symbol and returns false.
    if (panel.DoModal() != IDOK) return false;
    m_code = panel.m_code;
    return true;
}

IMPLEMENT_DYNAMIC(CSymbolSelDlg, CDropDownPanel)

BEGIN_MESSAGE_MAP(CSymbolSelDlg, CDropDownPanel)
ON_NOTIFY(shrgui::TCN_CLICK, CSymbolSelDlg::IDC_GRID, OnGridClick)
END_MESSAGE_MAP()

CSymbolSelDlg::CSymbolSelDlg(CMarkerSelButton* owner) : plvc::CDropDownPanel(kSymbolPanel, owner) {}

BOOL CSymbolSelDlg::OnInitDialog()
{
    if (!plvc::CDropDownPanel::OnInitDialog()) return FALSE;
    // symbols of a set run from 0 to 255; anything else starts on the first
    const int code = m_code >= 0 && m_code <= 255 ? m_code : 0;
    // m_grid is bound to its control in DoDataExchange, so this has to follow the base
    // OnInitDialog. A code of 300 starts on symbol 0.
    m_grid.Initialize(4, 5, IDC_NUMBER, m_setIndex, code, m_face, 0);
    m_grid.SetColor(m_color);
    ShowAsDropDown();
    return TRUE;
}

void CSymbolSelDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, IDC_GRID, m_grid);
    // DoDropDown reads m_code after DoModal returns, when the grid window can no longer be asked.
    if (dx->m_bSaveAndValidate) m_code = m_grid.GetMarker();
}

void CSymbolSelDlg::OnGridClick(NMHDR*, LRESULT* result)
{
    PostCommand(IDOK);
    if (result) *result = 0;
}
