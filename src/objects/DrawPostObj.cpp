#include "DrawPostObj.h"

#include "DrawSupport.h"
#include "GraphicsPX.h"
#include "MarkerAttr.h"

#include <commonlib/Exception.h>
#include <mfc/Format.h>
#include <plotix_err/ErrorReporter.h>
#include <plvc/DrawSamples.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

IMPLEMENT_SERIAL(CDrawPostObj, CDrawObject, 0)

namespace {

// The first file versions that store the values and the frequency.
constexpr int kFirstVersionWithValues = 264;
constexpr int kFirstVersionWithFrequency = 270;

LONG Clamped(long long v) { return static_cast<LONG>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

// Grows both sides of a span by `by`, kept within 32 bits.
void Grow(LONG& low, LONG& high, long long by)
{
    low = Clamped(static_cast<long long>(low) - by);
    high = Clamped(static_cast<long long>(high) + by);
}

}  // namespace

namespace {

// The characters of the UTF-16 length mark that the archive stores before
// a string of `length` characters.
std::size_t MarkLength(std::size_t length)
{
    BYTE mark[CArchive::kLongestStringMark];
    return CArchive::PutStringMark(length, true, mark) / sizeof(char16_t);
}

char16_t* PutMark(char16_t* out, std::size_t length)
{
    return out + CArchive::PutStringMark(length, true, reinterpret_cast<BYTE*>(out)) / sizeof(char16_t);
}

// A stored value in the short form: the escape byte, the UTF-16 tag (the
// bytes FF FE FF, the character FEFF first), a length byte below FF and the
// text. In characters: the mark and the longest value.
constexpr std::size_t kShortMark = 2, kLongestShort = kShortMark + 0xFE;

// The characters of the short value stored at `in`, if it is one and lies
// wholly within `held` characters; else 0.
std::size_t ShortValue(const BYTE* in, std::size_t held)
{
    ULONGLONG length = 0;
    int charSize = 1;
    if (CArchive::TakeStringMark(in, held * sizeof(char16_t), length, charSize) != kShortMark * sizeof(char16_t) ||
        charSize != 2)
        return 0;
    const std::size_t size = kShortMark + static_cast<std::size_t>(length);
    return size <= held ? size : 0;
}

struct ShortRun {
    std::size_t chars = 0, values = 0;
};

// Copies the run of short values stored at the start of `in` (within
// `held` characters, at most `most` of them) to `out`, and puts where each
// one begins, in characters past `out` plus `first`, into `at`.
//
// A value's end is where the next begins, so finding them one by one waits
// on each length in turn. With SSE2 the marks of 32 characters are found at
// once while they are copied, and a value is taken where a mark lies at the
// end of the one before; where it does not (a text holding the character
// FEFF, or another form), the value there is taken by its own length.
ShortRun CopyShortValues(const BYTE* in, std::size_t held, char16_t* out, std::uint32_t* at, std::size_t most,
                         std::uint32_t first)
{
    std::size_t end = 0, done = 0;  // all before `end` is copied
    for (;;) {
#if defined(__SSE2__)
        constexpr std::size_t kWindow = 32;
        const __m128i tag = _mm_set1_epi16(static_cast<short>(0xFEFF));
        std::size_t w = end, copied = end;
        bool onMark = true;
        // every value beginning in a window ends within `held`, and each of
        // its characters could begin one
        while (onMark && w + kWindow + kLongestShort <= held && done + kWindow <= most) {
            // each sixteen bytes copied, and where the character FEFF lies in them
            const auto part = [&](int i) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * w) + i);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + w) + i, v);
                return _mm_cmpeq_epi16(v, tag);
            };
            const __m128i t0 = part(0), t1 = part(1), t2 = part(2), t3 = part(3);
            copied = w + kWindow;
            std::uint32_t marks = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(t0, t1))) |
                                  static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(t2, t3))) << 16;
            if (end - w >= kWindow) marks = 0;  // within the text of a long value
            else marks &= ~0u << (end - w);
            while (marks != 0) {
                const std::size_t begin = w + static_cast<std::size_t>(std::countr_zero(marks));
                marks &= marks - 1;
                std::uint32_t mark = 0;
                std::memcpy(&mark, in + 2 * begin, sizeof mark);
                if (begin != end || mark >= 0xFF000000u || (mark & 0xFF0000) != 0xFF0000) {
                    onMark = false;
                    break;
                }
                at[done++] = first + static_cast<std::uint32_t>(begin);
                end = begin + kShortMark + (mark >> 24);
            }
            if (end < w + kWindow) onMark = false;  // no mark where the next value begins
            w += kWindow;
        }
        if (end > copied) std::memcpy(out + copied, in + 2 * copied, (end - copied) * sizeof(char16_t));
        const bool last = onMark;
