// Choosing a database connection: the connection strings the connection
// dialog reads and writes, the recent-connections dialog and the chooser
// that keeps the list in the registry without passwords.
#include "worksheet/WlConnectDlg.h"

#include "WorksheetTestSupport.h"

#include <winapi/Registry.h>

#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace wkslib2;

namespace {

TEST(ConnectionStrings, ReadAndWrittenByTheConnectionDialog)
{
    const struct {
        const char16_t* in;
        bool sqlite;
        const char *file, *dataSource, *user, *password, *out;
    } cases[] = {
        {u"Driver=QSQLITE;Database=/data/a;b.db", true, "/data/a;b.db", "", "", "", "Driver=QSQLITE;Database=/data/a;b.db"},
        {u"", true, "", "", "", "", "Driver=QSQLITE;Database="},
        {u"DSN=sales;UID=me;PWD=secret", false, "", "sales", "me", "secret", "DSN=sales;UID=me;PWD=secret"},
        {u"dsn=sales; User ID=me;Password={a;b}}c}", false, "", "sales", "me", "a;b}c", "DSN=sales;UID=me;PWD={a;b}}c}"},
        {u"Driver={PostgreSQL};Server=db;pwd=x", false, "", "", "", "x", "Driver={PostgreSQL};Server=db;PWD=x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(shr::GString(c.in).ToUtf8());
        const WlConnectionParts parts = ParseConnectionString(c.in);
        EXPECT_EQ(parts.sqlite, c.sqlite);
        EXPECT_EQ(parts.file.ToUtf8(), c.file);
        EXPECT_EQ(parts.dataSource.ToUtf8(), c.dataSource);
        EXPECT_EQ(parts.user.ToUtf8(), c.user);
        EXPECT_EQ(parts.password.ToUtf8(), c.password);
        EXPECT_EQ(BuildConnectionString(parts).ToUtf8(), c.out);
    }
}

struct Chooser : ::testing::Test {
    void SetUp() override
    {
        wks_test::StartLayer();
        winapi::SetRegistryFolder(wks_test::Folder().path().toStdString() + "/registry-chooser");
        RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Vantrel Software\\Plotix\\5\\Wks\\DBConnections");
    }
    void TearDown() override { winapi::SetRegistryFolder({}); }
    static std::vector<std::string> Stored()
    {
        std::vector<std::string> out;
        auto list = MakeRecentConnections();
        shr::GString s;
        for (std::size_t i = 0; list->ItemAt(i, s); ++i) out.push_back(s.ToUtf8());
        return out;
    }
};

// Fills the next connection dialog: an SQLite file, or an ODBC source with
// user and password; or cancels it. What it started from goes to seen.
void AnswerConnection(const QString& file, const QString& dsn, const QString& password, std::string* seen = nullptr,
                      bool ok = true)
{
    wks_test::OnModal<QDialog>([=](QDialog* d) {
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle().toStdString(), "Database Connection");
        auto edits = d->findChildren<QLineEdit*>();
        auto radios = d->findChildren<QRadioButton*>();
        ASSERT_EQ(edits.size(), 4);
        ASSERT_EQ(radios.size(), 2);
        if (seen) *seen = (edits[0]->text() + "|" + edits[1]->text() + "|" + edits[2]->text() + "|" + edits[3]->text()).toStdString();
        EXPECT_EQ(edits[3]->echoMode(), QLineEdit::Password);
        if (!ok) return d->reject();
        if (!file.isEmpty()) {
            radios[0]->setChecked(true);
            edits[0]->setText(file);
        } else {
            radios[1]->setChecked(true);
            edits[1]->setText(dsn);
            edits[2]->setText("me");
            edits[3]->setText(password);
        }
        d->accept();
    }, "Database Connection");
}

// Answers the next recent-connections dialog: the rows it shows and the
// row selected at first go to rows and selected; then it presses button
// (IDOK, IDCANCEL, 101), or double-clicks row when it is 0 or more.
void AnswerRecent(std::vector<std::string>& rows, int& selected, int button, int row = -1)
{
    wks_test::OnModal<QDialog>([&rows, &selected, button, row](QDialog* d) {
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle().toStdString(), "Recent Database Connections");
        auto* list = d->findChild<QListWidget*>();
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < list->count(); ++i) rows.push_back(list->item(i)->text().toStdString());
        selected = list->currentRow();
        if (row >= 0) {
            list->setCurrentRow(row);
            emit list->itemDoubleClicked(list->item(row));
            return;
        }
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->property("plxCtrlId").toInt() == button) return b->click();
    }, "Recent Database Connections");
}

