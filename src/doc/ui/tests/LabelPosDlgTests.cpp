// The "Label Layout" page driven through its controls: the offsets typed
// and left, Add, the polyline placement lists, and what is left after the
// page goes without OK.
#include "doc/ui/LabelPosDlg.h"

#include "doc/DocSettings.h"
#include "doc/GlobalOptions.h"
#include "doc/PlotixDoc.h"
#include "objects/DrawMarkLabel.h"
#include "objects/DrawMarker.h"
#include "objects/DrawPlineLabel.h"

#include "objects/ui/tests/UiTestSupport.h"
#include <plotix_test/ModalAnswer.h>
#include <plotix_test/RecordingPresenter.h>
#include <plotix_test/TypingAfterWarning.h>

#include <plotix_test/WindowOnStack.h>
#include <mfcwnd/Frame.h>
#include <plotix_err/ErrorReporter.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "objects/AttrConvert.h"

#include <plvc/FontAttrib.h>

#include <memory>

namespace {

// Hosts the page in a real frame window, so that the tests work through widgets, focus and keys
// and then look at the layout behind them.
class LabelPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::EnsureApp();
        plotix_err::CErrorReporter::Instance();
        previous = plotix_err::SetMessagePresenter(&boxes);
        SetDocSettings(&settings);
        doc = std::make_unique<CPlotixDoc>();
        doc->EnsureLayer();
        GetGlobalOptions().SetPageUnits(1);
        symbol = new CDrawMarker(DPoint2(5000, 5000), DPoint2(5000, 5000), CMarkerAttr(), 1);
        doc->m_DispList.AddTail(symbol);
        ASSERT_TRUE(frame.Create(nullptr, u"labels"));
    }
    void TearDown() override
    {
        // The page goes first: it is a child of the frame and refers to labels owned by the
        // document's symbol.
        page.reset();
        frame.DestroyWindow();
        doc.reset();
        SetDocSettings(nullptr);
        plotix_err::SetMessagePresenter(previous);
    }
    void Open(int kind)
    {
        // Kind and source list must be set before CreatePage, which fills the controls from them.
        // A page opened earlier is replaced.
        page = std::make_unique<CLabelPosDlg>();
        page->m_kind = kind;
        page->m_sourceLabels = &symbol->GetLabels();
        ASSERT_TRUE(page->CreatePage(frame.GetSafeHwnd()));
    }
    // The result of GetDlgItem is used directly, so the id must be one of the page's controls.
    QWidget* Widget(int id) const { return page->GetDlgItem(id)->GetWidget(); }
    // Types into an edit and leaves it.
    void Type(int id, const QString& text)
    {
        auto* edit = qobject_cast<QLineEdit*>(Widget(id));
        edit->setText(text);
        // The page checks an entry when the edit loses focus. The event is sent by hand, so this
        // works without a visible window, and sendEvent returns only after the handlers have run.
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(edit, &out);
    }
    QString Text(int id) const { return qobject_cast<QLineEdit*>(Widget(id))->text(); }
    void Pick(int id, int index)
    {
        auto* combo = qobject_cast<QComboBox*>(Widget(id));
        combo->setCurrentIndex(index);
        // Qt emits activated only for a choice made by the user. Setting the index in code does
        // not, so the signal is raised here.
        emit combo->activated(index);
    }

    plotix_test::RecordingPresenter boxes;
    plotix_err::IMessagePresenter* previous = nullptr;
    CMemoryDocSettings settings;
    std::unique_ptr<CPlotixDoc> doc;
    CDrawMarker* symbol = nullptr;
    // Declared before page, so the members are also destroyed in the right order: page first, then
    // frame.
    plotix_test::OnStack<CFrameWnd> frame;
    std::unique_ptr<CLabelPosDlg> page;
};