#else
        const bool last = true;
#endif
        // The next value by its own length, or all that remain near the
        // end of the run.
        std::size_t took = 0;
        while (done < most) {
            const std::size_t size = ShortValue(in + 2 * end, held - end);
            if (size == 0) break;
            std::memcpy(out + end, in + 2 * end, size * sizeof(char16_t));
            at[done++] = first + static_cast<std::uint32_t>(end);
            end += size;
            ++took;
            if (!last) break;
        }
        if (last || took == 0) return {end, done};
    }
}

}  // namespace

std::u16string_view CPostValues::LongValue(const char16_t* form)
{
    // the form is whole in its block, and the mark is read no further than it goes
    ULONGLONG length = 0;
    int charSize = 2;
    const std::size_t used =
        CArchive::TakeStringMark(reinterpret_cast<const BYTE*>(form), CArchive::kLongestStringMark, length, charSize);
    return std::u16string_view(form + used / sizeof(char16_t), static_cast<std::size_t>(length));
}

CPostValues& CPostValues::operator=(const CPostValues& other)
{
    if (this == &other) return *this;
    Clear();
    Reserve(other.m_count);
    std::copy_n(other.m_at.get(), other.m_count, m_at.get());
    m_count = other.m_count;
    m_blocks.reserve(other.m_blocks.size());
    for (const Block& from : other.m_blocks) {
        NewBlock(from.capacity);
        Block& to = m_blocks.back();
        std::copy_n(from.text.get(), from.used, to.text.get());
        to.used = from.used;
    }
    return *this;
}

void CPostValues::Reserve(std::size_t count) { m_at = std::make_unique_for_overwrite<std::uint32_t[]>(count); }

void CPostValues::NewBlock(std::size_t capacity)
{
    // The place of a value has room for this many blocks.
    if (m_blocks.size() >= (std::size_t{1} << (32 - kOffsetBits))) AfxThrowMemoryException();
    Block block;
    block.capacity = capacity;
    block.text.reset(new char16_t[capacity]);
    m_blocks.push_back(std::move(block));
}

void CPostValues::Add(std::u16string_view text)
{
    const std::size_t length = MarkLength(text.size()) + text.size();
    // a value longer than a block has a block of its own
    if (m_blocks.empty() || m_blocks.back().capacity - m_blocks.back().used < length)
        NewBlock(std::max(kBlock, length));
    Block& block = m_blocks.back();
    m_at[m_count++] = static_cast<std::uint32_t>((m_blocks.size() - 1) << kOffsetBits | block.used);
    std::copy(text.begin(), text.end(), PutMark(block.text.get() + block.used, text.size()));
    block.used += length;
}

void CPostValues::Assign(const CStringArray& texts)
{
    Clear();
    Reserve(texts.vec().size());
    // a few values take no more than they need
    std::size_t length = 0;
    for (const CString& t : texts.vec()) length += MarkLength(t.str().size()) + t.str().size();
    if (length > 0 && length < kBlock) NewBlock(length);
    for (const CString& t : texts.vec()) Add(t.str());
}

void CPostValues::Clear()
{
    m_blocks.clear();
    m_at.reset();
    m_count = 0;
}

