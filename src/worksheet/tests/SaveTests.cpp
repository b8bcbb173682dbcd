// Saving worksheets: the writers against outside readers, round trips, the
// Save As choices, the name check and the document's save notifications.
#include "WorksheetTestSupport.h"

#include "worksheet/WksDoc.h"
#include "worksheet/WlSave.h"
#include "worksheet/WlReport.h"

#include <mfcwnd/WinApp.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace wkslib2;
using wks_test::Errors;
using wks_test::Notes;

namespace {

// Answers the next Save dialog: the file type of the format (0: as it
// stands) and the typed name, then OK; or Cancel.
void AnswerSave(int format, const QString& typed, bool ok = true, QStringList* offered = nullptr)
{
    // The answer is set up before the dialog opens and AnswerSave returns at once, so the lambda
    // copies its arguments. Of the offered list it copies only the pointer: that list must live
    // until the dialog has closed.
    wks_test::OnModal<QFileDialog>([=](QFileDialog* dialog) {
        ASSERT_NE(dialog, nullptr);
        if (offered) *offered = dialog->nameFilters();
        if (!ok) return dialog->reject();
        FormatCodeList writable;
        writable.Build(1);
        // The format's position in the writable list serves as the index into the dialog's
        // filters, so both must have the same order.
        if (format) dialog->selectNameFilter(dialog->nameFilters().value(writable.IndexOf(format)));
        plotix_test::TypeFileName(dialog, typed);
        // QFileDialog::accept is protected, QDialog::accept is public. The cast makes the call
        // possible, and being virtual it still runs the file dialog's own version.
        static_cast<QDialog*>(dialog)->accept();
    });
}

// Runs a program for up to a minute and returns what it printed. A non-zero exit code fails the
// test with the program's error text, but the output is still returned, so the caller's own checks
// run as well.
std::string RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput().toStdString();
}

struct Saving : wks_test::WindowTest {
    void SetUp() override
    {
        WindowTest::SetUp();
    }
    shr::GString Path(const char* name) { return shr::GString((wks_test::Folder().path() + "/" + name).toStdU16String()); }
    // Numbers with formats, a text, a blank inside the block.
    void Fill()
    {
        wks2::wksSetCell(w, 0, 0, shr::GString(u"Name"));
        wks2::wksSetCell(w, 0, 1, shr::GString(u"Value"));
        // The comma and the quotes would split or damage this cell in a CSV file unless the writer
        // quotes it.
        wks2::wksSetCell(w, 1, 0, shr::GString(u"alpha, \"a\""));
        wks2::wksSetCell(w, 1, 1, 1234.5);
        wks2::wksSetCell(w, 2, 0, shr::GString(u"beta"));
        wks2::wksSetCell(w, 2, 1, 0.25);
        // A writer that rounds to a few decimals would turn this into 0, and the round trip would
        // show it.
        wks2::wksSetCell(w, 3, 1, -1e-7);
        wks2::WKSFORMAT fixed, percent;
        // Type 1 with two decimals and flag 1 reaches a workbook as #,##0.00; type 5 with one
        // decimal below becomes 0.0%. The workbook tests look for exactly these.
        fixed.numberType = 1;
        fixed.decimals = 2;
        fixed.flags = 1;
        percent.numberType = 5;
        percent.decimals = 1;
        wks2::wksSetCellFormat(w, 1, 1, fixed);
        wks2::wksSetCellFormat(w, 2, 1, percent);
    }
    bool Save(const shr::GString& path, int format)
    {
        shr::GString options;
        return wlSaveToFile(w, path, format, options, false, false);
    }
};

