/*
 * Fills a read-only table window with one layer's data and passes a request for help to an
 * optional help object. The constructor has setupUi create the widgets first, then sends the fixed
 * fields and the layer's parameters through AddRow, which moves one shared row index forward. The
 * table starts at the largest size it could need and is cut to the filled rows at the end.
 */
#include "InfoLayerDlg.h"

#include "TextConversion.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace corla {

namespace Ui {

void LayerInfoDlg::setupUi(QDialog* dialog)
{
    if (dialog->objectName().isEmpty()) dialog->setObjectName(QStringLiteral("LayerInfoDlg"));
    dialog->resize(400, 300);
    dialog->setSizeGripEnabled(true);
    dialog->setModal(true);
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout_2 = new QVBoxLayout();
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    layerTable = new QTableWidget(dialog);
    layerTable->setObjectName(QStringLiteral("layerTable"));
    layerTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layerTable->setAlternatingRowColors(true);
    layerTable->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    layerTable->horizontalHeader()->setStretchLastSection(true);
    layerTable->verticalHeader()->setVisible(true);
    layerTable->verticalHeader()->setStretchLastSection(false);
    verticalLayout_2->addWidget(layerTable);
    verticalLayout->addLayout(verticalLayout_2);
    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setOrientation(Qt::Horizontal);
    // Ok ends the dialog through accept. Help only emits helpRequested, which the InfoLayerDlg
    // constructor connects to onHelp, so the window stays open.
    buttonBox->setStandardButtons(QDialogButtonBox::Help | QDialogButtonBox::Ok);
    verticalLayout->addWidget(buttonBox);
    retranslateUi(dialog);
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
}

void LayerInfoDlg::retranslateUi(QDialog* dialog)
{
    dialog->setWindowTitle(QCoreApplication::translate("LayerInfoDlg", "Layer Information"));
}

}  // namespace Ui

InfoLayerDlg::InfoLayerDlg(const Layer& layer, QWidget* parent, std::shared_ptr<shr::IHelp> help)
    : QDialog(parent), m_help(std::move(help))
{
    m_ui.setupUi(this);
    QTableWidget* table = m_ui.layerTable;
    // The rows must exist before AddRow sets items, as QTableWidget takes no item outside its
    // rows. With 4 parameters this makes 7 rows; if the description and one parameter are blank, 5
    // are filled and the last setRowCount drops the other 2.
    table->setRowCount(layer.params.size() + 3);
    table->setColumnCount(2);
    table->setHorizontalHeaderLabels({tr("Name"), tr("Description")});

    int row = 0;
    AddRow(table, tr("Title:"), layer.title, row);
    AddRow(table, tr("Name:"), layer.name, row);
    AddRow(table, tr("Description:"), layer.description, row);
    int paramRows = 0;
    for (auto it = layer.params.cbegin(); it != layer.params.cend(); ++it)
        if (AddRow(table, it.key(), it.value(), row)) ++paramRows;
    // Empty labels replace the row numbers that the vertical header would show by itself.
    table->setVerticalHeaderLabels(QStringList(QVector<QString>(3 + paramRows).toList()));
    table->setRowCount(row);

    table->resizeRowsToContents();
    table->resizeColumnsToContents();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    // Changing the window flags hides a window that is already shown, so this is done before the
    // dialog is first shown.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    connect(m_ui.buttonBox, &QDialogButtonBox::helpRequested, this, &InfoLayerDlg::onHelp);
}

bool InfoLayerDlg::AddRow(QTableWidget* table, const QString& name, const QString& value, int& row)
{
    const QString trimmedName = name.trimmed();
    const QString trimmedValue = value.trimmed();
    // Leaving before row is advanced lets the next call fill the same row, so blank entries leave
    // no gaps.
    if (trimmedName.isEmpty() || trimmedValue.isEmpty()) return false;
    table->setItem(row, 0, new QTableWidgetItem(trimmedName));
    table->setItem(row, 1, new QTableWidgetItem(trimmedValue));
    ++row;
    return true;
}

void InfoLayerDlg::onHelp()
{
    if (m_help) m_help->ShowHelp(QStringToGString(m_helpTopic), shr::GString());
}

}  // namespace corla
