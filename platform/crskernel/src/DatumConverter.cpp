/*
 * Converts points in place from one datum to another through a PROJ operation, with longitude in x
 * and latitude in y. Initialize builds the operation from m_source and m_dest and has to succeed
 * before Convert can transform anything. Initialize, Flush and the destructor all go through
 * Release, so at most one operation is owned at a time.
 */
#include <crskernel/DatumConverter.h>

#include <crskernel/ProjContext.h>

#include <proj.h>

#include <cmath>

namespace gcs {

namespace {

PJ* GeographicOf(const DatumDef& datum, shr::GString& error)
{
    shr::GString reason;
    if (datum.CheckParameters(reason) != 0) {
        error = reason;
        return nullptr;
    }
    const std::string text = "+proj=longlat " + datum.ProjTerms() + " +no_defs +type=crs";
    PJ* crs = proj_create(ProjContext(), text.c_str());
    if (!crs) error = u"The datum was refused by the coordinate library.";
    return crs;
}

}  // namespace

DatumConverter::~DatumConverter()
{
    Release();
}

void DatumConverter::Release()
{
    if (m_op) proj_destroy(m_op);
    m_op = nullptr;
}

void DatumConverter::Flush()
{
    Release();
    m_source.Flush();
    m_dest.Flush();
    m_unplottable = false;
    m_lastError = shr::GString();
}

bool DatumConverter::Initialize()
{
    Release();
    m_lastError = shr::GString();
    PJ* from = GeographicOf(m_source, m_lastError);
    // Skipped when the source datum fails, so m_lastError keeps the source's reason.
    PJ* to = from ? GeographicOf(m_dest, m_lastError) : nullptr;
    if (from && to) {
        PJ_CONTEXT* ctx = ProjContext();
        if (PJ* op = proj_create_crs_to_crs_from_pj(ctx, from, to, nullptr, nullptr)) {
            // PROJ returns a second object here, with longitude before latitude, so the first one
            // is destroyed at once.
            m_op = proj_normalize_for_visualization(ctx, op);
            proj_destroy(op);
        }
        if (!m_op) m_lastError = u"No conversion between the two datums.";
    }
    if (from) proj_destroy(from);
    if (to) proj_destroy(to);
    return m_op != nullptr;
}

void DatumConverter::Convert(shr::Vec2d* pts, int n)
{
    m_unplottable = false;
    if (!pts || n <= 0) return;
    if (!m_op) {
        m_unplottable = true;
        return;
    }
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(pts[i].x) || !std::isfinite(pts[i].y)) pts[i] = shr::Vec2d(HUGE_VAL, HUGE_VAL);
    proj_trans_generic(m_op, PJ_FWD, &pts[0].x, sizeof(shr::Vec2d), static_cast<size_t>(n), &pts[0].y,
                       sizeof(shr::Vec2d), static_cast<size_t>(n), nullptr, 0, 0, nullptr, 0, 0);
    // A failed point leaves its error code on the operation; clearing it keeps the next call from
    // starting with it.
    proj_errno_reset(m_op);
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(pts[i].x) || !std::isfinite(pts[i].y) || pts[i].x == HUGE_VAL || pts[i].y == HUGE_VAL) {
            pts[i] = shr::Vec2d(HUGE_VAL, HUGE_VAL);
            m_unplottable = true;
        }
}

}  // namespace gcs
