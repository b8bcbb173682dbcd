// The "Property Manager" pane end to end: a selection shown, a width typed
// into the tree's own editor and a colour picked, each applied to every
// selected object as one undo step without rebuilding the pane; the
// digitizing defaults; the remembered column width; the colour row's
// painting.
#include "InspectorTestSupport.h"

#include "inspector/AttributeRows.h"
#include "inspector/StyleSections.h"

#include "objects/LineAttr.h"

#include <mfcwnd/Gdi.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTreeWidget>

#include <algorithm>

namespace {

using pitest::PaneWorld;
using pitest::RowOf;

// googletest builds a new fixture for each test, so the document, its undo list and the stored
// settings in w start afresh; the global options do not.
class Pane : public ::testing::Test {
protected:
    // Lines at y 1000, 2000 and 3000 with widths 1000, 2000 and 3000. The widths differ, so a test
    // can tell whether undo gave each line its own value back and not one common value.
    std::vector<CDrawPolyline*> ThreeLines()
    {
        std::vector<CDrawPolyline*> lines;
        for (int i = 0; i < 3; ++i) {
            CDrawPolyline* line = w.world->Line({DPoint2(1000, 1000 * (i + 1)), DPoint2(9000, 1000 * (i + 1))}, true);
            CLineAttr a;
            a.m_width = 1000 * (i + 1);
            // Set with a null second argument, the attribute leaves no undo step: the tests count
            // exactly one step after the first edit in the pane.
            line->SetLineAttr(a, nullptr);
            lines.push_back(line);
        }
        return lines;
    }
    PaneWorld w;
};

TEST_F(Pane, ATypedWidthChangesEverySelectedLineAsOneStep)
{
    const std::vector<CDrawPolyline*> lines = ThreeLines();
    w.ShowSelection();
    EXPECT_EQ(w.pane->GetBoundView(), w.world->view.get());
    // The pointer is kept to be compared after the edit: the same section at the same address,
    // with an unchanged section count, shows that the edit left the pane standing.
    CPISection* section = w.Section(u"Line Properties");
    ASSERT_NE(section, nullptr);
    const INT_PTR sections = w.Tree().GetSectionCount();

    auto* width = RowOf(section, IDC_PI_LINE_WIDTH);
    ASSERT_NE(width, nullptr);
    // The row's editor is a composite; the field that takes the digits is its child with the
    // object name "value".
    auto* edit = width->GetEditor()->findChild<QLineEdit*>(QStringLiteral("value"));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    // Selects the shown text so that the typed digits replace it and are not added to it.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("0.25"));
    // Return commits the number; until then the lines keep their widths.
    QTest::keyClick(edit, Qt::Key_Return);

    // The row takes inches and the attribute holds millionths of an inch: 0.25 x 1000000 = 250000,
    // on all three lines whatever width they had.
    for (CDrawPolyline* line : lines) EXPECT_EQ(line->GetLineAttr()->m_width, 250000);
    // One step for three changed lines; a step per line would give 3 here.
    ASSERT_EQ(w.Doc().GetUndoList().GetCount(), 1);
    EXPECT_EQ(GetUndoName(w.Doc().GetUndoList().GetHead()->GetCode()), CString(u"Properties"));
    EXPECT_EQ(w.Section(u"Line Properties"), section) << "the pane is not rebuilt by its own edit";
    EXPECT_EQ(w.Tree().GetSectionCount(), sections);
    EXPECT_TRUE(w.Doc().IsModified());

    // a colour picked through the row's answer
    auto* color = RowOf<COptionTreeItemVTColor>(section, IDC_PI_LINE_COLOR);
    ASSERT_NE(color, nullptr);
    // SetColor puts the colour into the row but reports nothing. OnSelEndOK is what the picker
    // calls on a pick, and it sends the change on to the lines.
    color->SetColor(RGB(0, 0, 250));
    color->OnSelEndOK(0, 0);
    for (CDrawPolyline* line : lines) EXPECT_EQ(line->GetLineAttr()->m_color, RGB(0, 0, 250));
    ASSERT_EQ(w.Doc().GetUndoList().GetCount(), 2);

    // Undo runs backwards: the first call takes back the colour, the second the width. The widths
    // must come back as 1000, 2000 and 3000, and the colour as the 0 of a new attribute.
    w.Doc().RevertLastUndo(w.world->view.get());
    w.Doc().RevertLastUndo(w.world->view.get());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[static_cast<std::size_t>(i)]->GetLineAttr()->m_width, 1000 * (i + 1));
        EXPECT_EQ(lines[static_cast<std::size_t>(i)]->GetLineAttr()->m_color, 0u);
    }
}

