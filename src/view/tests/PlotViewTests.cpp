// The plot view's repaint requests, its off-screen paint of the page, and
// the pieces around it: drawing-state guards, status bar, toolbar sticky
// command and file dialog filters.
#include "TestApp.h"

#include "doc/PlotixDoc.h"
#include "objects/DrawPolyline.h"
#include "view/FileDialogs.h"
#include "view/PlotixStatusBar.h"
#include "view/PlotixView.h"
#include "view/PlxToolBar.h"
#include "view/ScopedGuards.h"

#include <mfcwnd/ResourceTables.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QApplication>
#include <QCheckBox>
#include <QMainWindow>
#include <QTest>
#include <QToolBar>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>
#include <mfcwnd/AfxRes.h>
#include <plotix_test/WindowOnStack.h>

namespace {

// A project and its view with a client area of w x h pixels, fitted to the page.
struct ViewFixture {
    ViewFixture(int w, int h)
    {
        EnsureApp();
        doc = std::make_unique<CPlotixDoc>();
        doc->m_ViewExtent = 30000;  // the page 2500 .. 27500 on a square of 30000
        doc->m_PageRect = CRect(2500, 2500, 27500, 27500);
        view = std::make_unique<plotix_test::OnStack<CPlotixView>>();
        EXPECT_TRUE(view->CreateEx(0, nullptr, nullptr, 0, 0, 0, w, h, nullptr, nullptr));
        view->SetScales(0.001, 0.001);
        view->SetLogicalExtent(doc->m_ViewExtent);
        view->OnSize(0, w, h);
        view->ZoomFullExtents();
    }
    ~ViewFixture() { view->DestroyWindow(); }
    std::unique_ptr<CPlotixDoc> doc;
    std::unique_ptr<plotix_test::OnStack<CPlotixView>> view;
};

TEST(PlotView, RepaintRequestsGrowTheRectangleByTheMarginRule)
{
    ViewFixture f(200, 200);
    struct Case {
        int margin;
        double snapTol, vertexTol;
        int grow;
    };
    const Case cases[] = {{0, 0, 0, 250000},      {200000, 0, 0, 250000},     {250000, 0, 0, 500000},
                          {300000, 0, 0, 600000}, {0, 10.7, 3, 250000 + 21}, {0, 3, 10.7, 250000 + 21}};
    for (const Case& c : cases) {
        f.doc->m_SnapTolLog = c.snapTol;
        f.doc->m_VertexTolLog = c.vertexTol;
        CRect rect(1000, 1000, 2000, 2000);
        f.view->InvalidateLogicalRect(rect, FALSE, c.margin);
        EXPECT_EQ(rect, CRect(1000 - c.grow, 1000 - c.grow, 2000 + c.grow, 2000 + c.grow)) << c.margin;
    }
    CRect empty;
    f.view->InvalidateLogicalRect(empty, TRUE, 0);
    EXPECT_TRUE(empty.IsRectEmpty());
}

TEST(PlotView, PaintsThePageOffScreenWithItsBorderAgainstTheBackground)
{
    ViewFixture f(300, 200);
    f.view->SetWindowColor(shr::Color4b(255, 255, 255, 255));
    QWidget* w = f.view->GetWidget();
    w->show();
    const QImage shot = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), QSize(300, 200));

    const CRect page = f.view->LogicalRectToClient(f.doc->GetPageRect());
    ASSERT_GT(page.left, 0);  // the page is narrower than the window: background at the sides
    const QRgb background = QColor(mfcwnd::ToQColor(GetSysColor(COLOR_BTNSHADOW))).rgb();
    EXPECT_EQ(shot.pixel(page.left - 2, 100), background);
    EXPECT_EQ(shot.pixel(page.right + 2, 100), background);
    EXPECT_EQ(shot.pixel((page.left + page.right) / 2, 100), qRgb(255, 255, 255));
    // the border: the page's edge column is the window colour, the next one out is not
    EXPECT_EQ(shot.pixel(page.left + 1, 100), qRgb(255, 255, 255));
    EXPECT_NE(shot.pixel(page.left - 2, 100), shot.pixel(page.left + 1, 100));
    EXPECT_NE(f.view->GetCachedImage(), nullptr);
    EXPECT_FALSE(f.view->IsImageDirty());

    // with drawing disabled a paint leaves the back buffer untouched
    QImage* back = f.view->GetBackBuffer().GetImage();
    ASSERT_NE(back, nullptr);
    back->fill(Qt::red);
    f.view->m_bDrawEnabled = false;
    w->repaint();
    EXPECT_EQ(back->pixel(150, 100), qRgb(255, 0, 0));
    w->hide();
}

