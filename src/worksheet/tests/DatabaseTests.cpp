// Database import over Qt SQL, on real SQLite files made with the sqlite3
// program, read directly and through unixODBC.
#include "WorksheetTestSupport.h"

#include "worksheet/WlAdo.h"
#include "worksheet/WlAdoDlg.h"
#include "worksheet/WlDialog.h"
#include "worksheet/WlEdit.h"
#include "worksheet/WlOpenUi.h"

#include <commonlib/Exception.h>
#include <commonlib/IProgress.h>
#include <commonlib/Logger.h>
#include <mfcwnd/Controls.h>
#include <mfcwnd/ListCtrl.h>

#include <QDateTime>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <winapi/Registry.h>

#include <gtest/gtest.h>

using namespace wkslib2;
using wks_test::Errors;
using wks_test::Notes;

namespace {

// Builds small SQLite files by feeding SQL to the sqlite3 program, imports them into a worksheet
// window and compares the cells, the reported errors and the log. The Database fixture gives each
// test a new window and clears the recorded notes and errors. Where an import would ask for a
// table, PickTable takes the place of the user and reads the name from g_pick, so both must be set
// before the import starts. Some tests also change state shared through Wl(), the registry folder
// or the open dialogs, and put it back themselves.
std::string MakeDatabase(const std::string& name, const std::string& sql)
{
    const std::string path = wks_test::Folder().path().toStdString() + "/" + name;
    // A file left from an earlier run would already hold the tables, and CREATE TABLE would fail.
    QFile::remove(QString::fromStdString(path));
    QProcess p;
    p.start("sqlite3", {QString::fromStdString(path)});
    p.waitForStarted();
    p.write(QByteArray::fromStdString(sql));
    // sqlite3 reads statements until its input ends; with the channel left open it would not exit,
    // and the wait below would run into its timeout.
    p.closeWriteChannel();
    p.waitForFinished();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return path;
}

// Looks at the file with the sqlite3 program instead of the import code, so a check does not
// depend on what it tests. The output is trimmed because sqlite3 ends each row with a newline.
std::string Sqlite(const std::string& path, const std::string& sql)
{
    QProcess p;
    p.start("sqlite3", {QString::fromStdString(path), QString::fromStdString(sql)});
    p.waitForFinished();
    return p.readAllStandardOutput().trimmed().toStdString();
}

shr::GString Conn(const std::string& path)
{
    return shr::GString(("Driver=QSQLITE;Database=" + path).c_str());
}

// Cancels at the n-th fraction reported.
struct CancellingProgress : shr::IProgress {
    // The counter is raised before it is compared, so the first report is number 1 and a cancelAt
    // of 0 never cancels.
    int calls = 0, cancelAt = 0;
    void ProgressStart(const shr::GString&, int, int) override {}
    void ProgressStop() override {}
    void ProgressProportion(double) override
    {
        // The exception leaves through the import's own progress call, so the import is
        // interrupted between two pieces of its work.
        if (++calls == cancelAt) throw shr::AbortException(u"cancelled", u"test", __LINE__);
    }
    void ProgressIndeterminate() override {}
    void ProgressMessage(const shr::GString&) override {}
};

struct Database : ::testing::Test {
    void SetUp() override
    {
        wks_test::StartLayer();
        w = wks2::wksCreateWindow(Wl().engine);
        Notes().clear();
        Errors().reports.clear();
        // The hook is global; clearing it here and in TearDown keeps the picker of one test from
        // answering in another.
        wlSetTableDialog(nullptr);
    }
    void TearDown() override
    {
        wks2::wksDestroyWindow(w);
        wlSetTableDialog(nullptr);
    }
    // A number or an empty cell gives a marker, so a wrong cell type fails the comparison and
    // shows up in the test output.
    std::string Text(int r, int c)
    {
        shr::GString t;
        return wks2::wksGetCell(w, r, c, t) == wks2::WKS_CELL_TEXT ? t.ToUtf8() : std::string("<not text>");
    }
    // Gives -12345 for a cell that is not a number; test data must not use that value.
    double Number(int r, int c)
    {
        double v = -12345;
        return wks2::wksGetCell(w, r, c, &v, 8) == wks2::WKS_CELL_NUMBER ? v : -12345;
    }
    HWKS w = nullptr;
};

// Columns n and b each hold a NULL in one record and a value in the other, so an empty cell can be
// told from a column that was not loaded. 1e300 does not fit a float and shows that doubles are
// kept.
const char* kTypes =
    "CREATE TABLE t(i INTEGER, r REAL, s TEXT, n TEXT, b BLOB);"
    "INSERT INTO t VALUES(7, 2.5, 'seven', NULL, x'00010203');"
    "INSERT INTO t VALUES(-3, 1e300, 'minus', 'x', NULL);";

// r0 and c0 are the cell of the first header; the two records follow in the next two rows, and the
// row after them must be empty. The sheet has to be cleared before a second load, since a NULL
// leaves the old cell content in place.
void ExpectTypesLoaded(Database& t, int r0, int c0)
{
    const char* header[] = {"i", "r", "s", "n", "b"};
    for (int c = 0; c < 5; ++c) EXPECT_EQ(t.Text(r0, c0 + c), header[c]);
    EXPECT_EQ(t.Number(r0 + 1, c0), 7);
    EXPECT_EQ(t.Number(r0 + 1, c0 + 1), 2.5);
    EXPECT_EQ(t.Text(r0 + 1, c0 + 2), "seven");
    EXPECT_EQ(wks2::wksGetCellType(t.w, r0 + 1, c0 + 3), wks2::WKS_CELL_EMPTY);  // NULL writes nothing
    EXPECT_EQ(t.Text(r0 + 1, c0 + 4), "Array of VT_UI1");
    EXPECT_EQ(t.Number(r0 + 2, c0), -3);
    EXPECT_EQ(t.Number(r0 + 2, c0 + 1), 1e300);
    EXPECT_EQ(t.Text(r0 + 2, c0 + 3), "x");
    EXPECT_EQ(wks2::wksGetCellType(t.w, r0 + 2, c0 + 4), wks2::WKS_CELL_EMPTY);
    EXPECT_EQ(wks2::wksGetCellType(t.w, r0 + 3, c0), wks2::WKS_CELL_EMPTY);
}

TEST_F(Database, ColumnTypesLoadUnderAHeaderRowAndANegativeTargetIsTheFirstCell)
{
    const std::string db = MakeDatabase("types.db", kTypes);
    ASSERT_TRUE(wlImportDatabaseQuery(w, 2, 1, false, Conn(db), u"SELECT * FROM t"));
    ExpectTypesLoaded(*this, 2, 1);
    // Without this the header "n" of the first load would stay at row 2, column 4, exactly where
    // the second load has a NULL and the check expects an empty cell.
    wks2::wksDeleteContents(w);
    ASSERT_TRUE(wlImportDatabaseQuery(w, -1, -5, false, Conn(db), u"SELECT * FROM t"));
    ExpectTypesLoaded(*this, 0, 0);
    // a query without records gives the header alone
    wks2::wksDeleteContents(w);
    // No record matches, so the header can only come from the query's fields.
    ASSERT_TRUE(wlImportDatabaseQuery(w, 0, 0, false, Conn(db), u"SELECT i, s FROM t WHERE i > 100"));
    EXPECT_EQ(Text(0, 0), "i");
    EXPECT_EQ(Text(0, 1), "s");
    EXPECT_EQ(wks2::wksGetCellType(w, 1, 0), wks2::WKS_CELL_EMPTY);
    EXPECT_TRUE(Errors().reports.empty()) << Errors().Last();
}

// The field's type decides along with the value: a string of digits becomes a number in a Double
// field but stays text in a QString field. A typed null counts as no value, just like an invalid
// QVariant.
TEST_F(Database, FieldValuesMapOntoCellsAndListTexts)
{
    // As a day count from 30 December 1899, 2 January 2000 is 36527, and twelve o'clock adds half
    // a day: 36527.5.
    const QDateTime noon(QDate(2000, 1, 2), QTime(12, 0));
    struct Case {
        QVariant value;
        int fieldType;
        WlVariant::Kind kind;
        double number;
        // Null where the text is not compared, as for the date.
        const char* listText;
    } cases[] = {
        {QVariant(), QMetaType::Int, WlVariant::None, 0, ""},
        {QVariant(QVariant::Int), QMetaType::Int, WlVariant::None, 0, ""},
        {QVariant(true), QMetaType::Bool, WlVariant::Number, 1, "1.000000"},
        {QVariant(qlonglong(1) << 40), QMetaType::LongLong, WlVariant::Number, 1099511627776.0, "1099511627776.000000"},
        // a decimal whose digits need more than 32 bits keeps its full value
        {QVariant(QString("123456789012.25")), QMetaType::Double, WlVariant::Number, 123456789012.25, "123456789012.250000"},
        {QVariant(QString("12.5")), QMetaType::QString, WlVariant::Text, 0, "12.5"},
        {QVariant(QByteArray(100000, 'x')), QMetaType::QByteArray, WlVariant::Text, 0, "Array of VT_UI1"},
        {QVariant(noon), QMetaType::QDateTime, WlVariant::Date, 36527.5, nullptr},
    };
    for (const Case& c : cases) {
        const WlVariant v = WlVariantFromField(c.value, c.fieldType);
        EXPECT_EQ(v.kind, c.kind) << c.value.toString().toStdString();
        if (c.kind == WlVariant::Number || c.kind == WlVariant::Date) {
            EXPECT_DOUBLE_EQ(v.number, c.number);
        }
        if (c.listText) {
            EXPECT_EQ(WlVariantListText(v).ToUtf8(), c.listText);
        }
    }
    // a long text is taken whole
    EXPECT_EQ(WlVariantFromField(QString(70000, 'a'), QMetaType::QString).text.GetLength(), 70000);
}

TEST_F(Database, CancelKeepsTheRowsWrittenAndAnswersTrue)
{
    // One transaction around the 500 inserts spares sqlite3 a commit to disk for each of them.
    std::string sql = "CREATE TABLE big(v INTEGER);BEGIN;";
    for (int i = 0; i < 500; ++i) sql += "INSERT INTO big VALUES(" + std::to_string(i) + ");";
    const std::string db = MakeDatabase("big.db", sql + "COMMIT;");
    CancellingProgress progress;
    progress.cancelAt = 5;
    shr::IProgress* before = Wl().progress;
    Wl().progress = &progress;
    // This value is shared by all imports; starting from 0 keeps the reports counted here
    // independent of earlier tests.
    CSafeWksLibProgress::LastReported() = 0;
    const bool loaded = wlImportDatabaseQuery(w, 0, 0, true, Conn(db), u"SELECT v FROM big");
    // Put back before any ASSERT can leave the test, because progress is a local object and the
    // pointer would outlive it.
    Wl().progress = before;
    EXPECT_TRUE(loaded);
    int first = 0, column = 0, last = 0, lastColumn = 0;
    ASSERT_TRUE(wks2::wksGetUsedLimits(w, first, column, last, lastColumn));
    // The header is in row 0 and value k in row k + 1, so a complete import would end at row 500.
    // A smaller last row shows the cancel took effect, and last - 1 in that row shows that no
    // record was lost before it.
    EXPECT_GT(last, 5);
    EXPECT_LT(last, 500);
    EXPECT_EQ(Number(last, 0), last - 1);
    // records beyond the sheet's last row stop the import with a message; the rows written stay
    wks2::wksDeleteContents(w);
    const int lastRow = Wl().lastRow;
    // Rows count from 0: the header takes row 0 and the values 0, 1 and 2 take rows 1 to 3. The
    // message counts from 1 and therefore names row 4.
    Wl().lastRow = 3;
    const bool stopped = wlImportDatabaseQuery(w, 0, 0, false, Conn(db), u"SELECT v FROM big");
    Wl().lastRow = lastRow;
    EXPECT_TRUE(stopped);
    EXPECT_EQ(Number(3, 0), 2);
    EXPECT_EQ(wks2::wksGetCellType(w, 4, 0), wks2::WKS_CELL_EMPTY);
    EXPECT_NE(Errors().Last().find("beyond row 4"), std::string::npos) << Errors().Last();
}

// Picks a table in the real dialog and answers OK with its query.
shr::GString g_pick;
// Works the dialog's controls without a modal loop. A g_pick that is not in the list leaves the
// dialog's own selection, so a misspelt name loads another table instead of failing here.
INT_PTR PickTable(CWLADO& ado, int row, int column, shr::GString& table, shr::GString& query)
{
    CADOTableDlg dialog;
    dialog.m_pADO = &ado;
    dialog.m_nRow = row;
    dialog.m_nCol = column;
    if (!dialog.Create()) return IDCANCEL;
    CListBox& tables = dialog.Tables();
    for (int i = 0; i < tables.GetCount(); ++i) {
        CString text;
        tables.GetText(i, text);
        if (text == g_pick) tables.SetCurSel(i);
    }
    // Selecting a list row from code sends no change notification, so the handler that takes over
    // the new table has to be called by hand.
    dialog.OnTableChange();
    // With no query to run, the import is told that the user cancelled.
    if (!dialog.BuildQuery(true)) return IDCANCEL;
    table = dialog.m_strTable;
    query = dialog.m_strQuery;
    return IDOK;
}

TEST_F(Database, TheDialogBuildsItsQueryAndShowsASample)
{
    const std::string db = MakeDatabase("dialog.db", "CREATE TABLE t(a, b, c);INSERT INTO t VALUES(1, NULL, 'z');"
                                                      "CREATE TABLE u(x);");
    CWLADO ado;
    ASSERT_TRUE(ado.OpenDB(Conn(db), {}, {}, 0));
    CADOTableDlg dialog;
    dialog.m_pADO = &ado;
    dialog.m_nRow = 4;
    // Columns count from 0: 25 is Z, 26 is AA and 27 is AB. Row 4 is shown as 5 in the same way.
    dialog.m_nCol = 27;
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.m_strTable.ToUtf8(), "t");
    CString note;
    dialog.GetDlgItem(107)->GetWindowText(note);
    EXPECT_EQ(note.ToUtf8(), "Overwrite worksheet at (Row 5, Column AB)");
    // With the fields untouched the query asks for "*"; once their order or checks change, it
    // names each field in quotes.
    ASSERT_TRUE(dialog.BuildQuery(false));
    EXPECT_EQ(dialog.m_strQuery.ToUtf8(), "SELECT  *  FROM \"t\"");
    // the sample: one column per field, the record's item even with an empty field
    CListCtrl* sample = dialog.Sample();
    ASSERT_EQ(sample->GetItemCount(), 1);
    EXPECT_EQ(sample->GetItemText(0, 0).ToUtf8(), "1.000000");
    // The NULL in b keeps its own column, so c is still found at index 2.
    EXPECT_EQ(sample->GetItemText(0, 2).ToUtf8(), "z");
    CWLCheckList* fields = dialog.FieldList();
    EXPECT_FALSE(dialog.GetDlgItem(104)->IsWindowEnabled());
    fields->SetCurSel(2);
    EXPECT_FALSE(dialog.GetDlgItem(105)->IsWindowEnabled());
    // The selection follows the moved field. With c selected the order goes a,c,b, then back to
    // a,b,c, then a,c,b again, which is what the next query must list.
    dialog.OnMoveUp();
    dialog.OnMoveDown();  // back to the table's order, still listed
    dialog.OnMoveUp();
    ASSERT_TRUE(dialog.BuildQuery(false));
    EXPECT_EQ(dialog.m_strQuery.ToUtf8(), "SELECT \"a\",\"c\",\"b\" FROM \"t\"");
    // Index 0 is still a, as only b and c have changed places.
    fields->SetCheck(0, false);
    ASSERT_TRUE(dialog.BuildQuery(false));
    EXPECT_EQ(dialog.m_strQuery.ToUtf8(), "SELECT \"c\",\"b\" FROM \"t\"");
    // With no field checked there is nothing to select, so BuildQuery answers false.
    dialog.OnSelectNone();
    EXPECT_FALSE(dialog.BuildQuery(false));
    dialog.OnReset();
    ASSERT_TRUE(dialog.BuildQuery(false));
    EXPECT_EQ(dialog.m_strQuery.ToUtf8(), "SELECT \"a\",\"b\",\"c\" FROM \"t\"");  // the order was changed once
    dialog.DestroyWindow();
}

