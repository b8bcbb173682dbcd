// A pen press on the plot view travels as the tablet stand-in delivers it:
// a Qt tablet event on the activated window becomes the packet message,
// the view reads the packet and the current tool gets the logical point
// with the button's function.
#include "QtDriverLoader.h"

#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"
#include "doc/Tool.h"
#include "tools/VTIWintab.h"
#include "view/DocViewHooks.h"
#include "view/PlotixView.h"
#include "view/tests/ViewTestSupport.h"

#include <mfcwnd/Frame.h>
#include <plotix_test/WindowOnStack.h>
#include <mfcwnd/WinApp.h>
#include <wintab/QtTabletDriver.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QTabletEvent>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

class PenTool : public CTool {
public:
    PenTool() : CTool(ID_TOOL_POLYLINE) {}
    void OnTabletPoint(CPlotixView*, const DPoint2& p, int function) override { points.push_back({p, function}); }
    std::vector<std::pair<DPoint2, int>> points;
};

}  // namespace

TEST(ViewTablet, APenPressReachesTheToolAsALogicalPointWithItsFunction)
{
    // the driver's first context opens on the main window
    CWinApp app(u"tablet");
    plotix_test::OnStack<CFrameWnd> main;
    ASSERT_TRUE(main.Create(nullptr, u"main"));
    app.m_pMainWnd = &main;
    QtDriverLoader loader;
    CVTIWintab tablet(loader);
    tablet.Initialize();
    ASSERT_TRUE(tablet.IsAvailable());
    TabletSettings settings(&tablet);
    SetDocSettings(&settings);
    CDocViewHooks hooks;
    IDocViewHooks* previous = GetDocViewHooks();
    SetDocViewHooks(&hooks);
    {
        auto doc = std::make_unique<CPlotixDoc>();
        doc->m_ViewExtent = 30000;
        doc->m_PageRect = CRect(2500, 2500, 27500, 27500);
        plotix_test::OnStack<CPlotixView> view;
        ASSERT_TRUE(view.CreateEx(0, nullptr, nullptr, 0, 0, 0, 300, 300, nullptr, nullptr));
        view.SetScales(0.001, 0.001);
        view.SetLogicalExtent(doc->m_ViewExtent);
        view.OnSize(0, 300, 300);
        view.ZoomFullExtents();
        doc->AddView(&view);
        auto* tool = new PenTool;
        doc->PushTool(tool);
        doc->m_WintabButton.SetFunctionAt(0, TB_DIGITIZE);

        view.OnActivateTablet();
        ASSERT_TRUE(tablet.IsActive());
        QWidget* w = view.GetWidget();
        w->show();
        const QPointF global = w->mapToGlobal(QPoint(150, 150));
        QTabletEvent press(QEvent::TabletPress, QPointF(150, 150), global, QTabletEvent::Stylus, QTabletEvent::Pen,
                           0.5, 0, 0, 0, 0, 0, Qt::NoModifier, 77, Qt::LeftButton, Qt::LeftButton);
        press.setAccepted(false);
        QApplication::sendEvent(w, &press);
        EXPECT_TRUE(press.isAccepted()) << "the pen's event is the tablet's, not the mouse's";
        for (int i = 0; i < 5 && tool->points.empty(); ++i) QCoreApplication::processEvents();
        ASSERT_EQ(tool->points.size(), 1u);
        EXPECT_EQ(tool->points[0].second, TB_DIGITIZE);
        // the cursor follows the pen, kept inside the view
        CPoint client = TabletPointToLogical(tool->points[0].first);
        view.LogicalToClient(&client, 1);
        const QPoint inside(std::clamp(client.x, 0, w->width() - 1), std::clamp(client.y, 0, w->height() - 1));
        EXPECT_EQ(QCursor::pos(), w->mapToGlobal(inside));

        // F9's command switches the tablet off again
        view.OnCmdMsg(ID_ACTIVATE_TABLET, 0, nullptr, nullptr);
        EXPECT_FALSE(tablet.IsActive());
        doc->RemoveView(&view);
        view.DestroyWindow();
    }
    SetDocViewHooks(previous);
    SetDocSettings(nullptr);
    tablet.Deactivate();
    app.m_pMainWnd = nullptr;
    main.DestroyWindow();
}