// Clear has two duties here: commit a value still being typed, and give up the keyboard focus if
// it lies in the pane, but leave it alone anywhere else.
TEST_F(Pane, ClearingClosesAnOpenEditorWithItsValueAndLeavesOtherFocusAlone)
{
    const std::vector<CDrawPolyline*> lines = ThreeLines();
    w.ShowSelection();
    auto* width = RowOf(w.Section(u"Line Properties"), IDC_PI_LINE_WIDTH);
    ASSERT_NE(width, nullptr);
    auto* edit = width->GetEditor()->findChild<QLineEdit*>(QStringLiteral("value"));
    ASSERT_NE(edit, nullptr);
    // QApplication::focusWidget() answers for the active window, so the editor's window has to be
    // shown and activated before setFocus can be checked.
    edit->window()->show();
    QApplication::setActiveWindow(edit->window());
    edit->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), edit);
    edit->selectAll();
    // No Return follows, so the number is still uncommitted when Clear runs; Clear itself has to
    // write the 250000.
    QTest::keyClicks(edit, QStringLiteral("0.25"));
    // the selection changes while the value is being typed: it is kept
    w.pane->Clear();
    for (CDrawPolyline* line : lines) EXPECT_EQ(line->GetLineAttr()->m_width, 250000);

    // focus outside the pane (the view, where a tool waits for Esc) stays
    QLineEdit outside;
    outside.show();
    QApplication::setActiveWindow(&outside);
    outside.setFocus();
    // Makes sure the focus really is outside first; otherwise the last check would prove nothing.
    ASSERT_EQ(QApplication::focusWidget(), &outside);
    w.ShowSelection();
    w.pane->Clear();
    EXPECT_EQ(QApplication::focusWidget(), &outside);
}

// The id handed to ShowDigitizeDefaults chooses the list of sections, and each call replaces the
// list of the call before. 9022 adds the fill to what 9023 shows, 9024 has the symbol in place of
// the line, and 33107 has no style sections.
TEST_F(Pane, DigitizeDefaultsListTheirSectionsAndWriteAtOnce)
{
    w.pane->ShowDigitizeDefaults(9023);
    EXPECT_EQ(w.Titles(), (std::vector<CString>{u"Digitize Data Attributes", u"Increment Settings", u"Line Properties",
                                                u"Label Properties"}));
    EXPECT_NE(RowOf(w.Section(u"Line Properties"), IDC_PI_LINE_START), nullptr) << "with the line ends";
    w.pane->ShowDigitizeDefaults(9022);
    EXPECT_EQ(w.Titles(), (std::vector<CString>{u"Digitize Data Attributes", u"Increment Settings", u"Line Properties",
                                                u"Fill Properties", u"Label Properties"}));
    w.pane->ShowDigitizeDefaults(9024);
    EXPECT_EQ(w.Titles(), (std::vector<CString>{u"Digitize Data Attributes", u"Increment Settings",
                                                u"Symbol Properties", u"Label Properties"}));
    w.pane->ShowDigitizeDefaults(33107);
    EXPECT_EQ(w.Titles(), (std::vector<CString>{u"New Data Attributes", u"Increment Settings"}));
    // An id without defaults leaves the pane empty instead of keeping the sections shown before.
    w.pane->ShowDigitizeDefaults(1);
    EXPECT_TRUE(w.Titles().empty());

    w.pane->ShowDigitizeDefaults(9023);
    // The edit goes to the document's default attribute, 0.1 inch being 100000, and not to an
    // object, so there is no step to undo.
    pitest::Type(RowOf(w.Section(u"Line Properties"), IDC_PI_LINE_WIDTH), QStringLiteral("0.1"));
    EXPECT_EQ(w.Doc().GetDefaultLineAttr().m_width, 100000);
    EXPECT_TRUE(w.Doc().GetUndoList().IsEmpty());
}

