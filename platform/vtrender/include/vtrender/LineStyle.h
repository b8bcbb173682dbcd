// The drawing library's line-style side: pen styles, dash caps and joins,
// complex line styles (named patterns of parallel dashed strokes and marks
// repeated along the line) and the process-wide list of the complex styles
// the system ships, each with a name and a legacy id.
#pragma once

#include <commonlib/ISerialize.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vtd {

// Pen styles: 0 draws nothing, 1 solid, 2 the library's own dash, 3 the
// caller's dash lengths, 4 a complex style. Other values pass through as they are.
enum PenStyle : std::uint32_t {
    PenStyleNull = 0,
    PenStyleSolid = 1,
    PenStyleDash = 2,
    PenStyleCustomDash = 3,
    PenStyleComplex = 4,
};

// Cap of each dash.
enum DashCap : std::uint8_t {
    DashCapFlat = 0,
    DashCapRound = 1,
    DashCapTriangle = 2,
};

// Join of two segments.
enum LineJoin : std::uint8_t {
    LineJoinMiter = 0,
    LineJoinBevel = 1,
    LineJoinRound = 2,
    LineJoinMiterClipped = 3,
};

}  // namespace vtd

namespace cxline {

// Lengths are thousandths of an inch at drawing scale 1; they scale with the
// drawing as dash lengths do. "Left" is to the left of the drawing direction.
enum class MarkKind : std::uint8_t {
    Tick = 0,      // a line across the path, `size` long, centred on it
    SideTick = 1,  // a line from the path to its left, `size` long
    Cross = 2,     // an X whose arms span `size`
    Circle = 3,    // a circle of diameter `size`
    Dot = 4,       // a filled circle of diameter `size`
    Square = 5,    // a square of side `size`, edges along the path
    Triangle = 6,  // a triangle of height `size` pointing along the path
};
constexpr std::uint8_t kMarkKindCount = 7;

// One line drawn along the path, shifted `offset` to the left, `widthFactor`
// times the pen's width. `dashes` alternates dash and gap lengths starting
// at `phase` into the pattern; empty draws it solid.
struct Stroke {
    double offset = 0.0;
    double widthFactor = 1.0;
    double phase = 0.0;
    std::vector<double> dashes;
    bool operator==(const Stroke&) const = default;
};

// A mark repeated along the path at start, start + interval, ... and turned
// with the path; `offset` shifts it to the left. `filled` fills closed marks.
struct Mark {
    MarkKind kind = MarkKind::Tick;
    bool filled = false;
    double interval = 100.0;
    double start = 0.0;
    double size = 50.0;
    double offset = 0.0;
    bool operator==(const Mark&) const = default;
};

struct LineStyleDef {
    std::u16string name;
    std::vector<Stroke> strokes;
    std::vector<Mark> marks;
    bool operator==(const LineStyleDef&) const = default;
};

}  // namespace cxline

namespace vtd {

class CXLineStyle {
public:
    // Limits of a stored style; a record beyond them is not a style.
    static constexpr std::size_t kMaxNameLength = 1024;
    static constexpr std::size_t kMaxStrokes = 16;
    static constexpr std::size_t kMaxDashes = 32;
    static constexpr std::size_t kMaxMarks = 16;

    CXLineStyle() = default;
    explicit CXLineStyle(cxline::LineStyleDef def) : m_def(std::move(def)) {}

    const std::u16string& GetName() const { return m_def.name; }
    void SetName(std::u16string name) { m_def.name = std::move(name); }
    const cxline::LineStyleDef& GetDef() const { return m_def; }
    bool IsEmpty() const { return m_def.strokes.empty() && m_def.marks.empty(); }

    bool operator==(const CXLineStyle& other) const { return m_def == other.m_def; }
    bool operator!=(const CXLineStyle& other) const { return !(*this == other); }

    // Stores the style, or loads it. Loading answers false for bytes that
    // are not a style (short, wrong tag, counts beyond the limits, lengths
    // that are not finite or are negative) and leaves the style unchanged.
    bool Serialize(shr::ISerialize& stream);

private:
    cxline::LineStyleDef m_def;
};

// The complex line styles the system ships: a process-wide, immutable list.
// Legacy ids start at 1; 0 means "no such style".
class SystemCXLineStyles {
public:
    static SystemCXLineStyles& Instance();

    std::size_t GetCount() const { return m_styles.size(); }
    // Style i, or null outside the list.
    std::shared_ptr<const CXLineStyle> GetItem(std::size_t i) const;
    // Legacy id of the style of that name (case ignored), 0 when unknown.
    int MapNameToLegacyId(std::u16string_view name) const;
    // The style of that legacy id, or null.
    std::shared_ptr<const CXLineStyle> MapLegacyIdToStyle(int legacyId) const;

private:
    SystemCXLineStyles();
    struct Entry {
        int legacyId;
        std::shared_ptr<const CXLineStyle> style;
    };
    std::vector<Entry> m_styles;
};

}  // namespace vtd