namespace {

// A page of 4 x 4 inches, 1,000,000 logical units to the inch, in a view of
// 200 x 200 pixels on a white window at the given pixels to the inch.
struct InchPage {
    static constexpr int kInch = 1000000;
    explicit InchPage(double pixelsPerInch)
    {
        doc.EnsureLayer();
        doc.m_ViewExtent = 4 * kInch;
        doc.m_PageRect = CRect(0, 0, 4 * kInch, 4 * kInch);
        EXPECT_TRUE(view.CreateEx(0, nullptr, nullptr, 0, 0, 0, 200, 200, nullptr, nullptr));
        view.SetWindowColor(shr::Color4b(255, 255, 255, 255));
        view.SetScales(pixelsPerInch / kInch, pixelsPerInch / kInch);
        view.SetLogicalExtent(doc.m_ViewExtent);
        view.OnSize(0, 200, 200);
    }
    ~InchPage() { view.DestroyWindow(); }
    bool app = (EnsureApp(), true);
    CPlotixDoc doc;
    plotix_test::OnStack<CPlotixView> view;
};

}  // namespace

TEST(PlotView, LinesShowTheirWidthOnPaperMagnifiedWithTheZoom)
{
    // 96 pixels to the inch: the screen's resolution, the view's image's.
    InchPage page(96.0);
    constexpr int kInch = InchPage::kInch;
    CPlotixDoc& doc = page.doc;
    plotix_test::OnStack<CPlotixView>& view = page.view;
    // 0.05 inch wide, across the middle of the page.
    const DPoint2 pts[2] = {{0.5 * kInch, 2.0 * kInch}, {3.5 * kInch, 2.0 * kInch}};
    CLineAttr line;
    line.m_width = 50000;
    doc.m_DispList.AddTail(CDrawPolyline::CDrawPolylineFromArrays(pts, pts, 2, line, 1));
    QWidget* w = view.GetWidget();
    w->show();
    for (const double zoom : {1.0, 2.0}) {
        // The middle of the page at the middle of the window.
        view.SetZoom(static_cast<int>(100 - 2 * kInch * 96.0 / kInch * zoom),
                     static_cast<int>(100 - 2 * kInch * 96.0 / kInch * zoom), zoom);
        view.Invalidate(FALSE);
        const QImage shot = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
        double ink = 0;
        for (int y = 0; y < shot.height(); ++y) ink += (255 - qGray(shot.pixel(100, y))) / 255.0;
        EXPECT_NEAR(ink, 0.05 * 96 * zoom, 0.6) << zoom;
    }
    w->hide();
}

namespace {

// Pixels near the client point (within `radius`) whose strongest channel is
// the given one ('r', 'g' or 'b') by a wide margin (thin lines are blended
// with the white page).
int ColouredNear(const QImage& shot, QPoint c, int radius, char channel)
{
    int n = 0;
    for (int y = c.y() - radius; y <= c.y() + radius; ++y)
        for (int x = c.x() - radius; x <= c.x() + radius; ++x) {
            if (!shot.rect().contains(x, y)) continue;
            const QRgb p = shot.pixel(x, y);
            const int r = qRed(p), g = qGreen(p), b = qBlue(p);
            const int v = channel == 'r' ? r : channel == 'g' ? g : b;
            const int others = channel == 'r' ? std::max(g, b) : channel == 'g' ? std::max(r, b) : std::max(r, g);
            if (v - others > 60) ++n;
        }
    return n;
}

}  // namespace

