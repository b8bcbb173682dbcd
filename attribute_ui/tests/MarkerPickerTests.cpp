/*
 * Drives the symbol picker of the attribute editor, both as a dialog and as a property page,
 * through its real controls. Each case fills m_data, creates the window, works the grid or the
 * size field, and then reads m_data back. Message boxes land in a recorder, so a warning can be
 * compared as text and never blocks the run. Page units and the logical scale are process-wide,
 * which is why the fixture sets them around each case.
 */
#include "PlvcTestUtil.h"

#include <plvc/MarkerPicker.h>

#include <QImage>
#include <QLineEdit>
#include <QTest>

namespace {

using E = plvc::CMarkerAttribEditor;
using plvc_test::ControlOf;
using plvc_test::WhenShown;

class Symbols : public plvc_test::GlobalTables {
protected:
    void SetUp() override
    {
        plvc_test::GlobalTables::SetUp();
        plvc_test::EnsureApp();
        plvc::SetPageUnits(1);
    }
    void TearDown() override
    {
        // Some cases end in centimetres, so inches are put back here, together with the million
        // units per inch that the page's sizes are counted in.
        plvc::SetPageUnits(1);
        plvc::SetLogPerInch(1000000);
        plvc_test::GlobalTables::TearDown();
    }
    static QLineEdit* SizeField(CWnd& dialog)
    {
        return qobject_cast<QLineEdit*>(dialog.GetDlgItem(E::IDC_SIZE)->GetWidget());
    }
    plvc_test::RecordedBoxes boxes;
};

TEST_F(Symbols, TheGridWarnsOfABadSymbolAndNamesTheSelectedOne)
{
    plvc::CMarkerAttribDlg dialog;
    // The grid has 224 cells, 0 to 223, so 300 lies outside it. Creating the dialog warns once and
    // selects cell 0, yet m_changed stays 0 because the user has touched nothing.
    dialog.m_data.SetCode(300);
    ASSERT_TRUE(dialog.Create(nullptr));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, u"Bad symbol index passed in (index=300).");
    EXPECT_EQ(dialog.m_grid.GetMarker(), 0);
    EXPECT_EQ(dialog.m_grid.GetCount(), 224);
    EXPECT_EQ(mfcwnd::GetWidgetText(ControlOf(dialog.GetWidget(), E::IDC_NUMBER)), "Number 0");
    EXPECT_EQ(dialog.m_changed, 0u);
    QTest::keyClick(dialog.m_grid.GetWidget(), Qt::Key_PageDown);
    // Picks the last cell outright, so the checks below do not depend on where the key press
    // landed.
    dialog.m_grid.SetMarker(223);
    EXPECT_EQ(mfcwnd::GetWidgetText(ControlOf(dialog.GetWidget(), E::IDC_NUMBER)), "Number 223");
    EXPECT_EQ(dialog.m_data.GetCode(), 223);
    EXPECT_TRUE(dialog.m_changed & E::CHANGED_SYMBOL);
    dialog.DestroyWindow();
}

TEST_F(Symbols, WhiteSymbolsShowOnLightGreyCells)
{
    for (bool white : {true, false}) {
        plvc::CMarkerAttribDlg dialog;
        dialog.m_data.SetFillColor(white ? shr::Color4b(255, 255, 255, 255) : shr::Color4b(200, 0, 0, 255));
        ASSERT_TRUE(dialog.Create(nullptr));
        const QImage image = dialog.m_grid.GetWidget()->grab().toImage();
        RECT r{};
        ASSERT_TRUE(dialog.m_grid.GetItemRect(6, r));  // not the selected one
        // One pixel in from the cell's corner is background, clear of the symbol. The mask drops
        // the alpha byte, leaving plain RGB to compare.
        EXPECT_EQ(image.pixel(r.left + 1, r.top + 1) & 0xFFFFFF, white ? 0xC0C0C0u : 0xFFFFFFu);
        dialog.DestroyWindow();
    }
}

// One typed size and its outcome. An accepted entry gives the stored size and no box; a refused
// one gives the text of the warning, and its size of 0 is not used.
struct SizeCase {
    int pageUnits;
    const char* typed;
    bool accepted;
    double size;  // thousandths of an inch
    std::u16string box;
};