TEST_F(Chooser, NewConnectionsAreStoredWithoutTheirPasswords)
{
    // no stored connections: the connection dialog opens at once
    AnswerConnection({}, "sales", "secret;1");
    EXPECT_EQ(DBConnectionChooser(nullptr).ChooseConnection().ToUtf8(), "DSN=sales;UID=me;PWD={secret;1}");
    EXPECT_EQ(Stored(), (std::vector<std::string>{"DSN=sales;UID=me"}));

    // "&New" from the recent list; a new copy goes to the front
    std::vector<std::string> rows;
    int selected = -2;
    AnswerRecent(rows, selected, DBConnectionChooserDlg::IDC_NEW);
    AnswerConnection("/data/b.db", {}, {});
    EXPECT_EQ(DBConnectionChooser(nullptr).ChooseConnection().ToUtf8(), "Driver=QSQLITE;Database=/data/b.db");
    EXPECT_EQ(rows, (std::vector<std::string>{"DSN=sales;UID=me"}));
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(Stored(), (std::vector<std::string>{"Driver=QSQLITE;Database=/data/b.db", "DSN=sales;UID=me"}));

    // a cancelled connection dialog stores and answers nothing
    rows.clear();
    AnswerRecent(rows, selected, DBConnectionChooserDlg::IDC_NEW);
    AnswerConnection({}, {}, {}, nullptr, false);
    EXPECT_TRUE(DBConnectionChooser(nullptr).ChooseConnection().IsEmpty());
    EXPECT_EQ(Stored().size(), 2u);
}

TEST_F(Chooser, ARecentConnectionIsEditedAndMovedToTheFront)
{
    auto list = MakeRecentConnections();
    for (const char16_t* s : {u"DSN=sales;UID=me", u"Driver=QSQLITE;Database=/data/b.db", u"DSN=sales;UID=me"}) list->AddFront(s);
    list->Save();
    list.reset();

    // OK on the first entry, selected from the start; the password is asked again
    std::vector<std::string> rows;
    int selected = -2;
    std::string seen;
    AnswerRecent(rows, selected, IDOK);
    AnswerConnection({}, "sales", "pw", &seen);
    EXPECT_EQ(DBConnectionChooser(nullptr).ChooseConnection().ToUtf8(), "DSN=sales;UID=me;PWD=pw");
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(seen, "|sales|me|");
    // the other copy is gone; the value past the new count stays
    EXPECT_EQ(Stored(), (std::vector<std::string>{"DSN=sales;UID=me", "Driver=QSQLITE;Database=/data/b.db",
                                                  "DSN=sales;UID=me"}));

    // a double-click chooses its row
    rows.clear();
    AnswerRecent(rows, selected, 0, 1);
    AnswerConnection("/data/b.db", {}, {}, &seen);
    EXPECT_EQ(DBConnectionChooser(nullptr).ChooseConnection().ToUtf8(), "Driver=QSQLITE;Database=/data/b.db");
    EXPECT_EQ(seen, "/data/b.db|||");
    EXPECT_EQ(Stored().front(), "Driver=QSQLITE;Database=/data/b.db");

    // Cancel: nothing
    rows.clear();
    AnswerRecent(rows, selected, IDCANCEL);
    EXPECT_TRUE(DBConnectionChooser(nullptr).ChooseConnection().IsEmpty());
}

}  // namespace
