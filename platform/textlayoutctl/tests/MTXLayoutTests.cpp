// Layout, alignment, drawing and the editor's document form of the
// formatted-text table.
#include <textlayoutctl/MTXDocument.h>

#include <shrgui/GRectAlign.h>
#include <vtrender/Font.h>
#include <vtrender/Graphics.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextDocument>

#include <commonlib/Exception.h>
#include <mfc/CFile.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

const vtd::Graphics& Measuring()
{
    static const vtd::Graphics g(static_cast<QPainter*>(nullptr));
    return g;
}

tlx::MTXDefaultFont Font(double size)
{
    tlx::MTXDefaultFont f;
    f.face = u"DejaVu Sans";
    f.height = size;
    return f;
}

void EnsureGuiApp()
{
    static int argc = 1;
    static char name[] = "textlayoutctl_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

// The block of one line in one font.
shr::Box2d Single(const CString& text, double size)
{
    tlx::CMTXArray t;
    t.SetText(text, Font(size));
    return t.GetBounds();
}

TEST(MTXLayout, LinesStackAndShareTheirWidestWidth)
{
    const shr::Box2d small = Single(u"ab", 10), large = Single(u"abcd", 20);
    ASSERT_GT(small.Width(), 0);
    // The reference point is the start of the first baseline.
    EXPECT_EQ(small.x0, 0);
    EXPECT_LT(small.y0, 0);
    EXPECT_GT(small.y1, 0);

    tlx::CMTXArray t;
    t.SetText(u"ab\nabcd", Font(10));
    for (INT_PTR i = 3; i < t.GetSize(); ++i) t[i].m_size = 20;
    const shr::Box2d b = t.GetBounds();
    EXPECT_DOUBLE_EQ(b.Width(), large.Width());
    EXPECT_DOUBLE_EQ(b.Height(), small.Height() + large.Height());
    EXPECT_DOUBLE_EQ(b.y0, small.y0);

    // "\r\n" is one break; a break at the end adds an empty line.
    tlx::CMTXArray crlf;
    crlf.SetText(u"ab\r\nab", Font(10));
    EXPECT_DOUBLE_EQ(crlf.GetBounds().Height(), 2 * small.Height());
    tlx::CMTXArray trailing;
    trailing.SetText(u"ab\n", Font(10));
    EXPECT_DOUBLE_EQ(trailing.GetBounds().Height(), 2 * small.Height());

    // Fixed sizes override the text's, and the layout follows later edits.
    t.CalcBounds(Measuring(), 500, 40);
    EXPECT_DOUBLE_EQ(t.GetBounds().Width(), 500);
    EXPECT_DOUBLE_EQ(t.GetBounds().Height(), 40);
    t.CalcBounds(Measuring(), -1, -1);
    t.RemoveAll();
    EXPECT_EQ(t.GetBounds(), shr::Box2d());
    t.CalcPositions(Measuring(), 5, 7, 1);
    EXPECT_EQ(t.GetBounds(), shr::Box2d(5, 7, 5, 7));
}

TEST(MTXLayout, AlignmentPlacesTheBlockAtTheAnchor)
{
    const shr::Box2d box(0, -8, 40, 2);
    struct Case {
        int alignment;
        shr::Box2d expected;
    };
    const Case cases[] = {
        {0, {100, 192, 140, 202}},   // left, baseline
        {4, {100, 200, 140, 210}},   // left, top
        {1 + 8, {80, 195, 120, 205}},  // centre, vertical centre
        {2 + 12, {60, 190, 100, 200}},  // right, bottom
    };
    for (const Case& c : cases)
        EXPECT_EQ(shrgui::AdjustGRectForAlignment(box, {100, 200}, c.alignment, false), c.expected) << c.alignment;
    // Flipped: mirrored about the anchor's y.
    EXPECT_EQ(shrgui::AdjustGRectForAlignment(box, {100, 200}, 4, true), shr::Box2d(100, 190, 140, 200));
}

TEST(MTXLayout, JustificationAndDrawingInColour)
{
    EnsureGuiApp();
    tlx::CMTXArray t;
    t.SetText(u"abcd\nab", Font(20));
    t.SetJustification(2);
    t.SetAlignment(4);  // left, top
    t.CalcPositions(Measuring(), 0, 0, 1);
    const double wide = Single(u"abcd", 20).Width(), narrow = Single(u"ab", 20).Width();

    // Red text on the first line; the second line is right-justified.
    for (INT_PTR i = 0; i < t.GetSize(); ++i) t[i].m_color = shr::Color4b(255, 0, 0, 255);
    vtd::Image surface(400, 200);
    QImage& image = surface.GetQImage();
    image.fill(Qt::white);
    {
        vtd::Graphics g(surface, vtd::Renderer::Default);
        t.Draw(g, 10, 10, 1);
    }
    // The second line starts where the first is longer.
    const double secondTop = 10 + Single(u"abcd", 20).Height() + 1;
    int reds = 0, rightmost = 0, secondLeft = image.width();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 80) {
                ++reds;
                rightmost = std::max(rightmost, x);
                if (y > secondTop) secondLeft = std::min(secondLeft, x);
            }
        }
    EXPECT_GT(reds, 0);
    EXPECT_LE(rightmost, 10 + wide + 2);
    EXPECT_GE(secondLeft, 10 + (wide - narrow) - 2);
    // Without justification every line starts flush left.
    t.CalcPositions(Measuring(), 0, 0, 0);
    EXPECT_DOUBLE_EQ(t.GetBounds().Width(), wide);
    EXPECT_LT(narrow, wide);
}