TEST_F(Symbols, TheSizeIsCheckedInPageUnits)
{
    // The upper limit is 4 inches, shown in the current unit: 4 * 2.54 = 10.16 cm. Both spellings
    // of the limit are accepted and store 4000.
    const SizeCase cases[] = {
        {1, "4", true, 4000, u""},
        {2, "10.16", true, 4000, u""},
        {1, "4.01", false, 0, u"Value must be >= 0 and <= 4"},
        {2, "10.2 cm", false, 0, u"Value must be >= 0 and <= 10.16"},
        {1, "abc", false, 0, u"Invalid numeric value"},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.typed);
        plvc::SetPageUnits(c.pageUnits);
        boxes.boxes.clear();
        plvc::CMarkerAttribDlg dialog;
        dialog.m_data.SetSize(1500);
        ASSERT_TRUE(dialog.Create(nullptr));
        // 1500 thousandths are 1.50 in, and 1.5 * 2.54 = 3.81 cm.
        EXPECT_EQ(SizeField(dialog)->text(), c.pageUnits == 1 ? "1.50 in" : "3.81 cm");
        SizeField(dialog)->setText(c.typed);
        QTest::mouseClick(ControlOf(dialog.GetWidget(), IDOK), Qt::LeftButton);
        EXPECT_EQ(dialog.GetWidget()->isVisible(), !c.accepted);
        // A refused entry leaves the dialog open and the earlier 1500 in place.
        EXPECT_DOUBLE_EQ(dialog.m_data.GetSize(), c.accepted ? c.size : 1500);
        if (c.accepted) {
            EXPECT_TRUE(boxes.boxes.empty());
        } else {
            ASSERT_FALSE(boxes.boxes.empty());
            EXPECT_EQ(boxes.boxes.back().text, c.box);
        }
        dialog.DestroyWindow();
    }
}

TEST_F(Symbols, ADoubleClickClosesWithThatSymbol)
{
    plvc::CMarkerAttribDlg dialog;
    dialog.m_data.SetCode(3);
    // DoModal does not return until the dialog closes, so the clicks have to be arranged before it
    // is called.
    WhenShown([] { return QApplication::activeModalWidget(); },
              [&dialog](QWidget*) {
                  RECT r{};
                  ASSERT_TRUE(dialog.m_grid.GetItemRect(7, r));
                  const QPoint at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
                  QTest::mouseClick(dialog.m_grid.GetWidget(), Qt::LeftButton, {}, at);
                  QTest::mouseDClick(dialog.m_grid.GetWidget(), Qt::LeftButton, {}, at);
              });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_data.GetCode(), 7);
}

TEST_F(Symbols, WithoutSizeTheSizeIsKept)
{
    plvc::CMarkerAttribDlg dialog;
    dialog.m_enableSize = false;
    dialog.m_data.SetSize(1234);
    ASSERT_TRUE(dialog.Create(nullptr));
    EXPECT_FALSE(dialog.GetDlgItem(E::IDC_SIZE)->IsWindowEnabled());
    EXPECT_FALSE(dialog.GetDlgItem(E::IDC_SIZE_SPIN)->IsWindowEnabled());
    // Setting the text from code works even on a disabled field. The transfer must still succeed
    // and pass over the 2, keeping 1234.
    SizeField(dialog)->setText("2");
    EXPECT_TRUE(dialog.UpdateData(TRUE));
    EXPECT_DOUBLE_EQ(dialog.m_data.GetSize(), 1234);
    dialog.DestroyWindow();
}

TEST_F(Symbols, ThePageStoresTheSizeInLogicalUnits)
{
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, u"host", WS_OVERLAPPED, 0, 0, 500, 400, nullptr, nullptr));
    plvc::CMarkerPropPage page;
    page.m_data.SetSize(1500000.0);  // 1.5 in at a million units per inch
    ASSERT_TRUE(page.CreatePage(host.GetSafeHwnd()));
    EXPECT_EQ(SizeField(page)->text(), "1.50 in");
    SizeField(page)->setText("2");
    EXPECT_TRUE(page.IsModified()) << "a typed size waits for Apply";
    EXPECT_TRUE(page.UpdateData(TRUE));
    // The page multiplies inches by the logical scale: 2 * 1000000 = 2000000.
    EXPECT_DOUBLE_EQ(page.m_data.GetSize(), 2000000.0);
    page.DestroyWindow();
    host.DestroyWindow();
}

}  // namespace
