// Edit Copy: the program's own objects on the clipboard, and the drawing
// of the selection as SVG and PNG, in this process and, under an X server,
// as other programs read them.
#include "TestApp.h"

#include "doc/PlotixDoc.h"
#include "view/CopyPlotix.h"
#include "view/PlotixView.h"

#include "objects/DrawMarker.h"
#include "objects/DrawPolygon.h"
#include "objects/DrawPolyline.h"

#include <mfc/CArchive.h>
#include <mfc/CFile.h>
#include <mfcwnd/AfxRes.h>
#include <plotix_test/WindowOnStack.h>

#include <gtest/gtest.h>

#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

constexpr double kPerInch = 1000000.0;

// A project at 1,000,000 logical units per inch in a view of 100 pixels per inch.
struct CopyFixture {
    CopyFixture()
    {
        EnsureApp();
        doc = std::make_unique<CPlotixDoc>();
        doc->EnsureLayer();
        view = std::make_unique<plotix_test::OnStack<CPlotixView>>();
        EXPECT_TRUE(view->CreateEx(0, nullptr, nullptr, 0, 0, 0, 400, 300, nullptr, nullptr));
        // 0.0001 pixels per unit times 1000000 units per inch gives the 100 pixels per inch that
        // the expected sizes below are built on.
        view->SetScales(0.0001, 0.0001);
        view->SetLogicalExtent(30000000);
        view->SetZoom(0, 0, 1.0);
    }
    // The window is destroyed while view and document still exist. The members then go in reverse
    // order, the view before the document.
    ~CopyFixture() { view->DestroyWindow(); }

    // A filled rectangle between the corners (logical units).
    CDrawPolygon* Box(double x0, double y0, double x1, double y1, COLORREF fill, bool selected = true)
    {
        // The ring is closed: its fifth point repeats the first.
        const DPoint2 ring[5] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
        CFillAttr f;
        f.m_patternIndex = CFillAttr::PATTERN_PICTURE;  // without a picture: solid
        f.m_fgColor = fill;
        CLineAttr line;
        // The outline takes the fill's colour, so that a sampled pixel has one expected colour. A
        // COLORREF keeps red in its low byte, so 0x0000FF is red.
        line.m_color = fill;
        auto* box = CDrawPolygon::CDrawPolygonFromArrays(ring, ring, 5, line, f, 1);
        doc->m_DispList.AddTail(box);
        // Objects are appended in the order of the calls, which is the order the native clipboard
        // data is expected to keep.
        if (selected) box->Select(false);
        return box;
    }
    CDrawPolyline* Line(double y, bool selected = true)
    {
        const DPoint2 pts[2] = {{kPerInch, y}, {2 * kPerInch, y}};
        auto* line = CDrawPolyline::CDrawPolylineFromArrays(pts, pts, 2, CLineAttr(), 1);
        doc->m_DispList.AddTail(line);
        if (selected) line->Select(false);
        return line;
    }
    // Sends the command through the view's command routing, as the menu would, so the handler's
    // registration is tested too.
    void Copy() { view->OnCmdMsg(ID_EDIT_COPY, CN_COMMAND, nullptr, nullptr); }
    static QByteArray Clipboard(const char* mimeType)
    {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        // A format that is not on the clipboard gives an empty array, so tests can check for
        // absence without a null test.
        return data ? data->data(mimeType) : QByteArray();
    }

    std::unique_ptr<CPlotixDoc> doc;
    std::unique_ptr<plotix_test::OnStack<CPlotixView>> view;
};

int CountOf(const QByteArray& haystack, const QByteArray& needle)
{
    int n = 0;
    // The search resumes one byte after each hit, so overlapping matches count as well.
    for (int at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + 1)) ++n;
    return n;
}

