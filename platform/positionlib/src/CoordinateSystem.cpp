/*
 * Builds coordinate systems from definitions and carries points, lines, areas and boxes from one
 * to another through PROJ. The constructors that take a definition turn it into text, and Create
 * looks that text up among the recent systems before PROJ parses it. A transformer holds one
 * operation between two systems, with longitude or easting first. The line and area calls and the
 * sampled box go through the point Transform, which may spread large arrays over threads. A point
 * that fails becomes HUGE_VAL in both coordinates, and Plottable is the test for it.
 */
#include <positionlib/CoordinateSystem.h>
#include <positionlib/SameSystem.h>

#include <crskernel/GCSDef.h>
#include <crskernel/ProjContext.h>
#include <crskernel/Projection.h>

#include <proj.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace PositionLib {

namespace {

std::shared_ptr<PJ> Own(PJ* pj)
{
    return std::shared_ptr<PJ>(pj, [](PJ* p) {
        if (p) proj_destroy(p);
    });
}

shr::GString LastProjError()
{
    PJ_CONTEXT* ctx = gcs::ProjContext();
    const int err = proj_context_errno(ctx);
    const char* text = err ? proj_context_errno_string(ctx, err) : nullptr;
    return shr::GString(text && *text ? text : "unknown error");
}

// How sure PROJ must be that an EPSG system is the one read (it answers
// 70 for the same projection and datum under another name).
constexpr int kSameSystemConfidence = 70;

bool Plottable(const shr::Vec2d& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && p.x != HUGE_VAL && p.y != HUGE_VAL;
}

}  // namespace

// ------------------------------------------------------------ CoordinateSystem

CoordinateSystem::CoordinateSystem(const shr::GString& definition)
{
    Create(definition.ToUtf8());
}

CoordinateSystem::CoordinateSystem(const gcs::ProjectionDef& def)
{
    const int method = def.GetMethod();
    shr::GString reason;
    if (method > gcs::PROJ_METHOD_LOCAL && def.CheckParameters(reason) != 0) {
        m_error = reason;
        return;
    }
    const std::string text = def.ProjString();
    if (text.empty()) {
        m_error.Format(u"Unknown projection method %d.", method);
        return;
    }
    // Without +type=crs PROJ would read a +proj string as an operation, which Create turns down.
    Create(text + " +no_defs +type=crs");
}

CoordinateSystem::CoordinateSystem(const gcs::GCSDef& def) : m_name(def.GetName())
{
    const gcs::ProjectionDef* projection = def.GetProjection();
    if (!projection) {
        m_error = u"The definition has no coordinate system.";
        return;
    }
    // Handled before the checks below, since the engineering system uses neither the projection's
    // parameters nor the datum.
    if (projection->GetMethod() == gcs::PROJ_METHOD_LOCAL) {
        Create("ENGCRS[\"Local\",EDATUM[\"Local\"],CS[Cartesian,2],AXIS[\"x\",east,ORDER[1],LENGTHUNIT[\"metre\",1]],"
               "AXIS[\"y\",north,ORDER[2],LENGTHUNIT[\"metre\",1]]]");
        return;
    }
    shr::GString reason;
    if (projection->GetMethod() > gcs::PROJ_METHOD_LOCAL && projection->CheckParameters(reason) != 0) {
        m_error = reason;
        return;
    }
    if (def.GetDatum().GetConversionTarget() && def.GetDatum().CheckParameters(reason) != 0) {
        m_error = reason;
        return;
    }
    const std::string text = def.ProjString();
    if (text.empty()) {
        m_error.Format(u"Unknown projection method %d.", projection->GetMethod());
        return;
    }
    Create(text + " +no_defs +type=crs");
}

namespace {

// The systems made last, by their text: reading a definition costs PROJ
// far more than a transformation, and the same few are asked for again and
// again. Systems are not changed once made, so one serves every copy.
class RecentSystems {
public:
    // Looks for exactly the same text, so two spellings of one system are two entries. The hit
    // moves to the front: from A, B, C a search for C leaves C, A, B.
    std::shared_ptr<PJ> Find(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it =
            std::find_if(m_items.begin(), m_items.end(), [&](const auto& item) { return item.first == text; });
        if (it == m_items.end()) return nullptr;
        std::rotate(m_items.begin(), it, it + 1);  // most recent first
        return m_items.front().second;
    }
    void Add(const std::string& text, std::shared_ptr<PJ> crs)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The last entry is the one longest unused. Dropping it only releases the cache's share; a
        // CoordinateSystem that holds the system keeps it alive.
        if (m_items.size() == kKept) m_items.pop_back();
        m_items.emplace(m_items.begin(), text, std::move(crs));
    }

private:
    static constexpr std::size_t kKept = 16;
    std::mutex m_mutex;
    std::vector<std::pair<std::string, std::shared_ptr<PJ>>> m_items;
};

