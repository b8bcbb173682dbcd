// The data-source wizard: its page order and modes, the records it makes,
// and its server test against the loopback MapServer (plain and over TLS),
// with hostile answers shown as text.
#include "CorlaTestSupport.h"
#include "DataSourceAddEditPage.h"
#include "DataSourceInfoPage.h"
#include "DataSourceWizard.h"
#include "LoopbackWms.h"
#include "PageLogging.h"
#include "TextConversion.h"

#include <commonlib/Exception.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTest>
#include <QWebFrame>

#include <gtest/gtest.h>

namespace {

using corla::DataSourceWizard;
using corla_test::LoopbackWms;

using corla_test::RecordingHelp;

// A WMS record whose favourites, parameters and licence key are filled in too, so that a test
// notices when a load or an edit loses them. userEditable is not set here; tests that depend on it
// set it themselves.
corla::DataSource Stored()
{
    corla::DataSource ds;
    ds.key = QStringLiteral("0f0e0d0c-0b0a-4908-8706-050403020100");
    ds.title = QStringLiteral("Stored");
    ds.type = QStringLiteral("WMS");
    ds.url = QStringLiteral("http://127.0.0.1/wms");
    ds.favorites = {QStringLiteral("roads"), QStringLiteral("grey")};
    ds.licenseKey = QStringLiteral("secret");
    ds.params = {{QStringLiteral("isLayer"), QStringLiteral("true")}, {QStringLiteral("layerName"), QStringLiteral("grey")}};
    return ds;
}

TEST(DataSourceWizard, WmsGoesFromTheAddressToTheServerTest)
{
    corla_test::EnsureGui();
    DataSourceWizard wizard(nullptr, "Corla-AddDataSource.htm");
    EXPECT_EQ(wizard.AddEditUi().typeComboBox->count(), 1);
    EXPECT_EQ(wizard.AddEditUi().typeComboBox->itemText(0), QStringLiteral("WMS: Web Map Service"));
    EXPECT_TRUE(wizard.AddEditUi().uRLLineEdit->isEnabled());
    EXPECT_FALSE(wizard.windowIcon().availableSizes().isEmpty());
    EXPECT_EQ(wizard.minimumSize(), QSize(450, 400));
    // QWizard has no current page until it is shown; before this line currentId() would be -1.
    wizard.show();
    EXPECT_EQ(wizard.currentId(), DataSourceWizard::AddEditPageId);
    EXPECT_EQ(wizard.nextId(), DataSourceWizard::InfoPageId);
    wizard.next();
    EXPECT_EQ(wizard.currentId(), DataSourceWizard::InfoPageId);
    // -1 is QWizard's sign for the last page: a WMS source makes no stop at the licence key.
    EXPECT_EQ(wizard.nextId(), -1);
    // Reaching the last page does not enable Finish; that takes a passed server test, and no
    // address was even typed here.
    EXPECT_FALSE(wizard.button(QWizard::FinishButton)->isEnabled());
    wizard.reject();
}

TEST(DataSourceWizard, NewRecordsGetFreshKeysAndEditsKeepWhatThePagesDoNotShow)
{
    corla_test::EnsureGui();
    // Collects the keys of both wizards; a repeated key would leave one entry, not two.
    QSet<QString> keys;
    for (int i = 0; i < 2; ++i) {
        DataSourceWizard wizard(nullptr, "Corla-AddDataSource.htm");
        wizard.AddEditUi().nameLineEdit->setText(QStringLiteral("New"));
        wizard.AddEditUi().uRLLineEdit->setText(QStringLiteral("http://h/wms"));
        const corla::DataSource ds = wizard.GetDataSource();
        // The text form of a UUID without braces: 32 hex digits and 4 hyphens.
        ASSERT_EQ(ds.key.size(), 36);
        // Groups of 8, 4 and 4 digits put the version digit at 8 + 1 + 4 + 1 = 14 and the variant
        // digit at 14 + 4 + 1 = 19. A random UUID has 4 in the first place and 8, 9, a or b in the
        // second.
        EXPECT_EQ(ds.key[14], QLatin1Char('4'));
        EXPECT_TRUE(QStringLiteral("89ab").contains(ds.key[19]));
        EXPECT_EQ(ds.title, QStringLiteral("New"));
        EXPECT_EQ(ds.type, QStringLiteral("WMS"));
        EXPECT_EQ(ds.url, QStringLiteral("http://h/wms"));
        EXPECT_TRUE(ds.userEditable && ds.favorites.isEmpty() && ds.params.isEmpty() && ds.licenseKey.isEmpty());
        keys.insert(ds.key);
    }
    EXPECT_EQ(keys.size(), 2);

    // An edit keeps the key, the favourites, the parameters and, since WMS
    // shows no key field, the licence key.
    DataSourceWizard wizard(nullptr, "Corla-EditDataSource.htm");
    corla::DataSource stored = Stored();
    stored.userEditable = true;
    wizard.LoadDataSource(stored);
    EXPECT_EQ(wizard.field(QStringLiteral("dataSourceUrl")).toString(), stored.url);
    wizard.AddEditUi().nameLineEdit->setText(QStringLiteral("Renamed"));
    const corla::DataSource edited = wizard.GetDataSource();
    EXPECT_EQ(edited.title, QStringLiteral("Renamed"));
    EXPECT_EQ(edited.key, stored.key);
    EXPECT_EQ(edited.favorites, stored.favorites);
    EXPECT_EQ(edited.params, stored.params);
    EXPECT_EQ(edited.licenseKey, stored.licenseKey);
    EXPECT_TRUE(edited.userEditable);
}

TEST(DataSourceWizard, LoadingLocksReadOnlyRecordsAndRefusesUnknownTypes)
{
    corla_test::EnsureGui();
    {
        DataSourceWizard wizard(nullptr, "Corla-ViewDataSource.htm");
        corla::DataSource stored = Stored();
        stored.userEditable = false;
        wizard.LoadDataSource(stored);
        const auto& ui = wizard.AddEditUi();
        EXPECT_FALSE(ui.typeComboBox->isEnabled());
        EXPECT_FALSE(ui.nameLineEdit->isEnabled());
        EXPECT_FALSE(ui.uRLLineEdit->isEnabled());
        // The licence key is filled in and locked as well, although a WMS wizard goes from the
        // address page directly to the server test.
        EXPECT_FALSE(wizard.KeyUi().licenseKeyLineEdit->isEnabled());
        EXPECT_EQ(ui.nameLineEdit->text(), stored.title);
        EXPECT_EQ(ui.uRLLineEdit->text(), stored.url);
        EXPECT_EQ(wizard.KeyUi().licenseKeyLineEdit->text(), stored.licenseKey);
    }
    // The type has to match exactly: the lower-case spelling and an empty type are refused just
    // like a foreign one.
    for (const char* type : {"wms", "", "WFS"}) {
        SCOPED_TRACE(type);
        DataSourceWizard wizard(nullptr, "Corla-EditDataSource.htm");
        corla::DataSource stored = Stored();
        stored.type = QString::fromUtf8(type);
        EXPECT_THROW(wizard.LoadDataSource(stored), shr::InternalErrorException);
    }
}

TEST(DataSourceWizard, ServerInformationShowsOnlyOkAndHelp)
{
    corla_test::EnsureGui();
    // Shared, because the wizard takes it too and the test reads the recorded calls after the
    // dialog has closed.
    auto help = std::make_shared<RecordingHelp>();
    DataSourceWizard wizard(help, "Corla-InfoDataSource.htm");
    std::vector<QString> shown;
    // Differs from -1, QWizard's value for no current page, so it shows if the callback below
    // never ran.
    int startId = -2;
    QString url;
    // ExecInfo() returns when the dialog closes, so what is visible has to be collected from
    // inside, by this callback. Another dialog turning up is rejected, or it would hold up the
    // test.
    corla_test::BoxAnswerer answer([&](QDialog* d) {
        if (d != &wizard) return d->reject();
        startId = wizard.currentId();
        url = wizard.field(QStringLiteral("dataSourceUrl")).toString();
        for (auto which : {QWizard::BackButton, QWizard::NextButton, QWizard::CommitButton, QWizard::FinishButton,
                           QWizard::CancelButton, QWizard::HelpButton})
            if (wizard.button(which)->isVisible()) shown.push_back(wizard.button(which)->text());
        wizard.button(QWizard::HelpButton)->click();
        wizard.button(QWizard::CancelButton)->click();
    });
    wizard.ExecInfo(Stored());
    EXPECT_EQ(startId, DataSourceWizard::InfoPageId);
    EXPECT_EQ(url, Stored().url);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], QStringLiteral("OK"));
    EXPECT_EQ(shown[1], wizard.buttonText(QWizard::HelpButton));
    ASSERT_FALSE(help->shown.empty());
    EXPECT_EQ(help->shown.front().first, QStringLiteral("Corla-InfoDataSource.htm"));
}