// The width attribute of an SVG document in millimetres, or -1.
double SvgWidthMm(const QByteArray& svg)
{
    // The pattern stays inside the opening svg tag and wants white space before width, so an
    // attribute such as stroke-width does not match. A width without the mm unit gives -1.
    const QRegularExpressionMatch m = QRegularExpression("<svg[^>]*\\swidth=\"([0-9.]+)mm\"").match(QString(svg));
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

// The limits leave room for smoothing and colour rounding in the rendered pictures.
bool IsRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }

}  // namespace

TEST(Clipboard, CopiesTheSelectedObjectsWithTheirClassNamedOnce)
{
    CopyFixture f;
    CDrawPolyline* a = f.Line(1e6);
    // Left unselected between two selected lines, to show that the copy picks by selection and not
    // by position.
    f.Line(1.5e6, false);
    CDrawPolyline* b = f.Line(2e6);
    CDrawPolyline* c = f.Line(3e6);
    f.Box(1e6, 1e6, 2e6, 2e6, 0x0000FF, false);
    f.Copy();

    const QByteArray native = CopyFixture::Clipboard(kClipboardMimeType);
    ASSERT_FALSE(native.isEmpty());
    const std::vector<std::uint8_t> expected = CCopyPlotix::WriteNativeData(f.doc->m_DispList);
    // The clipboard must hold exactly the bytes that the writer produces for the same list and
    // selection.
    EXPECT_EQ(native, QByteArray(reinterpret_cast<const char*>(expected.data()), static_cast<int>(expected.size())));
    // The archive writes a class name with its first object and refers back to it afterwards, so
    // three polylines name it once. The unselected box must not bring in its class at all.
    EXPECT_EQ(CountOf(native, "CDrawPolyline"), 1);
    EXPECT_EQ(CountOf(native, "CDrawPolygon"), 0);
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(CCopyPlotix::kSvgMimeType));
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(CCopyPlotix::kPngMimeType));

    // The count, then the selected objects in list order.
    CMemFile file(std::vector<std::uint8_t>(native.begin(), native.end()));
    CArchive ar(&file, CArchive::load);
    int count = 0;
    ar >> count;
    ASSERT_EQ(count, 3);
    for (CDrawPolyline* original : {a, b, c}) {
        // ReadObject creates a new object that belongs to the caller, hence the unique_ptr.
        std::unique_ptr<CObject> obj(ar.ReadObject(RUNTIME_CLASS(CDrawObject)));
        auto* line = dynamic_cast<CDrawPolyline*>(obj.get());
        ASSERT_NE(line, nullptr);
        // The first point tells the lines apart by y: 1e6, 2e6, 3e6. The unselected line at 1.5e6
        // would show up here.
        EXPECT_EQ(line->GetLogicalPoints()[0], original->GetLogicalPoints()[0]);
    }
    // Bytes left over would mean that more was written than the count announced.
    EXPECT_EQ(ar.GetRemaining(), 0u);
}

TEST(Clipboard, NothingSelectedLeavesTheClipboardAlone)
{
    CopyFixture f;
    f.Line(1e6, false);
    // Text put there beforehand shows that an empty selection neither replaces nor clears the
    // clipboard.
    QGuiApplication::clipboard()->setText("kept");
    f.Copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("kept"));
}

