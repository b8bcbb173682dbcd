/*
 * Runs the add/edit page inside a real QWizard and checks how it rewrites a typed address, when it
 * counts as complete and how it shows messages. The tests set text in the line edits of the Ui
 * object they share with the page, then read back the text, isComplete() and, in the table test,
 * the Finish button and a wizard field. Each test calls EnsureGui before it builds its fixture,
 * because Qt widgets need an application object first.
 */
#include "CorlaTestSupport.h"
#include "DataSourceAddEditPage.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QWebFrame>
#include <QWebView>
#include <QWizard>

#include <gtest/gtest.h>

namespace {

// The wizard is the page's parent and deletes it, so the raw pointer here only observes. The test
// and the page work on the same Ui object.
struct PageFixture {
    QWizard wizard;
    std::shared_ptr<corla::Ui::AddEditPage> ui = std::make_shared<corla::Ui::AddEditPage>();
    corla::DataSourceAddEditPage* page = nullptr;

    PageFixture()
    {
        page = new corla::DataSourceAddEditPage(&wizard, ui);
        wizard.setPage(0, page);
        ui->typeComboBox->addItem(QStringLiteral("WMS: Web Map Service"));
        wizard.show();  // starts the wizard, which initialises page 0
    }
    // Page 0 is the only page, so the wizard shows Finish on it. QWizard updates the button on
    // completeChanged, so a complete case also proves that the page emitted that signal.
    bool FinishEnabled() const { return wizard.button(QWizard::FinishButton)->isEnabled(); }
};

TEST(AddEditPage, UrlRewritingAndCompleteness)
{
    corla_test::EnsureGui();
    struct Case {
        const char* name;
        const char* typed;
        const char* shown;
        bool complete;
    };
    // In the second case service=wMs and Request=getcapabilities go, whatever their case, while
    // service=WFS and request=GetMap stay because their values differ.
    const Case cases[] = {
        {"Src", "http://h/wms?SERVICE=WMS&REQUEST=GetCapabilities&VERSION=1.3.0", "http://h/wms?VERSION=1.3.0", true},
        {"Src", "http://h/wms?service=wMs&Request=getcapabilities&service=WFS&request=GetMap",
         "http://h/wms?service=WFS&request=GetMap", true},
        // A query, untouched, still brings the text to the parser's form.
        {"Src", " http://h/wms?a=1", "http://h/wms?a=1", true},
        // Without a query nothing is trimmed, and the untrimmed test decides.
        {"Src", " http://h/wms", " http://h/wms", false},
        {"Src", "http://h/wms", "http://h/wms", true},
        // Secure servers are accepted.
        {"Src", "https://h/wms?SERVICE=WMS", "https://h/wms", true},
        {"Src", "", "", false},
        {"", "http://h/wms", "http://h/wms", false},
        {"Src", "http://h/wms?SERVICE=WMS&REQUEST=GetCapabilities", "http://h/wms", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // A new wizard per case keeps one address from affecting the next.
        PageFixture f;
        f.ui->nameLineEdit->setText(QString::fromUtf8(c.name));
        f.ui->uRLLineEdit->setText(QString::fromUtf8(c.typed));
        if (c.shown) {
            EXPECT_EQ(f.ui->uRLLineEdit->text().toStdString(), c.shown);
        }
        EXPECT_EQ(f.page->isComplete(), c.complete);
        EXPECT_EQ(f.FinishEnabled(), c.complete);
        // The registered field must give the rewritten text, not what was typed.
        EXPECT_EQ(f.wizard.field(QStringLiteral("dataSourceUrl")).toString(), f.ui->uRLLineEdit->text());
    }
}

TEST(AddEditPage, DisabledUrlLeavesOnlyTheName)
{
    corla_test::EnsureGui();
    PageFixture f;
    // The address stays empty throughout, so only the name can make the page complete.
    f.ui->uRLLineEdit->setEnabled(false);
    f.ui->nameLineEdit->setText(QStringLiteral("Src"));
    EXPECT_TRUE(f.page->isComplete());
    f.ui->nameLineEdit->clear();
    EXPECT_FALSE(f.page->isComplete());
}

TEST(AddEditPage, LongAndOddAddressesEndWithoutHanging)
{
    corla_test::EnsureGui();
    PageFixture f;
    f.ui->nameLineEdit->setText(QStringLiteral("Src"));
    const QString longQuery = QStringLiteral("http://h/wms?REQUEST=GetCapabilities&x=") + QString(100000, QLatin1Char('a'));
    f.ui->uRLLineEdit->setText(longQuery);
    EXPECT_FALSE(f.ui->uRLLineEdit->text().contains(QLatin1String("REQUEST")));
    for (const char* odd : {"javascript:alert(1)?service=wms", "http://[::1?service=wms", "file:///etc?REQUEST=getcapabilities",
                            "http://h/?%E4%F6=%20&service=WMS", "  ?  ", "%%%?service=wms&x=%zz"}) {
        // No result is checked here: the test passes if each call returns.
        f.ui->uRLLineEdit->setText(QString::fromUtf8(odd));
        f.page->isComplete();
    }
}

TEST(AddEditPage, MessageViewShowsMarkupAsText)
{
    corla_test::EnsureGui();
    PageFixture f;
    f.page->ShowMessage(QStringLiteral("<b>x</b>"), QStringLiteral("<img src=x onerror=\"window.hit=1\">"),
                        QColor(170, 0, 0));
    QWebFrame* frame = f.ui->webView->page()->mainFrame();
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->toPlainText().contains(QLatin1String("<b>x</b>")); }, 5000));
    EXPECT_TRUE(frame->toPlainText().contains(QLatin1String("<img src=x")));
    // Gives an onerror handler time to run, so that the check for window.hit below means
    // something.
    QTest::qWait(50);
    EXPECT_EQ(frame->evaluateJavaScript(QStringLiteral("typeof window.hit")).toString(), QStringLiteral("undefined"));
    // 170 is hexadecimal aa, so the colour passed in appears as #aa0000.
    EXPECT_TRUE(frame->toHtml().contains(QLatin1String("#aa0000")));
}

}  // namespace