// The Tolerance Settings switches show on screen: snap circles (red, the
// snap tolerance) at a line's ends, vertex circles (blue, the vertex
// tolerance) at every vertex, and green and red squares at the first and
// last vertex for the line nodes; none of them while the switch is off.
TEST(PlotView, ToleranceCirclesAndLineNodesFollowTheDocumentSwitches)
{
    InchPage page(48.0);
    constexpr int kInch = InchPage::kInch;
    CPlotixDoc& doc = page.doc;
    plotix_test::OnStack<CPlotixView>& view = page.view;
    doc.m_SnapTolLog = 0.2 * kInch;
    doc.m_VertexTolLog = 0.1 * kInch;
    doc.AddView(&view);
    view.SetZoom(4, 4, 1.0);
    const DPoint2 pts[3] = {{0.5 * kInch, 2.0 * kInch}, {2.0 * kInch, 2.0 * kInch}, {3.5 * kInch, 3.0 * kInch}};
    doc.m_DispList.AddTail(CDrawPolyline::CDrawPolylineFromArrays(pts, pts, 3, CLineAttr(), 1));
    QWidget* w = view.GetWidget();
    w->show();
    const auto client = [&](const DPoint2& p) {
        CPoint c(static_cast<int>(p.x), static_cast<int>(p.y));
        view.LogicalToClient(&c, 1);
        return QPoint(c.x, c.y);
    };
    const QPoint start = client(pts[0]), middle = client(pts[1]), end = client(pts[2]);
    const int snapPx = static_cast<int>(std::lround(0.2 * 48)), vertexPx = static_cast<int>(std::lround(0.1 * 48));
    struct Case {
        int snap, vertex, nodes;
    };
    for (const Case c : {Case{0, 0, 0}, Case{1, 0, 0}, Case{0, 1, 0}, Case{0, 0, 1}}) {
        SCOPED_TRACE(std::to_string(c.snap) + std::to_string(c.vertex) + std::to_string(c.nodes));
        doc.m_ShowSnapCircles = c.snap;
        doc.m_ShowVertexCircles = c.vertex;
        doc.m_ShowLineNodes = c.nodes;
        view.Invalidate(FALSE);
        const QImage shot = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // on the circle straight above the point: the circle's colour there
        const QPoint aboveEnd = end - QPoint(0, snapPx), aboveMiddle = middle - QPoint(0, vertexPx);
        EXPECT_EQ(c.snap != 0, ColouredNear(shot, aboveEnd, 1, 'r') > 0);
        EXPECT_EQ(c.snap != 0, ColouredNear(shot, start - QPoint(0, snapPx), 1, 'r') > 0);
        EXPECT_EQ(0, ColouredNear(shot, middle - QPoint(0, snapPx), 1, 'r'));  // ends only
        EXPECT_EQ(c.vertex != 0, ColouredNear(shot, aboveMiddle, 1, 'b') > 0);
        EXPECT_EQ(c.vertex != 0, ColouredNear(shot, end - QPoint(0, vertexPx), 1, 'b') > 0);
        EXPECT_EQ(c.nodes != 0, ColouredNear(shot, start, 3, 'g') > 0);
        EXPECT_EQ(c.nodes != 0, ColouredNear(shot, end, 3, 'r') > 0);
    }
    w->hide();
    doc.RemoveView(&view);
}

// Outside the page the view shows the button-shadow colour, cyan in a
// programmer environment.
TEST(PlotView, BackgroundIsCyanInAProgrammerEnvironment)
{
    for (const bool programmer : {false, true}) {
        if (programmer) qputenv("PLOTIX_PROGRAMMER_ENVIRONMENT", "1");
        else qunsetenv("PLOTIX_PROGRAMMER_ENVIRONMENT");
        ViewFixture f(300, 200);
        QWidget* w = f.view->GetWidget();
        w->show();
        const QImage shot = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const CRect page = f.view->LogicalRectToClient(f.doc->GetPageRect());
        const QRgb expected = programmer ? qRgb(0, 255, 255) : QColor(mfcwnd::ToQColor(GetSysColor(COLOR_BTNSHADOW))).rgb();
        EXPECT_EQ(shot.pixel(page.left - 2, 100), expected) << programmer;
        w->hide();
    }
    qunsetenv("PLOTIX_PROGRAMMER_ENVIRONMENT");
}

TEST(PlotView, ResizeKeepsTheBackBufferContentAndDropsTheImage)
{
    ViewFixture f(100, 80);
    QImage* back = f.view->GetBackBuffer().GetImage();
    ASSERT_NE(back, nullptr);
    back->fill(Qt::blue);
    f.view->GetWidget()->resize(120, 90);
    f.view->OnSize(0, 120, 90);
    QImage* grown = f.view->GetBackBuffer().GetImage();
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown->size(), QSize(120, 90));
    EXPECT_EQ(grown->pixel(10, 10), qRgb(0, 0, 255));
    EXPECT_EQ(f.view->GetCachedImage(), nullptr);
}

