/*
 * Drives the drop button, the colour panel and the "Select Color" dialog with simulated mouse and
 * key input, then checks colours, notifications and the global colour table. HostDialog holds the
 * button under test and counts its change notifications. A panel is handled while the click that
 * opened it is still running, so the tests register their action with WhenShown first and click
 * afterwards. The ColorPicker fixture sets up the global tables before the dialog and takes them
 * down after it.
 */
#include "PlvcTestUtil.h"

#include <plvc/ColorPicker.h>

#include <mfcwnd/Dialog.h>
#include <plotix_test/ModalAnswer.h>
#include <plotix_test/TypingAfterWarning.h>

#include <QAbstractButton>
#include <QColorDialog>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

namespace {

using plvc_test::ActivePopup;
using plvc_test::ControlOf;
using plvc_test::WhenShown;

// Ties the template, the data exchange and the notification count together, so all three must use
// the same id.
constexpr int kColorButton = 1200;

const DlgTemplate kColorHost = {9501, u"Host", 120, 60, u"Sans", 9,
                           {{kColorButton, DlgItemKind::OwnerDrawButton, u"", 10, 10, 50, 14}}};

// A drop button whose drop-down answers as told; it counts its drop-downs
// and, while one is up, presses Space on itself.
class ProbeButton : public plvc::CDropButton {
public:
    bool answer = false;
    int drops = 0;
    bool DoDropDown() override
    {
        ++drops;
        EXPECT_TRUE(IsDropped());
        // If the key got through while dropped, drops would reach 2 and the test's count of 1
        // would fail.
        QTest::keyClick(GetWidget(), Qt::Key_Space);  // no second drop-down
        // The result decides whether the button notifies its parent: true means the value changed.
        return answer;
    }
};

// A dialog holding one button of type T; it counts the button's notifications.
template <class T>
class HostDialog : public CDialog {
public:
    HostDialog() : CDialog(kColorHost) {}
    T button;
    int notified = 0;

protected:
    // Attaches the button object to the template's control while the dialog is created, so
    // GetWidget is usable only after Create.
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, kColorButton, button); }
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        // Only counts; the message still goes on to the base class, so the dialog behaves as it
        // would without the probe.
        if (header && header->idFrom == kColorButton && header->code == plvc::BN_VALUECHANGED) ++notified;
        return CDialog::OnNotify(wParam, lParam, result);
    }
};

TEST(DropButton, ArrowRowsAndPlacement)
{
    plvc_test::EnsureApp();
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read, as QPainter requires of an
        // image it paints on.
        QPainter painter(&image);
        CPainterDC dc(&painter);
        plvc::DrawDropArrow(&dc, RECT{0, 4, 20, 14});
    }
    // The arrow's rows from top to bottom; each loses one pixel on either side, so the tip is a
    // single pixel.
    const int widths[] = {7, 5, 3, 1};
    for (int y = 0; y < 20; ++y) {
        int dark = 0, first = -1;
        for (int x = 0; x < 30; ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                ++dark;
                if (first < 0) first = x;
            }
        // The rectangle spans rows 4 to 13, so the four arrow rows 7 to 10 leave three free above
        // and three below.
        if (y >= 7 && y <= 10) {
            EXPECT_EQ(dark, widths[y - 7]) << "row " << y;
            // The left edge moves one pixel right per row, from 12 at the top to the tip at 15,
            // three pixels in from the right end of the top row.
            EXPECT_EQ(first, 12 + (y - 7)) << "row " << y;
        } else {
            EXPECT_EQ(dark, 0) << "row " << y;
        }
    }
    // a panel that fits goes under the button's left edge; a wider one is shifted left
    EXPECT_EQ(plvc::DropDownPosition(CRect(100, 50, 150, 70), 200, 800), CPoint(100, 70));
    // 700 + 200 would pass the limit of 800, so the left edge becomes 800 - 200 = 600. The top
    // stays at the button's bottom, 70.
    EXPECT_EQ(plvc::DropDownPosition(CRect(700, 50, 750, 70), 200, 800), CPoint(600, 70));
}

