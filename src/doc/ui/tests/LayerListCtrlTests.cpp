// The layer manager's list: fixed icon columns, the remembered name width,
// row look-ups by layer id and the double-click that activates a layer,
// driven by mouse events on the real widgets.
#include "doc/ui/LayerListCtrl.h"

#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"

#include <plotix_test/WindowOnStack.h>
#include <mfcwnd/Frame.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/Presenter.h>
#include <plotix_test/RecordingPresenter.h>

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTreeWidget>

#include "objects/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using uitest::EnsureApp;

// Stands in for the layer pane and counts the calls, so a test can tell one activation from none
// or two.
struct Pane : ILayerActivation {
    int activations = 0;
    void ActivateSelectedLayer() override { ++activations; }
};

// Puts a real list control with its name column and two icon columns into a frame. The settings
// live in memory and start empty, so the name column opens at its default width.
class LayerList : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApp();
        previous = plotix_err::SetMessagePresenter(&quiet);
        SetDocSettings(&settings);
        doc = std::make_unique<CPlotixDoc>();
        doc->EnsureLayer();
        // The frame is the list's parent, so it is created before the list and destroyed after it.
        ASSERT_TRUE(frame.Create(nullptr, u"layers"));
        ASSERT_TRUE(list.Create(WS_VISIBLE | WS_BORDER, CRect(0, 0, 300, 200), &frame, 570));
        // The width comes from the settings and is read once, here; a later change to the setting
        // does not move the column by itself.
        list.InsertColumn(0, u"Layer", LVCFMT_LEFT, GetLayerColumnWidthSetting());
        list.InsertColumn(1, u"", LVCFMT_LEFT, CLayerListCtrl::kIconColumnWidth);
        list.InsertColumn(2, u"", LVCFMT_LEFT, CLayerListCtrl::kIconColumnWidth);
        list.SetActivation(&pane);
        tree()->show();
    }
    // Windows go first, child before parent, then the document, and last the globals that point
    // into the fixture.
    void TearDown() override
    {
        list.DestroyWindow();
        frame.DestroyWindow();
        doc.reset();
        SetDocSettings(nullptr);
        plotix_err::SetMessagePresenter(previous);
    }
    QTreeWidget* tree() const { return qobject_cast<QTreeWidget*>(list.GetWidget()); }
    // Appends a row and stores its data. The low byte of the data is the layer id; the higher bits
    // may hold anything, which the look-up test makes use of.
    void AddRow(const char16_t* name, DWORD_PTR data)
    {
        const int row = list.InsertItem(list.GetItemCount(), name);
        list.SetItemData(row, data);
    }
    // Drags the divider on the right of the column by dx pixels.
    void DragDivider(int column, int dx)
    {
        QHeaderView* header = tree()->header();
        QWidget* port = header->viewport();
        // The last pixel of the column, where the header takes a press as a grip on the divider. A
        // first column 105 wide at position 0 gives 104.
        const int edge = header->sectionViewportPosition(column) + header->sectionSize(column) - 1;
        const QPoint from(edge, header->height() / 2), to(edge + dx, header->height() / 2);
        // A drag is a press, a move with the button held and a release. They go to the header's
        // viewport, the widget that receives the mouse.
        QMouseEvent press(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(port, &press);
        // For a move Qt names no button as the cause and lists the left one as held; without the
        // held button the header would see plain hovering.
        QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(port, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(port, &release);
    }

    plotix_test::RecordingPresenter quiet;
    plotix_err::IMessagePresenter* previous = nullptr;
    CMemoryDocSettings settings;
    std::unique_ptr<CPlotixDoc> doc;
    plotix_test::OnStack<CFrameWnd> frame;
    CLayerListCtrl list;
    Pane pane;
};

// The icon columns stay at 15 whatever the drag, while the name column goes from 105 to 105 + 40 =
// 145 and the new width is stored at once.
TEST_F(LayerList, IconColumnsKeepTheirWidthAndTheNameWidthIsRemembered)
{
    EXPECT_EQ(list.GetColumnWidth(0), 105);
    DragDivider(1, 30);
    DragDivider(2, 30);
    EXPECT_EQ(list.GetColumnWidth(1), 15);
    EXPECT_EQ(list.GetColumnWidth(2), 15);
    DragDivider(0, 40);
    EXPECT_EQ(list.GetColumnWidth(0), 145);
    EXPECT_EQ(settings.GetSettingInt(u"Settings", u"LayerColWidth", 0), 145);
    EXPECT_EQ(GetLayerColumnWidthSetting(), 145);
    settings.SetSettingInt(u"Settings", u"LayerColWidth", 24);
    // A stored width of 24 is not used; the default of 105 comes back instead.
    EXPECT_EQ(GetLayerColumnWidthSetting(), 105);
}

// 0x105 and 0x205 both have the low byte 5, so two rows belong to layer 5 and the look-ups have to
// ignore the higher bits.
TEST_F(LayerList, RowsAreFoundByTheLowByteOfTheirData)
{
    EXPECT_EQ(list.GetSelectedItem(), -1);
    auto five = std::make_shared<CLayer>(BYTE{5});
    doc->m_LayerList.push_back(five);
    AddRow(u"one", 1);
    AddRow(u"five", 0x105);
    AddRow(u"again", 0x205);
    EXPECT_EQ(list.GetLayerAt(1), five);
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(list.GetSelectedItem(), 1);

    // No row has the id 9, so nothing is removed, and the last check confirms that no message
    // appears.
    list.DeleteLayerRow(9);
    EXPECT_EQ(list.GetItemCount(), 3);
    // Only the first matching row goes: "five" is deleted and "again" stays, although its low byte
    // is 5 too.
    list.DeleteLayerRow(5);
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetItemText(1, 0), u"again");
    EXPECT_TRUE(quiet.texts.empty());
}

// Emits the tree's own signal, so the test covers the way from the signal to the pane and not Qt's
// timing of a double-click.
TEST_F(LayerList, DoubleClickAsksThePaneToActivate)
{
    AddRow(u"one", 1);
    QTreeWidgetItem* item = tree()->topLevelItem(0);
    emit tree()->itemDoubleClicked(item, 0);
    EXPECT_EQ(pane.activations, 1);
    // A point outside the list hits no row.
    EXPECT_EQ(list.HitTest(CPoint(-5, -5)), -1);
}

}  // namespace