// The cells of a window as text: type and value per used cell.
std::string Cells(HWKS window)
{
    std::string out;
    int r1, c1, r2, c2;
    if (!wks2::wksGetUsedLimits(window, r1, c1, r2, c2)) return out;
    // Starts at row 0 and column 0 instead of the first used cell. Empty cells add nothing, and
    // each entry names its row and column, so a block that moved compares as different.
    for (int r = 0; r <= r2; ++r)
        for (int c = 0; c <= c2; ++c) {
            shr::GString text;
            const int type = wks2::wksGetCell(window, r, c, text);
            if (type != wks2::WKS_CELL_EMPTY) out += std::to_string(r) + "," + std::to_string(c) + ":" + std::to_string(type) + "=" + text.ToUtf8() + ";";
        }
    return out;
}

// Loads a file into a new window, which the caller must destroy. A failed load is recorded as a
// test failure, but the window is returned all the same.
HWKS Reopen(const shr::GString& path, int format)
{
    HWKS window = wks2::wksCreateWindow(Wl().engine);
    wks2::WKS_IMPORT_INFO info;
    info.fileName = path;
    info.format = format;
    EXPECT_TRUE(wks2::wksLoadFromFile(window, info));
    return window;
}

TEST_F(Saving, RoundTripsKeepCellsAndTypes)
{
    Fill();
    const std::string before = Cells(w);
    struct Case {
        const char* name;
        int format;
    };
    for (const Case c : {Case{"book.xlsx", 18}, Case{"book.xls", 5}, Case{"cells.csv", 4}, Case{"cells.slk", 2}, Case{"tabs.txt", 13},
                         Case{"wide.txt", 21}, Case{"data.dat", 1}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Save(Path(c.name), c.format)) << Errors().Last();
        HWKS back = Reopen(Path(c.name), c.format);
        // Compares positions, types and texts, not formats; number formats are checked only for
        // the xlsx file below.
        EXPECT_EQ(Cells(back), before);
        wks2::wksDestroyWindow(back);
    }
    // the workbook keeps the number formats
    HWKS back = Reopen(Path("book.xlsx"), 18);
    wks2::WKSFORMAT f;
    ASSERT_TRUE(wks2::wksGetCellFormat(back, 1, 1, f));
    EXPECT_EQ(f.numberType, 1);
    EXPECT_EQ(f.decimals, 2);
    EXPECT_EQ(f.flags, 1);
    ASSERT_TRUE(wks2::wksGetCellFormat(back, 2, 1, f));
    EXPECT_EQ(f.numberType, 5);
    EXPECT_EQ(f.decimals, 1);
    wks2::wksDestroyWindow(back);
}

TEST_F(Saving, WorkbooksReadByOtherPrograms)
{
    Fill();
    wks2::wksSetSheetName(w, u"Data");
    ASSERT_TRUE(Save(Path("other.xlsx"), 18));
    const QString file = QString::fromUtf16(Path("other.xlsx").GetString());
    // The script prints every cell as a pair of value and number format in Python's notation,
    // which is why the expected strings carry single quotes around texts.
    const std::string py = RunTool("/usr/bin/python3", {"-c",
                                           "import openpyxl,sys\n"
                                           "wb=openpyxl.load_workbook(sys.argv[1])\n"
                                           "print(wb.sheetnames)\n"
                                           "for row in wb.active.iter_rows():\n"
                                           "  print([(c.value, c.number_format) for c in row])\n",
                                           file});
    EXPECT_NE(py.find("['Data']"), std::string::npos) << py;
    EXPECT_NE(py.find("(1234.5, '#,##0.00')"), std::string::npos) << py;
    EXPECT_NE(py.find("(0.25, '0.0%')"), std::string::npos) << py;
    EXPECT_NE(py.find("('alpha, \"a\"', 'General')"), std::string::npos) << py;
    // The checks through Python have already run at this point, so a machine without ogrinfo skips
    // only the second reader.
    if (QStandardPaths::findExecutable("ogrinfo").isEmpty()) GTEST_SKIP() << "ogrinfo is not installed";
    // Forcing the header makes row 0 the field names: 1234.5 is then found as a real number under
    // Value, and beta as a string under Name.
    const std::string ogr = RunTool("ogrinfo", {"-ro", "-al", "--config", "OGR_XLSX_HEADERS", "FORCE", file});
    EXPECT_NE(ogr.find("Layer name: Data"), std::string::npos) << ogr;
    EXPECT_NE(ogr.find("Value (Real) = 1234.5"), std::string::npos) << ogr;
    EXPECT_NE(ogr.find("Name (String) = beta"), std::string::npos) << ogr;
}

