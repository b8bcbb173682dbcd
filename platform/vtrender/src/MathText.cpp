// Math text over QTextLayout: the block is laid out once at a fixed
// reference pixel size and scaled to the font's height in world units, so
// that measuring needs no device and drawing follows the full transform.
#include <vtrender/Graphics.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vtd {

namespace {

constexpr double kRefPx = 512.0;

struct Block {
    std::vector<std::unique_ptr<QTextLayout>> lines;  // empty without a GUI
    std::vector<double> widths;                       // reference pixels
    double lineHeight = 0.0;
    double ascent = 0.0;
    double width = 0.0;
    double height = 0.0;
};

QStringList SplitLines(const shr::GString& text)
{
    QString s = QString::fromStdU16String(text.str());
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s.split(QLatin1Char('\n'));
}

QFont ReferenceFont(const Font& font)
{
    QFont f(QString::fromStdU16String(font.GetFaceName().str()));
    f.setPixelSize(static_cast<int>(kRefPx));
    f.setBold(font.GetStyle() & FS_Bold);
    f.setItalic(font.GetStyle() & FS_Italic);
    f.setUnderline(font.GetStyle() & FS_Underline);
    f.setStrikeOut(font.GetStyle() & FS_Strikeout);
    return f;
}

// Fonts need the GUI application; without one (a tool run without a
// display) the block is estimated from the character counts.
bool HaveGui() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

Block LayOut(const shr::GString& text, const Font& font)
{
    Block b;
    const QStringList lines = SplitLines(text);
    if (!HaveGui()) {
        b.lineHeight = kRefPx * 1.15;
        b.ascent = kRefPx * 0.9;
        for (const QString& line : lines) b.widths.push_back(line.size() * kRefPx * 0.55);
    } else {
        const QFont f = ReferenceFont(font);
        const QFontMetricsF fm(f);
        b.lineHeight = fm.height();
        b.ascent = fm.ascent();
        for (const QString& line : lines) {
            auto layout = std::make_unique<QTextLayout>(line, f);
            layout->beginLayout();
            QTextLine tl = layout->createLine();
            if (tl.isValid()) {
                tl.setNumColumns(line.size());
                tl.setPosition(QPointF(0, 0));
            }
            layout->endLayout();
            b.widths.push_back(tl.isValid() ? tl.naturalTextWidth() : 0.0);
            b.lines.push_back(std::move(layout));
        }
    }
    b.width = b.widths.empty() ? 0.0 : *std::max_element(b.widths.begin(), b.widths.end());
    b.height = b.lineHeight * static_cast<double>(lines.size());
    return b;
}

// A block's measures without its layouts: what bounds need.
struct Extent {
    double width = 0.0;
    double height = 0.0;
    double ascent = 0.0;
};

// Blocks measured before, by face, style and text: labels of one kind are
// measured again and again (placing, bounds, every change of the view's
// transform), and mostly repeat their texts. The measure at the reference
// size depends on nothing else.
class ExtentCache {
public:
    Extent Get(const shr::GString& text, const Font& font)
    {
        if (!HaveGui()) return Measure(text, font);
        const View view{font.GetFaceName().str(), font.GetStyle(), text.str()};
        // A label asks for its own text several times in a row (placing it,
        // then its bounds): the thread's last answer comes without hashing
        // or locking. Measures never change, so it is never stale.
        thread_local Last last;
        if (last.valid && Equal{}(last.key, view)) return last.extent;
        Extent e;
        bool found = false;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (const auto it = m_extents.find(view); it != m_extents.end()) {
                e = it->second;
                found = true;
            }
        }
        if (!found) {
            e = Measure(text, font);
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (m_extents.size() >= kMaxEntries) m_extents.clear();
            m_extents.emplace(Key{std::u16string(view.face), view.style, std::u16string(view.text)}, e);
        }
        last.key.face.assign(view.face);
        last.key.style = view.style;
        last.key.text.assign(view.text);
        last.extent = e;
        last.valid = true;
        return e;
    }

private:
    static constexpr std::size_t kMaxEntries = 16384;
    // The key, and the same looked up without copying the strings.
    struct Key {
        std::u16string face;
        std::uint32_t style;
        std::u16string text;
    };
    struct View {
        std::u16string_view face;
        std::uint32_t style;
        std::u16string_view text;
    };
    struct Last {
        Key key;
        Extent extent;
        bool valid = false;
    };
    static View ViewOf(const Key& k) { return {k.face, k.style, k.text}; }
    static View ViewOf(const View& v) { return v; }
    struct Hash {
        using is_transparent = void;
        template <class K>
        std::size_t operator()(const K& k) const
        {
            const View v = ViewOf(k);
            const std::hash<std::u16string_view> h;
            return h(v.text) ^ (h(v.face) * 31 + v.style);
        }
    };
    struct Equal {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A& a, const B& b) const
        {
            const View x = ViewOf(a), y = ViewOf(b);
            return x.style == y.style && x.text == y.text && x.face == y.face;
        }
    };
    static Extent Measure(const shr::GString& text, const Font& font)
    {
        const Block b = LayOut(text, font);
        return {b.width, b.height, b.ascent};
    }
    std::mutex m_mutex;
    std::unordered_map<Key, Extent, Hash, Equal> m_extents;
};

