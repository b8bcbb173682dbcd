#include "DrawPostObj.h"

#include "DrawSupport.h"
#include "GraphicsPX.h"
#include "MarkerAttr.h"

#include <commonlib/Exception.h>
#include <mfc/Format.h>
#include <plotix_err/ErrorReporter.h>
#include <plvc/DrawSamples.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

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

// Characters in a block of values: 64 KB, below the size the heap maps on
// its own.
constexpr std::size_t kValueBlock = 32 * 1024;

}  // namespace

CPostValues& CPostValues::operator=(const CPostValues& other)
{
    if (this == &other) return *this;
    Clear();
    m_spans.reserve(other.m_spans.size());
    for (int i = 0; i < other.GetCount(); ++i) {
        const std::u16string_view text = other[i];
        std::copy(text.begin(), text.end(), Add(text.size()));
    }
    return *this;
}

void CPostValues::NewBlock(std::size_t length)
{
    // a value longer than a block has a block of its own
    Block block;
    block.capacity = std::max(kValueBlock, length);
    block.text.reset(new char16_t[block.capacity]);
    m_blocks.push_back(std::move(block));
}

void CPostValues::Assign(const CStringArray& texts)
{
    Clear();
    m_spans.reserve(texts.vec().size());
    for (const CString& t : texts.vec()) std::copy(t.str().begin(), t.str().end(), Add(t.str().size()));
}

void CPostValues::Clear()
{
    m_blocks.clear();
    m_spans.clear();
}

CStringArray CPostValues::ToArray() const
{
    CStringArray out;
    out.vec().reserve(m_spans.size());
    for (int i = 0; i < GetCount(); ++i) out.vec().emplace_back((*this)[i]);
    return out;
}

void CPostValues::Write(CArchive& ar) const
{
    ar.WriteCount(m_spans.size());
    for (int i = 0; i < GetCount(); ++i) ar.WriteString16((*this)[i]);
}

void CPostValues::Read(CArchive& ar, ULONGLONG count)
{
    Clear();
    ar.EnsureAvailable(count, 1);
    m_spans.reserve(static_cast<std::size_t>(count));
    // The common form is the UTF-16 mark, a one-byte length and the text.
    // A run of such values that lies in the archive's buffer goes into the
    // block with one copy, marks included: the spans leave them out.
    constexpr std::size_t kMark = 4, kLongestShort = kMark + 2 * 0xFE;
    std::u16string text;
    for (ULONGLONG done = 0; done < count;) {
        const auto [bytes, held] = ar.Buffered(kLongestShort);
        const std::size_t room = m_blocks.empty() ? 0 : 2 * (m_blocks.back().capacity - m_blocks.back().used);
        const std::uint32_t block = static_cast<std::uint32_t>(m_blocks.size() - 1);
        const std::size_t used = m_blocks.empty() ? 0 : m_blocks.back().used;
        std::size_t at = 0;
        bool full = false;
        for (; done < count; ++done) {
            const BYTE* p = bytes + at;
            if (held - at < kMark || p[0] != 0xFF || p[1] != 0xFE || p[2] != 0xFF || p[3] == 0xFF) break;
            const std::size_t length = p[3], size = kMark + 2 * length;
            if (held - at < size) break;
            if (room - at < size) {
                full = true;
                break;
            }
            m_spans.push_back({block, static_cast<std::uint32_t>(used + at / 2 + kMark / 2),
                               static_cast<std::uint32_t>(length)});
            at += size;
        }
        if (at > 0) {
            Block& b = m_blocks.back();
            std::memcpy(b.text.get() + b.used, bytes, at);
            b.used += at / 2;
            ar.Skip(at);
        } else if (full || m_blocks.empty()) {
            NewBlock(0);
        } else if (done < count) {
            // another form, or a value cut short by the end of the file
            text.clear();
            ar.ReadStringAppend(text);
            std::copy(text.begin(), text.end(), Add(text.size()));
            ++done;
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
    const CPostValues& texts = m_dataValues;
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
            if (ParseNumericString(texts[first + i], z)) data.AppendDatum(pts[i].x, pts[i].y, z);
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
