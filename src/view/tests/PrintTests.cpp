// File Print to PDF, judged by poppler's pdfinfo and pdftoppm: tiles bottom
// row first, fitted pages keep their margin and aspect, "Selection" prints
// the selection, refused settings print nothing, Cancel between pages ends
// the job quietly, and no command runs while a job prints.
#include "ViewTestSupport.h"

#include "calib/CalibrationObject.h"
#include "doc/AppRegistry.h"
#include "objects/DrawMarker.h"
#include "view/Print.h"

#include <mfcwnd/DialogProc.h>
#include <mfcwnd/Print.h>
#include <plotix_err/Presenter.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// pdfinfo's page count, or -1 when the file is not a PDF.
int PageCount(const QString& path)
{
    QProcess p;
    p.start("pdfinfo", {path});
    p.waitForFinished(30000);
    if (p.exitCode() != 0) return -1;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        if (line.startsWith("Pages:")) return line.mid(6).trimmed().toInt();
    return -1;
}

// One page rendered in grey at the resolution.
QImage Render(const QString& pdf, int page, int dpi)
{
    QTemporaryDir dir;
    const QString base = dir.filePath("page");
    QProcess p;
    p.start("pdftoppm", {"-gray", "-r", QString::number(dpi), "-f", QString::number(page), "-l",
                         QString::number(page), "-singlefile", pdf, base});
    p.waitForFinished(60000);
    return QImage(base + ".pgm");
}

// The box of the pixels darker than mid grey; empty when there are none.
QRect DarkBox(const QImage& image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) box |= QRect(x, y, 1, 1);
    return box;
}

struct PrintWorld : ViewWorld {
    PrintWorld()
    {
        // every case starts from the dialog's defaults, not from the choices
        // that an earlier case stored
        for (const char16_t* name : {u"Vert Offset", u"Horz Offset", u"Scale", u"Copies", u"Print Method", u"Selection"})
            DeleteRegistryValue(u"Printing", name);
        previous = plotix_err::SetMessagePresenter(&presenter);
        L = doc->GetLogPerInch();
        doc->m_ViewExtent = 60 * L;
        doc->m_PageRect = CRect(0, 0, 60 * L, 60 * L);
        view->SetLogicalExtent(doc->m_ViewExtent);
        view->ZoomFullExtents();
        QPrinter& printer = AfxGetPrinter();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf());
        printer.setPageSize(QPageSize(QPageSize::Letter));
        printer.setPageOrientation(QPageLayout::Portrait);
        printer.setPrintRange(QPrinter::AllPages);
        const QRect page = printer.pageRect(QPrinter::DevicePixel).toRect();
        W = static_cast<double>(page.width()) / printer.resolution();
        H = static_cast<double>(page.height()) / printer.resolution();
        printable = printer.pageRect(QPrinter::Inch);
        paper = printer.paperRect(QPrinter::Inch);
    }
    ~PrintWorld() { plotix_err::SetMessagePresenter(previous); }
    QString pdf() const { return dir.filePath("out.pdf"); }
    // A polyline in inches from the page's top-left.
    CDrawPolyline* Inches(std::vector<std::pair<double, double>> pts, bool selected = false)
    {
        std::vector<DPoint2> logical;
        for (auto [x, y] : pts) logical.emplace_back(x * L, y * L);
        return Line(logical, selected);
    }

    QTemporaryDir dir;
    plotix_test::RecordingPresenter presenter;
    plotix_err::IMessagePresenter* previous = nullptr;
    int L = 0;
    double W = 0, H = 0;  // printable inches
    QRectF printable, paper;  // inches

    // Where a point of the printable area (fractions of its size) lies on
    // the rendered paper, as fractions of the paper.
    double PaperX(double fx) const { return (printable.left() + fx * W) / paper.width(); }
    double PaperY(double fy) const { return (printable.top() + fy * H) / paper.height(); }
};

}  // namespace

