#include "EnterDataAttr.h"

#include "ToolResources.h"
#include "doc/PlotixDoc.h"

namespace {

constexpr UINT kGridId = 7255;

}  // namespace

CEnterDataAttr::CEnterDataAttr(CWnd* parent) : shrgui::CDialogEx(EnterDataAttrTemplate(), parent) {}

BOOL CEnterDataAttr::OnInitDialog()
{
    shrgui::CDialogEx::OnInitDialog();
    CRect rect;
    if (CWnd* place = GetDlgItem(IDC_DATA_GRID_PLACE)) {
        place->GetWindowRect(&rect);
        CPoint corners[2] = {rect.TopLeft(), rect.BottomRight()};
        ScreenToClient(&corners[0]);
        ScreenToClient(&corners[1]);
        rect = CRect(corners[0], corners[1]);
        place->ShowWindow(SW_HIDE);
    }
    m_Grid.Create(rect, this, kGridId);
    m_Grid.SetFixedColumnCount(1);
    m_Grid.SetColumnCount(2);

    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    const int count = doc ? doc->GetFieldCount() : 0;
    m_Grid.SetRowCount(count);
    m_Values.assign(static_cast<std::size_t>(count), CString());
    m_Grid.SetSingleRowSelection(TRUE);
    m_Grid.SetSingleColSelection(TRUE);
    m_Grid.SetFixedRowSelection(FALSE);
    m_Grid.SetFixedColumnSelection(FALSE);
    m_Grid.SetListMode(TRUE);
    m_Grid.SetColumnResize(FALSE);
    m_Grid.SetColumnWidth(0, 120);
    m_Grid.SetColumnWidth(1, 170);
    for (int i = 0; i < count; ++i) {
        const CString value = doc->GetDigitObjSett().GetDataValue(i);
        m_Values[static_cast<std::size_t>(i)] = value;
        m_Grid.SetItemText(i, 0, doc->GetFieldName(i));
        m_Grid.SetItemText(i, 1, value);
    }
    m_Grid.SetFocus();
    if (count > 0) m_Grid.SetFocusCell(0, 1);
    return FALSE;  // the focus is set
}

void CEnterDataAttr::OnOK()
{
    for (int i = 0; i < static_cast<int>(m_Values.size()) && i < m_Grid.GetRowCount(); ++i)
        m_Values[static_cast<std::size_t>(i)] = m_Grid.GetItemText(i, 1);
    shrgui::CDialogEx::OnOK();
}
