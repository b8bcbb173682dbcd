// Page 2 of the data-source wizard, "Server Information": the test page
// "DataSourceTest.html" in a web view asks the server at the wizard field
// "dataSourceUrl" for its WMS capabilities and shows what it answered. The
// wizard can finish only after a test passed. Started directly, the same
// page is the read-only server information (DataSourceWizard::ExecInfo).
//
// The page is exposed to the test page's script as `dataSourceTest`; the
// script calls OnLoaded when it is ready and OnResult with the outcome.
#pragma once

#include <QWizardPage>

#include <memory>

class QVBoxLayout;
class QWebView;

namespace corla {

class WebPage;

namespace Ui {

struct InfoPage {
    QVBoxLayout* verticalLayout = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QWebView* webView = nullptr;

    void setupUi(QWizardPage* page);
    void retranslateUi(QWizardPage* page);
};

}  // namespace Ui

class DataSourceInfoPage : public QWizardPage {
    Q_OBJECT
public:
    DataSourceInfoPage(QWidget* parent, std::shared_ptr<Ui::InfoPage> ui);
    ~DataSourceInfoPage() override;

    // A fresh web page each time; loads the test page, which starts the test.
    void initializePage() override;
    // Leaving the page backwards drops the wait cursor of a test that gave
    // no result; the outcome of the last one stays.
    void cleanupPage() override;
    // The outcome of the last test on this page (false before any).
    bool isComplete() const override;

    Q_INVOKABLE void OnLoaded();
    Q_INVOKABLE void OnResult(bool passedTest);

    WebPage* Page() const { return m_page.get(); }
    QWebView* View() const { return m_ui->webView; }

private:
    void SetWaiting(bool waiting);

    std::unique_ptr<WebPage> m_page;
    std::shared_ptr<Ui::InfoPage> m_ui;
    bool m_passed = false;
    bool m_waiting = false;  // the wait cursor is set while a test runs
};

}  // namespace corla