TEST(Print, TilesRunBottomRowFirstLeftToRight)
{
    PrintWorld w;
    const double x0 = 1, y0 = 1;
    w.Inches({{x0, y0 + 1.2 * w.H}, {x0 + 2.3 * w.W, y0 + 1.2 * w.H}});  // across the bottom row
    w.Inches({{x0, y0}, {x0 + 0.5 * w.W, y0}});                          // the top row's first tile
    w.Inches({{x0 + 2.29 * w.W, y0 + 1.3 * w.H}, {x0 + 2.3 * w.W, y0 + 1.3 * w.H}});  // the source's bottom edge

    CPlotixPrintDialog dialog(FALSE, 0, w.view.get());
    dialog.m_PrintMethod = PRINT_TILE;
    dialog.m_Scale = 100;
    dialog.m_HorzOffset = dialog.m_VertOffset = 0;
    ASSERT_TRUE(dialog.PrintDocument());
    ASSERT_EQ(PageCount(w.pdf()), 6);  // 3 columns, 2 rows

    const QImage first = Render(w.pdf(), 1, 30);  // bottom row, left
    const QRect bottomLine = DarkBox(first);
    ASSERT_FALSE(bottomLine.isEmpty());
    EXPECT_NEAR(bottomLine.center().y() / double(first.height()), w.PaperY(0.9), 0.02);
    EXPECT_NEAR(bottomLine.left() / double(first.width()), w.PaperX(0), 0.02);
    EXPECT_NEAR(bottomLine.right() / double(first.width()), w.PaperX(1), 0.02);

    const QImage fourth = Render(w.pdf(), 4, 30);  // top row, left
    const QRect topLine = DarkBox(fourth);
    ASSERT_FALSE(topLine.isEmpty());
    EXPECT_NEAR(topLine.center().y() / double(fourth.height()), w.PaperY(0.7), 0.02);
    EXPECT_NEAR(topLine.right() / double(fourth.width()), w.PaperX(0.5), 0.02);
    EXPECT_TRUE(DarkBox(Render(w.pdf(), 5, 30)).isEmpty());
    EXPECT_TRUE(DarkBox(Render(w.pdf(), 6, 30)).isEmpty());
    const QRect third = DarkBox(Render(w.pdf(), 3, 30));  // bottom row, right: the line's last 0.3
    ASSERT_FALSE(third.isEmpty());
    EXPECT_NEAR(third.right() / double(first.width()), w.PaperX(0.3), 0.02);

    // at scale 200 a tile holds half as much: 5 columns, 3 rows
    dialog.m_Scale = 200;
    ASSERT_TRUE(dialog.PrintDocument());
    EXPECT_EQ(PageCount(w.pdf()), 15);
    EXPECT_TRUE(w.presenter.texts.empty());
}

TEST(Print, FittedPagesKeepTheirMarginAndAspectAndSelectionPrintsTheSelection)
{
    PrintWorld w;
    w.Inches({{2, 2}, {6, 2}, {6, 6}, {2, 6}, {2, 2}}, true);  // a square, selected
    w.Inches({{10, 2}, {10, 6}});                               // off to the right

    CPlotixPrintDialog dialog(FALSE, 0, w.view.get());
    EXPECT_EQ(dialog.m_Selection, 1) << "objects are selected";
    dialog.m_PrintMethod = PRINT_FIT_TO_PAGE;
    dialog.SetPrintSelection(true);
    ASSERT_TRUE(dialog.PrintDocument());
    ASSERT_EQ(PageCount(w.pdf()), 1);
    const int dpi = 60;
    const QImage page = Render(w.pdf(), 1, dpi);
    const QRect box = DarkBox(page);
    ASSERT_FALSE(box.isEmpty());
    // the source is 8 x 4 inches (both objects); the square alone is drawn,
    // in the left half, square, 50 printer pixels clear of the edges
    const double margin = 50.0 / AfxGetPrinter().resolution() * dpi;
    const double printableLeft = w.printable.left() * dpi;
    EXPECT_NEAR(box.width(), box.height(), 2);
    EXPECT_NEAR(box.left(), printableLeft + margin, 2);
    EXPECT_NEAR(box.right(), w.PaperX(0.5) * page.width(), 2);
    const double scale = (w.W * dpi - 2 * margin) / 8.0;  // pixels per inch of drawing
    EXPECT_NEAR(box.width(), 4 * scale, 3);

    // current view: the whole page area in view, centred
    w.doc->m_DispList.DeselectAll();
    dialog.SetPrintSelection(false);
    dialog.m_PrintMethod = PRINT_CURRENT_VIEW;
    ASSERT_TRUE(dialog.PrintDocument());
    const QImage viewPage = Render(w.pdf(), 1, dpi);
    const QRect all = DarkBox(viewPage);
    ASSERT_FALSE(all.isEmpty());
    EXPECT_GE(all.left(), printableLeft + margin - 1);
    EXPECT_GE(all.top(), w.printable.top() * dpi + margin - 1);
    EXPECT_TRUE(w.presenter.texts.empty());
}