TEST(Clipboard, PicturesTakeTheSizeOfTheSelectionAndAMargin)
{
    CopyFixture f;
    // Four inches wide: 4.4 inches with the margins, 111.76 mm.
    f.Box(kPerInch, kPerInch, 5 * kPerInch, 2 * kPerInch, 0x0000FF);
    // 254 mm are 10 inches, so 1000 pixels across them make 100 pixels per inch, whatever the real
    // screen is.
    CCopyPlotix copy(f.view.get(), &f.doc->m_DispList, ScreenMetrics{254, 254, 1000, 1000});
    // The margin is 5% of the size on each side: 200000 of 4000000 horizontally and 50000 of
    // 1000000 vertically.
    EXPECT_EQ(copy.GetCopyRect(), CRect(800000, 950000, 5200000, 2050000));
    EXPECT_DOUBLE_EQ(SvgWidthMm(copy.RenderMetafilePict()), 111.76);
    // The recording at screen resolution (100 pixels per inch here).
    EXPECT_EQ(copy.GetPicturePixelSize(), CSize(441, 111));
    // The picture at the view's zoom: one pixel more each way, on white.
    EXPECT_EQ(copy.GetViewPixelSize(), CSize(440, 110));
    const QImage png = copy.RenderBitmap();
    EXPECT_EQ(png.size(), QSize(441, 111));
    // The margins are 20 pixels at the sides and 5 above and below, so (2, 2) is background and
    // (220, 55) is the middle of the box.
    EXPECT_EQ(png.pixel(2, 2), qRgb(255, 255, 255));
    EXPECT_TRUE(IsRed(png.pixel(220, 55)));

    // A selection one unit wide still gives a picture.
    CopyFixture g;
    CMarkerAttr dot;
    dot.m_size = 1;
    auto* marker = new CDrawMarker(DPoint2(1e6, 1e6), DPoint2(1e6, 1e6), dot, 1);
    g.doc->m_DispList.AddTail(marker);
    marker->Select(false);
    CCopyPlotix tiny(g.view.get(), &g.doc->m_DispList);
    // 5% of one unit rounds to nothing, so no margin is added.
    EXPECT_EQ(tiny.GetCopyRect().Width(), 1);
    // This copy uses the default screen metrics, so the test asks for a lower bound and not for an
    // exact size.
    EXPECT_GE(tiny.GetPicturePixelSize().cx, 1);
    EXPECT_FALSE(tiny.RenderMetafilePict().isEmpty());
    // One unit is 0.0001 pixels, which comes to 0; the added pixel keeps the bitmap from being
    // empty.
    EXPECT_EQ(tiny.RenderBitmap().size(), QSize(1, 1));
}

TEST(Clipboard, LinesAreAsWideInThePictureAsOnPaper)
{
    CopyFixture f;
    // 0.04 inch across the picture's upper half, a hairline in its lower half.
    f.Line(1.5 * kPerInch)->GetLineAttr()->m_width = 40000;
    f.Line(2.5 * kPerInch);
    // 100 pixels per inch: 4 pixels and 1.
    CCopyPlotix copy(f.view.get(), &f.doc->m_DispList, ScreenMetrics{254, 254, 1000, 1000});
    const QImage png = copy.RenderBitmap();
    // The lines lie one inch, 100 pixels, apart. A lower picture could not hold both, and the
    // halves measured below would mean nothing.
    ASSERT_GT(png.height(), 100);
    // Adds up the darkness along the middle column, 1 for a black pixel and a fraction for a grey
    // one. A smoothed line thus measures its true width even when it is spread over more pixels.
    const auto ink = [&](int from, int to) {
        double sum = 0;
        for (int y = from; y < to; ++y) sum += (255 - qGray(png.pixel(png.width() / 2, y))) / 255.0;
        return sum;
    };
    EXPECT_NEAR(ink(0, png.height() / 2), 4, 0.5);
    EXPECT_NEAR(ink(png.height() / 2, png.height()), 1, 0.5);
}

TEST(Clipboard, ExtentsBeyond32BitsAreScaledToTheLargest)
{
    // Starts as true, so the false expected below must have been written by the call.
    bool clamped = true;
    // An inch has 2540 hundredths of a millimetre: 4.4 * 2540 = 11176.
    EXPECT_EQ(CCopyPlotix::PictureExtents(CRect(0, 0, 4400000, 1000000), kPerInch, &clamped), CSize(11176, 2540));
    EXPECT_FALSE(clamped);
    // At 1000 units per inch these are 5.08e9 and 2.54e9 hundredths of a millimetre.
    const CSize big = CCopyPlotix::PictureExtents(CRect(0, 0, 2000000000, 1000000000), 1000, &clamped);
    EXPECT_TRUE(clamped);
    // The larger side is set to the largest 32-bit value and the other keeps the 2:1 ratio:
    // 2147483647 / 2 = 1073741823.5, rounded up.
    EXPECT_EQ(big, CSize(2147483647, 1073741824));
}