RecentSystems& Recent()
{
    static RecentSystems recent;
    return recent;
}

}  // namespace

// The old system and error are cleared first, so a failure leaves the system invalid with a fresh
// reason. Failures are not kept in the cache: the same bad text is parsed again each time.
void CoordinateSystem::Create(const std::string& text)
{
    m_crs.reset();
    m_error = shr::GString();
    if ((m_crs = Recent().Find(text))) return;
    PJ_CONTEXT* ctx = gcs::ProjContext();
    PJ* pj = proj_create(ctx, text.c_str());
    if (!pj) {
        m_error = shr::GString("Coordinate system not recognised: ") + LastProjError();
        return;
    }
    // proj_create also accepts things such as ellipsoids and operations. The object has no owner
    // yet, so it is destroyed by hand.
    if (!proj_is_crs(pj)) {
        proj_destroy(pj);
        m_error = u"The definition is not a coordinate system.";
        return;
    }
    m_crs = Own(pj);
    Recent().Add(text, m_crs);
}

shr::GString CoordinateSystem::GetLeafName() const
{
    if (!m_name.IsEmpty()) {
        const int bar = m_name.ReverseFind(u'|');
        return bar < 0 ? m_name : m_name.Mid(bar + 1);
    }
    const char* name = m_crs ? proj_get_name(m_crs.get()) : nullptr;
    return name ? shr::GString::FromUtf8(name) : shr::GString();
}

bool CoordinateSystem::IsGeographic() const
{
    if (!m_crs) return false;
    const PJ_TYPE t = proj_get_type(m_crs.get());
    return t == PJ_TYPE_GEOGRAPHIC_2D_CRS || t == PJ_TYPE_GEOGRAPHIC_3D_CRS || t == PJ_TYPE_GEOGRAPHIC_CRS;
}

bool IsSameSystem(const CoordinateSystem& a, const CoordinateSystem& b)
{
    if (!a.IsValid() || !b.IsValid()) return false;
    // Equal texts often share one cached system, so comparing the handles can spare the full
    // comparison. PJ_COMP_EQUIVALENT still tells axis orders apart.
    return a.Handle() == b.Handle() ||
           proj_is_equivalent_to_with_ctx(gcs::ProjContext(), a.Handle(), b.Handle(), PJ_COMP_EQUIVALENT) != 0;
}

bool CoordinateSystem::GetAreaOfUse(shr::Box2d& lonLat) const
{
    if (!m_crs) return false;
    PJ_CONTEXT* ctx = gcs::ProjContext();
    // PROJ answers -1000 for a bound it does not know
    const auto areaOf = [ctx](const PJ* crs, shr::Box2d& area) {
        double west = 0, south = 0, east = 0, north = 0;
        if (!crs || !proj_get_area_of_use(ctx, crs, &west, &south, &east, &north, nullptr) || west == -1000 ||
            south == -1000 || east == -1000 || north == -1000)
            return false;
        area = shr::Box2d(west, south, east, north);
        return true;
    };
    if (areaOf(m_crs.get(), lonLat)) return true;
    // A system read from a PROJ string: the area of the EPSG systems that
    // PROJ finds most likely to be the same one (the same as its own system,
    // when it is bound to WGS 84). Several are as likely (the same
    // projection on datums that PROJ cannot tell apart): their areas
    // together, so that no place one of them is made for counts as outside.
    const std::shared_ptr<PJ> own =
        proj_get_type(m_crs.get()) == PJ_TYPE_BOUND_CRS ? Own(proj_get_source_crs(ctx, m_crs.get())) : m_crs;
    int* confidence = nullptr;
    // PROJ sorts the matches by falling confidence, so the loop can stop at the first one below
    // the top value: 100, 100, 70 uses the first two, and 60 at the head uses none.
    PJ_OBJ_LIST* matches = own ? proj_identify(ctx, own.get(), "EPSG", nullptr, &confidence) : nullptr;
    const int count = matches ? proj_list_get_count(matches) : 0;
    bool found = false;
    for (int i = 0; i < count && confidence && confidence[i] >= kSameSystemConfidence && confidence[i] == confidence[0];
         ++i) {
        const std::shared_ptr<PJ> match = Own(proj_list_get(ctx, matches, i));
        shr::Box2d area;
        if (!areaOf(match.get(), area)) continue;
        if (!found) {
            lonLat = area;
        } else if (area.x0 <= area.x1 && lonLat.x0 <= lonLat.x1) {  // neither across the antimeridian
            lonLat = shr::Box2d(std::min(lonLat.x0, area.x0), std::min(lonLat.y0, area.y0), std::max(lonLat.x1, area.x1),
                                std::max(lonLat.y1, area.y1));
        } else {
            // With x1 below x0, minimum and maximum would not give the union, so the whole range
            // of longitudes is taken: 170 to -170 joined with 160 to 175 gives -180 to 180.
            lonLat = shr::Box2d(-180, std::min(lonLat.y0, area.y0), 180, std::max(lonLat.y1, area.y1));
        }
        found = true;
    }
    proj_int_list_destroy(confidence);
    proj_list_destroy(matches);
    return found;
}