TEST_F(LabelPage, OffsetsAreTypedAndChecked)
{
    auto* label = new CDrawMarkLabel(DPoint2(0, 0), DPoint2(0, 0), CTextAttr(), 0, u"x", 1, 0.0);
    label->SetOffset(250000, 100000);
    symbol->GetLabels().AddTail(label);
    Open(CLabelLayout::KIND_SYMBOL);
    EXPECT_EQ(page->m_LabelList.GetItemCount(), 1);
    EXPECT_EQ(page->m_LabelList.GetItemText(0, 0), u"Primary");
    EXPECT_EQ(Text(IDC_LABEL_X), QStringLiteral("0.25"));
    EXPECT_EQ(Text(IDC_LABEL_Y), QStringLiteral("0.10"));
    // Asks whether the control would show if its parent did. The page itself is not shown here, so
    // isVisible would be false for each control.
    EXPECT_FALSE(Widget(IDC_LABEL_ALONG_LINE)->isVisibleTo(Widget(IDC_LABEL_ALONG_LINE)->parentWidget()));

    Type(IDC_LABEL_X, QStringLiteral("0"));
    // The page edits copies of the labels, so the change shows in this one; the label in the
    // symbol's list is compared at the end.
    auto* copy = dynamic_cast<CDrawMarkLabel*>(page->m_layout->GetSelectedLabel());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetOffset().x, 0);
    EXPECT_EQ(copy->GetOffset().y, 100000);

    Type(IDC_LABEL_X, QStringLiteral("2.5"));
    EXPECT_EQ(boxes.texts, std::vector<CString>{u"Value must be >= -2 and <= 2"});
    // A refused entry is replaced by the value in force, here the 0 typed before, written with two
    // decimals.
    EXPECT_EQ(Text(IDC_LABEL_X), QStringLiteral("0.00"));
    Type(IDC_LABEL_ANGLE, QStringLiteral("400"));
    EXPECT_EQ(copy->GetAngle(), 400);

    QTest::mouseClick(qobject_cast<QAbstractButton*>(Widget(IDC_LABEL_ADD)), Qt::LeftButton);
    EXPECT_EQ(page->m_LabelList.GetItemCount(), 2);
    // The new label gets the second row, index 1, and takes the selection over from the first.
    EXPECT_EQ(page->m_LabelList.GetNextItem(-1, LVNI_SELECTED), 1);
    EXPECT_EQ(page->m_layout->GetSelectedLabel()->GetTextAttr()->m_align, 0x204);

    // the page goes without OK: the object keeps its one label as it was
    page.reset();
    // The layout's copies are gone with the page, including the added label and the x offset of 0.
    ASSERT_EQ(symbol->GetLabels().GetCount(), 1);
    EXPECT_EQ(label->GetOffset().x, 250000);
}

// After a warning the value in force comes back selected in the edit the
// user left, so what is typed next replaces it and is what the label takes.
TEST_F(LabelPage, TypingAfterAWarningReplacesTheValuePutBack)
{
    // Brings up an actual box during the warning, so the focus leaves the edit as it would for a
    // user.
    boxes.whileShown = plotix_test::ShowAndAcceptBox;
    auto* label = new CDrawMarkLabel(DPoint2(0, 0), DPoint2(0, 0), CTextAttr(), 0, u"x", 1, 0.0);
    label->SetOffset(250000, 100000);
    symbol->GetLabels().AddTail(label);
    Open(CLabelLayout::KIND_SYMBOL);
    // Focus and key handling need a visible window, unlike the tests that send the focus event by
    // hand.
    frame.ShowWindow(SW_SHOW);
    // Each row gives the control, an entry that is refused, the value that must come back and the
    // text typed next. The values to come back follow from the offset above: 250000 is "0.25" and
    // 100000 is "0.10".
    const struct {
        int id;
        const char *refused, *putBack, *typed;
    } cases[] = {{IDC_LABEL_X, "2.5", "0.25", "1"}, {IDC_LABEL_Y, "abc", "0.10", "0.5"}, {IDC_LABEL_ANGLE, "-400", "0", "30"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused);
        boxes.Clear();
        auto* edit = qobject_cast<QLineEdit*>(Widget(c.id));
        // Types the refused text, leaves with Tab and then types on. If the old value came back
        // unselected, the new text would be joined to it instead of replacing it.
        const plotix_test::AfterWarning after =
            plotix_test::TypeAfterWarning(edit, QString::fromLatin1(c.refused), Qt::Key_Tab, QString::fromLatin1(c.typed));
        EXPECT_EQ(boxes.texts.size(), 1u);
        EXPECT_TRUE(after.focusBack);
        EXPECT_EQ(after.selected, QString::fromLatin1(c.putBack));
        EXPECT_EQ(after.typed, QString::fromLatin1(c.typed));
        // Leaves the edit a second time, which makes the label take the new value before the next
        // row starts.
        QTest::keyClick(edit, Qt::Key_Tab);
    }
    const CDrawLabel* copy = page->m_layout->GetSelectedLabel();
    ASSERT_NE(copy, nullptr);
    // The typed 1 and 0.5 inches in millionths; the refused entries have left no trace.
    EXPECT_EQ(dynamic_cast<const CDrawMarkLabel*>(copy)->GetOffset(), DPoint2(1000000, 500000));
    EXPECT_EQ(copy->GetAngle(), 30);
}

