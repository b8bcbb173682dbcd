// Page 0 of the data-source wizard: the source's name, type and server URL.
// While the URL is typed, the query items that ask a WMS server for its
// capabilities are taken out, so that the stored URL is the bare service
// address. The page registers the wizard field "dataSourceUrl".
#pragma once

#include <QColor>
#include <QWizardPage>

#include <memory>

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QWebView;

namespace corla {

namespace Ui {

// The page's widgets; the wizard holds the same record.
struct AddEditPage {
    QFormLayout* formLayout = nullptr;
    QLabel* nameLabel = nullptr;
    QLineEdit* nameLineEdit = nullptr;
    QLabel* typeLabel = nullptr;
    QComboBox* typeComboBox = nullptr;
    QLabel* uRLLabel = nullptr;
    QLineEdit* uRLLineEdit = nullptr;
    QWebView* webView = nullptr;

    void setupUi(QWizardPage* page);
    void retranslateUi(QWizardPage* page);
};

}  // namespace Ui

class DataSourceAddEditPage : public QWizardPage {
    Q_OBJECT
public:
    DataSourceAddEditPage(QWidget* parent, std::shared_ptr<Ui::AddEditPage> ui);

    void initializePage() override;
    bool isComplete() const override;

    // Shows a heading in `headingColour` and a body in the message view under
    // the form; both are shown as plain text.
    void ShowMessage(const QString& heading, const QString& body, const QColor& headingColour) const;

public slots:
    void onUrlChanged(const QString& url);

private:
    std::shared_ptr<Ui::AddEditPage> m_ui;
    bool m_fieldRegistered = false;
    bool m_rewriting = false;  // set while the page itself sets the URL edit's text
};

}  // namespace corla
