// Digitizing in the running program: the application object starts with a
// new project, Ctrl+L starts the polyline tool through the main window's
// accelerator, three clicks and Enter reach the tool through the view's own
// event handlers, and Ctrl+Z takes the line away again; Alt stays with the
// tool during a polyline and starts the menus with the select tool.
#include "ProgramTestSupport.h"
#include "app/PlotixApp.h"
#include "doc/PlotixDoc.h"
#include "objects/DrawLabel.h"
#include "objects/DrawPlineLabel.h"
#include "objects/DrawPolyline.h"
#include "objects/TextAttr.h"
#include "view/PlotixView.h"
#include "doc/Tool.h"

#include <mfcwnd/CWnd.h>
#include <plotix_err/Presenter.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QShortcut>
#include <QTest>
#include <QWidget>

namespace {

using plotix_test::RecordingPresenter;
using program_test::PressAccelerator;
using program_test::SendMouse;

TEST(ProgramDigitizing, CtrlLThreeClicksAndEnterMakeOneUndoablePolyline)
{
    RecordingPresenter presenter;
    plotix_err::SetMessagePresenter(&presenter);
    AfxSetCommandLine({u"plotix", u"--quiet"});
    CPlotixApp app;
    ASSERT_TRUE(app.InitInstance());
    CPlotixDoc* doc = app.GetDoc(true);
    CPlotixView* view = app.GetView(true);
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(view, nullptr);
    QWidget* w = view->GetWidget();
    ASSERT_NE(w, nullptr);
    view->ZoomFullExtents();

    // automatic IDs on, and a label of the ID field on every new line
    CDigitObjSett& sett = doc->GetDigitObjSett();
    const int primary = doc->GetPrimaryIdField() < 0 ? 0 : doc->GetPrimaryIdField();
    sett.m_PolylineLabels.AddTail(
        new plotix_ui::CDrawPlineLabel(DPoint2(0, 0), DPoint2(0, 0), CTextAttr(), primary, u"", 0, 1));
    sett.m_bAutoIncrement = true;
    ASSERT_TRUE(sett.NextAutoID(true));

    ASSERT_TRUE(PressAccelerator(QKeySequence(QStringLiteral("Ctrl+L"))));
    ASSERT_NE(doc->GetTool(), nullptr);
    ASSERT_EQ(doc->GetTool()->GetToolId(), 9023u);

    // three pixels inside the page
    CRect page = view->LogicalRectToClient(doc->GetPageRect());
    page.NormalizeRect();
    const QPoint clicks[] = {QPoint(page.left + page.Width() / 4, page.top + page.Height() / 4),
                             QPoint(page.left + page.Width() / 2, page.top + page.Height() * 3 / 4),
                             QPoint(page.left + page.Width() * 3 / 4, page.top + page.Height() / 4)};
    for (const QPoint& at : clicks) {
        SendMouse(w, QEvent::MouseButtonPress, at);
        SendMouse(w, QEvent::MouseButtonRelease, at);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(w, &enter);

    ASSERT_EQ(doc->m_DispList.GetCount(), 1);
    auto* line = dynamic_cast<CDrawPolyline*>(doc->m_DispList.GetFirstObject());
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->GetPointCount(), 3);
    for (int i = 0; i < 3; ++i) {
        CPoint logical(clicks[i].x(), clicks[i].y());
        view->ClientToLogical(&logical, 1);
        EXPECT_EQ(line->GetLogicalPoints()[i], DPoint2(logical.x, logical.y));
        DPoint2 map(logical.x, logical.y);
        doc->LogicalToMap(&map, 1);
        EXPECT_EQ(line->GetRealPoints()[i], map);
    }
    EXPECT_EQ(line->GetAttribute(primary), u"A0Z");
    ASSERT_EQ(line->GetLabels().GetCount(), 1);
    auto* label = dynamic_cast<CDrawLabel*>(line->GetLabels().GetFirstObject());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetText(), u"A0Z");
    EXPECT_EQ(sett.GetPrimaryValue(), u"A1Z");
    EXPECT_EQ(doc->GetUndoList().GetCount(), 1);

    // one Undo (Ctrl+Z) takes it away
    ASSERT_TRUE(PressAccelerator(QKeySequence(QStringLiteral("Ctrl+Z"))));
    EXPECT_EQ(doc->m_DispList.GetCount(), 0);
    EXPECT_TRUE(presenter.texts.empty());
    doc->SetModifiedFlag(FALSE);
    app.ExitInstance();
    plotix_err::SetMessagePresenter(nullptr);
}

// Alt, then Down, typed in the view with the main window's menu bar in
// place. During a polyline Alt is the tool's: the menu bar does not take
// it, Down stays with the view, no menu opens and the line goes on to its
// end. With the select tool Alt starts the menus and Down opens File.
class ProgramDigitizingKeys : public program_test::ProgramTest {};

TEST_F(ProgramDigitizingKeys, AltStaysWithTheToolDuringAPolylineAndStartsTheMenusWithTheSelectTool)
{
    auto* main = qobject_cast<QMainWindow*>(AfxGetMainWnd()->GetWidget());
    ASSERT_NE(main, nullptr);
    main->show();
    main->activateWindow();
    QApplication::setActiveWindow(main);
    QWidget* w = view->GetWidget();
    view->ZoomFullExtents();
    QCoreApplication::processEvents();
    CRect page = view->LogicalRectToClient(doc->GetPageRect());
    page.NormalizeRect();
    const auto at = [&](double across, double down) {
        return QPoint(page.left + int(across * page.Width()), page.top + int(down * page.Height()));
    };
    const auto click = [&](const QPoint& p) {
        SendMouse(w, QEvent::MouseButtonPress, p);
        SendMouse(w, QEvent::MouseButtonRelease, p);
    };
    // Alt pressed and let go in the view, then Down where the keyboard's
    // focus is: the menu that opened, if any
    const auto altThenDown = [&]() -> QMenu* {
        w->setFocus();
        QCoreApplication::processEvents();
        QTest::keyClick(w, Qt::Key_Alt);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_Down);
        QCoreApplication::processEvents();
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    };

    ASSERT_TRUE(PressAccelerator(QKeySequence(QStringLiteral("Ctrl+L"))));
    ASSERT_EQ(doc->GetTool()->GetToolId(), 9023u);
    click(at(0.25, 0.25));
    click(at(0.5, 0.75));
    QMenu* opened = altThenDown();
    EXPECT_EQ(opened, nullptr) << (opened ? opened->title().toStdString() : std::string());
    EXPECT_EQ(main->menuBar()->activeAction(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), w);
    if (opened) opened->close();
    ASSERT_NE(doc->GetTool(), nullptr);
    EXPECT_EQ(doc->GetTool()->GetToolId(), 9023u);
    click(at(0.75, 0.25));
    QTest::keyClick(w, Qt::Key_Return);
    ASSERT_EQ(doc->m_DispList.GetCount(), 1);
    auto* line = dynamic_cast<CDrawPolyline*>(doc->m_DispList.GetFirstObject());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetPointCount(), 3);

    view->SendMessage(WM_COMMAND, ID_TOOL_SELECT, 0);
    QCoreApplication::processEvents();
    ASSERT_TRUE(!doc->GetTool() || doc->GetTool()->GetToolId() == ID_TOOL_SELECT);
    opened = altThenDown();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->title(), QStringLiteral("&File"));
    opened->close();
    QTest::keyClick(main->menuBar(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    for (const CString& shown : presenter.texts) ADD_FAILURE() << shown.ToUtf8();
}

}  // namespace
