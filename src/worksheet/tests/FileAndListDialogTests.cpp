// The worksheet's file dialogs (filter index of an extension, the file
// type following the typed name, the format of the chosen type, "&Load
// Database") and its list dialogs (file types, sheets to read, sheets to
// write with their names).
#include "worksheet/WlFileDlg.h"
#include "worksheet/WlListDlgs.h"
#include "worksheet/WlOpenUi.h"

#include "WorksheetTestSupport.h"

#include <vtexchange/IoFilter.h>

#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace wkslib2;
using wks_test::OnModal;

namespace {

// Finds a control by the id kept in its "plxCtrlId" property, searching nested children too. A
// widget without the property reads as 0, so 0 is not a usable id here. The result is null when
// the dialog is null or no child of type T has the id.
template <typename T>
T* Ctrl(QWidget* dialog, int id)
{
    if (!dialog) return nullptr;
    for (T* child : dialog->findChildren<T*>())
        if (child->property("plxCtrlId").toInt() == id) return child;
    return nullptr;
}

// Looks among push buttons alone and does nothing if the id is not found, so a test has to check
// the effect of the click, not the click itself.
void Click(QWidget* dialog, int id)
{
    if (auto* button = Ctrl<QPushButton>(dialog, id)) button->click();
}

std::vector<std::string> Utf8(const std::vector<shr::GString>& names)
{
    std::vector<std::string> out;
    for (const auto& n : names) out.push_back(n.ToUtf8());
    return out;
}

// Description and pattern pairs separated by bars. File types count from 1: All Files is 1, Excel
// is 2 and CSV is 3.
constexpr const char16_t* kFilters = u"All Files|*.*|Excel|*.xls;*.xlsx|CSV|*.csv|";

TEST(SaveDialog, FilterIndexOfAnExtension)
{
    CWlFileSaveDlg dialog(nullptr, nullptr, kFilters);
    const struct {
        const char16_t* ext;
        // 0 means no type fits. Case is ignored, so .XLSX gives 2, but the whole extension has to
        // match: .xl gives 0 although .xls begins with it. "*.*" does not count as a match for
        // .txt, and an empty or null extension gives 0 as well.
        int index;
    } cases[] = {{u".xls", 2}, {u".XLSX", 2}, {u".xl", 0}, {u".csv", 3}, {u".txt", 0}, {u"", 0}, {nullptr, 0}};
    for (const auto& c : cases) EXPECT_EQ(dialog.FilterIndexFromExtension(c.ext), c.index) << (c.ext ? shr::GString(c.ext).ToUtf8() : "null");
    EXPECT_EQ(dialog.GetFilterExtension(1).ToUtf8(), ".*");
    // A type with several patterns answers with its first one, so "*.xls;*.xlsx" gives ".xls".
    EXPECT_EQ(dialog.GetFilterExtension(2).ToUtf8(), ".xls");
    // the start name's extension picks the file type, else the first
    EXPECT_EQ(CWlFileSaveDlg(nullptr, u"/data/book.XLS", kFilters).m_ofn.nFilterIndex, 2u);
    // No pattern here names .xls, so the lookup's 0 becomes type 1, since a dialog has to open
    // with some type chosen.
    EXPECT_EQ(CWlFileSaveDlg(nullptr, u"/data/book.XLS", u"All Files|*.*|CSV|*.csv|").m_ofn.nFilterIndex, 1u);
}

TEST(SaveDialog, TypedExtensionAndChosenTypeKeepInStep)
{
    // The start name out.xls picks type 2, which is the state the next step changes. The steps
    // below share this dialog, and each relies on the index and default extension the one before
    // it left.
    CWlFileSaveDlg dialog(nullptr, u"out.xls", kFilters);
    // a typed .csv while the Excel type is chosen switches to the CSV type
    dialog.SetFileNameText(u"out.csv");
    EXPECT_FALSE(dialog.OnFileNameOK());
    EXPECT_EQ(dialog.m_ofn.nFilterIndex, 3u);
    // choosing a type gives the typed name its extension
    dialog.SetFileNameText(u"/data/out.xls");
    // The index is still 3 from the step above, so .xls is replaced by .csv while the folder part
    // stays. The default extension is kept without its dot.
    dialog.OnTypeChange();
    EXPECT_EQ(dialog.GetFileNameText().ToUtf8(), "/data/out.csv");
    EXPECT_EQ(dialog.m_strDefExt.ToUtf8(), "csv");
    // "*.*" leaves name and default extension alone
    dialog.m_ofn.nFilterIndex = 1;
    dialog.SetFileNameText(u"out.xls");
    dialog.OnTypeChange();
    EXPECT_EQ(dialog.GetFileNameText().ToUtf8(), "out.xls");
    // Still csv from the previous type change, although the name now ends in .xls.
    EXPECT_EQ(dialog.m_strDefExt.ToUtf8(), "csv");
}

// Builds the list of readable formats and the filter text made from it. One combined "All Data
// Files" type is put in front, which shifts each filter by one: the first filter of the list is
// file type 2.
struct OpenDialog : ::testing::Test {
    void SetUp() override
    {
        wks_test::StartLayer();
        readable.Build(0);
        readable.GetFilterList(filters);
        shr::GString masks;
        readable.GetMaskString(masks);
        filterText = u"All Data Files|" + masks + u"|" + filters.GetFilterString(6);
    }
    FormatCodeList readable;
    vtio::IoFilterList filters;
    shr::GString filterText;
};

TEST_F(OpenDialog, TheChosenFileTypeGivesTheFormat)
{
    const int n = static_cast<int>(filters.size());
    ASSERT_GT(n, 1);
    // Type i stands for readable.At(i - 2), so 2 gives the first format and n + 1 the last. The
    // combined type 1, the type past the end (n + 2) and 0 name no single format and give
    // WKS_FORMAT_UNKNOWN.
    const struct {
        int index, format;
    } cases[] = {{1, wks2::WKS_FORMAT_UNKNOWN}, {2, readable.At(0)}, {n + 1, readable.At(n - 1)},
                 {n + 2, wks2::WKS_FORMAT_UNKNOWN}, {0, wks2::WKS_FORMAT_UNKNOWN}};
    for (const auto& c : cases) EXPECT_EQ(CWlFileOpenDlg::FormatOfFilter(&filters, c.index), c.format) << c.index;

    // the file chosen with the second type and the options box cleared
    const std::string path = wks_test::Write("chosen.csv", "1,2\n");
    CWlFileOpenDlg dialog(nullptr, nullptr, &filters, filterText.GetString(), false, true, u"Open");
    // DoModal blocks until the dialog closes, so the steps to run inside it are registered
    // beforehand.
    OnModal<QFileDialog>([&](QFileDialog* files) {
        ASSERT_NE(files, nullptr);
        EXPECT_EQ(files->windowTitle().toStdString(), "Open");
        ASSERT_NE(dialog.OptionsBox(), nullptr);
        EXPECT_TRUE(dialog.OptionsBox()->isChecked());
        dialog.OptionsBox()->setChecked(false);
        // Qt counts name filters from 0, so value(1) is the second type, the one FormatOfFilter
        // knows as index 2.
        files->selectNameFilter(files->nameFilters().value(1));
        plotix_test::TypeFileName(files, QString::fromStdString(path));
        // QFileDialog makes accept protected. The cast reaches it through the public one in
        // QDialog, and the virtual call still runs the file dialog's own version.
        static_cast<QDialog*>(files)->accept();
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_FALSE(dialog.DatabaseChosen());
    EXPECT_FALSE(dialog.ShowOptions());
    EXPECT_EQ(dialog.GetFormat(), readable.At(0));
    // GetFilterIndex answers 1 for the second type, whereas FormatOfFilter takes 2 for the same
    // one.
    EXPECT_EQ(dialog.GetFilterIndex(), 1);
    EXPECT_EQ(dialog.GetSelectedFileCount(), 1);
    EXPECT_EQ(dialog.GetPathName().ToUtf8(), path);
}

TEST_F(OpenDialog, LoadDatabaseEndsWithOkAndTheFlag)
{
    // several files allowed: the name starts empty, whatever was passed
    CWlFileOpenDlg dialog(nullptr, u"start.csv", &filters, filterText.GetString(), true, true, u"Import Data");
    // Starts as a text the box would not hold, so an empty result proves that the box was found
    // and read.
    std::string startName = "?";
    OnModal<QFileDialog>([&](QFileDialog* files) {
        ASSERT_NE(files, nullptr);
        EXPECT_EQ(files->fileMode(), QFileDialog::ExistingFiles);
        if (auto* name = files->findChild<QLineEdit*>("fileNameEdit")) startName = name->text().toStdString();
        ASSERT_NE(dialog.DatabaseButton(), nullptr);
        EXPECT_EQ(dialog.DatabaseButton()->text().toStdString(), "&Load Database");
        // The click alone closes the dialog with IDOK. DatabaseChosen is what tells this from a
        // chosen file, and no file is selected then.
        dialog.DatabaseButton()->click();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(dialog.DatabaseChosen());
    EXPECT_EQ(dialog.GetSelectedFileCount(), 0);
    EXPECT_EQ(startName, "");
    // without the button offered there is none
    CWlFileOpenDlg plain(nullptr, nullptr, &filters, filterText.GetString(), false, false, u"Open");
    // Starts true so that the false expected below can come just from the callback.
    bool hasButton = true;
    OnModal<QFileDialog>([&](QFileDialog* files) {
        hasButton = plain.DatabaseButton() != nullptr;
        if (files) files->reject();
    });
    EXPECT_EQ(plain.DoModal(), IDCANCEL);
    EXPECT_FALSE(hasButton);
}

TEST_F(OpenDialog, ImportDataTakesSeveralFiles)
{
    wks_test::Write("m1.csv", "1\n");
    wks_test::Write("m2.csv", "2\n");
    std::vector<shr::GString> paths;
    // Both start as the opposite of what is expected, which shows that RunOpenDialog writes them.
    bool showOptions = false, database = true;
    OnModal<QFileDialog>([&](QFileDialog* files) {
        ASSERT_NE(files, nullptr);
        files->setDirectory(wks_test::Folder().path());
        // Several names are typed in quotes with a space between them. They carry no folder, so
        // the directory has to be set first for them to be found.
        files->findChild<QLineEdit*>("fileNameEdit")->setText("\"m1.csv\" \"m2.csv\"");
        static_cast<QDialog*>(files)->accept();
    });
    ASSERT_TRUE(DialogOpenUi()->RunOpenDialog(nullptr, u"Import Data", {}, true, true, paths, showOptions, database));
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0].ToUtf8(), wks_test::Folder().path().toStdString() + "/m1.csv");
    EXPECT_EQ(paths[1].ToUtf8(), wks_test::Folder().path().toStdString() + "/m2.csv");
    EXPECT_TRUE(showOptions);
    EXPECT_FALSE(database);
}

// ---- the list dialogs

struct ListDialogs : ::testing::Test {
    void SetUp() override
    {
        wks_test::StartLayer();
        // The error reports are shared between tests, so old ones are cleared before a test reads
        // the last one.
        wks_test::Errors().reports.clear();
    }
};

TEST_F(ListDialogs, ExportTypesNeedAChoiceAndCompleteTheName)
{
    FormatCodeList writable;
    writable.Build(1);
    // The dialog's rows follow the order of the writable format list, so the index of format 1
    // there is also its row in the list box.
    const int dataRow = writable.IndexOf(1);
    ASSERT_GE(dataRow, 0);
    WLExpFormatsDlg dialog(nullptr, u"/data/out.xyz", u"Export File Types", 1);
    bool stayedOpen = false;
    std::string shownName;
    OnModal<QDialog>([&](QDialog* d) {
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle().toStdString(), "Export File Types");
        shownName = Ctrl<QWidget>(d, 101) ? Ctrl<QWidget>(d, 101)->property("text").toString().toStdString() : "";
        Click(d, IDOK);  // nothing selected: a beep, the dialog stays
        stayedOpen = d->isVisible();
        Ctrl<QListWidget>(d, 100)->setCurrentRow(dataRow);
        Click(d, IDOK);
    });
    // OK answers 0 here, not IDOK, and Cancel answers 2.
    EXPECT_EQ(dialog.DoModal(), 0);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(shownName, "out");
    EXPECT_EQ(dialog.GetFormat(), 1);
    // ConfirmTargetFile changes the name it is given. Both "out" and "out." become "out.dat", so a
    // trailing dot is not doubled.
    for (const char* typed : {"out", "out."}) {
        shr::GString name = (wks_test::Folder().path() + "/" + typed).toStdU16String();
        EXPECT_TRUE(dialog.ConfirmTargetFile(name));
        EXPECT_EQ(name.ToUtf8(), wks_test::Folder().path().toStdString() + "/out.dat");
    }
    shr::GString empty;
    EXPECT_FALSE(dialog.ConfirmTargetFile(empty));

    // Cancel answers 2, as a dialog that is not shown does
    WLExpFormatsDlg cancelled(nullptr, u"out", u"Export File Types", 1);
    OnModal<QDialog>([](QDialog* d) { Click(d, IDCANCEL); });
    EXPECT_EQ(cancelled.DoModal(), 2);
    EXPECT_EQ(cancelled.GetFormat(), wks2::WKS_FORMAT_UNKNOWN);
}

// F1 and Shift+F1 in a list dialog show its page; the dialog stays open.
TEST_F(ListDialogs, F1AndShiftF1ShowTheDialogsHelp)
{
    wks_test::CapturingHelp help;
    WLExpFormatsDlg dialog(nullptr, u"out", u"Export File Types", 1);
    bool stayedOpen = false;
    OnModal<QDialog>([&](QDialog* d) {
        // Keys go to the focused control as a user's would, or to the dialog itself when nothing
        // has the focus.
        QWidget* focus = d->focusWidget() ? d->focusWidget() : d;
        QTest::keyClick(focus, Qt::Key_F1);
        QTest::keyClick(focus, Qt::Key_F1, Qt::ShiftModifier);
        stayedOpen = d->isVisible();
        Click(d, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), 2);
    EXPECT_TRUE(stayedOpen);
    // One entry for each key press, both with the same page.
    EXPECT_EQ(help.pages, (std::vector<std::string>{"wks-DLG_FILEFORMATS.htm", "wks-DLG_FILEFORMATS.htm"}));
}

TEST_F(ListDialogs, SheetsToReadStartByModeAndComeBackInListOrder)
{
    const std::vector<shr::GString> names{u"One", u"Two", u"Three"};
    const struct {
        int mode;
        int selectedAtStart;
    } modes[] = {{0, 0}, {2, 1}, {1, 3}};
    for (const auto& m : modes) {
        WLMultiSheetSelectDlg dialog(nullptr, names, m.mode, u"Multisheet Selection");
        int atStart = -1;
        OnModal<QDialog>([&](QDialog* d) {
            auto* list = Ctrl<QListWidget>(d, 100);
            ASSERT_NE(list, nullptr);
            atStart = static_cast<int>(list->selectedItems().size());
            Click(d, IDCANCEL);
        });
        EXPECT_EQ(dialog.DoModal(), 2);
        EXPECT_EQ(atStart, m.selectedAtStart) << m.mode;
    }
    std::vector<shr::GString> chosen;
    bool stayedOpen = false;
    OnModal<QDialog>([&](QDialog* d) {
        auto* list = Ctrl<QListWidget>(d, 100);
        // With nothing selected, OK leaves the dialog open, and the same callback goes on to make
        // a choice.
        Click(d, IDOK);
        stayedOpen = d->isVisible();
        // Three is selected before One, yet the result is One, Three: the order comes from the
        // list, not from the clicks.
        list->item(2)->setSelected(true);
        list->item(0)->setSelected(true);
        Click(d, IDOK);
    });
    EXPECT_TRUE(SelectSheets(nullptr, names, chosen, u"Multisheet Selection", 0));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(Utf8(chosen), (std::vector<std::string>{"One", "Three"}));
}

TEST_F(ListDialogs, SheetsToWriteAreRenamedAndNeedDistinctNames)
{
    std::vector<WLSheetEntry> entries(3);
    entries[0].path = u"/data/Book.xls";
    entries[0].name = u"Sheet1";
    // A marker value, used at the end to show that an entry keeps its other data when it is
    // renamed.
    entries[0].values[2] = 7;
    entries[1].name = u"Data";
    entries[2].path = u"/data/Other.xlsx";
    entries[2].name = u"Sheet2";
    EXPECT_EQ(SheetEntryText(entries[0]).ToUtf8(), "Book.xls ! Sheet1");
    // An entry without a path shows its name alone, with no " ! " in front.
    EXPECT_EQ(SheetEntryText(entries[1]).ToUtf8(), "Data");

    std::vector<shr::GString> rows;
    bool nameBoxOnWithTwo = true, stayedOnDuplicate = false, stillSelected = false;
    std::vector<WLSheetEntry> chosen;
    OnModal<QDialog>([&](QDialog* d) {
        ASSERT_NE(d, nullptr);
        auto* list = Ctrl<QListWidget>(d, 100);
        auto* name = Ctrl<QLineEdit>(d, 101);
        ASSERT_TRUE(list && name);
        EXPECT_EQ(Ctrl<QWidget>(d, 102)->property("text").toString().toStdString(),
                  "Select one or more worksheets to be exported.");
        EXPECT_EQ(name->text().toStdString(), "Sheet1");
        // rename the first entry (selected by mode 2) to DATA
        name->setText("DATA");
        // setText does not move the focus, so the kill-focus notification is sent by hand. It
        // carries control id 101 in the low word and EN_KILLFOCUS in the high word, and the new
        // name reaches the list row through it.
        CWnd::FromHandle(mfcwnd::HandleOf(d))->SendMessage(WM_COMMAND, MAKELONG(101, EN_KILLFOCUS), 0);
        for (int i = 0; i < list->count(); ++i) rows.push_back(list->item(i)->text().toStdU16String());
        stillSelected = list->item(0)->isSelected();
        list->item(1)->setSelected(true);
        // The box edits the name of a single entry, so it is off while two are selected.
        nameBoxOnWithTwo = name->isEnabled();
        Click(d, IDOK);  // DATA and Data: a warning, the dialog stays
        stayedOnDuplicate = d->isVisible();
        // Swapping the second entry for the third leaves DATA and Sheet2, which differ, so the
        // next OK closes the dialog. The check covers just the selected entries, since Data is
        // still in the list.
        list->item(1)->setSelected(false);
        list->item(2)->setSelected(true);
        Click(d, IDOK);
    });
    EXPECT_TRUE(SelectExportSheets(nullptr, entries, chosen, 2));
    EXPECT_EQ(Utf8(rows), (std::vector<std::string>{"Book.xls ! DATA", "Data", "Other.xlsx ! Sheet2"}));
    EXPECT_TRUE(stillSelected);
    EXPECT_FALSE(nameBoxOnWithTwo);
    EXPECT_TRUE(stayedOnDuplicate);
    // rfind with position 0 can match at the start alone, so this tests that the message begins
    // with the text.
    EXPECT_EQ(wks_test::Errors().Last().rfind("Two (or more) selected worksheets have the same sheet name!", 0), 0u);
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0].name.ToUtf8(), "DATA");
    EXPECT_EQ(chosen[0].values[2], 7);
    EXPECT_EQ(chosen[1].name.ToUtf8(), "Sheet2");
}

TEST_F(ListDialogs, FileTypesListFiltersWithTheirExtensions)
{
    vtio::IoFilterList filters;
    filters.resize(2);
    filters[0].description = u"Comma Separated Values";
    filters[0].extensions = {u"csv", u"txt"};
    filters[1].description = u"Anything";
    CMatchFilterDlg dialog;
    dialog.m_strPath = u"/data/mystery.bin";
    // The dialog holds a plain pointer to the list, so the list is declared first and outlives it.
    dialog.m_pFilterList = &filters;
    std::vector<std::string> rows;
    int selected = -1;
    std::string shownName;
    OnModal<QDialog>([&](QDialog* d) {
        auto* list = Ctrl<QListWidget>(d, 100);
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < list->count(); ++i) rows.push_back(list->item(i)->text().toStdString());
        selected = list->currentRow();
        shownName = Ctrl<QWidget>(d, 101)->property("text").toString().toStdString();
        list->setCurrentRow(1);
        Click(d, IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // Extensions follow the description in brackets, and a filter that has none shows its
    // description alone.
    EXPECT_EQ(rows, (std::vector<std::string>{"Comma Separated Values (csv, txt)", "Anything"}));
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(shownName, "mystery.bin");
    EXPECT_EQ(dialog.m_nFilter, 1);
    // an empty list closes with no filter
    vtio::IoFilterList none;
    CMatchFilterDlg empty;
    empty.m_pFilterList = &none;
    OnModal<QDialog>([](QDialog* d) { Click(d, IDOK); });
    EXPECT_EQ(empty.DoModal(), IDOK);
    // The answer is IDOK even with no filter to choose, so a caller has to check for -1 before
    // using m_nFilter as an index.
    EXPECT_EQ(empty.m_nFilter, -1);
}

}  // namespace