CStringArray CPostValues::ToArray() const
{
    CStringArray out;
    out.vec().reserve(m_count);
    for (int i = 0; i < GetCount(); ++i) out.vec().emplace_back((*this)[i]);
    return out;
}

void CPostValues::Write(CArchive& ar) const
{
    // the blocks hold the values' stored forms one after another
    ar.WriteCount(m_count);
    for (const Block& block : m_blocks) ar.Write(block.text.get(), static_cast<UINT>(block.used * sizeof(char16_t)));
}

void CPostValues::Read(CArchive& ar, ULONGLONG count)
{
    static_assert(std::endian::native == std::endian::little, "values are copied as they are stored");
    Clear();
    ar.EnsureAvailable(count, 1);
    Reserve(static_cast<std::size_t>(count));
    // A run of values in the short form that lies in the archive's buffer
    // goes into the block as it is stored.
    std::u16string text;
    // a few values take no more than they need
    if (count > 0) NewBlock(static_cast<std::size_t>(std::min<ULONGLONG>(kBlock, count * kLongestShort)));
    while (m_count < count) {
        const auto [bytes, held] = ar.Buffered(2 * kLongestShort);
        Block& block = m_blocks.back();
        const std::uint32_t first = static_cast<std::uint32_t>((m_blocks.size() - 1) << kOffsetBits | block.used);
        const ShortRun run =
            CopyShortValues(bytes, std::min(held / 2, block.capacity - block.used), block.text.get() + block.used,
                            m_at.get() + m_count, static_cast<std::size_t>(count) - m_count, first);
        if (run.values > 0) {
            block.used += run.chars;
            m_count += run.values;
            ar.Skip(run.chars * sizeof(char16_t));
        } else if (ShortValue(bytes, held / 2) != 0) {
            NewBlock(kBlock);  // the value lies in the buffer, but not in the block's room
        } else {
            // another form, or a value cut short by the end of the file
            text.clear();
            ar.ReadStringAppend(text);
            Add(text);
        }
    }
}

CDrawPostObj::CDrawPostObj()
{
    m_nType = VTOBJ_POST;
    m_wAttrFlags = ATTR_MARKER;
    m_pMarkerAttr = std::make_unique<CMarkerAttr>();
}

CDrawPostObj::CDrawPostObj(const CArray<DPoint2>& pts, CMarkerAttr attr, BYTE layer, const CStringArray& dataArray)
{
    Passert(dataArray.IsEmpty() || dataArray.GetCount() == pts.GetCount());
    m_vtx.Assign(pts.vec().data(), pts.vec().data(), static_cast<int>(pts.GetCount()));
    m_dataValues.Assign(dataArray);
    m_nType = VTOBJ_POST;
    m_wAttrFlags = ATTR_MARKER;
    m_pMarkerAttr = std::make_unique<CMarkerAttr>(attr);
    m_nLayer = layer;
    RecalcBounds();
}

CDrawPostObj::~CDrawPostObj() = default;

void CDrawPostObj::Serialize(CArchive& ar)
{
    CDrawObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_vtx.m_ptCount;
        m_vtx.WritePointPairs(ar);
        m_dataValues.Write(ar);
        ar << m_pointFrequency;
        return;
    }
    const int version = GetCurrentFileVersion();
    int count = 0;
    ar >> count;
    const CVertexObject::PairsRead read = m_vtx.ReadPointPairs(ar, count);
    m_dataValues.Clear();
    if (version >= kFirstVersionWithValues) {
        const ULONGLONG values = ar.ReadCount();
        if (values != 0 && values != static_cast<ULONGLONG>(count))
            throw shr::Exception(u"Plotix", plotix_err::SourceName(__FILE__), __LINE__,
                                 mfc::Format(u"The project file is damaged: a posted data object holds %llu values "
                                             u"for %d points.",
                                             values, count));
        m_dataValues.Read(ar, values);
    }
    m_pointFrequency = 1;
    if (version >= kFirstVersionWithFrequency) ar >> m_pointFrequency;
    // A matrix without rotation keeps the order of each coordinate, so the
    // extents found while reading give the bounds without another pass.
    const DMat2& m = m_Matrix;
    const bool aligned = m.m01 == 0 && m.m10 == 0 && std::isfinite(m.m00) && std::isfinite(m.m11) &&
                         std::isfinite(m.dx) && std::isfinite(m.dy);
    if (read.finite && aligned && count > 0) {
        const DPoint2 a = m.Transform(DPoint2(read.x0, read.y0)), b = m.Transform(DPoint2(read.x1, read.y1));
        SetBounds(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
    } else {
        RecalcBounds();
    }
    m_pointsFoundFinite = read.finite;
}

