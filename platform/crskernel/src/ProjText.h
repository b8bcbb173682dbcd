// Text helpers of the PROJ definitions that crskernel builds.
#pragma once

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

}  // namespace gcs::detail