// ------------------------------------------------------------ transformer

CoordinateSystemTransformer::CoordinateSystemTransformer(const CoordinateSystem& source, const CoordinateSystem& target)
{
    if (!source.IsValid() || !target.IsValid()) {
        m_error = !source.IsValid() ? u"The source coordinate system is not valid." : u"The target coordinate system is not valid.";
        return;
    }
    PJ_CONTEXT* ctx = gcs::ProjContext();
    PJ* op = proj_create_crs_to_crs_from_pj(ctx, source.Handle(), target.Handle(), nullptr, nullptr);
    if (!op) {
        m_error = shr::GString("No transformation between the coordinate systems: ") + LastProjError();
        return;
    }
    // Longitude first and easting first, whatever the axis order of the definitions.
    PJ* norm = proj_normalize_for_visualization(ctx, op);
    // The normalised operation is a new object, so the first is released whether or not that
    // worked.
    proj_destroy(op);
    if (!norm) {
        m_error = shr::GString("No transformation between the coordinate systems: ") + LastProjError();
        return;
    }
    m_op = Own(norm);
}

bool CoordinateSystemTransformer::IsValid(const CoordinateSystem& source, const CoordinateSystem& target,
                                          shr::GString& reason)
{
    CoordinateSystemTransformer t(source, target);
    if (!t.IsValid()) reason = t.GetError();
    return t.IsValid();
}

namespace {

// Transforms one run on one operation; false when a point failed.
bool TransformRun(PJ* op, const shr::Vec2d* in, shr::Vec2d* out, int n)
{
    // Blocks small enough to stay in the cache between the copy, PROJ and the check.
    constexpr int kBlock = 4096;
    bool ok = true;
    for (int first = 0; first < n; first += kBlock) {
        const int count = std::min(kBlock, n - first);
        shr::Vec2d* o = out + first;
        // The same array is transformed in place. Arrays that overlap only in part must not be
        // passed: writing one block could overwrite input of the next.
        if (in != out) std::memmove(o, in + first, sizeof(shr::Vec2d) * static_cast<std::size_t>(count));
        // A point with one bad coordinate is marked whole before PROJ sees it; HUGE_VAL is PROJ's
        // own mark for a bad coordinate.
        for (int i = 0; i < count; ++i)
            if (!std::isfinite(o[i].x) || !std::isfinite(o[i].y)) o[i] = shr::Vec2d(HUGE_VAL, HUGE_VAL);
        // x and y are read and written in place inside the Vec2d array, with its size as the
        // stride; the zero counts say that there is no height or time.
        proj_trans_generic(op, PJ_FWD, &o[0].x, sizeof(shr::Vec2d), static_cast<size_t>(count), &o[0].y,
                           sizeof(shr::Vec2d), static_cast<size_t>(count), nullptr, 0, 0, nullptr, 0, 0);
        for (int i = 0; i < count; ++i)
            if (!Plottable(o[i])) {
                o[i] = shr::Vec2d(HUGE_VAL, HUGE_VAL);
                ok = false;
            }
    }
    // Clears the error a failed point leaves on the operation, so that it is not taken for one of
    // a later call.
    proj_errno_reset(op);
    return ok;
}

}  // namespace

// One copy of the operation per extra thread, each on its own context
// (a PROJ context and what is made on it serve one thread at a time).
struct CoordinateSystemTransformer::Workers {
    std::vector<std::pair<PJ_CONTEXT*, PJ*>> copies;

    ~Workers()
    {
        for (auto& [ctx, op] : copies) {
            proj_destroy(op);
            proj_context_destroy(ctx);
        }
    }
};

