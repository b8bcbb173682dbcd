#include <commonlib/Memory.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <new>

namespace shr {
namespace {

TEST(LargeMemory, LargeArraysHoldWhatIsWrittenAtAnySize)
{
    // below the large size, a whole number of huge pages and one past them
    for (std::size_t n : {std::size_t{1000}, std::size_t{1} << 20, (std::size_t{3} << 20) / 8 + 1}) {
        LargeVector<double> values(n, 0.5);
        for (std::size_t i = 0; i < n; i += 4097) values[i] = static_cast<double>(i);
        values.push_back(-1);
        EXPECT_EQ(values[n], -1);
        EXPECT_EQ(values[n - 1], (n - 1) % 4097 == 0 ? static_cast<double>(n - 1) : 0.5) << n;
        for (std::size_t i = 0; i < n; i += 4097) EXPECT_EQ(values[i], static_cast<double>(i));
    }
    // sizes whose rounding to whole huge pages would wrap
    for (std::size_t bytes : {SIZE_MAX, SIZE_MAX - (std::size_t{1} << 20)})
        EXPECT_THROW(AllocateLarge(bytes), std::bad_alloc);
}

}  // namespace
}  // namespace shr
