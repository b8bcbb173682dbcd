/*
 * Holds the paired logical and real points of a line or ring and moves them between archive,
 * calibration, projection and drawing; free helpers below prepare measures, bounds and labels. The
 * logical and real arrays run in parallel and m_ptCount bounds the loops over them, so code that
 * replaces one array must bring the other and the count into step before the pairs are written or
 * measured. Changes to the logical or real points go with plotix::NoteGeometryChanged, which tells
 * indexes built from them to rebuild. Reading fills local arrays and swaps them in at the end,
 * while projection works in place and can stop halfway.
 */
#include "VertexObject.h"

#include "DisplayList.h"
#include "DrawLabel.h"
#include "DrawSupport.h"
#include "GeometryChanges.h"

#include <plotix_geom/PolyRoutines.h>

#include <positionlib/CoordinateSystem.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <iterator>

void CVertexObject::Assign(const DPoint2* logical, const DPoint2* real, int count)
{
    plotix::NoteGeometryChanged();
    // The sources must not point into this object's own arrays: vector::assign does not allow a
    // range taken from the vector it fills.
    m_drawPts.assign(logical, logical + count);
    m_realPts.assign(real, real + count);
    m_ptCount = count;
}

void CVertexObject::Assign(const CArray<CPoint>& logical, const CArray<DPoint2>& real)
{
    plotix::NoteGeometryChanged();
    // The count comes from the logical points alone, while the real array is copied whole. The two
    // must be equally long, or later loops up to m_ptCount would run past the shorter one.
    m_ptCount = static_cast<int>(logical.GetSize());
    m_drawPts.clear();
    for (int i = 0; i < m_ptCount; ++i) m_drawPts.push_back(DPoint2(logical.GetAt(i)));
    m_realPts = real.vec();
}

DPoint2* CVertexObject::WritableLogical()
{
    // The count moves when the pointer is fetched, not at the writes through it, so fetch it anew
    // for each edit. Replacing the points can also move the storage and leave an old pointer
    // dangling.
    plotix::NoteGeometryChanged();
    return m_drawPts.data();
}

DPoint2* CVertexObject::WritableReal()
{
    plotix::NoteGeometryChanged();
    return m_realPts.data();
}

// The implicit assignment of CVertexObject assigns its members in order and so ends up here, after
// the vectors have been copied. Move assignment comes here too, since this struct has no move
// assignment of its own. Copy construction moves no count.
CVertexObject::ChangeNote& CVertexObject::ChangeNote::operator=(const ChangeNote&)
{
    plotix::NoteGeometryChanged();
    return *this;
}

namespace {

// Two doubles at once: (x, y) of a point.
using XY = double __attribute__((vector_size(16)));

struct PairsFound {
    // The extents start inverted, so the first point sets both and a set that took no point drops
    // out when the four are merged. A not-a-number in notFinite survives every later addition, so
    // one test after the loop covers all points. Compiler options that assume finite math would
    // fold the differences to 0 and lose that test.
    XY notFinite = {0, 0}, low = {HUGE_VAL, HUGE_VAL}, high = {-HUGE_VAL, -HUGE_VAL};
    void Take(const DPoint2& l, const DPoint2& r)
    {
        XY logical, real;
        // Copied by memcpy because a DPoint2 need not have the 16-byte alignment of XY. It relies
        // on x and y being the first two doubles of the point.
        std::memcpy(&logical, &l, sizeof logical);
        std::memcpy(&real, &r, sizeof real);
        notFinite += (logical - logical) + (real - real);
        // Compares and selects x and y separately: the point (3, 9) against a low of (5, 2) gives
        // (3, 2).
        low = logical < low ? logical : low;
        high = logical > high ? logical : high;
    }
};

// The logical (offset 0) or real (offset 16) points of stored pairs, read
// in place: an array takes a run of them with one check of its room.
class StoredPoints {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = DPoint2;
    using difference_type = std::ptrdiff_t;
    using pointer = const DPoint2*;
    using reference = DPoint2;
    // The stride is the whole 32-byte pair, though only 16 bytes are read at each stop; the other
    // half belongs to the other array.
    static constexpr difference_type kPair = 4 * sizeof(double);