TEST(DrawingGuards, RestoreEveryStateOnReturnAndOnThrow)
{
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    vtd::Graphics g(&painter);
    g.SetSmoothMode(0);
    g.SetInterpolationMode(1);
    g.SetTextRenderingHint(0);
    const shr::Mat3d before = g.GetTransform();
    const std::size_t depth = g.GetTransformDepth();
    const auto draw = [&](bool fail) {
        ScopedSmoothMode smooth(g, 1);
        ScopedInterpolationMode interp(g, 5);
        ScopedTextRenderingHint hint(g, 4);
        ScopedPushTransform outer(g, shr::Mat3d(2, 0, 0, 2, 0, 0), 1);
        ScopedPushTransform inner(g, shr::Mat3d(1, 0, 0, 1, 5, 5), 0);
        ScopedPen pen(g, vtd::Pen());
        ScopedBrush brush(g, vtd::Brush::Null());
        {
            ScopedSmoothMode again(g, 0);  // nested: the inner restores the outer's value
        }
        EXPECT_EQ(g.GetSmoothMode(), 1);
        EXPECT_EQ(g.GetTransformDepth(), depth + 2);
        // prepending the translation: it applies before the scale
        const shr::Vec2d p = g.GetTransform().Transform(shr::Vec2d(0, 0));
        EXPECT_DOUBLE_EQ(p.x, 10.0);
        if (fail) throw std::runtime_error("drawing failed");
    };
    draw(false);
    EXPECT_THROW(draw(true), std::runtime_error);
    EXPECT_EQ(g.GetSmoothMode(), 0);
    EXPECT_EQ(g.GetInterpolationMode(), 1);
    EXPECT_EQ(g.GetTextRenderingHint(), 0);
    EXPECT_EQ(g.GetTransform(), before);
    EXPECT_EQ(g.GetTransformDepth(), depth);
}

TEST(StatusBar, FourPanesAndTheIdlePrompt)
{
    EnsureApp();
    plotix_test::OnStack<CFrameWnd> frame;
    ASSERT_TRUE(frame.Create(nullptr, u"status"));
    CPlotixStatusBar bar;
    EXPECT_FALSE(bar.IsCreated());
    ASSERT_TRUE(bar.CreateBar(&frame));
    EXPECT_TRUE(bar.IsCreated());
    ASSERT_EQ(bar.GetCount(), 4);
    EXPECT_EQ(bar.GetPaneWidth(0), bar.GetPaneWidth(1));
    EXPECT_GT(bar.GetPaneWidth(0), bar.GetPaneWidth(2));
    EXPECT_NE(bar.GetPaneStyle(2) & SBPS_STRETCH, 0u);

    bar.SetIdleText(u"2 objects selected");
    frame.SetMessageText(u"~");
    EXPECT_EQ(bar.GetPaneText(0), CString(u"2 objects selected"));
    frame.SetMessageText(u"");
    EXPECT_EQ(bar.GetPaneText(0), CString(u""));
    bar.SetPaneTextIfCreated(1, u"x: 1.5");
    EXPECT_EQ(bar.GetPaneText(1), CString(u"x: 1.5"));
    frame.DestroyWindow();
}

// Records the commands it receives.
class CommandSink : public plotix_test::OnStack<CFrameWnd> {
public:
    BOOL OnCommand(WPARAM wParam, LPARAM) override
    {
        last = LOWORD(wParam);
        return TRUE;
    }
    UINT last = 0;
};

TEST(ToolBar, DoubleClickOnAButtonSendsTheStickyCommandToTheOwner)
{
    EnsureApp();
    AfxRegisterToolBar(AfxGetInstanceHandle(), 7101, {ID_FILE_NEW, 0, ID_FILE_OPEN});
    CommandSink frame;
    ASSERT_TRUE(frame.Create(nullptr, u"bars"));
    CPlxToolBar bar;
    ASSERT_TRUE(bar.CreateEx(&frame, TBSTYLE_FLAT, 0x5000283C, RECT{1, 1, 1, 1}, 7101));
    ASSERT_TRUE(bar.LoadToolBar(7101));
    EXPECT_FALSE(bar.LoadToolBar(7199));
    EXPECT_EQ(bar.GetCount(), 3);
    EXPECT_EQ(bar.CommandToIndex(ID_FILE_OPEN), 2);
    auto* qbar = qobject_cast<QToolBar*>(bar.GetWidget());
    ASSERT_NE(qbar, nullptr);
    frame.GetMainWindow()->addToolBar(qbar);
    frame.GetWidget()->show();
    QWidget* button = nullptr;
    button = qbar->widgetForAction(bar.GetAction(0));
    ASSERT_NE(button, nullptr);
    const QPoint at = button->mapTo(bar.GetWidget(), button->rect().center());
    bar.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELONG(at.x(), at.y()));
    EXPECT_EQ(frame.last, ID_STICKY_TOOL);
    frame.last = 0;
    bar.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELONG(5000, 5));  // empty space
    EXPECT_EQ(frame.last, 0u);
    frame.DestroyWindow();
}

