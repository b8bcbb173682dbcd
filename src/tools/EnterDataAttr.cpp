/*
 * Lets the user edit a document's data fields in a two-column grid and hands the texts back in
 * m_Values. OnInitDialog takes the grid's size from a hidden placeholder and copies each
 * digitizing default into both m_Values and the grid; OnOK reads the second column back. Field i,
 * grid row i and m_Values[i] share one index, so rows must keep the field order. Cancel doesn't
 * read the grid, which leaves the defaults in m_Values.
 */
#include "EnterDataAttr.h"

#include "doc/PlotixDoc.h"

#include <mfcwnd/Dialog.h>
#include <plotix_err/ErrorReporter.h>

#include <climits>

namespace {

const DlgTemplate kEnterDataTemplate{246,
                                     u"Enter Object Data",
                                     212,
                                     181,
                                     u"MS Sans Serif",
                                     8,
                                     {{CEnterDataAttr::IDC_GRID_PLACE, DlgItemKind::Text, u"", 7, 7, 198, 148},
                                      {IDOK, DlgItemKind::DefPushButton, u"&OK", 101, 160, 50, 14},
                                      {IDCANCEL, DlgItemKind::PushButton, u"&Cancel", 155, 160, 50, 14}}};

}  // namespace

// m_pDoc stays null when there is neither a given nor a current document; OnInitDialog then shows
// an empty grid.
CEnterDataAttr::CEnterDataAttr(CWnd* parent, CPlotixDoc* doc)
    : shrgui::CDialogEx(kEnterDataTemplate, parent), m_pDoc(doc ? doc : CPlotixDoc::GetCurrent()), m_Grid(0, 0, 0, 0)
{
}

BOOL CEnterDataAttr::OnInitDialog()
{
    shrgui::CDialogEx::OnInitDialog();
    CRect place;
    if (CWnd* placeholder = GetDlgItem(IDC_GRID_PLACE)) {
        // GetWindowRect answers in screen coordinates, but a child window is created in its
        // parent's client coordinates, so both corners are converted first.
        placeholder->GetWindowRect(&place);
        CPoint topLeft = place.TopLeft(), bottomRight = place.BottomRight();
        ScreenToClient(&topLeft);
        ScreenToClient(&bottomRight);
        place = CRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
        placeholder->ShowWindow(SW_HIDE);
    }
    m_Grid.Create(place, this, kGridId, WS_CHILD | WS_VISIBLE | WS_TABSTOP);
    m_Grid.SetFixedColumnCount(1);
    m_Grid.SetColumnCount(2);
    // Without a document n is 0, so the loop below never reaches m_pDoc.
    const int n = m_pDoc ? m_pDoc->m_DataListMgr.GetFieldCount() : 0;
    if (n >= INT_MAX) {
        plotix_err::CErrorReporter::Instance().WarnMsg(
            plotix_err::CErrorReporter::STYLE_WARNING,
            u"This document has more fields than the grid can represent (2,147,483,648)! ", nullptr,
            plotix_err::SourceName(__FILE__), __LINE__);
        EndDialog(IDCANCEL);
        return TRUE;
    }
    m_Grid.SetRowCount(n);
    m_Values.SetSize(n);
    m_Grid.SetSingleRowSelection(TRUE);
    m_Grid.SetSingleColSelection(TRUE);
    m_Grid.SetFixedRowSelection(FALSE);
    m_Grid.SetFixedColumnSelection(FALSE);
    m_Grid.SetListMode(TRUE);
    m_Grid.SetEditable(TRUE);
    m_Grid.SetColumnWidth(0, 120);
    m_Grid.SetColumnWidth(1, 170);
    m_Grid.MoveWindow(CRect(0, 0, place.Width(), place.Height()));
    for (int i = 0; i < n; ++i) {
        m_Grid.SetItemText(i, 0, m_pDoc->m_DataListMgr.GetFieldName(i).GetString());
        m_Values[i] = m_pDoc->GetDigitObjSett().GetDataValue(i);
        m_Grid.SetItemText(i, 1, m_Values[i].GetString());
    }
    m_Grid.SetFocus();
    m_Grid.SetFocusCell(0, 1);
    return FALSE;  // the focus is set
}

void CEnterDataAttr::OnOK()
{
    const int n = static_cast<int>(m_Values.GetSize());
    // The cells are read before the base call, because that call ends the dialog.
    for (int i = 0; i < n; ++i) m_Values[i] = m_Grid.GetItemText(i, 1);
    shrgui::CDialogEx::OnOK();
}