    explicit StoredPoints(const BYTE* at) : m_at(at) {}
    DPoint2 operator*() const
    {
        double v[2];
        std::memcpy(v, m_at, sizeof v);
        return DPoint2(v[0], v[1]);
    }
    StoredPoints& operator++()
    {
        m_at += kPair;
        return *this;
    }
    StoredPoints operator++(int)
    {
        StoredPoints was = *this;
        m_at += kPair;
        return was;
    }
    StoredPoints& operator--()
    {
        m_at -= kPair;
        return *this;
    }
    StoredPoints& operator+=(difference_type n)
    {
        m_at += n * kPair;
        return *this;
    }
    // Lets vector::insert learn the length of the run before copying. Both iterators must start at
    // the same offset within a pair for the division to be exact.
    difference_type operator-(const StoredPoints& other) const { return (m_at - other.m_at) / kPair; }
    bool operator==(const StoredPoints& other) const { return m_at == other.m_at; }
    bool operator!=(const StoredPoints& other) const { return m_at != other.m_at; }

private:
    const BYTE* m_at;
};

// Over k points of both arrays, in turn into four sets (kept in registers here).
[[gnu::noinline]] void LookOver(const DPoint2* logical, const DPoint2* real, int k, PairsFound (&out)[4])
{
    PairsFound a = out[0], b = out[1], c = out[2], d = out[3];
    int i = 0;
    // With k = 10 the blocks start at 0 and 4, and points 8 and 9 go into the first set below.
    for (; i + 3 < k; i += 4) {
        a.Take(logical[i], real[i]);
        b.Take(logical[i + 1], real[i + 1]);
        c.Take(logical[i + 2], real[i + 2]);
        d.Take(logical[i + 3], real[i + 3]);
    }
    for (; i < k; ++i) a.Take(logical[i], real[i]);
    out[0] = a;
    out[1] = b;
    out[2] = c;
    out[3] = d;
}

}  // namespace

CVertexObject::PairsRead CVertexObject::ReadPointPairs(CArchive& ar, int n)
{
    // Checked before the casts below, which would turn a negative count into a huge unsigned one.
    if (n < 0) AfxThrowArchiveException(CArchiveException::badIndex);
    constexpr std::size_t kPair = 4 * sizeof(double);
    // Stands before the reserves, so that a damaged count fails on the missing data and not on a
    // giant allocation.
    ar.EnsureAvailable(static_cast<ULONGLONG>(n), kPair);
    // Split straight from the archive's buffer into the two arrays, which
    // are filled once (no zeroing, no copy of the record between). Each
    // buffer's run is then looked over in the arrays, where it lies in the
    // cache after the copy, for the extents and whether all is finite (x - x
    // is 0 for a finite x and not a number otherwise), in four sets of sums
    // that keep the chains short. (Looked over in the buffer first, the
    // reads of the buffer and the writes of the arrays would not overlap.)
    std::vector<DPoint2> logical, real;
    logical.reserve(static_cast<std::size_t>(n));
    real.reserve(static_cast<std::size_t>(n));
    PairsFound found[4];
    for (int done = 0; done < n;) {
        const auto [bytes, held] = ar.Buffered(kPair);
        // Takes only whole pairs and no more than are still wanted, as the buffer may also hold
        // the fields that follow the points.
        const int k = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(n - done), held / kPair));
        if (k == 0) AfxThrowArchiveException(CArchiveException::endOfFile);
        const BYTE* end = bytes + k * kPair;
        logical.insert(logical.end(), StoredPoints(bytes), StoredPoints(end));
        // Both ends shift by the 16 bytes of the logical point, so the run still counts k points.
        real.insert(real.end(), StoredPoints(bytes + 2 * sizeof(double)), StoredPoints(end + 2 * sizeof(double)));
        LookOver(logical.data() + done, real.data() + done, k, found);
        // Consumed only after both copies, because the iterators read straight from the archive's
        // buffer.
        ar.Skip(k * kPair);
        done += k;
    }
    // Nothing of the object has changed up to here: an exception in the loop leaves the old points
    // and count intact.
    plotix::NoteGeometryChanged();
    m_drawPts = std::move(logical);
    m_realPts = std::move(real);
    m_ptCount = n;
    PairsRead read;
    // A not-a-number compares unequal to 0, so one bad coordinate in any set clears the flag. With
    // n = 0 the flag stays true and the extents stay inverted (x0 above x1), which a caller has to
    // expect.
    for (const PairsFound& f : found) read.finite = read.finite && f.notFinite[0] == 0 && f.notFinite[1] == 0;
    if (read.finite)
        for (const PairsFound& f : found) {
            read.x0 = std::min(read.x0, f.low[0]);
            read.y0 = std::min(read.y0, f.low[1]);
            read.x1 = std::max(read.x1, f.high[0]);
            read.y1 = std::max(read.y1, f.high[1]);
        }
    return read;
}