TEST_F(LabelPage, PolylineLabelsArePlacedOnTheSampleLine)
{
    Open(CLabelLayout::KIND_POLYLINE);
    QTest::mouseClick(qobject_cast<QAbstractButton*>(Widget(IDC_LABEL_ADD)), Qt::LeftButton);
    auto* label = dynamic_cast<plotix_ui::CDrawPlineLabel*>(page->m_layout->GetSelectedLabel());
    ASSERT_NE(label, nullptr);
    // Index 2 is the entry "Middle", the same choice as in the layout's own placement test.
    Pick(IDC_LABEL_LINE_POSITION, 2);
    EXPECT_DOUBLE_EQ(label->GetAngle(), -74.744);
    QTest::mouseClick(qobject_cast<QAbstractButton*>(Widget(IDC_LABEL_FROM_EXTENTS)), Qt::LeftButton);
    EXPECT_EQ(label->GetAtVertex(), 1);
    EXPECT_EQ(label->GetAngle(), 0);
    // The two lists exclude each other: placing by extents turns the extents list on and the line
    // position list off.
    EXPECT_TRUE(Widget(IDC_LABEL_EXTENTS)->isEnabled());
    EXPECT_FALSE(Widget(IDC_LABEL_LINE_POSITION)->isEnabled());

    page->TakeLabels();
    // The symbol had no labels, so the one added on the page is the only one afterwards.
    EXPECT_EQ(symbol->GetLabels().GetCount(), 1);
}

TEST_F(LabelPage, AddIsOffWithoutDataFields)
{
    Open(CLabelLayout::KIND_SYMBOL);
    EXPECT_TRUE(Widget(IDC_LABEL_ADD)->isEnabled());
    // The page is closed and opened again around the change, so that the new page sets up its
    // buttons with no fields at all.
    page.reset();
    doc->m_DataListMgr.SetFieldCount(0);
    Open(CLabelLayout::KIND_SYMBOL);
    EXPECT_FALSE(Widget(IDC_LABEL_ADD)->isEnabled());
}

}  // namespace