TEST_F(Pane, TheColumnWidthIsKeptAndHeldWithinThePane)
{
    ThreeLines();
    w.ShowSelection();
    // Clear writes the column to the settings and ShowSelection reads it back. The 50 set while
    // the pane is empty is therefore lost, and 123 returns.
    w.Tree().SetColumn(123);
    w.pane->Clear();
    EXPECT_EQ(w.pane->GetBoundView(), nullptr);
    EXPECT_EQ(w.Tree().GetSectionCount(), 0);
    EXPECT_EQ(w.settings.GetSettingInt(u"Settings", u"PI Col Width", 0), 123);
    w.Tree().SetColumn(50);
    w.ShowSelection();
    EXPECT_EQ(w.Tree().GetColumn(), 123);

    // a stored width of any size stays inside the pane
    for (int stored : {-5, 0, 1000000000}) {
        SCOPED_TRACE(stored);
        w.settings.SetSettingInt(u"Settings", u"PI Col Width", stored);
        w.pane->Clear();
        // Set a second time because Clear has just stored the tree's current column over the value
        // under test.
        w.settings.SetSettingInt(u"Settings", u"PI Col Width", stored);
        w.ShowSelection();
        CRect pane;
        w.pane->GetTreeRect(pane);
        // The column keeps at least 20 pixels for the names and leaves 40 for the values. In a
        // pane narrower than 60 the two rules clash and 20 wins: a width of 50 gives max(20, 10) =
        // 20.
        EXPECT_GE(w.Tree().GetColumn(), 20);
        EXPECT_LE(w.Tree().GetColumn(), std::max(20, pane.Width() - 40));
    }
}

TEST_F(Pane, NothingChangesWhileDrawingIsOffAndAnEmptySelectionBindsTheView)
{
    // Nothing is selected yet: no sections, but the view is bound all the same.
    w.ShowSelection();
    EXPECT_EQ(w.Tree().GetSectionCount(), 0);
    EXPECT_EQ(w.pane->GetBoundView(), w.world->view.get());
    ThreeLines();
    // The option is global to the program and must be on again before the test ends, or later
    // tests would find a pane that ignores them. The check in between is an EXPECT, which does not
    // return early, so the restoring line is reached.
    GetGlobalOptions().SetDrawingEnabled(false);
    w.ShowSelection();
    w.pane->ShowDigitizeDefaults(9023);
    EXPECT_EQ(w.Tree().GetSectionCount(), 0);
    GetGlobalOptions().SetDrawingEnabled(true);
    w.ShowSelection();
    EXPECT_GT(w.Tree().GetSectionCount(), 0);
}