void CVertexObject::WritePointPairs(CArchive& ar) const
{
    thread_local std::vector<double> t_block;
    // the thread's buffer looked up once, not at every value
    std::vector<double>& block = t_block;
    // A negative count writes nothing. Otherwise both arrays must hold at least m_ptCount points.
    const std::size_t count = static_cast<std::size_t>(std::max(m_ptCount, 0));
    if (block.size() < 4 * count) block.resize(4 * count);
    double* out = block.data();
    const DPoint2* logical = m_drawPts.data();
    const DPoint2* real = m_realPts.data();
    for (std::size_t i = 0; i < count; ++i, out += 4) {
        out[0] = logical[i].x;
        out[1] = logical[i].y;
        out[2] = real[i].x;
        out[3] = real[i].y;
    }
    ar.Write(block.data(), static_cast<UINT>(4 * count * sizeof(double)));
    // Frees the thread's buffer once it exceeds 1,048,576 doubles (8 MiB, or 262,144 points), so
    // one huge shape does not hold that memory for the life of the thread.
    if (block.capacity() > (1u << 20)) std::vector<double>().swap(block);
}

int CVertexObject::LogicalToReal(CDrawObject& owner, IObjectCalibration& calib)
{
    plotix::NoteGeometryChanged();
    // Writes into the existing real array, which must already have room for m_ptCount points.
    calib.ConvertObjectPoints(m_drawPts.data(), m_realPts.data(), m_ptCount);
    // DBL_MAX in either coordinate marks a point the calibration could not convert. A three-point
    // shape also answers 3 on success, so the owner's status tells the two apart. Both outcomes
    // assign the whole status word, dropping its other bits.
    for (const DPoint2& p : m_realPts)
        if (p.x == DBL_MAX || p.y == DBL_MAX) {
            owner.m_wStatus = STATUS_COORDS_INVALID | STATUS_REAL_INVALID;
            return 3;
        }
    owner.m_wStatus = 0;
    return m_ptCount;
}

void CVertexObject::ProjectToLogical(CDrawObject& owner, const PositionLib::CoordinateSystemTransformer& t)
{
    plotix::NoteGeometryChanged();
    owner.ClearStatusBits(STATUS_COORDS_INVALID | STATUS_REAL_INVALID);
    for (int i = 0; i < m_ptCount; ++i) {
        // The view lies over the real point itself, so the transform overwrites it. If point 5
        // fails, points 0 to 4 are already projected in both arrays and the rest keep their old
        // values; the owner's status is the only sign of that.
        shr::Vec2d* v = plotix_geom::DPoint2ToVec2d(&m_realPts[i]);
        if (!t.Transform(v, v, 1)) {
            owner.m_wStatus = STATUS_COORDS_INVALID | STATUS_REAL_INVALID;
            return;
        }
        m_drawPts[i] = m_realPts[i];
    }
}