// Each name has to reach the database as one quoted identifier. A quote inside is doubled, so a"b
// is written "a""b"; the semicolons in the second name must not end the statement, and s.t is a
// single table, not t in a schema s. Each table holds a different value, which shows whose rows
// were loaded.
TEST_F(Database, HostileTableNamesLoadTheirOwnRowsAndDropNothing)
{
    const std::string db = MakeDatabase("hostile.db",
                                        "CREATE TABLE keep(k); INSERT INTO keep VALUES('safe');"
                                        "CREATE TABLE \"a\"\"b\"(v); INSERT INTO \"a\"\"b\" VALUES('quote');"
                                        "CREATE TABLE \"x; DROP TABLE keep; --\"(v); INSERT INTO \"x; DROP TABLE keep; --\" VALUES('drop');"
                                        "CREATE TABLE \"s.t\"(v); INSERT INTO \"s.t\" VALUES('dot');");
    wlSetTableDialog(&PickTable);
    const std::pair<const char16_t*, const char*> tables[] = {
        {u"a\"b", "quote"}, {u"x; DROP TABLE keep; --", "drop"}, {u"s.t", "dot"}};
    for (const auto& [name, value] : tables) {
        // Header and value go to the same cells each time, so a cell left from the previous table
        // could hide a load that wrote nothing.
        wks2::wksDeleteContents(w);
        g_pick = name;
        shr::GString table, query;
        ASSERT_TRUE(wlImportDatabaseTable(w, 0, 0, Conn(db), &table, &query)) << Errors().Last();
        EXPECT_EQ(table, shr::GString(name));
        EXPECT_EQ(Text(0, 0), "v");
        EXPECT_EQ(Text(1, 0), value);
    }
    // Asks the file itself whether the table named inside the second name still exists with its
    // row.
    EXPECT_EQ(Sqlite(db, "SELECT k FROM keep;"), "safe");
    // the notification carries the connection string without quotes
    ASSERT_FALSE(Notes().empty());
    EXPECT_EQ(Notes().back().code, WLN_DATABASE_LOADED);
}