// Adds copies until there are count of them, and keeps them for later calls. It stops early when
// PROJ cannot make a context or a copy, so the caller must go by copies.size().
std::shared_ptr<CoordinateSystemTransformer::Workers> CoordinateSystemTransformer::WorkersFor(int count) const
{
    if (!m_workers) m_workers = std::make_shared<Workers>();
    while (static_cast<int>(m_workers->copies.size()) < count) {
        PJ_CONTEXT* ctx = proj_context_create();
        if (!ctx) break;
        proj_log_level(ctx, PJ_LOG_NONE);
        PJ* copy = proj_clone(ctx, m_op.get());
        if (!copy) {
            proj_context_destroy(ctx);
            break;
        }
        m_workers->copies.emplace_back(ctx, copy);
    }
    return m_workers;
}

bool CoordinateSystemTransformer::Transform(const shr::Vec2d* in, shr::Vec2d* out, int n) const
{
    if (!m_op || n < 0 || (n > 0 && (!in || !out))) return false;
    // Asked once: the answer is read from the system each time.
    static const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // Parts of at least half the threshold: a thread's start and its stack
    // cost more than a smaller part saves.
    const int parts = n >= kParallelPoints ? std::min(cores, n / (kParallelPoints / 2)) : 1;
    // 16383 points stay on this thread; 16384 give 2 parts where there are two cores or more, and
    // 100000 on 8 cores give 8, the smaller of 8 and 12.
    if (parts <= 1) return TransformRun(m_op.get(), in, out, n);

    const std::shared_ptr<Workers> workers = WorkersFor(parts - 1);
    // Counts the copies there are, not those asked for: a failed clone gives fewer, an earlier
    // larger call more.
    const int threads = static_cast<int>(workers->copies.size()) + 1;
    // Rounded up so that no point is left over: 100001 points on 8 threads make chunks of 12501,
    // and the last thread takes 12494.
    const int chunk = (n + threads - 1) / threads;
    // char and not bool: a vector of bool packs its flags into shared bytes, which threads must
    // not write at once.
    std::vector<char> ok(static_cast<std::size_t>(threads), 1);
    std::vector<std::thread> pool;
    pool.reserve(static_cast<std::size_t>(threads - 1));
    for (int t = 1; t < threads; ++t) {
        const int first = std::min(n, t * chunk), count = std::min(chunk, n - first);
        // Copy t - 1 belongs to thread t alone; the calling thread uses m_op for the first chunk.
        PJ* op = workers->copies[static_cast<std::size_t>(t - 1)].second;
        pool.emplace_back([=, &ok] { ok[static_cast<std::size_t>(t)] = TransformRun(op, in + first, out + first, count); });
    }
    ok[0] = TransformRun(m_op.get(), in, out, std::min(chunk, n));
    for (std::thread& th : pool) th.join();
    return std::all_of(ok.begin(), ok.end(), [](char v) { return v != 0; });
}

bool CoordinateSystemTransformer::TransformPolyline(const shr::Vec2d* pts, int n, const PointRunSink& sink) const
{
    if (!m_op || n < 0) return false;
    if (n == 0) return true;
    // Clearing first lets the buffer grow without copying the old points. It keeps the largest
    // size reached.
    if (m_scratch.size() < static_cast<std::size_t>(n)) {
        m_scratch.clear();
        m_scratch.shrink_to_fit();
        m_scratch.resize(static_cast<std::size_t>(n));
    }
    shr::Vec2d* buf = m_scratch.data();
    const bool all = Transform(pts, buf, n);
    if (all) {
        // The sink sees m_scratch itself, so the points last only until the next call, and the
        // sink must not call TransformPolyline on this transformer.
        if (sink) sink(buf, n, 0u);
        return true;
    }
    int start = 0;
    while (start < n) {
        while (start < n && !Plottable(buf[start])) ++start;
        // With 6 points of which only point 2 fails, the sink gets 2 points from index 0 and 3
        // points from index 3.
        int end = start;
        while (end < n && Plottable(buf[end])) ++end;
        if (end > start && sink) sink(buf + start, end - start, static_cast<unsigned>(start));
        start = end;
    }
    return false;
}