TEST(DropButton, NotifiesOnlyAfterAChangeAndNeverDropsTwice)
{
    plvc_test::EnsureApp();
    // Each answer gets a fresh dialog, so the counters start at 0.
    for (bool answer : {false, true}) {
        HostDialog<ProbeButton> dialog;
        ASSERT_TRUE(dialog.Create(nullptr));
        dialog.button.answer = answer;
        QWidget* w = dialog.button.GetWidget();
        QTest::mouseClick(w, Qt::LeftButton);
        EXPECT_EQ(dialog.button.drops, 1);
        EXPECT_EQ(dialog.notified, answer ? 1 : 0);
        EXPECT_FALSE(dialog.button.IsDropped());
        EXPECT_FALSE(static_cast<QAbstractButton*>(w)->isDown()) << "drawn unpressed again";
        // A key press drops the panel again once the first drop-down is over, so the guard against
        // a second one lasts only while the button is dropped.
        QTest::keyClick(w, Qt::Key_Space);
        EXPECT_EQ(dialog.button.drops, 2);
        dialog.DestroyWindow();
    }
}

class ColorPicker : public plvc_test::GlobalTables {
protected:
    void SetUp() override
    {
        // The base class goes first here and last in TearDown, so the tables outlive the dialog
        // that uses them.
        plvc_test::GlobalTables::SetUp();
        plvc_test::EnsureApp();
        ASSERT_TRUE(dialog.Create(nullptr));
        // Every test starts from this colour, opaque although 77 is passed in; tests that need
        // another alpha call SetColor afterwards.
        dialog.button.Initialize(shr::Color4b(10, 20, 30, 77), true, 5);
    }
    void TearDown() override
    {
        dialog.DestroyWindow();
        plvc_test::GlobalTables::TearDown();
    }
    // Opens the panel and runs `inside` on it.
    void Drop(std::function<void(QWidget*)> inside)
    {
        // Has to come before the click: the tests read their results as soon as the click returns,
        // when the panel is already closed.
        WhenShown(ActivePopup, std::move(inside));
        QTest::mouseClick(dialog.button.GetWidget(), Qt::LeftButton);
    }
    // Static, so that lambdas without captures can call it. A failed ASSERT leaves only this
    // helper; the test goes on with its own checks.
    static void ClickCell(QWidget* panel, int cell)
    {
        QWidget* grid = ControlOf(panel, plvc::CColorDlg::IDC_GRID);
        ASSERT_NE(grid, nullptr);
        // Finds the table object already attached to the grid's handle; the cast gives null if the
        // grid is of another class.
        auto* table = dynamic_cast<shrgui::CTableCtl*>(CWnd::FromHandlePermanent(mfcwnd::HandleOf(grid)));
        ASSERT_NE(table, nullptr);
        RECT r{};
        ASSERT_TRUE(table->GetItemRect(cell, r));
        // Clicks the centre of the cell, so borders between cells do not matter.
        QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }
    HostDialog<plvc::CColorButton> dialog;
};

TEST_F(ColorPicker, APickIsTheCellsColourMadeOpaqueAndToldOnce)
{
    EXPECT_EQ(dialog.button.GetColor().a, 255) << "Initialize makes it opaque";
    // Puts a translucent colour back, so the 255 after the pick must come from the pick and not
    // from Initialize.
    dialog.button.SetColor(shr::Color4b(10, 20, 30, 77));
    EXPECT_EQ(dialog.button.GetColor().a, 77) << "SetColor keeps the alpha";
    // Taken before the panel opens, because opening it is what adds the button's unnamed colour.
    const int before = static_cast<int>(plvc::GetGlobalColorTable()->GetCount());
    Drop([](QWidget* panel) { ClickCell(panel, 1); });
    EXPECT_EQ(dialog.button.GetColor().GetCOLORREF(), RGB(135, 206, 235));
    EXPECT_EQ(dialog.button.GetColor().a, 255);
    EXPECT_EQ(dialog.notified, 1);
    EXPECT_EQ(plvc::GetGlobalColorTable()->GetCount(), before + 1) << "the button's colour joined the table";
}

TEST_F(ColorPicker, ACallbackTakesThePickInstead)
{
    struct Seen {
        int calls = 0;
        shr::Color4b color;
    } seen;
    // The lambda captures nothing because the results travel through the context pointer, which
    // must stay valid until the panel has closed.
    dialog.button.SetCallback(&seen, [](void* context, shr::Color4b color) {
        auto* s = static_cast<Seen*>(context);
        ++s->calls;
        s->color = color;
    });
    const shr::Color4b before = dialog.button.GetColor();
    Drop([](QWidget* panel) { ClickCell(panel, 0); });
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.color, shr::Color4b(255, 0, 0, 255));
    // With a callback set the button keeps its own colour and sends no notification, so the
    // receiver has to apply the pick.
    EXPECT_EQ(dialog.button.GetColor(), before);
    EXPECT_EQ(dialog.notified, 0);
}