CDrawObject* CDrawPostObj::Clone() const
{
    auto* copy = new CDrawPostObj;
    copy->CDrawObject::operator=(*this);
    copy->m_vtx = m_vtx;
    copy->m_dataValues = m_dataValues;
    copy->m_pointFrequency = m_pointFrequency;
    return copy;
}

void CDrawPostObj::FillPropertySections(IPropertyInspector& inspector, CDisplayList& list)
{
    inspector.AddSection(PropertySection::PostItem, list, u"Post Map Item Properties");
    inspector.AddSection(PropertySection::DataAttributes, list, u"Data Attributes");
    inspector.AddSection(PropertySection::Symbol, list, nullptr);
}

int CDrawPostObj::LogicalToReal(IObjectCalibration& calib) { return m_vtx.LogicalToReal(*this, calib); }

void CDrawPostObj::Project(const PositionLib::CoordinateSystemTransformer& transformer)
{
    m_vtx.ProjectToLogical(*this, transformer);
}

void CDrawPostObj::RecordReshapeUndo(IUndoStep* undo)
{
    if (undo) undo->AddReshape(*this, m_vtx.m_drawPts, m_vtx.m_realPts, {});
}

void CDrawPostObj::RecalcBounds()
{
    // The integer points through the matrix: rounding keeps the order, so
    // the extremes of the transformed points give the rounded extremes (a
    // NaN counts as the lowest value, as its rounding does).
    if (m_vtx.m_ptCount == 0) {
        SetBounds(0, 0, 0, 0);
        return;
    }
    const DMat2& m = m_Matrix;
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    for (const DPoint2& p : m_vtx.m_drawPts) {
        const DPoint2 t = m.Transform(p);
        const double x = std::isnan(t.x) ? -HUGE_VAL : t.x, y = std::isnan(t.y) ? -HUGE_VAL : t.y;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    SetBounds(x0, y0, x1, y1);
}

void CDrawPostObj::SetBounds(double x0, double y0, double x1, double y1)
{
    CRect r(plotix_geom::RoundToInt(x0), plotix_geom::RoundToInt(y0), plotix_geom::RoundToInt(x1),
            plotix_geom::RoundToInt(y1));
    // A single column or row grows by half a percent of its own coordinate,
    // and by 2 when that is nothing (at the origin).
    if (r.left == r.right) Grow(r.left, r.right, static_cast<long long>(r.left * 0.005));
    if (r.top == r.bottom) Grow(r.top, r.bottom, static_cast<long long>(r.top * 0.005));
    if (r.left == r.right) {
        Grow(r.left, r.right, 2);
        Grow(r.top, r.bottom, 2);
    }
    if (r.top == r.bottom) {
        Grow(r.left, r.right, 2);
        Grow(r.top, r.bottom, 2);
    }
    r.NormalizeRect();
    UnionLabelBounds(r);
    m_rcBounds = r;
}

DPoint2 CDrawPostObj::GetAnchor(int) { return m_vtx.m_ptCount > 0 ? m_vtx.m_drawPts[0] : DPoint2(0, 0); }

std::vector<DPoint2> CDrawPostObj::DrawnPoints() const
{
    std::vector<DPoint2> out;
    const int n = m_vtx.m_ptCount;
    const int every = m_pointFrequency;
    if (every > 0) {
        out.reserve(static_cast<std::size_t>(n / every + 1));
        for (long long i = 0; i < n; i += every) out.push_back(m_vtx.m_drawPts[static_cast<std::size_t>(i)]);
    } else if (every < 0 && n > 0) {
        out.push_back(m_vtx.m_drawPts[0]);  // the counter of a negative frequency meets it once
    }
    return out;
}

void CDrawPostObj::DrawSymbols(GraphicsPX& g) const
{
    ScopedTransform transform(g, GetMatrix3d(), 1);
    const plvc::MarkerGC marker = g.SetMarker(*m_pMarkerAttr);
    const std::vector<DPoint2> pts = DrawnPoints();
    if (!pts.empty()) g.DrawMarkers(marker, pts.data(), static_cast<int>(pts.size()));
}

void CDrawPostObj::Draw(GraphicsPX& g)
{
    if (!IsVisible() || m_pointFrequency == 0) return;
    DrawSymbols(g);
    DrawLabels(g);
}

void CDrawPostObj::DrawVertexHandles(GraphicsPX& g) { m_vtx.DrawVertexHandles(*this, g); }

void CDrawPostObj::AppendXYZData(IXYZData& data, int, int unit) const
{
    if (m_dataValues.IsEmpty()) return;
    Passert(m_vtx.m_ptCount == static_cast<int>(m_dataValues.GetCount()));
    IObjectDocument* doc = GetDoc();
    IObjectCalibration& calib = doc->GetTabCalib();
    const int n = m_vtx.m_ptCount;
    const CALIB_UNITS wanted = static_cast<CALIB_UNITS>(unit);
    const bool fromReal = calib.HasCoordSystem() && wanted == CALIB_LATLONG;
    CPostValues::Reader texts(m_dataValues);
    // Block by block, so that the work copy stays small.
    constexpr int kBlock = 4096;
    DPoint2 pts[kBlock];
    for (int first = 0; first < n; first += kBlock) {
        const int k = std::min(kBlock, n - first);
        std::copy_n((fromReal ? m_vtx.m_realPts : m_vtx.m_drawPts).begin() + first, k, pts);
        if (calib.HasCoordSystem()) {
            if (!fromReal) {
                doc->LogicalToWorld(pts, k);
                if (wanted != CALIB_METER) doc->ConvertPointsFromMeters(wanted, pts, k);
            }
        } else {
            doc->LogicalToWorld(pts, k);
            if (wanted != calib.GetCalibUnits()) {
                doc->ConvertPointsToMeters(calib.GetCalibUnits(), pts, k);
                doc->ConvertPointsFromMeters(wanted, pts, k);
            }
            calib.AntiLogPoints(pts, k);
        }
        for (int i = 0; i < k; ++i) {
            double z = 0.0;
            if (ParseNumericString(texts.Next(), z)) data.AppendDatum(pts[i].x, pts[i].y, z);
        }
    }
}

void CDrawPostObj::DrawForExport(GraphicsPX& g, IExportContext& ctx)
{
    if (!IsVisible() || !HasValidCoordinates()) return;
    if (ctx.KeepLabelsApart() && ctx.IsLabelPass()) {
        if (m_pointFrequency != 0) m_Labels.DrawForExport(g, ctx, false, false);
        return;
    }
    WriteExportAttributes(g, ctx);
    if (m_pointFrequency == 0) return;
    DrawSymbols(g);
    if (!ctx.KeepLabelsApart()) m_Labels.DrawForExport(g, ctx, false, false);
}

void CDrawPostObj::Transform(const DMat2& m) { m_vtx.Transform(*this, m); }

void CDrawPostObj::SetPoints(const DPoint2* logical, const DPoint2* real, int count, IUndoStep* undo)
{
    if (!m_vtx.SetPoints(*this, logical, real, count, undo)) return;
    RecalcBounds();
}
