#include "EnterDataAttr.h"

#include "ToolResources.h"
#include "doc/PlotixDoc.h"

#include <QHeaderView>
#include <QTableWidget>

namespace {

constexpr int kGridId = 7255;

QString ToQt(const CString& s) { return QString::fromUtf16(s.GetString()); }
CString FromQt(const QString& s) { return CString(reinterpret_cast<const char16_t*>(s.utf16())); }

}  // namespace

CEnterDataAttr::CEnterDataAttr(CWnd* parent) : shrgui::CDialogEx(EnterDataAttrTemplate(), parent) {}

BOOL CEnterDataAttr::OnInitDialog()
{
    shrgui::CDialogEx::OnInitDialog();
    QWidget* page = GetWidget();
    CWnd* placeholder = GetDlgItem(IDC_DATA_GRID_PLACE);
    QWidget* place = placeholder ? placeholder->GetWidget() : nullptr;
    if (!page || !place) return TRUE;

    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    const int count = doc ? doc->GetFieldCount() : 0;
    m_Values.assign(static_cast<std::size_t>(count), CString());

    m_pGrid = new QTableWidget(count, 1, page);
    m_pGrid->setObjectName(QString::number(kGridId));
    m_pGrid->setGeometry(place->geometry());
    place->hide();
    m_pGrid->setHorizontalHeaderLabels({QString()});
    m_pGrid->horizontalHeader()->setStretchLastSection(true);
    m_pGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_pGrid->verticalHeader()->setSectionsClickable(false);
    m_pGrid->horizontalHeader()->setSectionsClickable(false);
    m_pGrid->verticalHeader()->setDefaultSectionSize(20);
    QStringList names;
    for (int i = 0; i < count; ++i) {
        names << ToQt(doc->GetFieldName(i));
        const CString value = doc->GetDigitObjSett().GetDataValue(i);
        m_Values[static_cast<std::size_t>(i)] = value;
        m_pGrid->setItem(i, 0, new QTableWidgetItem(ToQt(value)));
    }
    m_pGrid->setVerticalHeaderLabels(names);
    m_pGrid->verticalHeader()->setMinimumWidth(120);
    m_pGrid->show();
    m_pGrid->raise();
    if (count > 0) m_pGrid->setCurrentCell(0, 0);
    m_pGrid->setFocus();
    return FALSE;  // the focus is set
}

void CEnterDataAttr::OnOK()
{
    if (m_pGrid) {
        for (int i = 0; i < static_cast<int>(m_Values.size()) && i < m_pGrid->rowCount(); ++i) {
            const QTableWidgetItem* item = m_pGrid->item(i, 0);
            m_Values[static_cast<std::size_t>(i)] = item ? FromQt(item->text()) : CString();
        }
    }
    shrgui::CDialogEx::OnOK();
}