namespace {

TEST_F(LabelPage, SpinsStepTheSelectedLabel)
{
    auto* label = new CDrawMarkLabel(DPoint2(0, 0), DPoint2(0, 0), CTextAttr(), 0, u"x", 1, 0.0);
    label->SetOffset(250000, 100000);
    symbol->GetLabels().AddTail(label);
    Open(CLabelLayout::KIND_SYMBOL);
    auto* copy = dynamic_cast<CDrawMarkLabel*>(page->m_layout->GetSelectedLabel());
    ASSERT_NE(copy, nullptr);
    // A label is selected from the start, so the spins are on without a click in the list.
    for (int id : {IDC_LABEL_X_SPIN, IDC_LABEL_Y_SPIN, IDC_LABEL_ANGLE_SPIN}) EXPECT_TRUE(Widget(id)->isEnabled());

    // The arrow keys in an edit step its spin. One step is 0.01 inch, or 10000 units: 250000
    // becomes 260000.
    QTest::keyClick(Widget(IDC_LABEL_X), Qt::Key_Up);
    EXPECT_EQ(copy->GetOffset().x, 260000);
    EXPECT_EQ(copy->GetOffset().y, 100000);
    EXPECT_EQ(Text(IDC_LABEL_X), QStringLiteral("0.26"));
    QTest::keyClick(Widget(IDC_LABEL_Y), Qt::Key_Down);
    // A step down lowers the upward offset: 100000 becomes 90000.
    EXPECT_EQ(copy->GetOffset().y, 90000);
    QTest::keyClick(Widget(IDC_LABEL_ANGLE), Qt::Key_Up);
    // The angle steps by whole degrees and is shown without decimals.
    EXPECT_EQ(copy->GetAngle(), 1);
    EXPECT_EQ(Text(IDC_LABEL_ANGLE), QStringLiteral("1"));

    // without a selection the spins are off
    page->m_LabelList.SetItemState(0, 0, LVIS_SELECTED);
    // State 0 under the selected mask clears the selection. The font button depends on it in the
    // same way.
    EXPECT_FALSE(Widget(IDC_LABEL_X_SPIN)->isEnabled());
    EXPECT_FALSE(Widget(IDC_LABEL_FONT)->isEnabled());
}

TEST_F(LabelPage, FontButtonEditsTheLabelsTextOnTheAttributeSheet)
{
    Open(CLabelLayout::KIND_SYMBOL);
    // No label is there yet, so there is no text whose font could be edited.
    EXPECT_FALSE(Widget(IDC_LABEL_FONT)->isEnabled());
    QTest::mouseClick(qobject_cast<QAbstractButton*>(Widget(IDC_LABEL_ADD)), Qt::LeftButton);
    ASSERT_TRUE(Widget(IDC_LABEL_FONT)->isEnabled());

    QString title;
    // The click on the font button does not return until the modal sheet closes. The timer
    // therefore has to be running before it, and works the sheet from inside the sheet's event
    // loop.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, &title] {
        QWidget* sheet = QApplication::activeModalWidget();
        // The sheet may not be up at the first ticks, so the timer tries again every 5 ms until a
        // modal widget is active.
        if (!sheet) return;
        // Stopped before the sheet is touched, so that no further tick repeats the clicks. It is
        // deleted later because this code runs within the timer's own signal.
        timer->stop();
        timer->deleteLater();
        title = sheet->windowTitle();
        // The controls carry their id in a property, which is how the bold button is found among
        // the sheet's widgets.
        for (QWidget* w : sheet->findChildren<QWidget*>())
            if (w->property("plxCtrlId").toInt() == plvc::CFontAttribEditor::IDC_BOLD) QTest::mouseClick(w, Qt::LeftButton);
        // Return accepts the sheet, which ends its loop and lets the click on the font button
        // return.
        QTest::keyClick(sheet, Qt::Key_Return);
    });
    timer->start();
    QTest::mouseClick(qobject_cast<QAbstractButton*>(Widget(IDC_LABEL_FONT)), Qt::LeftButton);
    // The title was stored by the timer during the click above; it would be empty had no sheet
    // come up.
    EXPECT_EQ(title, QStringLiteral("Font Attributes"));
    const CTextAttr* attr = page->m_layout->GetSelectedLabel()->GetTextAttr();
    ASSERT_NE(attr, nullptr);
    EXPECT_TRUE(CFontData(*attr).IsBold());
    // Column 1 of the list shows the label's font face and must agree with the attributes after
    // the edit.
    EXPECT_EQ(page->m_LabelList.GetItemText(0, 1), attr->m_face);
}

TEST_F(LabelPage, PreviewButtonDrawsTheSample)
{
    Open(CLabelLayout::KIND_POLYGON);
    page->ShowWindow(SW_SHOW);
    QWidget* preview = Widget(IDC_LABEL_PREVIEW);
    // Renders the preview widget into an image, so the pixels can be read without a screen shot.
    const QImage shot = preview->grab().toImage();
    // the square's edge at one inch runs through the 50th column
    int dark = 0;
    for (int y = 0; y < shot.height(); ++y) dark += qGray(shot.pixel(50, y)) < 128;
    // At 50 pixels per inch, more than 40 dark rows in one column means an upright line longer
    // than 0.8 inch, which is the square's edge.
    EXPECT_GT(dark, 40);
}

}  // namespace