bool CVertexObject::SetPoints(CDrawObject& owner, const DPoint2* logical, const DPoint2* real, int count,
                              IUndoStep* undo)
{
    if (!logical || !real || count < 0) return false;
    // Must run before Assign, which overwrites the old points. The undo step takes the real points
    // first, the reverse of Assign's order.
    if (undo) undo->AddCoordChange(owner, m_realPts.data(), m_drawPts.data(), m_ptCount);
    Assign(logical, real, count);
    return true;
}

void CVertexObject::DrawVertexHandles(const CDrawObject& owner, GraphicsPX& g) const
{
    // The step must be at least 1 for the loop to end. With a step of 3, ten points get handles at
    // 0, 3, 6 and 9.
    const int k = VertexHandleStep(m_ptCount);
    for (int i = 0; i < m_ptCount; i += k) owner.DrawHandle(g, m_drawPts[i]);
}

void CVertexObject::GetCornerPoints(DPoint2& minX, DPoint2& maxX, DPoint2& minY, DPoint2& maxY) const
{
    // Without points the four outputs keep what the caller put in them.
    if (m_ptCount <= 0) return;
    plotix_geom::GetPointExtents(m_realPts.begin(), m_realPts.begin() + m_ptCount, minX, maxX, minY, maxY);
}

DRect CVertexObject::GetPointExtents() const { return GetDPointsBounds(m_drawPts.data(), m_ptCount); }

void CVertexObject::Transform(CDrawObject& owner, const DMat2& m)
{
    plotix::NoteGeometryChanged();
    // Only the logical points move; the real ones keep their old coordinates. The labels are
    // transformed even when there are no points.
    if (m_ptCount > 0) m.Transform(m_drawPts.data(), m_drawPts.data(), static_cast<unsigned>(m_ptCount));
    owner.GetLabels().TransformAll(m, false);
}

void CVertexObject::AppendSplinePoints(const POINT* pts, int count)
{
    if (!pts || count <= 1) return;
    // Spline points are kept apart from the vertices: neither m_ptCount nor the geometry change
    // count moves.
    for (int i = 0; i < count; ++i) m_splinePts.push_back(DPoint2(pts[i]));
}

void CVertexObject::TakeReshaped(std::vector<DPoint2> logical)
{
    plotix::NoteGeometryChanged();
    // The real points are still the old ones, perhaps of another number. RefitRealPoints has to
    // follow before anything uses the pairs.
    m_drawPts = std::move(logical);
    m_ptCount = static_cast<int>(m_drawPts.size());
}

void CVertexObject::TakeProjected(std::vector<DPoint2> pts)
{
    plotix::NoteGeometryChanged();
    m_realPts = std::move(pts);
    m_ptCount = static_cast<int>(m_realPts.size());
    // Copied from the member, since pts has been moved from by now.
    m_drawPts = m_realPts;
}

void CVertexObject::RefitRealPoints(IObjectDocument& doc)
{
    plotix::NoteGeometryChanged();
    // The copy gives the real array its new size as well as the input for the conversion in place.
    m_realPts = m_drawPts;
    doc.LogicalToMap(m_realPts.data(), m_ptCount);
}

