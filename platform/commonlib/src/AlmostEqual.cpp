#include <commonlib/AlmostEqual.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace shr {

namespace {
// Maps a double onto a monotonic integer line, so that neighbours differ by 1.
std::int64_t Ordered(double v)
{
    std::int64_t i;
    std::memcpy(&i, &v, sizeof i);
    return i < 0 ? std::int64_t(0x8000000000000000ull) - i : i;
}
}  // namespace

bool AlmostEqual(double a, double b, int maxUlps)
{
    if (std::isnan(a) || std::isnan(b)) return false;
    if (a == b) return true;
    if (std::isinf(a) || std::isinf(b)) return false;
    const std::int64_t ia = Ordered(a), ib = Ordered(b);
    const std::uint64_t diff = ia > ib ? std::uint64_t(ia) - std::uint64_t(ib) : std::uint64_t(ib) - std::uint64_t(ia);
    return diff <= static_cast<std::uint64_t>(maxUlps < 0 ? 0 : maxUlps);
}

}  // namespace shr
