// Digitizing in the running program: the application object starts with a
// new project, Ctrl+L starts the polyline tool through the main window's
// accelerator, three clicks and Enter reach the tool through the view's own
// event handlers, and Ctrl+Z takes the line away again.
#include "ProgramTestSupport.h"
#include "app/PlotixApp.h"
#include "doc/PlotixDoc.h"
#include "objects/DrawLabel.h"
#include "objects/DrawPlineLabel.h"
#include "objects/DrawPolyline.h"
#include "objects/TextAttr.h"
#include "view/PlotixView.h"

#include <mfcwnd/CWnd.h>
#include <plotix_err/Presenter.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QShortcut>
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

}  // namespace