TEST(Print, LinesAreAsWideOnPaperAsTheirWidthScaledWithThePage)
{
    PrintWorld w;
    // 0.05 inch wide, printed at 100 % and at 200 %.
    CDrawPolyline* wide = w.Inches({{1, 1}, {3, 1}});
    wide->GetLineAttr()->m_width = 50000;
    wide->RecalcBounds();  // the tiles start at the line's lower edge
    CPlotixPrintDialog dialog(FALSE, 0, w.view.get());
    dialog.m_PrintMethod = PRINT_TILE;
    dialog.m_HorzOffset = dialog.m_VertOffset = 0;
    const int dpi = 200;
    for (const int scale : {100, 200}) {
        dialog.m_Scale = scale;
        ASSERT_TRUE(dialog.PrintDocument());
        ASSERT_EQ(PageCount(w.pdf()), 1);
        const QRect line = DarkBox(Render(w.pdf(), 1, dpi));
        ASSERT_FALSE(line.isEmpty());
        EXPECT_NEAR(line.height(), 0.05 * dpi * scale / 100, 1.5) << scale << " %";
        EXPECT_NEAR(line.width(), 2.0 * dpi * scale / 100, 0.05 * dpi * scale / 100 + 2) << scale << " %";
    }
    EXPECT_TRUE(w.presenter.texts.empty());
}

// The Tolerance Settings switches print as they show: the snap circles
// around a line's ends and the vertex circles around its vertices, each of
// its tolerance's radius, measured across the line's right end. An
// invisible line widens the printed extents so that the circles lie inside.
TEST(Print, ToleranceCirclesPrintWithTheirRadius)
{
    PrintWorld w;
    w.Inches({{1, 2}, {3, 2}});
    CDrawPolyline* frame = w.Inches({{0.2, 1.2}, {3.8, 2.8}});
    CLineAttr invisible = *frame->GetLineAttr();
    invisible.m_style = CLineAttr::STYLE_INVISIBLE;
    frame->SetLineAttr(invisible, nullptr);
    w.doc->m_SnapTolLog = 0.5 * w.L;
    w.doc->m_VertexTolLog = 0.25 * w.L;
    CPlotixPrintDialog dialog(FALSE, 0, w.view.get());
    dialog.m_PrintMethod = PRINT_TILE;
    dialog.m_HorzOffset = dialog.m_VertOffset = 0;
    dialog.m_Scale = 100;
    const int dpi = 100;
    struct Case {
        int snap, vertex;
        double height;  // inches of ink across the line
    };
    int column = -1;  // the line's right end on the paper
    for (const Case c : {Case{0, 0, 0.0}, Case{1, 0, 1.0}, Case{0, 1, 0.5}}) {
        SCOPED_TRACE(std::to_string(c.snap) + std::to_string(c.vertex));
        w.doc->m_ShowSnapCircles = c.snap;
        w.doc->m_ShowVertexCircles = c.vertex;
        ASSERT_TRUE(dialog.PrintDocument());
        const QImage page = Render(w.pdf(), 1, dpi);
        if (column < 0) column = DarkBox(page).right();
        const QRect ink = DarkBox(page.copy(column - 1, 0, 3, page.height()));
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_NEAR(ink.height(), c.height * dpi, 3);
    }
}

