// Text helpers of the PROJ definitions that crskernel builds.
#pragma once

#include <proj.h>

#include <charconv>
#include <string>

namespace gcs::detail {

// Locale-independent shortest round-trip text of a double.
inline std::string Number(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Whether PROJ knows the ellipsoid by that name.
inline bool KnownEllipsoid(const std::string& name)
{
    for (const PJ_ELLPS* e = proj_list_ellps(); e && e->id; ++e)
        if (name == e->id) return true;
    return false;
}

}  // namespace gcs::detail