ExtentCache& Extents()
{
    static ExtentCache cache;
    return cache;
}

// The font's height in world units.
double WorldHeight(const Graphics& g, const Font& font)
{
    if (font.GetUnit() == U_World) return font.GetHeight();
    const double perWorld = g.ToPixels(1.0, U_World);
    return perWorld > 0.0 ? g.ToPixels(font.GetHeight(), font.GetUnit()) / perWorld : 0.0;
}

// Top-left of the block in world units and the scale from reference pixels.
void Place(const Extent& b, const shr::Vec2d& at, double scale, const TextFormat& format, double* left, double* top)
{
    const double w = b.width * scale, h = b.height * scale;
    *left = at.x;
    if (format.GetHorizontalAlignment() == typo::HA_Center) *left -= w / 2;
    else if (format.GetHorizontalAlignment() == typo::HA_Right) *left -= w;
    *top = at.y;
    switch (format.GetVerticalAlignment()) {
    case typo::VA_Center: *top -= h / 2; break;
    case typo::VA_Bottom: *top -= h; break;
    case typo::VA_Baseline: *top -= b.ascent * scale; break;
    default: break;
    }
}

}  // namespace

shr::Box2d Graphics::GetMathTextBounds(const shr::GString& text, const shr::Vec2d& at, const Font& font,
                                       const TextFormat& format) const
{
    const double height = WorldHeight(*this, font);
    if (!(height > 0.0) || !std::isfinite(height) || text.str().empty()) return shr::Box2d(at.x, at.y, at.x, at.y);
    const Extent b = Extents().Get(text, font);
    const double scale = height / kRefPx;
    double left = 0, top = 0;
    Place(b, at, scale, format, &left, &top);
    return shr::Box2d(left, top, left + b.width * scale, top + b.height * scale);
}

void Graphics::DrawMathText(const shr::GString& text, const shr::Vec2d& at, const Font& font,
                            const TextFormat& format, const shr::Color4b& color)
{
    if (!m_painter) return;
    const double height = WorldHeight(*this, font);
    if (!(height > 0.0) || !std::isfinite(height) || text.str().empty()) return;
    const Block b = LayOut(text, font);
    if (b.lines.empty()) return;
    const double scale = height / kRefPx;
    double left = 0, top = 0;
    Place({b.width, b.height, b.ascent}, at, scale, format, &left, &top);

    m_painter->save();
    m_painter->setWorldTransform(QTransform::fromScale(scale, scale) * QTransform::fromTranslate(left, top) *
                                     GetQTransform() * m_painter->worldTransform(),
                                 false);
    if (font.GetBackgroundColor().a)
        m_painter->fillRect(QRectF(0, 0, b.width, b.height),
                            QColor(font.GetBackgroundColor().r, font.GetBackgroundColor().g,
                                   font.GetBackgroundColor().b, font.GetBackgroundColor().a));
    m_painter->setPen(QColor(color.r, color.g, color.b, color.a));
    for (std::size_t i = 0; i < b.lines.size(); ++i) {
        double x = 0;
        if (format.GetHorizontalAlignment() == typo::HA_Center) x = (b.width - b.widths[i]) / 2;
        else if (format.GetHorizontalAlignment() == typo::HA_Right) x = b.width - b.widths[i];
        b.lines[i]->draw(m_painter, QPointF(x, b.lineHeight * static_cast<double>(i)));
    }
    m_painter->restore();
}

}  // namespace vtd