TEST(Clipboard, APasteElsewhereShowsTheSelectionAsItWasCopied)
{
    CopyFixture f;
    CDrawPolygon* box = f.Box(kPerInch, kPerInch, 2 * kPerInch, 2 * kPerInch, 0x0000FF);
    f.Copy();
    // Moved away and deselected after the copy.
    box->Transform(DMat2(1, 0, 0, 1, 5 * kPerInch, 0));
    box->Deselect();
    const QImage png = QImage::fromData(CopyFixture::Clipboard(CCopyPlotix::kPngMimeType), "PNG");
    ASSERT_FALSE(png.isNull());
    EXPECT_TRUE(IsRed(png.pixel(png.width() / 2, png.height() / 2)));
    EXPECT_FALSE(CopyFixture::Clipboard(CCopyPlotix::kSvgMimeType).isEmpty());
}

namespace {

// Runs a program while this process keeps serving the clipboard; its output.
QByteArray RunWhileServing(const QString& program, const QStringList& args, const QByteArray& input = {})
{
    // Under X the program that owns the clipboard answers requests from its event loop. Blocking
    // on the child process would leave both waiting for each other, so a local loop runs until the
    // child ends.
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), &loop, &QEventLoop::quit);
    // After 20 seconds the loop ends anyway, and the state check below reports a program that is
    // still running.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    process.start(program, args);
    if (!input.isEmpty()) {
        process.write(input);
        // Closing the channel gives the program its end of input; one that reads to the end would
        // otherwise wait on.
        process.closeWriteChannel();
    }
    loop.exec();
    EXPECT_EQ(process.state(), QProcess::NotRunning) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

}  // namespace

// Run by its own ctest entry under a virtual X server.
TEST(ClipboardAcrossPrograms, OtherProgramsReadThePictures)
{
    EnsureApp();
    // Other platforms have no X clipboard to share, so the test is skipped there and does not
    // fail.
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    if (QStandardPaths::findExecutable("xclip").isEmpty()) GTEST_SKIP() << "xclip is not installed";
    CopyFixture f;
    f.Box(kPerInch, kPerInch, 2 * kPerInch, 2 * kPerInch, 0x0000FF);
    f.Copy();

    // TARGETS asks the clipboard owner for the list of formats it offers.
    const QByteArray targets = RunWhileServing("xclip", {"-selection", "clipboard", "-o", "-t", "TARGETS"});
    EXPECT_TRUE(targets.contains(kClipboardMimeType)) << targets.toStdString();
    EXPECT_TRUE(targets.contains("image/svg+xml")) << targets.toStdString();
    EXPECT_TRUE(targets.contains("image/png")) << targets.toStdString();

    const QByteArray png = RunWhileServing("xclip", {"-selection", "clipboard", "-o", "-t", "image/png"});
    const QImage image = QImage::fromData(png, "PNG");
    // One inch and two 5% margins are 110 pixels, and one is added.
    EXPECT_EQ(image.size(), QSize(111, 111));

    const QByteArray svg = RunWhileServing("xclip", {"-selection", "clipboard", "-o", "-t", "image/svg+xml"});
    EXPECT_GT(SvgWidthMm(svg), 0);
    // The converter is optional. It gets the SVG on standard input and returns a PNG, which shows
    // that another program can parse the drawing.
    if (!QStandardPaths::findExecutable("rsvg-convert").isEmpty()) {
        const QImage rendered = QImage::fromData(RunWhileServing("rsvg-convert", {}, svg), "PNG");
        EXPECT_FALSE(rendered.isNull());
    }
}