// Presses "&Load Database" in the next file dialog of that title.
void PressLoadDatabase(const QString& title)
{
    wks_test::OnModal<QFileDialog>([](QFileDialog* files) {
        ASSERT_NE(files, nullptr);
        for (QPushButton* b : files->findChildren<QPushButton*>())
            if (b->text() == "&Load Database") return b->click();
        // Reached only when the button is missing: closing the dialog lets the import return and
        // the test fail, where an open dialog would block it.
        files->reject();
    }, title);
}

// The import calls block while their dialogs are open, so each answer is set up before the call
// that opens the dialog. The first pass creates a connection, and the second finds it in the
// recent list, so the order of the two matters.
TEST_F(Database, ImportDataLoadsADatabaseThroughLoadDatabase)
{
    const std::string db = MakeDatabase("merge.db", "CREATE TABLE m(v); INSERT INTO m VALUES('merged');");
    winapi::SetRegistryFolder(wks_test::Folder().path().toStdString() + "/registry-merge");
    // An empty list makes the chooser go straight to the connection dialog; with a stored entry
    // the recent list would open first and the answers below would not fit.
    RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Vantrel Software\\Plotix\\5\\Wks\\DBConnections");
    wlSetTableDialog(&PickTable);
    wlSetOpenUi(DialogOpenUi());
    g_pick = u"m";
    // "&Load Database" in the Import Data dialog, then a new SQLite connection
    PressLoadDatabase("Import Data");
    wks_test::OnModal<QDialog>([db](QDialog* d) {
        ASSERT_NE(d, nullptr);
        d->findChildren<QRadioButton*>().value(0)->setChecked(true);
        d->findChildren<QLineEdit*>().value(0)->setText(QString::fromStdString(db));
        d->accept();
    }, "Database Connection");
    // The table still lands at the first cell, as the checks below show, and not at this active
    // cell.
    wks2::wksSetActiveCell(w, 4, 2);
    EXPECT_TRUE(wlMergeData(w, nullptr, true)) << Errors().Last();
    EXPECT_EQ(Text(0, 0), "v");
    EXPECT_EQ(Text(1, 0), "merged");

    // the same from the Open dialog, now through the recent connection; the table's name comes back
    wks2::wksDeleteContents(w);
    PressLoadDatabase("Open");
    wks_test::OnModal<QDialog>([](QDialog* d) {
        ASSERT_NE(d, nullptr);
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == "OK") return b->click();
    }, "Recent Database Connections");
    // Accepts without typing: the dialog is already filled from the chosen entry, and an SQLite
    // file has no password to enter again.
    wks_test::OnModal<QDialog>([](QDialog* d) {
        ASSERT_NE(d, nullptr);
        d->accept();
    }, "Database Connection");
    unsigned flags = WLOPEN_DATABASE;
    shr::GString table;
    EXPECT_TRUE(wlLoadWithDialog(w, nullptr, flags, {}, &table)) << Errors().Last();
    EXPECT_EQ(table.ToUtf8(), "m");
    EXPECT_EQ(Text(1, 0), "merged");
    // TearDown resets neither the open dialogs nor the registry folder, so both are put back here.
    wlSetOpenUi(nullptr);
    winapi::SetRegistryFolder({});
}