TEST(Print, RefusedSettingsAndHiddenObjectsPrintNothingHarmful)
{
    PrintWorld w;
    CDrawPolyline* line = w.Inches({{1, 1}, {3, 3}});
    CPlotixPrintDialog dialog(FALSE, 0, w.view.get());

    dialog.m_PrintMethod = PRINT_TILE;
    dialog.m_Scale = 0;
    EXPECT_FALSE(dialog.PrintDocument());
    ASSERT_EQ(w.presenter.texts.size(), 1u);
    EXPECT_EQ(w.presenter.texts.back(), CString(u"Value must be >= 1 and <= 2000"));
    EXPECT_LE(PageCount(w.pdf()), 0);

    dialog.m_Scale = 2000;
    dialog.m_HorzOffset = 20000;  // 20 inches: more than a tile
    EXPECT_FALSE(dialog.PrintDocument());
    ASSERT_EQ(w.presenter.texts.size(), 2u);
    EXPECT_EQ(w.presenter.texts.back().Left(22), CString(u"Value must be >= 0 and"));

    // every object hidden: an empty page, no division by zero
    line->SetVisible(false);
    dialog.m_PrintMethod = PRINT_FIT_TO_PAGE;
    EXPECT_TRUE(dialog.PrintDocument());
    EXPECT_EQ(PageCount(w.pdf()), 1);
    EXPECT_TRUE(DarkBox(Render(w.pdf(), 1, 20)).isEmpty());
}