TEST_F(Saving, SeveralSheetsInOneWorkbook)
{
    Fill();
    HWKS second = wks2::wksCreateWindow(Wl().engine);
    wks2::wksSetCell(second, 0, 0, 42.0);
    // The sheets are written in the order of the list, so names[1] must be Second. The second
    // window still belongs to the test, which destroys it at the end.
    ASSERT_TRUE(wlMultiSaveToFile({{w, u"First"}, {second, u"Second"}}, Path("two.xlsx"), 18, {}, false));
    shr::GString names[4];
    int count = 0;
    ASSERT_TRUE(wks2::wksGetSheetNames(Path("two.xlsx"), 18, names, 4, count));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(names[1], shr::GString(u"Second"));
    wks2::wksDestroyWindow(second);
}

TEST_F(Saving, AnEmptySheetIsTheRangeOfItsFirstCell)
{
    ASSERT_TRUE(Save(Path("empty.csv"), 4));
    QFile file(QString::fromUtf16(Path("empty.csv").GetString()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // One empty cell is written as one empty line, so the file holds a line end and not zero
    // bytes.
    EXPECT_EQ(file.readAll(), QByteArray("\r\n"));
}

TEST_F(Saving, UnwritableFormatsAndNamesAreRefused)
{
    // XLSM is never written; a name without a writable extension has no fallback
    wks2::wksSetFileFormat(w, 23);
    EXPECT_FALSE(Save(Path("macro.xlsm"), 23));
    // rfind with position 0 tests only for the beginning, so the rest of the message may vary.
    EXPECT_EQ(Errors().Last().rfind("Unsupported worksheet export format 'XLSM Excel Macro-Enabled Workbook'", 0), 0u);
    EXPECT_FALSE(Save(Path("picture.png"), 19));
    EXPECT_EQ(Errors().Last(), "Unknown or unsupported worksheet export format 'SQLite Database'");
    // the extension picks a writable format when the given one is not
    EXPECT_TRUE(Save(Path("fallback.csv"), 19));
}

TEST_F(Saving, TheNameCheckRefusesLockedAndReadOnlyFiles)
{
    EXPECT_TRUE(wlCheckSaveName(w, Path("new-file.csv")));
    const shr::GString locked = Path("locked.csv");
    ASSERT_TRUE(Save(locked, 4));
    const int fd = ::open(QString::fromUtf16(locked.GetString()).toLocal8Bit().constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // An flock lock belongs to the open file, not to the process, so it also stands against the
    // check when that opens the same file again from this process. Closing the descriptor releases
    // it, and the same name passes afterwards.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_FALSE(wlCheckSaveName(w, locked));
    EXPECT_FALSE(Errors().Last().empty());
    ::close(fd);
    EXPECT_TRUE(wlCheckSaveName(w, locked));
    // Root may write to a read-only file, so this refusal can be expected only from an ordinary
    // user.
    if (::geteuid() != 0) {
        QFile::setPermissions(QString::fromUtf16(locked.GetString()), QFile::ReadOwner);
        EXPECT_FALSE(wlCheckSaveName(w, locked));
        EXPECT_EQ(Errors().Last(), "Permission denied");
    }
    // another open worksheet of the same file
    HWKS other = wks2::wksCreateWindow(Wl().engine);
    // Only the other window's name is set and no such file is written here, so the refusal comes
    // from comparing names with the open windows.
    wks2::wksSetFileName(other, Path("taken.csv"));
    EXPECT_FALSE(wlCheckSaveName(w, Path("taken.csv")));
    EXPECT_EQ(Errors().Last(), "Cannot save this file with the same name as an open document");
    wks2::wksDestroyWindow(other);
}

TEST_F(Saving, SaveAsOffersEveryWritableFormatAndChoosesOne)
{
    struct Case {
        const char* name;
        int filterFormat;
        const char* typed;
        int format;
        const char* saved;
    };
    // In the second case the file type is set to 18, but the typed name ends in .csv, so the
    // format comes back as 4. The ending .zzz matches no file type: 4 stays and the name is left
    // alone. A name without an extension gets the one of its file type, as out1 becomes out1.slk.
    const Case cases[] = {
        {"the file type picks the format", 2, "out1", 2, "out1.slk"},
        {"a typed extension picks its file type", 18, "out2.csv", 4, "out2.csv"},
        {"an unknown extension keeps the file type", 4, "out3.zzz", 4, "out3.zzz"},
        {"the start name's type is offered", 0, "out4", 18, "out4.xlsx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList offered;
        AnswerSave(c.filterFormat, QString::fromUtf16(Path(c.typed).GetString()), true, &offered);
        shr::GString name = Path("start.xlsx");
        // Goes in as 13 although the name ends in .xlsx. The last case gets 18 back without
        // touching the file type, so the name counts for more than the format passed in.
        int format = 13;
        ASSERT_TRUE(wlSaveAsFileDialog(nullptr, name, &format));
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(name, Path(c.saved));
        FormatCodeList writable;
        writable.Build(1);
        // One filter per writable format; AnswerSave depends on this when it picks a filter by
        // position.
        EXPECT_EQ(offered.size(), writable.Count());
    }
    shr::GString name = Path("sheet.txt");
    int format = 13;
    AnswerSave(0, {}, false);
    EXPECT_FALSE(wlSaveAsFileDialog(nullptr, name, &format));
    // Cancelling must leave the caller's name as it was.
    EXPECT_EQ(name, Path("sheet.txt"));
}

TEST_F(Saving, TheDocumentNotifiesItsSaves)
{
    std::unique_ptr<CWinApp> app;
    // There may be only one application object, so one is made only if none exists. It is declared
    // before the document and is therefore destroyed after it.
    if (!AfxGetApp()) app = std::make_unique<CWinApp>(u"worksheet_tests");
    CWksDoc doc;
    wks2::wksSetCell(doc.GetWorksheetWindow(), 0, 0, 5.0);
    doc.SetFileFormat(4);
    // with a path: 10004, and the document takes the name
    ASSERT_TRUE(doc.DoSave(Path("doc.csv").GetString(), TRUE));
    ASSERT_FALSE(Notes().empty());
    EXPECT_EQ(Notes().back().code, WLN_SAVED_AS_NAME);
    EXPECT_EQ(doc.GetFileName(), Path("doc.csv"));
    // Save As: 10005
    AnswerSave(18, QString::fromUtf16(Path("doc2.xlsx").GetString()));
    ASSERT_TRUE(doc.DoSave(nullptr, TRUE));
    EXPECT_EQ(Notes().back().code, WLN_SAVED_AFTER_SAVE_AS);
    EXPECT_EQ(doc.GetFileFormat(), 18);
    EXPECT_TRUE(QFile::exists(QString::fromUtf16(Path("doc2.xlsx").GetString())));
    // a cancelled Save As saves and notifies nothing
    Notes().clear();
    AnswerSave(4, QString::fromUtf16(Path("doc3.csv").GetString()), false);
    EXPECT_FALSE(doc.DoSave(nullptr, TRUE));
    EXPECT_TRUE(Notes().empty());
    EXPECT_FALSE(QFile::exists(QString::fromUtf16(Path("doc3.csv").GetString())));
}

}  // namespace