// F1 pressed in the toolbar Customize sheet opens the sheet's own topic
// through the main frame (the program's tests check the page it opens),
// not the frame's Help command, which shows the top of the index.
TEST(ToolBar, F1InTheCustomizeSheetDoesNotSendTheFramesHelpCommand)
{
    EnsureApp();
    CWinThread thread;  // every event passes the pre-translation, as in the program
    thread.InstallMessageFilter();
    CommandSink frame;
    ASSERT_TRUE(frame.Create(nullptr, u"bars"));
    frame.GetWidget()->show();
    auto* sheet = new CCustomizeToolbarDlg(&frame, TRUE, 63);  // deletes itself
    ASSERT_TRUE(sheet->Create());
    QWidget* window = sheet->GetWidget();
    QTest::keyClick(window, Qt::Key_A);
    EXPECT_EQ(frame.last, 0u);
    QTest::keyClick(window, Qt::Key_F1);
    EXPECT_EQ(frame.last, 0u);
    sheet->DestroyWindow();
    frame.DestroyWindow();
    thread.RemoveMessageFilter();
}

// The export dialog shows only the check boxes its caller offers.
TEST(FileDialogs, TheExportDialogHidesACheckBoxThatIsNotOffered)
{
    EnsureApp();
    CExportSaveDlg dlg(nullptr, u"map.csv", u"Text (*.csv)|*.csv||");
    dlg.m_bShowSelectedOnly = false;
    std::vector<std::pair<std::string, bool>> shown;
    QTimer::singleShot(0, [&shown] {
        QWidget* files = QApplication::activeModalWidget();
        if (!files) return;
        for (QCheckBox* box : files->findChildren<QCheckBox*>())
            shown.emplace_back(box->text().toStdString(), box->isVisible());
        files->close();
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    const std::vector<std::pair<std::string, bool>> expected = {{"Selected objects only", false},
                                                                {"Show options dialog", true}};
    EXPECT_EQ(shown, expected);
}

TEST(FileDialogs, ExtensionAndFileTypeStayInStep)
{
    EnsureApp();
    const char16_t* filter = u"Data (*.dat)|*.dat|Tiff (*.tif;*.tiff)|*.tif;*.tiff|Text (*.txt)|*.txt|"
                             u"All Files (*.*)|*.*||";
    CFileSaveDlg dlg(nullptr, u"map.TXT", filter);
    EXPECT_EQ(dlg.m_ofn.nFilterIndex, 3u);  // from the initial name
    EXPECT_EQ(dlg.GetFilterExt(1), CString(u".dat"));
    EXPECT_EQ(dlg.GetFilterExt(4), CString(u".*"));
    EXPECT_EQ(dlg.FindFilterIndex(u".tiff"), 2);
    EXPECT_EQ(dlg.FindFilterIndex(u".TIF"), 2);
    EXPECT_EQ(dlg.FindFilterIndex(u".png"), 0);  // "*.*" compares ".*" with ".p"
    EXPECT_EQ(dlg.FindFilterIndex(u".*"), 4);

    struct Case {
        DWORD chosen;
        const char16_t* typed;
        DWORD after;
    };
    const Case cases[] = {{1, u"map.TXT", 3}, {1, u"map", 1}, {1, u"\"a.txt\" \"b.txt\"", 1}, {3, u"x.txt", 3},
                          {1, u"photo.tiff", 2}};
    for (const Case& c : cases) {
        dlg.m_ofn.nFilterIndex = c.chosen;
        dlg.SetFileNameText(c.typed);
        EXPECT_FALSE(dlg.OnFileNameOK());  // never refused
        EXPECT_EQ(dlg.m_ofn.nFilterIndex, c.after);
    }
    // a new file type sets the default extension unless its pattern is *.*
    dlg.SetFileNameText(u"map");
    dlg.m_ofn.nFilterIndex = 2;
    dlg.OnTypeChange();
    EXPECT_EQ(CString(dlg.m_ofn.lpstrDefExt), CString(u"tif"));
    dlg.m_ofn.nFilterIndex = 4;
    dlg.OnTypeChange();
    EXPECT_EQ(CString(dlg.m_ofn.lpstrDefExt), CString(u"tif"));
}

}  // namespace