bool CoordinateSystemTransformer::TransformPolygon(const shr::Vec2d* pts, int n, const int* partSizes, int nParts,
                                                   const PointRunSink& vertices, const RingSizeSink& sizes) const
{
    if (!m_op || n < 0 || nParts < 0 || (nParts > 0 && !partSizes)) return false;
    // Wider than int, so that many large sizes cannot overflow before the comparison with n.
    long long total = 0;
    for (int p = 0; p < nParts; ++p) {
        if (partSizes[p] < 0) return false;
        total += partSizes[p];
    }
    if (total != n) return false;
    std::vector<shr::Vec2d> buf(static_cast<std::size_t>(n));
    bool all = Transform(pts, buf.data(), n);
    std::vector<shr::Vec2d> ring;
    int first = 0;
    for (int p = 0; p < nParts; ++p) {
        const int size = partSizes[p];
        ring.clear();
        for (int i = first; i < first + size; ++i)
            if (Plottable(buf[i])) ring.push_back(buf[i]);
        // Judged on the input, because the first or last transformed point may be missing from the
        // ring.
        const bool closed = size > 1 && pts[first] == pts[first + size - 1];
        // When A fails in A B C D A, B C D is left and B is added to close it.
        if (closed && ring.size() > 1 && !(ring.front() == ring.back())) ring.push_back(ring.front());
        if (ring.size() >= 3) {
            if (vertices) vertices(ring.data(), static_cast<int>(ring.size()), static_cast<unsigned>(first));
            if (sizes) sizes(static_cast<unsigned>(ring.size()));
        } else if (size > 0) {
            // A ring too short to deliver makes the answer false even when its points all went
            // over; an empty ring does not.
            all = false;
        }
        first += size;
    }
    return all;
}

bool CoordinateSystemTransformer::TransformBounds(const double in[4], double out[4], int densify) const
{
    if (!m_op || !in || !out) return false;
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(in[i])) return false;
    if (densify < 0) densify = 0;
    // Filled here and copied at the end, so out keeps its values on failure.
    double b[4] = {0, 0, 0, 0};
    // The corners may come in either order; PROJ gets the smaller value of each pair first.
    const int ok = proj_trans_bounds(gcs::ProjContext(), m_op.get(), PJ_FWD, std::min(in[0], in[2]), std::min(in[1], in[3]),
                                     std::max(in[0], in[2]), std::max(in[1], in[3]), &b[0], &b[1], &b[2], &b[3], densify);
    proj_errno_reset(m_op.get());
    if (!ok) return false;
    for (double v : b)
        if (!std::isfinite(v)) return false;
    std::copy(b, b + 4, out);
    return true;
}

bool CoordinateSystemTransformer::Transform(const shr::Box2d& in, shr::Box2d& out) const
{
    constexpr double kBig = std::numeric_limits<double>::max();
    // Written before in is read, so in and out must not be the same box.
    out = shr::Box2d(kBig, kBig, -kBig, -kBig);
    const double box[4] = {in.x0, in.y0, in.x1, in.y1};
    if (!m_op || !std::all_of(box, box + 4, [](double v) { return std::isfinite(v); })) {
        out = kUniverseBox;
        return false;
    }
    // PROJ's bounds leave out the points that fail (a pole in a Mercator
    // target, the part of a box beyond a projection's domain), so the edges
    // are sampled first: when every point goes over, PROJ's bounds hold
    // (they follow a box across the antimeridian); otherwise the extremes of
    // the points, a failed one counting as the largest double.
    constexpr int n = kBoxEdgePoints;
    std::vector<shr::Vec2d> pts;
    pts.reserve(4 * n);
    for (int i = 0; i < n; ++i) {
        // t runs from 0 to 255/256, so an edge has its starting corner and leaves its end to the
        // next edge; no corner is taken twice.
        const double t = static_cast<double>(i) / n;
        pts.emplace_back(in.x0 + t * (in.x1 - in.x0), in.y0);
        pts.emplace_back(in.x1, in.y0 + t * (in.y1 - in.y0));
        pts.emplace_back(in.x1 - t * (in.x1 - in.x0), in.y1);
        pts.emplace_back(in.x0, in.y1 - t * (in.y1 - in.y0));
    }
    double bounds[4];
    if (Transform(pts.data(), pts.data(), static_cast<int>(pts.size())) && TransformBounds(box, bounds)) {
        out = shr::Box2d(bounds[0], bounds[1], bounds[2], bounds[3]);
        return true;
    }
    // Also reached when the points all went over but TransformBounds failed; the sampled extremes
    // then stand and the answer is true.
    bool any = false, all = true;
    for (const shr::Vec2d& p : pts) {
        const bool ok = Plottable(p);
        any = any || ok;
        all = all && ok;
        // A failed point raises only the upper bounds: x values 2 and 5 and a failure give x0 = 2
        // and x1 = the largest double.
        const double x = ok ? p.x : kBig;
        const double y = ok ? p.y : kBig;
        out.x0 = std::min(out.x0, x);
        out.y0 = std::min(out.y0, y);
        out.x1 = std::max(out.x1, x);
        out.y1 = std::max(out.y1, y);
    }
    // Without this, a box with no good point would come out as the largest double on all four
    // sides.
    if (!any) out = kUniverseBox;
    return all && any;
}

}  // namespace PositionLib
