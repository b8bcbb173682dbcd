// The worksheet in a window, end to end: typed cells, Copy and Paste
// through the clipboard, Sort, Save As XLSX and opening the file again.
#include "WorksheetTestSupport.h"

#include "worksheet/WksDoc.h"
#include "worksheet/WksView.h"
#include "worksheet/WlSave.h"

#include <mfcwnd/AfxRes.h>
#include <mfcwnd/CWnd.h>
#include <mfcwnd/WinApp.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace wkslib2;

namespace {

// Drives one document through a visible view: key events fill A1:A3, command messages copy, paste
// and sort, and the saved file is read into a second document for comparison. Each step works on
// the cells the step before it left, so the order matters. The undo name is checked after typing,
// Paste and Sort to show that each was recorded as a step.
TEST(ViewEndToEnd, TypeCopyPasteSortSaveAndReopen)
{
    wks_test::StartLayer();
    std::unique_ptr<CWinApp> app;
    // Declared before the document and window so that it is destroyed after them.
    if (!AfxGetApp()) app = std::make_unique<CWinApp>(u"worksheet_tests");
    CWksDoc doc;
    CWnd parent;
    CWksView* view = wks_test::ShowView(parent, doc);
    ASSERT_NE(view, nullptr);
    HWKS shown = view->GetWorksheetWindow();
    QWidget* grid = wks2::wksGetWidget(shown);
    const auto undoName = [&] {
        shr::GString name;
        doc.GetUndoName(name);
        return name.ToUtf8();
    };

    // typing into A1..A3: each entry is one step
    wks2::wksSetActiveCell(shown, 0, 0);
    // The active cell is set once, so the loop relies on Return moving it down a row.
    for (const char* entry : {"3", "1", "two"}) {
        // The first character goes to the grid, which opens the editor; the rest goes to the
        // editor. "two" is sent as "t" then "wo", while "3" leaves only Return.
        QTest::keyClicks(grid, QString(entry).left(1));
        QLineEdit* editor = nullptr;
        for (auto* e : grid->findChildren<QLineEdit*>())
            if (e->isVisible()) editor = e;
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, QString(entry).mid(1));
        QTest::keyClick(editor, Qt::Key_Return);
    }
    EXPECT_EQ(undoName(), "Entry");
    EXPECT_EQ(doc.GetCellType(2, 0), wks2::WKS_CELL_TEXT);

    // copy the block, paste it at C1
    wks2::wksAddSelection(shown, 0, 0, 2, 0);
    view->OnCmdMsg(ID_EDIT_COPY, CN_COMMAND, nullptr, nullptr);
    // Drops the copied block's selection, so that C1 alone marks the paste target.
    wks2::wksClearSelections(shown);
    wks2::wksSetActiveCell(shown, 0, 2);
    view->OnCmdMsg(ID_EDIT_PASTE, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(undoName(), "Paste");
    double v = 0;
    EXPECT_TRUE(doc.GetCellValue(0, 2, v));
    EXPECT_EQ(v, 3);

    // sort C1:C3 descending: the text after the numbers turns first
    wks2::wksClearSelections(shown);
    wks2::wksAddSelection(shown, 0, 2, 2, 2);
    // Queued before the command, because Sort's modal dialog holds up OnCmdMsg until it closes;
    // the timer fires inside the dialog's own loop.
    QTimer::singleShot(0, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) return;
        for (auto* button : dialog->findChildren<QAbstractButton*>())
            if (button->text() == "&Descending") button->setChecked(true);
        // A second pass, so that the order is chosen before OK closes the dialog.
        for (auto* button : dialog->findChildren<QAbstractButton*>())
            if (button->text() == "OK") button->click();
    });
    view->OnCmdMsg(ID_WKS_SORT, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(undoName(), "Sort");
    // 3, 1, two becomes two, 3, 1.
    shr::GString text;
    doc.GetCellText(0, 2, text);
    EXPECT_EQ(text, shr::GString(u"two"));
    EXPECT_TRUE(doc.GetCellValue(2, 2, v));
    EXPECT_EQ(v, 1);

    // a number format, then Save As XLSX and open the file in a fresh document
    wks2::WKSFORMAT fixed;
    fixed.numberType = 1;
    fixed.decimals = 3;
    // Row 1, column 2 is C2, which holds 3 after the sort.
    ASSERT_TRUE(wks2::wksSetCellFormat(shown, 1, 2, fixed));
    const shr::GString path((wks_test::Folder().path() + "/end-to-end.xlsx").toStdU16String());
    doc.SetFileFormat(18);
    ASSERT_TRUE(doc.DoSave(path.GetString(), TRUE));
    // The view goes with its window, but the document stays alive for the comparison below.
    view->DestroyWindow();

    CWksDoc reopened;
    ASSERT_TRUE(reopened.OpenDataFile(path, shr::GString(), 4, nullptr));
    // Column B was never filled, so this also checks that empty cells come back empty.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(reopened.GetCellType(r, c), doc.GetCellType(r, c)) << r << "," << c;
            shr::GString a, b;
            reopened.GetCellText(r, c, a);
            doc.GetCellText(r, c, b);
            EXPECT_EQ(a, b) << r << "," << c;
        }
    wks2::WKSFORMAT format;
    ASSERT_TRUE(wks2::wksGetCellFormat(reopened.GetWorksheetWindow(), 1, 2, format));
    EXPECT_EQ(format.numberType, 1);
    EXPECT_EQ(format.decimals, 3);
}

}  // namespace
