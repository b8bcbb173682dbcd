#include <commonlib/Memory.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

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

TEST(HeapPolicy, HugePagesStandAsideForTheUsersOwnRule)
{
    const struct {
        const char* tunables;
        bool set;
    } cases[] = {
        {nullptr, false},
        {"glibc.malloc.top_pad=67108864", false},
        {"glibc.malloc.hugetlb=0", true},
        {"glibc.malloc.tcache_count=0:glibc.malloc.hugetlb=1", true},
        {"glibc.malloc.hugetlbx=1:xglibc.malloc.hugetlb=1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(HugeHeapSetByUser(c.tunables), c.set) << (c.tunables ? c.tunables : "(none)");
}

// Bytes of the heap in all, and of those advised for huge pages, as the
// system lists the process's memory.
std::pair<std::size_t, std::size_t> HeapAdvised()
{
    std::ifstream maps("/proc/self/smaps");
    std::size_t all = 0, advised = 0, size = 0;
    bool heap = false;
    for (std::string line; std::getline(maps, line);) {
        if (line.find('-') < line.find(' ') && line.find(' ') != std::string::npos && line.find(':') > line.find(' ')) {
            heap = line.size() >= 6 && line.compare(line.size() - 6, 6, "[heap]") == 0;
        } else if (heap && line.rfind("Size:", 0) == 0) {
            std::istringstream(line.substr(5)) >> size;
            all += size << 10;
        } else if (heap && line.rfind("VmFlags:", 0) == 0 && line.find(" hg") != std::string::npos) {
            advised += size << 10;
        }
    }
    return {all, advised};
}

// In a process of its own: the policy applied, 96 MB of small blocks made
// as objects are, each followed by the check of the heap's growth. Exit 0
// when most of the heap is advised for huge pages (or, with the user's own
// rule, none of it), 1 when not, 2 when the heap could not be read.
int AdviceInAChild(const char* tunables)
{
    const pid_t child = fork();
    if (child == 0) {
        if (tunables) setenv("GLIBC_TUNABLES", tunables, 1);
        ApplyHeapPolicy();
        std::vector<char*> blocks;
        for (int i = 0; i < 96 * 1024; ++i) {
            blocks.push_back(new char[1000]);
            blocks.back()[0] = static_cast<char>(i);
            AdviseHeapGrowth();
        }
        const auto [all, advised] = HeapAdvised();
        if (all < (std::size_t{96} << 20)) _exit(2);
        _exit(tunables ? (advised == 0 ? 0 : 1) : (advised >= all / 10 * 9 ? 0 : 1));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HeapPolicy, TheHeapGrowsInHugePagesUnlessTheUserSetsTheRule)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps no heap of the C library's";
#endif
    EXPECT_EQ(AdviceInAChild(nullptr), 0);
    EXPECT_EQ(AdviceInAChild("glibc.malloc.hugetlb=0"), 0);
}

}  // namespace
}  // namespace shr
