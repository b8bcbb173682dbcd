/*
 * Runs a WMS capabilities test inside a web view and ties its script to the wizard. Entering the
 * page builds a web page, exposes this object to the script and loads the test document; nothing
 * is tested until that document calls OnLoaded, which passes it the server URL. The script later
 * calls OnResult, whose outcome decides isComplete. Both callbacks catch and log exceptions rather
 * than let them out into the script engine. A waiting flag shared by the callbacks, cleanup and
 * destructor keeps the application's wait cursor balanced.
 */
#include "DataSourceInfoPage.h"

#include "Exceptions.h"
#include "JSHelpers.h"
#include "Log.h"
#include "PageLogging.h"
#include "PageResources.h"

#include <QApplication>
#include <QCoreApplication>
#include <QVBoxLayout>
#include <QWebFrame>
#include <QWebSettings>
#include <QWebView>
#include <QWizard>

namespace corla {

namespace {

constexpr const char16_t* kDataSourceInfoPageSource = u"src/DataSourceInfoPage";

void LogCaught(int line)
{
    Log(shr::LOG_ERROR, QStringLiteral("%1(%2): Caught a C++ exception inside a JS called callback.")
                            .arg(QString::fromUtf16(kDataSourceInfoPageSource))
                            .arg(line));
}

}  // namespace

namespace Ui {

void InfoPage::setupUi(QWizardPage* page)
{
    if (page->objectName().isEmpty()) page->setObjectName(QStringLiteral("InfoPage"));
    page->resize(400, 300);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHorizontalStretch(0);
    policy.setVerticalStretch(0);
    policy.setHeightForWidth(page->sizePolicy().hasHeightForWidth());
    page->setSizePolicy(policy);
    page->setMinimumSize(400, 300);
    page->setMaximumSize(16777215, 16777215);
    verticalLayout = new QVBoxLayout(page);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    // Created without a parent; addLayout below hands it to the outer layout, which the page owns.
    verticalLayout_2 = new QVBoxLayout();
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSizeConstraint(QLayout::SetMinimumSize);
    webView = new QWebView(page);
    webView->setObjectName(QStringLiteral("webView"));
    webView->setSizePolicy(policy);
    webView->setMaximumSize(16777215, 16777215);
    webView->setContextMenuPolicy(Qt::DefaultContextMenu);
    webView->setAcceptDrops(false);
    webView->setUrl(QUrl(QStringLiteral("about:blank")));
    verticalLayout_2->addWidget(webView);
    verticalLayout->addLayout(verticalLayout_2);
    retranslateUi(page);
}

void InfoPage::retranslateUi(QWizardPage* page)
{
    page->setWindowTitle(QCoreApplication::translate("InfoPage", "Server Information"));
}

}  // namespace Ui

DataSourceInfoPage::DataSourceInfoPage(QWidget* parent, std::shared_ptr<Ui::InfoPage> ui)
    : QWizardPage(parent), m_ui(std::move(ui))
{
    InitPageResources();
    m_ui->setupUi(this);
}

// The override cursor belongs to the whole application, so without this it would outlive a page
// destroyed in the middle of a test.
DataSourceInfoPage::~DataSourceInfoPage() { SetWaiting(false); }

void DataSourceInfoPage::initializePage()
{
    auto page = std::make_unique<WebPage>(nullptr);
    // Its traffic is logged, and an oversized answer is cut off.
    page->setNetworkAccessManager(new NetworkManagerLogger(nullptr, page->networkAccessManager(), page.get()));
    // The test page comes from the resources and asks the server; it reads
    // no local files.
    QWebSettings* settings = page->settings();
    settings->setAttribute(QWebSettings::DeveloperExtrasEnabled, true);
    settings->setAttribute(QWebSettings::AutoLoadImages, true);
    // The view must switch to the new page before the move on the next line, because that move
    // deletes the page of the previous visit.
    m_ui->webView->setPage(page.get());
    m_page = std::move(page);

    QWebFrame* frame = m_page->currentFrame();
    if (!frame) ThrowInternal(kDataSourceInfoPageSource, __LINE__);
    // Added now because the console line below names it before any document is loaded. Loading
    // clears the window object, hence the connection that adds it again.
    frame->addToJavaScriptWindowObject(QStringLiteral("dataSourceTest"), this);
    // The object stays reachable from every new document of the frame.
    connect(frame, &QWebFrame::javaScriptWindowObjectCleared, this,
            [this, frame] { frame->addToJavaScriptWindowObject(QStringLiteral("dataSourceTest"), this); });
    frame->evaluateJavaScript(QStringLiteral("console.log( dataSourceTest );"));
    frame->evaluateJavaScript(QStringLiteral("console.log(\"C++: Loading HTML.\");"));
    frame->load(QUrl(QStringLiteral("qrc:///QtTest/html/DataSourceTest.html")));
}

void DataSourceInfoPage::cleanupPage()
{
    SetWaiting(false);
    QWizardPage::cleanupPage();
}

bool DataSourceInfoPage::isComplete() const { return m_passed; }

void DataSourceInfoPage::OnLoaded()
{
    try {
        Log(shr::LOG_INFO, QStringLiteral("OnLoaded"));
        QWebFrame* frame = m_page ? m_page->currentFrame() : nullptr;
        if (!frame) ThrowInternal(kDataSourceInfoPageSource, __LINE__);
        // Gives the document the wizard page's own background; a grey of 240 in each channel
        // becomes rgb(240,240,240). The script relies on the test page having defined $.
        const QColor background = m_page->palette().color(backgroundRole());
        frame->evaluateJavaScript(QStringLiteral("$('body').css('background-color', 'rgb(%1,%2,%3)')")
                                      .arg(background.red())
                                      .arg(background.green())
                                      .arg(background.blue()));
        // Set before the script runs: if the test answered during the evaluation, OnResult would
        // clear the cursor first and a later call here would leave it on.
        SetWaiting(true);
        const QString url = wizard() ? wizard()->field(QStringLiteral("dataSourceUrl")).toString() : QString();
        Log(shr::LOG_INFO, QStringLiteral("Exec JS: testWmsGetCapabilities"));
        EvaluateWithHandler(frame, MakeTestCapabilitiesScript(url), QStringLiteral("window"), QStringLiteral("alert"));
    } catch (...) {
        LogCaught(__LINE__);
    }
}

void DataSourceInfoPage::OnResult(bool passedTest)
{
    try {
        // Stored before the signal, since QWizard reacts to completeChanged by asking isComplete
        // again.
        m_passed = passedTest;
        emit completeChanged();
        SetWaiting(false);
    } catch (...) {
        LogCaught(__LINE__);
    }
}

void DataSourceInfoPage::SetWaiting(bool waiting)
{
    // One wait cursor per running test, however often the page is entered.
    if (waiting == m_waiting) return;
    // Qt stacks override cursors, so each set needs exactly one restore. Only a change of the flag
    // gets here; cleanupPage followed by the destructor therefore restores once.
    m_waiting = waiting;
    if (waiting) QApplication::setOverrideCursor(Qt::WaitCursor);
    else QApplication::restoreOverrideCursor();
}

}  // namespace corla