// ---------------------------------------------------------------- server test

// A wizard that tests the typed address on its page 2.
struct ServerTest {
    DataSourceWizard wizard{nullptr, "Corla-AddDataSource.htm"};
    int results = 0;
    corla_test::BoxAnswerer alerts;  // a script error would show the page's alert

    ServerTest()
    {
        // Connected before the wizard is shown, so that no result can slip by uncounted.
        QObject::connect(wizard.InfoPage(), &QWizardPage::completeChanged, [this] { ++results; });
        wizard.show();
        wizard.AddEditUi().nameLineEdit->setText(QStringLiteral("Test"));
    }
    // Ends the wizard while results, which the signal handler writes to, still exists.
    ~ServerTest() { wizard.reject(); }

    // Types the address, goes to the test and waits for its result.
    bool Run(const QString& url)
    {
        // Lets one wizard run several tests: a second call first returns from the result page to
        // the address page.
        if (wizard.currentId() != DataSourceWizard::AddEditPageId) wizard.back();
        wizard.AddEditUi().uRLLineEdit->setText(url);
        // Read before next(), so that a result arriving during that call counts too. Run() is
        // false if none comes within 60 seconds.
        const int before = results;
        wizard.next();
        return QTest::qWaitFor([&] { return results > before; }, 60000);
    }
    QString Js(const QString& script) const
    {
        // The page is looked up at each call, because a new visit to the info page brings a new
        // one. Results are turned into text whatever their type, so a script's number 0 compares
        // as "0".
        return wizard.InfoPage()->Page()->mainFrame()->evaluateJavaScript(script).toString();
    }
    QString Heading() const { return Js(QStringLiteral("$('#result').text()")); }
    QString Status() const { return Js(QStringLiteral("$('#status').text()")); }
    bool Finish() const { return wizard.button(QWizard::FinishButton)->isEnabled(); }
};

class ServerTestPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        corla_test::EnsureGui();
        const LoopbackWms& wms = LoopbackWms::Shared();
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so a server that did not
        // start is not mistaken for wrong answers.
        ASSERT_TRUE(wms.Error().isEmpty()) << wms.Error().toStdString();
    }
    const LoopbackWms& wms = LoopbackWms::Shared();
};

TEST_F(ServerTestPage, AnswersEndInTheirMessages)
{
    struct Case {
        const char* what;
        QString url;
        bool passes;
        const char* status;  // a part of the status block
    };
    // Error 0 stands for no usable HTTP answer: a closed port and an oversized body end alike. The
    // ampersand row wants & itself in the text and not its escaped form. The last row has an
    // apostrophe, which would end a single-quoted script string if it were pasted in raw.
    const Case cases[] = {
        {"MapServer", wms.MapServerUrl(), true, ""},
        {"404", wms.StatusUrl(404), false, "There was an HTTP error (404) while attempting to connect to server."},
        {"an ampersand shown as typed", wms.StatusUrl(404) + QStringLiteral("?a=1&b=2"), false, "?a=1&b=2..."},
        {"HTML", wms.StaticUrl(QStringLiteral("page.html")),
         false, "There was an error parsing the response from the server (server did not return a valid WMS response.).  "
                "Perhaps this is not a WMS server?"},
        {"other XML", wms.StaticUrl(QStringLiteral("notwms.xml")), false, "server did not return a valid WMS response."},
        {"nothing listens", LoopbackWms::ClosedUrl(), false, "There was an HTTP error (0)"},
        {"oversized", wms.BigUrl(), false, "There was an HTTP error (0)"},
        {"a quote in the address", wms.MapServerUrl() + QStringLiteral("&x=it's"), true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServerTest test;
        ASSERT_TRUE(test.Run(c.url));
        EXPECT_EQ(test.Heading(), c.passes ? QStringLiteral("Initial Test Success!") : QStringLiteral("Initial Test Failed!"));
        EXPECT_EQ(test.Js(QStringLiteral("$('#result').attr('class')")), c.passes ? "success" : "failure");
        // A string contains the empty one, so the rows with an empty status check nothing here.
        EXPECT_TRUE(test.Status().contains(QString::fromUtf8(c.status))) << test.Status().toStdString();
        EXPECT_EQ(test.Finish(), c.passes);
        EXPECT_EQ(test.alerts.seen.shown, 0) << test.alerts.seen.text;
        if (c.passes) {
            EXPECT_TRUE(test.Js(QStringLiteral("$('#service').text()")).contains(QLatin1String("Corla test server")));
            EXPECT_TRUE(test.Js(QStringLiteral("$('#version').text()")).contains(QLatin1String("version")));
        }
    }
}

TEST_F(ServerTestPage, HostileServiceRecordIsShownAsText)
{
    ServerTest test;
    ASSERT_TRUE(test.Run(wms.StaticUrl(QStringLiteral("hostile.xml"))));
    EXPECT_EQ(test.Heading(), QStringLiteral("Initial Test Success!"));
    // An image's onerror runs later, when loading has failed, so a script that got in needs a
    // moment to leave its mark.
    QTest::qWait(100);
    EXPECT_EQ(test.Js(QStringLiteral("typeof window.hit")), QStringLiteral("undefined"));
    const QString service = test.Js(QStringLiteral("$('#service').text()"));
    // text() gives the characters as displayed: finding the tags themselves means that they went
    // in as text.
    EXPECT_TRUE(service.contains(QLatin1String("<img src=x onerror=\"window.hit=1\">"))) << service.toStdString();
    EXPECT_TRUE(service.contains(QLatin1String("<script>window.hit=2</script>")));
    EXPECT_EQ(test.Js(QStringLiteral("$('#service img, #service script, #service b').length")), QStringLiteral("0"));
}

TEST_F(ServerTestPage, GoingBackAndForwardTestsAnew)
{
    ServerTest test;
    ASSERT_TRUE(test.Run(wms.MapServerUrl()));
    const corla::WebPage* first = test.wizard.InfoPage()->Page();
    EXPECT_TRUE(test.Finish());
    test.wizard.back();
    test.wizard.AddEditUi().uRLLineEdit->setText(wms.StatusUrl(500));
    // The steps of Run() written out, because the state between next() and the new result is
    // checked as well.
    const int before = test.results;
    test.wizard.next();
    // Until the new result arrives the last one stands.
    EXPECT_TRUE(test.Finish());
    EXPECT_NE(test.wizard.InfoPage()->Page(), first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return test.results > before; }, 60000));
    EXPECT_EQ(test.Heading(), QStringLiteral("Initial Test Failed!"));
    EXPECT_TRUE(test.Status().contains(QLatin1String("(500)")));
    EXPECT_FALSE(test.Finish());
    // The test puts up a wait cursor; one still set here would mean that a finished test did not
    // take its own down.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A server that never answers keeps the wait cursor until the page is left.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    test.wizard.back();
    test.wizard.AddEditUi().uRLLineEdit->setText(QStringLiteral("http://127.0.0.1:%1/wms").arg(silent.serverPort()));
    test.wizard.next();
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::overrideCursor() != nullptr; }, 30000));
    // No result comes, so leaving the page is what has to remove the cursor, and at once: nothing
    // waits between the two lines.
    test.wizard.back();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ServerTestPage, SecureServersAreTestedWithTheirCertificateChecked)
{
    // Without TLS in Qt the first half below would fail to connect and still look right, so its
    // presence is required first.
    ASSERT_TRUE(QSslSocket::supportsSsl());
    const QString url = wms.MapServerUrl().replace(wms.Base(), wms.TlsBase());
    // This setting holds for the whole process; the copy is put back when both halves are done.
    const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
    {
        ServerTest test;
        // The authority behind the server's certificate is not in the default list, so the address
        // that passes over plain HTTP fails here.
        ASSERT_TRUE(test.Run(url));
        EXPECT_EQ(test.Heading(), QStringLiteral("Initial Test Failed!"));
        EXPECT_FALSE(test.Finish());
    }
    QSslConfiguration trusting = original;
    // Adds the loopback server's authority to the usual ones. Nothing else changes between the
    // halves, so the certificate alone decides the result.
    trusting.setCaCertificates(original.caCertificates() + QSslCertificate::fromPath(wms.CaFile()));
    QSslConfiguration::setDefaultConfiguration(trusting);
    {
        ServerTest test;
        ASSERT_TRUE(test.Run(url));
        EXPECT_EQ(test.Heading(), QStringLiteral("Initial Test Success!")) << test.Status().toStdString();
        EXPECT_TRUE(test.Finish());
    }
    QSslConfiguration::setDefaultConfiguration(original);
}

}  // namespace