namespace vertexobj {

void SkipLegacyBlock(CArchive& ar)
{
    int legacy = 0;
    ar >> legacy;
    CDisplayList dropped;
    // The list has to be read in full to leave the archive at the field after the block.
    dropped.Serialize(ar);
}

MeasureInput PrepareMeasure(const std::vector<DPoint2>& real, bool excludeNone)
{
    MeasureInput in;
    PrepareMeasure(real, excludeNone, in);
    return in;
}

void PrepareMeasure(const std::vector<DPoint2>& real, bool excludeNone, MeasureInput& in)
{
    in.pts.assign(real.begin(), real.end());
    // Reset because `in` may come from an earlier measure and the flag is assigned below only
    // under a condition.
    in.toGeographic = false;
    IObjectDocument* doc = GetDoc();
    IObjectCalibration& calib = doc->GetTabCalib();
    in.calibUnits = calib.GetCalibUnits();
    in.docUnits = calib.GetDocUnits();
    const int n = static_cast<int>(in.pts.size());
    // Logarithms are undone first, as the projection and the unit conversions work on plain
    // coordinates.
    calib.AntiLogPoints(in.pts.data(), n);
    // Runs only for a latitude/longitude document whose calibration is in another unit. If the
    // projection fails, the flag stays false and the points take the unit conversion below
    // instead.
    if (in.calibUnits != CALIB_LATLONG && !(excludeNone && in.calibUnits == CALIB_NONE) && in.docUnits == CALIB_LATLONG)
        in.toGeographic = calib.ProjectedToGeographic(in.pts.data(), n);
    in.geographic = in.toGeographic || in.calibUnits == CALIB_LATLONG;
    // Geographic points are in degrees already: converting them as if
    // they were still in calibration units would scale them by the unit.
    if (in.calibUnits != in.docUnits && !in.geographic) {
        // Goes through metres: 1000 feet become 304.8 and then, for kilometres, 0.3048.
        doc->ConvertPointsToMeters(in.calibUnits, in.pts.data(), n);
        doc->ConvertPointsFromMeters(in.docUnits, in.pts.data(), n);
    }
}

double GeographicLength(const MeasureInput& in, const DPoint2* pts, int count, bool closed)
{
    if (!pts || count < 2) return 0.0;
    const gcs::EllipsoidDef ellipsoid = GetDoc()->GetTabCalib().GetEllipsoid();
    const auto* p = plotix_geom::DPoint2ToVec2dConst(pts);
    double metres = gcs::GeodesicLength(ellipsoid, p, count);
    // With two points the closing leg would only retrace the line and double its length.
    if (closed && count > 2) {
        const shr::Vec2d closing[2] = {p[count - 1], p[0]};
        metres += gcs::GeodesicLength(ellipsoid, closing, 2);
    }
    // The document converts points, not lengths, so the length travels as the x of a point.
    DPoint2 length(metres, 0.0);
    GetDoc()->ConvertPointsFromMeters(GeographicLengthUnit(in.docUnits), &length, 1);
    return length.x;
}

void AddContextItems(IObjectMenu& menu, std::initializer_list<std::pair<UINT, const char16_t*>> items)
{
    // Each item goes directly before the properties item and so after the one inserted earlier,
    // which keeps the order of the list.
    for (const auto& [id, text] : items) menu.InsertBefore(ID_OBJECT_PROPERTIES, id, text);
}

CRect InflatedBounds(DRect r, double halfWidth)
{
    r.left -= halfWidth;
    r.right += halfWidth;
    r.top -= halfWidth;
    r.bottom += halfWidth;
    // Only an extent of exactly 0 is widened: a horizontal line at y = 7 with no width gets top 5
    // and bottom 9.
    if (r.right - r.left == 0) {
        r.left -= 2;
        r.right += 2;
    }
    if (r.bottom - r.top == 0) {
        r.top -= 2;
        r.bottom += 2;
    }
    return plotix_geom::RectToCRect(r);
}

void PlaceLabels(CDrawObject& obj)
{
    CDisplayList& labels = obj.GetLabels();
    // GetNext advances pos before the label is placed; entries that are not attached labels are
    // passed over.
    for (POSITION pos = labels.GetHeadPosition(); pos;)
        if (IAttachedLabel* label = AsAttachedLabel(labels.GetNext(pos))) label->PlaceAtOwner(obj);
}

}  // namespace vertexobj
