#include <commonlib/Memory.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <new>
#include <string_view>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif

namespace shr {

std::size_t ReserveBottomMemory()
{
    constexpr std::uintptr_t kStart = 0x100000;      // above the first megabyte
    constexpr std::uintptr_t kEnd = 0x100000000ull;  // 4 GiB
    constexpr std::size_t kChunk = 0x100000;         // 1 MiB
    std::size_t reserved = 0;
    for (std::uintptr_t addr = kStart; addr < kEnd; addr += kChunk) {
        void* want = reinterpret_cast<void*>(addr);
        void* got = mmap(want, kChunk, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE,
                         -1, 0);
        if (got == MAP_FAILED) continue;
        if (got != want) {
            munmap(got, kChunk);  // an old kernel placed it elsewhere: give it back
            continue;
        }
        reserved += kChunk;
    }
    return reserved;
}

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kLargeFrom = std::size_t{4} << 20;
std::size_t HugePages(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }
}  // namespace

namespace {
// Whether one of the library's tunables ("name=value:name=value") is named
// `malloc.<rule>` for a rule in `rules`.
bool MallocTunableSet(const char* tunables, std::initializer_list<std::string_view> rules)
{
    std::string_view rest = tunables ? tunables : "";
    while (!rest.empty()) {
        const std::size_t end = rest.find(':');
        const std::string_view item = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        constexpr std::string_view kMalloc = "glibc.malloc.";
        if (item.substr(0, kMalloc.size()) != kMalloc) continue;
        std::string_view name = item.substr(kMalloc.size());
        name = name.substr(0, name.find('='));
        for (std::string_view rule : rules)
            if (name == rule) return true;
    }
    return false;
}
}  // namespace

bool HeapRulesSetByUser(const char* tunables, const std::function<bool(const char*)>& isSet)
{
    for (const char* variable : {"MALLOC_MMAP_THRESHOLD_", "MALLOC_TRIM_THRESHOLD_", "MALLOC_TOP_PAD_", "MALLOC_MMAP_MAX_"})
        if (isSet(variable)) return true;
    return MallocTunableSet(tunables, {"mmap_threshold", "trim_threshold", "top_pad", "mmap_max"});
}

bool HugeHeapSetByUser(const char* tunables) { return MallocTunableSet(tunables, {"hugetlb"}); }

namespace {
// The end of the heap advised so far; null while the heap is not advised.
std::atomic<void*> advisedHeapEnd{nullptr};

void AdviseHeapFrom(char* from, char* end)
{
    const long page = sysconf(_SC_PAGESIZE);
    const auto start = (reinterpret_cast<std::uintptr_t>(from) + static_cast<std::uintptr_t>(page) - 1) &
                       ~(static_cast<std::uintptr_t>(page) - 1);
    if (start < reinterpret_cast<std::uintptr_t>(end))
        madvise(reinterpret_cast<void*>(start), reinterpret_cast<std::uintptr_t>(end) - start, MADV_HUGEPAGE);
}
}  // namespace

void ApplyHeapPolicy()
{
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if (HeapRulesSetByUser(tunables, [](const char* name) { return std::getenv(name) != nullptr; })) return;
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    // what a trim leaves free at the top of the heap
    mallopt(M_TOP_PAD, 64 << 20);
    if (HugeHeapSetByUser(tunables)) return;
    // Grow the heap by its pad now (a block one page larger than its free
    // top, given back at once) and advise all that is still untouched.
    auto* before = static_cast<char*>(sbrk(0));
    const std::size_t top = mallinfo2().keepcost;
    void* volatile grown = malloc(top + 4096);  // volatile: kept from being folded away with its free
    free(grown);
    auto* after = static_cast<char*>(sbrk(0));
    if (before == reinterpret_cast<char*>(-1) || after <= before) return;
    AdviseHeapFrom(before, after);
    advisedHeapEnd.store(after, std::memory_order_relaxed);
}

void AdviseHeapGrowth()
{
    void* advised = advisedHeapEnd.load(std::memory_order_relaxed);
    if (!advised) return;
    void* end = sbrk(0);
    if (end == advised) return;
    if (end > advised) AdviseHeapFrom(static_cast<char*>(advised), static_cast<char*>(end));
    advisedHeapEnd.store(end, std::memory_order_relaxed);
}

void* AllocateLarge(std::size_t bytes)
{
    if (bytes < kLargeFrom) return ::operator new(bytes);
    const std::size_t size = HugePages(bytes);
    if (size < bytes || size > SIZE_MAX - kHugePage) throw std::bad_alloc();
    // map a huge page more than needed and keep the aligned part
    void* mapped = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    if (const std::size_t tail = start + kHugePage - aligned) munmap(reinterpret_cast<void*>(aligned + size), tail);
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);  // advice only: plain pages serve as well
    return reinterpret_cast<void*>(aligned);
}

void FreeLarge(void* memory, std::size_t bytes)
{
    if (!memory) return;
    if (bytes < kLargeFrom) ::operator delete(memory);
    else munmap(memory, HugePages(bytes));
}

}  // namespace shr
