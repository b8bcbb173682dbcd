#include <commonlib/Memory.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>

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

// The heap policy stands aside when the user set one of the rules it would
// set, in either of the library's forms, and only then.
TEST(HeapPolicy, StandsAsideForTheUsersOwnRules)
{
    const struct {
        const char* tunables;
        const char* variable;
        bool userRules;
    } cases[] = {
        {nullptr, nullptr, false},
        {"", nullptr, false},
        {"glibc.malloc.hugetlb=1", nullptr, false},
        {"glibc.malloc.tcache_count=0:glibc.rtld.optional_static_tls=512", nullptr, false},
        {"glibc.malloc.top_pad=67108864", nullptr, true},
        {"glibc.malloc.hugetlb=1:glibc.malloc.mmap_threshold=131072", nullptr, true},
        {"glibc.malloc.trim_threshold", nullptr, true},
        {"glibc.malloc.mmap_max=0:", nullptr, true},
        {"glibc.malloc.top_padding=1:xglibc.malloc.top_pad=1", nullptr, false},
        {nullptr, "MALLOC_TOP_PAD_", true},
        {nullptr, "MALLOC_MMAP_THRESHOLD_", true},
        {nullptr, "MALLOC_TRIM_THRESHOLD_", true},
        {nullptr, "MALLOC_MMAP_MAX_", true},
        {nullptr, "MALLOC_PERTURB_", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tunables ? c.tunables : "(none)") + " " + (c.variable ? c.variable : ""));
        const auto isSet = [&](const char* name) { return c.variable && std::string(name) == c.variable; };
        EXPECT_EQ(HeapRulesSetByUser(c.tunables, isSet), c.userRules);
    }
}

}  // namespace
}  // namespace shr