TEST_F(Pane, TheColourRowPaintsItsSwatchAndReportsOnlyPicks)
{
    ThreeLines();
    w.ShowSelection();
    auto* color = RowOf<COptionTreeItemVTColor>(w.Section(u"Line Properties"), IDC_PI_LINE_COLOR);
    ASSERT_NE(color, nullptr);
    // ValueChanged tells a user's pick from a value set by code; a section filling its rows must
    // not look like an edit.
    EXPECT_FALSE(color->ValueChanged()) << "a value a section set is no change";
    color->SetColor(RGB(255, 0, 0));
    EXPECT_FALSE(color->ValueChanged());

    QImage image(120, 20, QImage::Format_RGB32);
    // White, so that any pixel the row touches can be told from the background.
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the pixels are read. The DC is declared after
        // the painter it uses and so goes first.
        QPainter painter(&image);
        CPainterDC dc(&painter);
        // With left 10 and top 0 the swatch covers x 11 to 24 and y 3 to 16. The checks below read
        // its middle, two opposite corners of the frame, and the first pixels to the right of it
        // and above it.
        color->DrawAttribute(&dc, RECT{10, 0, 120, 20});
    }
    // the swatch: 14 x 14 at (left + 1, top + 3), a frame around the colour
    EXPECT_EQ(image.pixel(11 + 7, 3 + 7), qRgb(255, 0, 0));
    EXPECT_NE(image.pixel(11, 3), qRgb(255, 255, 255));
    EXPECT_NE(image.pixel(24, 16), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(25, 10), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(18, 2), qRgb(255, 255, 255));

    // a cancelled picker reports nothing
    const int before = w.Doc().GetUndoList().GetCount();
    color->OnSelEndCancel(0, 0);
    EXPECT_FALSE(color->ValueChanged());
    EXPECT_EQ(w.Doc().GetUndoList().GetCount(), before);
}

// In the pane, the colour and line-style rows show the selection's colour
// and style: their buttons stay hidden under the samples until a row is
// activated.
TEST_F(Pane, TheColourAndStyleRowsShowTheSelectionsValuesInThePane)
{
    // All three lines get the same colour, so the row has one value to show.
    for (CDrawPolyline* line : ThreeLines()) {
        CLineAttr a = *line->GetLineAttr();
        a.m_color = RGB(230, 20, 20);
        line->SetLineAttr(a, nullptr);
    }
    w.ShowSelection();
    auto* tree = qobject_cast<QTreeWidget*>(w.Tree().GetWidget());
    ASSERT_NE(tree, nullptr);
    CPISection* section = w.Section(u"Line Properties");
    auto* color = RowOf<COptionTreeItemVTColor>(section, IDC_PI_LINE_COLOR);
    auto* style = RowOf<COptionTreeItemVTLine>(section, IDC_PI_LINE_STYLE);
    ASSERT_NE(color, nullptr);
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(color->GetColor(), RGB(230, 20, 20));
    // a paint hides the buttons of the rows that are not activated
    tree->viewport()->grab();
    // Taken from a second paint, after the first has hidden the buttons that would cover the
    // samples.
    const QImage shot = tree->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The item's rectangle cut down to column 1, where the values are. The left edge is set before
    // the width because setLeft keeps the right edge and so changes the width.
    const auto valueCell = [&](vtpi::COptionTreeItem* row) {
        QRect r = tree->visualItemRect(row->GetTreeItem());
        r.setLeft(tree->columnViewportPosition(1));
        r.setWidth(tree->columnWidth(1));
        return r;
    };
    // Counts pixels whose red exceeds both other channels by more than 60. The pure colour gives
    // 230 - 20 = 210, white gives 0, and an even blend of the two still gives about 105.
    const auto reddish = [&](const QRect& r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QRgb p = shot.pixel(x, y);
                if (qRed(p) - std::max(qGreen(p), qBlue(p)) > 60) ++n;  // thin lines blend with the white
            }
        return n;
    };
    const QRect colorCell = valueCell(color), styleCell = valueCell(style);
    // The cell must lie within the picture before pixels are read from it; a row scrolled out of
    // sight would fail here.
    ASSERT_TRUE(shot.rect().contains(colorCell.center()));
    EXPECT_EQ(shot.pixel(colorCell.left() + 1 + 7, colorCell.top() + 3 + 7), qRgb(230, 20, 20));
    EXPECT_GT(reddish(styleCell), 5) << "the style's sample line in the line's colour";
    EXPECT_FALSE(color->GetButtonWindow()->isVisible());
    EXPECT_FALSE(style->GetButtonWindow()->isVisible());

    // the activated row shows its button
    tree->setCurrentItem(color->GetTreeItem());
    EXPECT_TRUE(color->GetButtonWindow()->isVisible());
}

}  // namespace