TEST(Print, CancelBetweenPagesEndsTheJobQuietlyAndNoCommandRuns)
{
    PrintWorld w;
    w.Inches({{1, 1}, {1 + 2.5 * w.W, 1 + 1.5 * w.H}});
    auto shortcut = std::make_unique<QShortcut>(QKeySequence("Ctrl+N"), w.parent.get());
    shortcut->setContext(Qt::ApplicationShortcut);
    int fileNew = 0;
    QObject::connect(shortcut.get(), &QShortcut::activated, [&] { ++fileNew; });
    w.parent->show();
    QApplication::setActiveWindow(w.parent.get());  // application shortcuts need an active window
    QTest::keyClick(w.parent.get(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(fileNew, 1) << "the shortcut works outside a print run";

    CPlotixPrintDialog dialog(FALSE, 0, w.view.get());
    dialog.m_PrintMethod = PRINT_TILE;
    // Ctrl+N, then Cancel, while the first page is done
    QTimer::singleShot(0, [&] {
        QTest::keyClick(w.parent.get(), Qt::Key_N, Qt::ControlModifier);
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->windowTitle() == "Dialog")
                if (auto* cancel = top->findChild<QPushButton*>()) cancel->click();
    });
    EXPECT_FALSE(dialog.PrintDocument());
    QCoreApplication::processEvents();
    EXPECT_EQ(fileNew, 1);
    EXPECT_EQ(dialog.m_bCancelled, 1);
    EXPECT_TRUE(w.presenter.texts.empty()) << "a cancel is no error";
    EXPECT_LE(PageCount(w.pdf()), 1);
}

TEST(Print, TheDialogStoresItsChoicesAndPrintsThem)
{
    PrintWorld w;
    w.Inches({{1, 1}, {1 + 1.5 * w.W, 1 + 0.5 * w.H}});
    CPlotixPrintDialog dialog(FALSE, 0, w.view.get());
    bool driven = false;
    std::function<void()> drive = [&] {
        QPrintDialog* qt = dialog.GetQtDialog();
        if (!qt || !qt->isVisible()) {
            QTimer::singleShot(10, drive);
            return;
        }
        CPrintOptionsPage* page = dialog.GetOptionsPage();
        CheckRadioButton(page->GetSafeHwnd(), IDC_PRINT_CURRENT_VIEW, IDC_PRINT_TILE, IDC_PRINT_TILE);
        page->GetDlgItem(IDC_PRINT_SCALE)->SetWindowText(u"200");
        page->GetDlgItem(IDC_PRINT_HORZ_OVERLAP)->SetWindowText(u"0.5 in");
        page->GetDlgItem(IDC_PRINT_VERT_OVERLAP)->SetWindowText(u"0.25 in");
        driven = true;
        qt->accept();
    };
    QTimer::singleShot(0, drive);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    ASSERT_TRUE(driven);
    EXPECT_EQ(dialog.m_PrintMethod, PRINT_TILE);
    EXPECT_EQ(dialog.m_Scale, 200);
    EXPECT_EQ(dialog.m_HorzOffset, 500);
    EXPECT_EQ(dialog.m_VertOffset, 250);
    dialog.SaveSettings();
    struct Stored {
        const char16_t* name;
        int value;
    };
    for (Stored s : {Stored{u"Print Method", 3}, Stored{u"Scale", 200}, Stored{u"Horz Offset", 500},
                     Stored{u"Vert Offset", 250}}) {
        int value = -1;
        EXPECT_TRUE(ReadRegistryValue(u"Printing", s.name, &value, 4));
        EXPECT_EQ(value, s.value);
    }
    ASSERT_TRUE(dialog.PrintDocument());
    EXPECT_GT(PageCount(w.pdf()), 1);

    // a later dialog starts from the stored values; a wrong size keeps the default
    WriteRegistryValue(u"Printing", u"Scale", "\x05", 1);
    CPlotixPrintDialog again(FALSE, 0, w.view.get());
    EXPECT_EQ(again.m_PrintMethod, PRINT_TILE);
    EXPECT_EQ(again.m_Scale, 100);
    EXPECT_EQ(again.m_HorzOffset, 500);

    // a stored scale out of range is reported when the dialog shows it
    const int huge = 5000;
    WriteRegistryValue(u"Printing", u"Scale", &huge, 4);
    CPlotixPrintDialog stored(FALSE, 0, w.view.get());
    EXPECT_EQ(stored.m_Scale, 5000);
    w.presenter.Clear();
    std::function<void()> cancel = [&] {
        if (QPrintDialog* qt = stored.GetQtDialog(); qt && qt->isVisible())
            qt->reject();
        else
            QTimer::singleShot(10, cancel);
    };
    QTimer::singleShot(0, cancel);
    EXPECT_EQ(stored.DoModal(), IDCANCEL);
    ASSERT_FALSE(w.presenter.texts.empty());
    EXPECT_EQ(w.presenter.texts.front(), CString(u"Value must be >= 0 and <= 2000"));
}

TEST(Print, CalibrationMarkersShowWhileTheTabletIsOnAndTheIniAsksForThem)
{
    PrintWorld w;
    w.Inches({{2, 2}, {6, 2}});  // lines along the top and the bottom: the
    w.Inches({{2, 6}, {6, 6}});  // source is a 4-inch square
    ScriptedTablet tablet;
    struct Settings : TabletSettings {
        using TabletSettings::TabletSettings;
        CString GetProductIniString(const char16_t* key, const char16_t* defaultValue) override
        {
            return CString(key) == u"ErrFlags" ? errFlags : CString(defaultValue);
        }
        CString errFlags;
    } settings(&tablet);
    SetDocSettings(&settings);
    auto* calib = new CCalibrationObject;
    w.doc->PushTabCalib(calib);
    calib->GetPointMarkers().AddTail(
        new CDrawMarker(DPoint2(4.0 * w.L, 4.0 * w.L), DPoint2(4, 4), CMarkerAttr(), 1));

    struct Case {
        const char16_t* errFlags;
        bool tabletOn;
        bool markerShown;
    };
    for (const Case c : {Case{u"0", true, false}, Case{u"x", true, false}, Case{u"1", false, false},
                         Case{u"4", true, true}}) {
        settings.errFlags = c.errFlags;
        tablet.active = c.tabletOn;
        CPlotixPrintDialog dialog(FALSE, 0, w.view.get());
        dialog.m_PrintMethod = PRINT_FIT_TO_PAGE;
        ASSERT_TRUE(dialog.PrintDocument());
        const int dpi = 60;
        const QImage page = Render(w.pdf(), 1, dpi);
        // the marker sits in the middle of the square, between the lines
        const QPoint centre(static_cast<int>(w.PaperX(0.5) * page.width()),
                            static_cast<int>(w.PaperY(0.5) * page.height()));
        const QRect middle = DarkBox(page.copy(QRect(centre - QPoint(20, 20), QSize(41, 41))));
        EXPECT_EQ(!middle.isEmpty(), c.markerShown) << "ErrFlags " << CString(c.errFlags).ToUtf8() << " tablet " << c.tabletOn;
    }
    SetDocSettings(nullptr);
}
