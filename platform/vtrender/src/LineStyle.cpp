/*
 * Stores line styles as versioned binary records and offers the shipped styles by index, name or
 * legacy id. Serialize() writes or reads depending on the stream's direction, and reading goes
 * through ReadDef(), which checks the record before the style is replaced. Both directions must
 * keep the same sequence and width of fields, as values are copied as raw bytes. Instance() builds
 * the shared list on its first call, and lookups hand out shared pointers to constant styles.
 */
#include <vtrender/LineStyle.h>

#include <QString>

#include <cmath>
#include <cstring>

namespace vtd {

namespace {

// Four bytes without a terminating zero, hence the memcmp when reading.
constexpr char kTag[4] = {'C', 'X', 'L', 'S'};
// Reading accepts this number alone, so raising it makes records stored under the old one
// unreadable.
constexpr std::uint16_t kFormatVersion = 1;

class Writer {
public:
    explicit Writer(shr::ISerialize& s) : m_s(s) {}
    // The type of the argument decides how many bytes are stored, which is why callers cast to
    // fixed-width types.
    template <typename T>
    void Put(T v) { m_s.Write(&v, sizeof v); }
    void PutDouble(double v) { Put(v); }

private:
    shr::ISerialize& m_s;
};

class Reader {
public:
    explicit Reader(shr::ISerialize& s) : m_s(s) {}
    // A short read counts as failure. An array works too: Get(tag) reads all four characters.
    template <typename T>
    bool Get(T& v) { return m_s.Read(&v, sizeof v) == sizeof v; }
    // Refuses NaN, infinity and negative values but lets zero through.
    bool GetLength(double& v) { return Get(v) && std::isfinite(v) && v >= 0.0; }
    // Offsets may be negative, as for the second rail of a double track at -25.
    bool GetOffset(double& v) { return Get(v) && std::isfinite(v); }

private:
    shr::ISerialize& m_s;
};

// May leave def partly filled when it returns false, so callers should pass a scratch object.
bool ReadDef(Reader& r, cxline::LineStyleDef& def)
{
    char tag[4];
    std::uint16_t version = 0;
    if (!r.Get(tag) || std::memcmp(tag, kTag, 4) != 0 || !r.Get(version) || version != kFormatVersion) return false;
    std::uint16_t n = 0;
    // The limit is checked before the resize, here and for the lists below, so a damaged count
    // cannot ask for more memory than a valid style needs.
    if (!r.Get(n) || n > CXLineStyle::kMaxNameLength) return false;
    def.name.resize(n);
    for (auto& ch : def.name)
        if (!r.Get(ch)) return false;
    if (!r.Get(n) || n > CXLineStyle::kMaxStrokes) return false;
    def.strokes.resize(n);
    for (auto& s : def.strokes) {
        std::uint16_t d = 0;
        if (!r.GetOffset(s.offset) || !r.GetLength(s.widthFactor) || !r.GetLength(s.phase) || !r.Get(d) ||
            d > CXLineStyle::kMaxDashes)
            return false;
        s.dashes.resize(d);
        for (auto& len : s.dashes)
            if (!r.GetLength(len)) return false;
    }
    if (!r.Get(n) || n > CXLineStyle::kMaxMarks) return false;
    def.marks.resize(n);
    for (auto& m : def.marks) {
        std::uint8_t kind = 0, filled = 0;
        // Checked before the cast below, so that no number outside the known kinds becomes a
        // MarkKind.
        if (!r.Get(kind) || kind >= cxline::kMarkKindCount || !r.Get(filled) || filled > 1) return false;
        m.kind = static_cast<cxline::MarkKind>(kind);
        m.filled = filled != 0;
        // GetLength() accepts zero, but a repeat distance of zero would never advance along the
        // line, so the interval must be greater.
        if (!r.GetLength(m.interval) || m.interval <= 0.0 || !r.GetLength(m.start) || !r.GetLength(m.size) ||
            !r.GetOffset(m.offset))
            return false;
    }
    return true;
}

}  // namespace

bool CXLineStyle::Serialize(shr::ISerialize& stream)
{
    if (!stream.IsStoring()) {
        Reader r(stream);
        cxline::LineStyleDef def;
        if (!ReadDef(r, def)) return false;
        // Reached only after the whole record was read: a failed load keeps the previous style.
        m_def = std::move(def);
        return true;
    }
    Writer w(stream);
    stream.Write(kTag, sizeof kTag);
    w.Put(kFormatVersion);
    // Caps a count at the limit that ReadDef() enforces. An oversized style loses its excess
    // entries, and the loops below use the same capped number, so the stored count matches what
    // follows it.
    auto count = [](std::size_t n, std::size_t max) { return static_cast<std::uint16_t>(std::min(n, max)); };
    std::uint16_t n = count(m_def.name.size(), kMaxNameLength);
    w.Put(n);
    stream.Write(m_def.name.data(), n * sizeof(char16_t));
    n = count(m_def.strokes.size(), kMaxStrokes);
    w.Put(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& s = m_def.strokes[i];
        w.PutDouble(s.offset);
        w.PutDouble(s.widthFactor);
        w.PutDouble(s.phase);
        std::uint16_t d = count(s.dashes.size(), kMaxDashes);
        w.Put(d);
        for (std::size_t k = 0; k < d; ++k) w.PutDouble(s.dashes[k]);
    }
    n = count(m_def.marks.size(), kMaxMarks);
    w.Put(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& m = m_def.marks[i];
        w.Put(static_cast<std::uint8_t>(m.kind));
        w.Put(static_cast<std::uint8_t>(m.filled ? 1 : 0));
        w.PutDouble(m.interval);
        w.PutDouble(m.start);
        w.PutDouble(m.size);
        w.PutDouble(m.offset);
    }
    return true;
}

namespace {

using cxline::LineStyleDef;
using cxline::Mark;
using cxline::MarkKind;
using cxline::Stroke;

Stroke Solid(double offset = 0.0, double width = 1.0) { return Stroke{offset, width, 0.0, {}}; }
Stroke Dashed(std::vector<double> dashes, double offset = 0.0) { return Stroke{offset, 1.0, 0.0, std::move(dashes)}; }
Mark Every(MarkKind kind, double interval, double start, double size, bool filled = false, double offset = 0.0)
{
    return Mark{kind, filled, interval, start, size, offset};
}

// The shipped styles; a legacy id, once given, never changes meaning.
std::vector<std::pair<int, LineStyleDef>> ShippedStyles()
{
    // Where dashes and marks are combined, the mark interval equals one dash cycle, which keeps
    // them in step. The park boundary repeats after 150 + 50 = 200, and its dot at 175 sits in the
    // middle of the gap.
    return {
        {1, {u"Railway", {Solid()}, {Every(MarkKind::Tick, 200, 100, 80)}}},
        {2, {u"Narrow Gauge Railway", {Dashed({150, 50})}, {Every(MarkKind::Tick, 200, 75, 60)}}},
        {3, {u"Double Track Railway", {Solid(25), Solid(-25)}, {Every(MarkKind::Tick, 200, 100, 100)}}},
        {4, {u"Fence", {Solid()}, {Every(MarkKind::Cross, 200, 100, 50)}}},
        {5, {u"Wire Fence", {Solid()}, {Every(MarkKind::Circle, 250, 125, 40)}}},
        {6, {u"Wall", {Solid(0, 2.0)}, {Every(MarkKind::SideTick, 100, 50, 50)}}},
        {7, {u"International Boundary", {Dashed({200, 50, 60, 50})}, {Every(MarkKind::Cross, 360, 305, 60)}}},
        {8, {u"State Boundary", {Dashed({160, 40, 20, 40, 20, 40})}, {}}},
        {9, {u"County Boundary", {Dashed({120, 40, 20, 40})}, {}}},
        {10, {u"Property Line", {Dashed({250, 50, 50, 50})}, {}}},
        {11, {u"Park Boundary", {Dashed({150, 50})}, {Every(MarkKind::Dot, 200, 175, 25, true)}}},
        {12, {u"Dash Dot", {Dashed({120, 40, 15, 40})}, {}}},
        {13, {u"Dash Dot Dot", {Dashed({120, 40, 15, 40, 15, 40})}, {}}},
        {14, {u"Long Dash Dot", {Dashed({300, 50, 20, 50})}, {}}},
        {15, {u"Long Dash Dot Dot", {Dashed({300, 50, 20, 50, 20, 50})}, {}}},
        {16, {u"Power Line", {Solid()}, {Every(MarkKind::Circle, 400, 200, 50, true)}}},
        {17, {u"Pipeline", {Dashed({250, 80})}, {Every(MarkKind::Square, 330, 290, 30, true)}}},
        {18, {u"Embankment", {Solid()}, {Every(MarkKind::SideTick, 80, 40, 60)}}},
        {19, {u"Road Casing", {Solid(30), Solid(-30)}, {}}},
        {20, {u"Flow Arrow", {Solid()}, {Every(MarkKind::Triangle, 500, 250, 60, true)}}},
    };
}

}  // namespace

SystemCXLineStyles::SystemCXLineStyles()
{
    // The temporary list lives until the loop ends, so its definitions can be moved out. Its order
    // becomes the index order of GetItem().
    for (auto& [id, def] : ShippedStyles()) m_styles.push_back({id, std::make_shared<const CXLineStyle>(std::move(def))});
}

SystemCXLineStyles& SystemCXLineStyles::Instance()
{
    // A local static is initialised once, even when several threads make the first call together.
    static SystemCXLineStyles instance;
    return instance;
}

std::shared_ptr<const CXLineStyle> SystemCXLineStyles::GetItem(std::size_t i) const
{
    // An index past the end gives null instead of failing.
    return i < m_styles.size() ? m_styles[i].style : nullptr;
}

// Ignores case, so "WALL" gives 6. The result 0 means not found, which is unambiguous because the
// shipped ids start at 1.
int SystemCXLineStyles::MapNameToLegacyId(std::u16string_view name) const
{
    if (name.empty()) return 0;
    QString q = QString::fromUtf16(name.data(), static_cast<int>(name.size()));
    for (const auto& e : m_styles) {
        const auto& n = e.style->GetName();
        if (QString::fromUtf16(n.data(), static_cast<int>(n.size())).compare(q, Qt::CaseInsensitive) == 0)
            return e.legacyId;
    }
    return 0;
}

// Returns null for an unknown id, including the 0 that MapNameToLegacyId() gives for an unknown
// name.
std::shared_ptr<const CXLineStyle> SystemCXLineStyles::MapLegacyIdToStyle(int legacyId) const
{
    for (const auto& e : m_styles)
        if (e.legacyId == legacyId) return e.style;
    return nullptr;
}

}  // namespace vtd