// Any driver other than QSQLITE goes through ODBC, so a driver registered under the name SQLite3
// must be installed. Column names, numbers, text and a NULL have to arrive as in the direct load;
// the blob cells are not compared.
TEST_F(Database, TheSameFileLoadsThroughOdbc)
{
    const std::string db = MakeDatabase("odbc.db", kTypes);
    ASSERT_TRUE(wlImportDatabaseQuery(w, 0, 0, false, shr::GString(("Driver=SQLite3;Database=" + db).c_str()),
                                      u"SELECT * FROM t"))
        << Errors().Last();
    const char* header[] = {"i", "r", "s", "n", "b"};
    for (int c = 0; c < 5; ++c) EXPECT_EQ(Text(0, c), header[c]);
    EXPECT_EQ(Number(1, 0), 7);
    EXPECT_EQ(Number(1, 1), 2.5);
    EXPECT_EQ(Text(1, 2), "seven");
    EXPECT_EQ(wks2::wksGetCellType(w, 1, 3), wks2::WKS_CELL_EMPTY);
    EXPECT_EQ(Number(2, 1), 1e300);
}

TEST_F(Database, DriverErrorsAreReportedWithoutPasswords)
{
    shr::g_Logger.Enable(true);
    // The logger is shared, so old messages go first and the log checks below see only this test's
    // text.
    shr::g_Logger.ClearBufferedMessages();
    EXPECT_FALSE(wlImportDatabaseQuery(w, 0, 0, false, u"DSN=missing", u"SELECT 1"));
    ASSERT_EQ(Errors().reports.size(), 1u);
    EXPECT_EQ(Errors().Last(),
              "Unable to connect to the ODBC database driver.\nYou must have an appropriate ODBC driver installed.\n"
              "If you have a 64-bit ODBC driver installed, you must also use the 64-bit version of your Vantrel "
              "Software product.");
    Errors().reports.clear();
    // Holds both spellings of the password item, one value in braces with a semicolon inside and
    // one plain, so masking has to handle each form and more than one item.
    const shr::GString secret = u"Driver=NoSuchDriver;Server=db;UID=me;PWD={s3cr;et};Password=hunter2";
    EXPECT_FALSE(wlImportDatabaseQuery(w, 0, 0, false, secret, u"SELECT 1"));
    ASSERT_EQ(Errors().reports.size(), 1u);
    EXPECT_NE(Errors().Last().find("Perform an Internet search on"), std::string::npos);
    // a bad query on an open database is a driver message too
    const std::string db = MakeDatabase("err.db", "CREATE TABLE t(a);");
    EXPECT_FALSE(wlImportDatabaseQuery(w, 0, 0, false, Conn(db), u"SELECT nothing FROM nowhere"));
    const std::string log = shr::g_Logger.GetBufferedMessages().ToUtf8();
    // Covers the failed connection and the failed query together, as the reports were last cleared
    // before the first of them.
    for (const auto& r : Errors().reports) {
        EXPECT_EQ(r.message.find("s3cr"), std::string::npos);
        EXPECT_EQ(r.message.find("hunter2"), std::string::npos);
    }
    // Proves that a masked connection string was really logged; without it the two checks below
    // would also pass on an empty log.
    EXPECT_NE(log.find("PWD=***"), std::string::npos);
    EXPECT_EQ(log.find("s3cr"), std::string::npos);
    EXPECT_EQ(log.find("hunter2"), std::string::npos);
    // The second argument supplies the password to look for, so hunter2 is masked even where it
    // stands alone. The item's name matches in any case and keeps the spelling of the message.
    EXPECT_EQ(MaskPasswords(u"login failed for PWD=hunter2 and hunter2", u"pwd=hunter2").ToUtf8(),
              "login failed for PWD=*** and ***");
}

}  // namespace