TEST(MTXLayout, FacesAndTheEditorsDocumentForm)
{
    EnsureGuiApp();
    tlx::CMTXArray t;
    t.SetText(u"x\ny", Font(12));
    t[0].m_style = tlx::CMTXElement::STYLE_BOLD | tlx::CMTXElement::STYLE_UNDERLINE;
    t[0].m_color = shr::Color4b(10, 20, 30, 128);
    t[2].m_size = 30;
    t.SetFace(u"Symbol", 0, 2);
    t.SetFace(u"Ignored", 0, 99);
    EXPECT_EQ(t[2].m_face, CString(u"Symbol"));
    EXPECT_EQ(t[0].m_face, CString(u"DejaVu Sans"));
    t.SetAlignment(9);

    QTextDocument doc;
    tlx::ToDocument(t, doc);
    EXPECT_EQ(doc.blockCount(), 2);
    tlx::CMTXArray back;
    back.SetAlignment(9);
    tlx::FromDocument(doc, back);
    ASSERT_EQ(back.GetSize(), 3);
    EXPECT_EQ(back.GetText(), CString(u"x\ny"));
    EXPECT_EQ(back[0].m_style, t[0].m_style);
    EXPECT_EQ(back[0].m_color, t[0].m_color);
    EXPECT_EQ(back[2].m_size, 30);
    EXPECT_EQ(back[2].m_face, CString(u"Symbol"));
    EXPECT_EQ(back.GetAlignment(), 9);

    t.SetFace(u"Serif", 1, 0);
    for (INT_PTR i = 0; i < t.GetSize(); ++i) EXPECT_EQ(t[i].m_face, CString(u"Serif"));

    // Without a widgets application the built-in editor edits nothing.
    EXPECT_FALSE(t.Edit(u"Symbol", 3, true));
    tlx::SetEditor([](tlx::CMTXArray& text, const CString& face, int options, bool defaultFont) {
        text.SetFace(face, 1, 0);
        return options == 3 && defaultFont;
    });
    EXPECT_TRUE(t.Edit(u"Symbol", 3, true));
    EXPECT_EQ(t[0].m_face, CString(u"Symbol"));
    tlx::SetEditor(nullptr);
}

// The writer refuses what the reader would: a table past kMaxElements is
// not stored, one at the limit goes and comes back; an installed editor's
// result past the limit is undone.
TEST(MTXArray, TheWriterAndTheEditorsKeepTheReadersLimit)
{
    const auto Stored = [](tlx::CMTXArray& t) {
        CMemFile file;
        CArchive ar(&file, CArchive::store);
        t.Serialize(ar);
        ar.Close();
        return file.Detach();
    };
    tlx::CMTXArray t;
    t.SetText(CString(std::u16string(tlx::CMTXArray::kMaxElements + 1, u'x').c_str()), Font(12));
    try {
        Stored(t);
        ADD_FAILURE() << "stored";
    } catch (const shr::Exception& e) {
        EXPECT_EQ(CString(e.GetMessage()).ToUtf8(), "A multi-line text holds 1048577 characters (line ends included), "
                                                    "more than the 1,048,576 that one text may hold.");
    }
    t.RemoveAt(0);
    std::vector<std::uint8_t> bytes = Stored(t);
    CMemFile in(std::move(bytes));
    CArchive ar(&in, CArchive::load);
    tlx::CMTXArray back;
    back.Serialize(ar);
    EXPECT_EQ(static_cast<ULONGLONG>(back.GetSize()), tlx::CMTXArray::kMaxElements);

    tlx::CMTXArray small;
    small.SetText(u"kept", Font(12));
    tlx::SetEditor([](tlx::CMTXArray& text, const CString&, int, bool) {
        text.Add(text[0]);
        return true;
    });
    EXPECT_FALSE(back.Edit(u"Symbol", 3, true));
    EXPECT_EQ(static_cast<ULONGLONG>(back.GetSize()), tlx::CMTXArray::kMaxElements);
    EXPECT_TRUE(small.Edit(u"Symbol", 3, true));
    EXPECT_EQ(small.GetText(), CString(u"keptk"));
    tlx::SetEditor(nullptr);
}

}  // namespace