TEST_F(ColorPicker, AClickOutsideChangesNothing)
{
    dialog.button.SetColor(shr::Color4b(10, 20, 30, 77));
    // The point is relative to the panel, so -20, -20 lies beyond its upper left corner.
    Drop([](QWidget* panel) { QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(-20, -20)); });
    EXPECT_EQ(dialog.button.GetColor(), shr::Color4b(10, 20, 30, 77));
    EXPECT_EQ(dialog.notified, 0);
    EXPECT_EQ(ActivePopup(), nullptr);
}

TEST_F(ColorPicker, CustomOpensTheEditorAtTheButtonsColour)
{
    // Cancel has to come first: it leaves the button at 10, 20, 30, which the second pass expects
    // to see in the editor, and the notification count at 0, so that OK brings it to 1.
    for (bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "OK" : "Cancel");
        QColor shown;
        // Registered before the panel is opened, since the editor appears from within the panel's
        // own click.
        WhenShown([] { return qobject_cast<QColorDialog*>(QApplication::activeModalWidget()); },
                  [&shown, accept](QWidget* w) {
                      auto* editor = static_cast<QColorDialog*>(w);
                      shown = editor->currentColor();
                      // The custom cursor flag is on only while the editor is up; it is checked
                      // again after both ways of closing.
                      EXPECT_TRUE(plvc::CustomCursor());
                      editor->setCurrentColor(QColor(1, 2, 3));
                      if (accept) editor->accept();
                      else editor->reject();
                  });
        Drop([](QWidget* panel) {
            QTest::mouseClick(ControlOf(panel, plvc::CColorDlg::IDC_CUSTOM), Qt::LeftButton);
        });
        EXPECT_EQ(shown, QColor(10, 20, 30));
        EXPECT_FALSE(plvc::CustomCursor());
        EXPECT_EQ(dialog.button.GetColor(), accept ? shr::Color4b(1, 2, 3, 255) : shr::Color4b(10, 20, 30, 255));
        EXPECT_EQ(dialog.notified, accept ? 1 : 0);
    }
}

TEST_F(ColorPicker, AnUnnamedColourJoinsTheTableOnce)
{
    dialog.button.SetColor(shr::Color4b(12, 34, 56, 255));
    const int before = static_cast<int>(plvc::GetGlobalColorTable()->GetCount());
    CString label;
    // The first opening adds the colour under its RGB name and the second must find that entry, so
    // the count grows by one and not two.
    for (int i = 0; i < 2; ++i) {
        Drop([&label](QWidget* panel) {
            label = mfcwnd::GetWidgetText(ControlOf(panel, plvc::CColorDlg::IDC_LABEL));
            // Closes without a pick: opening the panel alone is enough to add the colour.
            panel->close();
        });
        EXPECT_EQ(label, "R12 G34 B56");
    }
    EXPECT_EQ(plvc::GetGlobalColorTable()->GetCount(), before + 1);
    EXPECT_EQ(plvc::GetGlobalColorTable()->LookupName(u"R12 G34 B56"), RGB(12, 34, 56));
}

TEST_F(ColorPicker, APanelAtTheScreensRightEdgeIsShiftedLeft)
{
    const int screen = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    ASSERT_GT(screen, 100);
    // Leaves 60 pixels between the dialog's left edge and the screen's right edge, too few for the
    // panel to open at the button's left edge.
    dialog.GetWidget()->move(screen - 60, 100);
    QRect panelRect, buttonRect;
    Drop([&](QWidget* panel) {
        panelRect = panel->frameGeometry();
        panel->close();
    });
    CRect button;
    dialog.button.GetWindowRect(&button);
    // QRect::right() is the last column inside the rectangle, so one is added to compare it with
    // the screen width.
    EXPECT_EQ(panelRect.right() + 1, screen);
    // CRect's bottom is already one past the last row, so it equals the panel's first row without
    // a correction.
    EXPECT_EQ(panelRect.top(), button.bottom);
}

// ---- "Select Color"

struct OpacityCase {
    const char* typed;
    bool accepted;
    const char* shown;  // the field afterwards
    // Compared only for accepted input; the refused rows carry 0 as filler.
    double percent;
};

