// Laying out and drawing the formatted-text table through the drawing
// library's math text: every run of one face, size and style is measured
// and drawn on its own, on the baseline that its line shares.
#include <textlayoutctl/MTXArray.h>

#include <shrgui/GRectAlign.h>
#include <vtrender/Font.h>
#include <vtrender/Graphics.h>

#include <QPainter>

#include <algorithm>
#include <functional>

namespace tlx {

namespace {

bool IsBreak(char16_t c) { return c == u'\n' || c == u'\r'; }

// Colour is left out on purpose, since it does not change the measure: a word in two colours is
// one run, which Draw splits into pieces.
bool SameFormat(const CMTXElement& a, const CMTXElement& b)
{
    return a.m_size == b.m_size && a.m_style == b.m_style && a.m_face == b.m_face;
}

// The font's own colour is only a filler; Draw passes the colour of each piece separately.
vtd::Font RunFont(const CMTXElement& e)
{
    return vtd::Font(e.m_face, e.m_size, e.m_style, vtd::U_World, shr::Color4b(0, 0, 0, 0));
}

const vtd::TextFormat& BaselineFormat()
{
    static const vtd::TextFormat format(typo::HA_Left, typo::VA_Baseline, 0);
    return format;
}

// Ascent (above the baseline) and descent of a font's line; the text only
// matters for its width.
struct Extent {
    double width = 0, ascent = 0, descent = 0;
};

// The text is measured with its baseline at y = 0 and y pointing down, so a box from -9 to 3 gives
// ascent 9 and descent 3. An empty text is measured as a space to get the font's height, and its
// width is then set to 0.
Extent Measure(const vtd::Graphics& g, const std::u16string& text, const CMTXElement& format)
{
    const bool empty = text.empty();
    const shr::Box2d box =
        g.GetMathTextBounds(CString(empty ? std::u16string(u" ") : text), shr::Vec2d(0, 0), RunFont(format),
                            BaselineFormat());
    Extent e;
    e.width = empty ? 0.0 : box.x1 - box.x0;
    e.ascent = -std::min(box.y0, box.y1);
    e.descent = std::max(box.y0, box.y1);
    return e;
}

}  // namespace

// Elements can be changed through the array's own functions, which do not mark the layout as old,
// so CurrentLayout compares this hash instead. It must cover whatever LayOut reads from the table.
// Colour and alignment are missing because only Draw uses them. Each call goes through the whole
// text.
std::size_t CMTXArray::Signature() const
{
    std::size_t h = m_data.size();
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    for (const CMTXElement& e : m_data) {
        mix(e.m_char);
        mix(std::hash<std::u16string>()(e.m_face.str()));
        mix(std::hash<double>()(e.m_size));
        mix(e.m_style);
    }
    mix(static_cast<std::size_t>(m_justification));
    mix(std::hash<double>()(m_fixedWidth));
    mix(std::hash<double>()(m_fixedHeight));
    mix(std::hash<double>()(m_originX));
    mix(std::hash<double>()(m_originY));
    mix(static_cast<std::size_t>(m_justify));
    return h;
}

void CMTXArray::LayOut(const vtd::Graphics& g, Layout& out) const
{
    out = Layout();
    out.signature = Signature();
    // Set before the return for an empty table, so that its empty box counts as a finished layout
    // too.
    out.valid = true;
    out.bounds = shr::Box2d(m_originX, m_originY, m_originX, m_originY);
    if (m_data.empty()) return;

    struct Line {
        std::size_t firstRun = 0, runCount = 0;
        double width = 0, ascent = 0, descent = 0;
    };
    std::vector<Line> lines;
    std::vector<Run> runs;
    std::size_t i = 0;
    const std::size_t n = m_data.size();
    // First pass: cuts the text into lines and the lines into runs. "a\r\nb" gives two lines, as
    // the pair is skipped as one break; "a\n" also gives two, the second empty.
    while (i <= n) {
        Line line;
        line.firstRun = runs.size();
        // A line runs to the next break; "\r\n" counts as one.
        std::size_t end = i;
        while (end < n && !IsBreak(m_data[end].m_char)) ++end;
        if (end == i) {
            // An empty line is as high as the font of its break (or of the
            // character before it at the end of the text).
            const CMTXElement& f = m_data[end < n ? end : n - 1];
            const Extent e = Measure(g, std::u16string(), f);
            line.ascent = e.ascent;
            line.descent = e.descent;
        }
        for (std::size_t k = i; k < end;) {
            std::size_t stop = k + 1;
            while (stop < end && SameFormat(m_data[stop], m_data[k])) ++stop;
            std::u16string text;
            for (std::size_t c = k; c < stop; ++c) text.push_back(m_data[c].m_char);
            const Extent e = Measure(g, text, m_data[k]);
            Run run;
            run.first = k;
            run.count = stop - k;
            // Relative to the start of the line for now; the second pass adds the origin and the
            // shift, which needs the width of the widest line.
            run.x = line.width;
            run.width = e.width;
            runs.push_back(run);
            line.width += e.width;
            line.ascent = std::max(line.ascent, e.ascent);
            line.descent = std::max(line.descent, e.descent);
            k = stop;
        }
        line.runCount = runs.size() - line.firstRun;
        lines.push_back(line);
        if (end >= n) break;
        i = end + 1;
        if (m_data[end].m_char == u'\r' && i < n && m_data[i].m_char == u'\n') ++i;
        if (i == n) {
            // A break at the very end starts one more, empty line.
            Line last;
            last.firstRun = runs.size();
            const Extent e = Measure(g, std::u16string(), m_data[n - 1]);
            last.ascent = e.ascent;
            last.descent = e.descent;
            lines.push_back(last);
            break;
        }
    }

    double width = 0, height = 0;
    for (const Line& l : lines) {
        width = std::max(width, l.width);
        height += l.ascent + l.descent;
    }
    // A fixed size replaces the measured one but neither wraps nor clips the text; it changes the
    // box and the room for justification.
    if (m_fixedWidth >= 0) width = m_fixedWidth;
    if (m_fixedHeight >= 0) height = m_fixedHeight;

    // The origin lies on the first baseline, so the block begins one ascent above it. With origin
    // y 100 and two lines of ascent 9 and descent 3, the top is 91, the baselines are 100 and 112,
    // and the height is 24.
    const double top = m_originY - lines.front().ascent;
    double y = top;
    for (const Line& l : lines) {
        y += l.ascent;
        double shift = 0;
        if (m_justify) {
            // In a width of 100, a line of 60 moves by 20 when centred and by 40 when flush right.
            // A line wider than a fixed width gets a negative shift and sticks out on the left.
            if (m_justification == 1) shift = (width - l.width) / 2;
            else if (m_justification == 2) shift = width - l.width;
        }
        for (std::size_t r = l.firstRun; r < l.firstRun + l.runCount; ++r) {
            runs[r].x += m_originX + shift;
            runs[r].baseline = y;
        }
        y += l.descent;
    }
    out.runs = std::move(runs);
    out.bounds = shr::Box2d(m_originX, top, m_originX + width, top + height);
}

// Callers such as GetBounds have no drawing target to measure with, so a new layout is measured on
// a Graphics without a painter. The reference points into m_layout, which the next LayOut
// overwrites.
const CMTXArray::Layout& CMTXArray::CurrentLayout() const
{
    if (!m_layout.valid || m_layout.signature != Signature()) {
        const vtd::Graphics measuring(static_cast<QPainter*>(nullptr));
        LayOut(measuring, m_layout);
    }
    return m_layout;
}

void CMTXArray::CalcBounds(const vtd::Graphics& g, double width, double height)
{
    // Any negative size becomes -1, the one value for "fit to the text".
    m_fixedWidth = width < 0 ? -1 : width;
    m_fixedHeight = height < 0 ? -1 : height;
    // Laid out again even if nothing changed, because the signature does not cover the Graphics
    // that measures.
    LayOut(g, m_layout);
}

void CMTXArray::CalcPositions(const vtd::Graphics& g, double x, double y, int justify)
{
    m_originX = x;
    m_originY = y;
    m_justify = justify;
    LayOut(g, m_layout);
}

shr::Box2d CMTXArray::GetBounds() const { return CurrentLayout().bounds; }

void CMTXArray::Draw(vtd::Graphics& g, double x, double y, int background)
{
    const Layout& layout = CurrentLayout();
    if (layout.runs.empty()) return;
    // The block's reference point is the origin of the last positions.
    const shr::Box2d placed = shrgui::AdjustGRectForAlignment(
        shr::Box2d(layout.bounds.x0 - m_originX, layout.bounds.y0 - m_originY, layout.bounds.x1 - m_originX,
                   layout.bounds.y1 - m_originY),
        shr::Vec2d(x, y), m_alignment, false);
    // The laid-out runs stay where they are; this offset moves them to the aligned place while
    // drawing. A box laid out at x 10 and placed at x 40 gives dx = 30.
    const double dx = placed.x0 - layout.bounds.x0, dy = placed.y0 - layout.bounds.y0;
    // The hook sets pen and brush, so it must run before the rectangle, and the rectangle before
    // the text that it would otherwise cover.
    if (background && PrepareBackground(g)) g.DrawRectangle(placed);

    for (const Run& run : layout.runs) {
        // A run in several colours is drawn in pieces at their own advance.
        double advance = 0;
        for (std::size_t k = run.first; k < run.first + run.count;) {
            std::size_t stop = k + 1;
            while (stop < run.first + run.count && m_data[stop].m_color == m_data[k].m_color) ++stop;
            std::u16string text;
            for (std::size_t c = k; c < stop; ++c) text.push_back(m_data[c].m_char);
            const CString piece(text.c_str(), static_cast<int>(text.size()));
            const shr::Vec2d at(run.x + advance + dx, run.baseline + dy);
            g.DrawMathText(piece, at, RunFont(m_data[k]), BaselineFormat(), m_data[k].m_color);
            // Only needed when another piece follows; the last piece, or the only one of a run in
            // one colour, is not measured again.
            if (stop < run.first + run.count) advance += Measure(g, text, m_data[k]).width;
            k = stop;
        }
    }
}

// An index outside the table changes nothing. The layout needs no reset here, since the face is
// part of the signature.
void CMTXArray::SetFace(const CString& face, int all, int index)
{
    if (all) {
        for (CMTXElement& e : m_data) e.m_face = face;
    } else if (index >= 0 && static_cast<std::size_t>(index) < m_data.size()) {
        m_data[static_cast<std::size_t>(index)].m_face = face;
    }
}

}  // namespace tlx
