// The modal "Layer Information" window: one layer of a data source as a
// two-column table of its title, name, description and the extra
// parameters that the server listed for it. It changes nothing.
#pragma once

#include "DataSource.h"

#include <commonlib/IHelp.h>

#include <QDialog>

#include <memory>

class QDialogButtonBox;
class QTableWidget;
class QVBoxLayout;

namespace corla {

namespace Ui {

struct LayerInfoDlg {
    QVBoxLayout* verticalLayout = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QTableWidget* layerTable = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};

}  // namespace Ui

class InfoLayerDlg : public QDialog {
    Q_OBJECT
public:
    InfoLayerDlg(const Layer& layer, QWidget* parent, std::shared_ptr<shr::IHelp> help);

    // Puts one row of trimmed name and value at `row` and counts it; a name
    // or value that is blank after trimming adds nothing (false).
    static bool AddRow(QTableWidget* table, const QString& name, const QString& value, int& row);

    QTableWidget* Table() const { return m_ui.layerTable; }

public slots:
    void onHelp();

private:
    std::shared_ptr<shr::IHelp> m_help;
    const QString m_helpTopic = QStringLiteral("Corla-InfoDataLayer.htm");
    Ui::LayerInfoDlg m_ui;
};

}  // namespace corla