TEST_F(ColorPicker, SelectColorTakesOpacityInPercent)
{
    // Numbers outside 0 to 100 are replaced by the nearer bound, text without a number stays as
    // typed, and a blank before the percent sign is allowed.
    const OpacityCase cases[] = {
        {"150", false, "100", 0}, {"-5", false, "0", 0}, {"75 %", true, "75 %", 75}, {"abc", false, "abc", 0}};
    for (const OpacityCase& c : cases) {
        SCOPED_TRACE(c.typed);
        plvc_test::RecordedBoxes boxes;
        shr::Color4b color(1, 2, 3, 128);
        plvc::CColorSelectDlg select(color);
        ASSERT_TRUE(select.Create(nullptr));
        auto* field = qobject_cast<QLineEdit*>(select.GetDlgItem(plvc::CColorSelectDlg::IDC_OPACITY)->GetWidget());
        ASSERT_NE(field, nullptr);
        // 128 / 255 is 50.2 percent, shown without decimals.
        EXPECT_EQ(field->text(), "50%") << "128 of 255";
        field->clear();
        QTest::keyClicks(field, c.typed);
        QTest::mouseClick(ControlOf(select.GetWidget(), IDOK), Qt::LeftButton);
        // A refused value keeps the dialog open and must have raised a message box; an accepted
        // one closes it without any.
        EXPECT_EQ(select.GetWidget()->isVisible(), !c.accepted);
        EXPECT_EQ(field->text().toStdString(), c.shown);
        EXPECT_EQ(boxes.boxes.empty(), c.accepted);
        if (c.accepted) {
            EXPECT_DOUBLE_EQ(select.GetOpacityPercent(), c.percent);
        }
        // Even an accepted opacity does not reach the caller's colour; it is read through
        // GetOpacityPercent.
        EXPECT_EQ(color, shr::Color4b(1, 2, 3, 128)) << "no pick, no change";
        select.DestroyWindow();
    }
}

// An opacity refused on OK comes back as the nearest bound, selected, so
// what is typed next replaces it and a second Enter takes it.
TEST_F(ColorPicker, SelectColorTakesTheOpacityTypedAfterAWarning)
{
    for (const char* refused : {"150", "-5", "abc"}) {
        SCOPED_TRACE(refused);
        plvc_test::RecordedBoxes boxes;
        boxes.whileShown = plotix_test::ShowAndAcceptBox;
        shr::Color4b color(1, 2, 3, 128);
        plvc::CColorSelectDlg select(color);
        ASSERT_TRUE(select.Create(nullptr));
        auto* field = qobject_cast<QLineEdit*>(select.GetDlgItem(plvc::CColorSelectDlg::IDC_OPACITY)->GetWidget());
        ASSERT_NE(field, nullptr);
        // Types the refused text, presses Enter and, once the warning has gone, types 80 without
        // clearing the field; the result records focus, selection and final text.
        const plotix_test::AfterWarning after =
            plotix_test::TypeAfterWarning(field, QString::fromLatin1(refused), Qt::Key_Return, QStringLiteral("80"));
        EXPECT_EQ(boxes.boxes.size(), 1u);
        EXPECT_TRUE(after.focusBack);
        // "abc" has no nearest bound, so it comes back as typed, but selected like the others.
        const std::string putBack = std::string(refused) == "150" ? "100" : std::string(refused) == "-5" ? "0" : refused;
        EXPECT_EQ(after.selected.toStdString(), putBack);
        EXPECT_EQ(after.typed, QStringLiteral("80"));
        // This Enter must be accepted, which shows that the new text replaced the selection
        // instead of being joined to it.
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_FALSE(select.GetWidget()->isVisible());
        EXPECT_DOUBLE_EQ(select.GetOpacityPercent(), 80);
        select.DestroyWindow();
    }
}

TEST_F(ColorPicker, SelectColorWritesAPickOnlyOnOK)
{
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        shr::Color4b color(1, 2, 3, 128);
        plvc::CColorSelectDlg select(color);
        ASSERT_TRUE(select.Create(nullptr));
        WhenShown(ActivePopup, [](QWidget* panel) { ClickCell(panel, 0); });
        QTest::mouseClick(ControlOf(select.GetWidget(), plvc::CColorSelectDlg::IDC_COLOR), Qt::LeftButton);
        EXPECT_EQ(color, shr::Color4b(1, 2, 3, 128)) << "nothing written before the dialog ends";
        QTest::mouseClick(ControlOf(select.GetWidget(), ok ? IDOK : IDCANCEL), Qt::LeftButton);
        // The alpha changes too: the panel delivers opaque colours, so OK turns the 128 into 255,
        // while Cancel keeps all four values.
        EXPECT_EQ(color, ok ? shr::Color4b(255, 0, 0, 255) : shr::Color4b(1, 2, 3, 128));
        select.DestroyWindow();
    }
}

}  // namespace
