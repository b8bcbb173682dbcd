// Address-space helpers of commonlib.
#pragma once

#include <cstddef>
#include <functional>
#include <new>
#include <utility>
#include <vector>

namespace shr {

// Reserves the free parts of the bottom 4 GiB of the address space (no
// access, no memory committed), so that later allocations lie above it and
// pointer truncation shows at once. Returns the number of bytes reserved.
std::size_t ReserveBottomMemory();

// How the C library's heap serves the program, set once at its start: the
// program builds and frees tens of megabytes of objects, cells and points
// command after command. The library starts by mapping every block of 128
// KB or more on its own and by giving freed memory back to the system as
// soon as 128 KB lie free at the top of the heap, and moves both limits up
// as blocks are freed, so that the next command faulted its memory in anew
// or not depending on what earlier commands had freed; a trim left 128 KB.
// The heap starts where that rule ends: blocks below 32 MB come from the
// heap, and 64 MB stay free there for the next command, also after a
// command that freed more. A user who sets one of the library's own rules
// for these sizes (GLIBC_TUNABLES glibc.malloc.mmap_threshold,
// trim_threshold, top_pad or mmap_max, or MALLOC_MMAP_THRESHOLD_,
// MALLOC_TRIM_THRESHOLD_, MALLOC_TOP_PAD_ or MALLOC_MMAP_MAX_) keeps the
// library's rules as set: the policy then sets nothing.
//
// The heap's memory also comes in huge pages where the system offers them
// (transparent huge pages on request): filling a fresh part of the heap
// then costs a page fault every 2 MB rather than every 4 KB, which is most
// of what opening a large project costs. The heap grows by 64 MB at once
// (the pad above); each new part is advised as soon as AdviseHeapGrowth is
// next called, before much of it is touched. A user who sets
// glibc.malloc.hugetlb in GLIBC_TUNABLES keeps the library's rule for it.
void ApplyHeapPolicy();
// Advises for huge pages what the heap has grown by since the last call;
// costs a comparison when it has not grown. For the places where many
// objects are made one after the other (objects joining the drawing).
void AdviseHeapGrowth();
// Whether the tunables string (may be null) sets glibc.malloc.hugetlb.
bool HugeHeapSetByUser(const char* tunables);
// Whether the tunables string (GLIBC_TUNABLES, may be null) or one of the
// environment variables that `isSet` answers for names a rule that
// ApplyHeapPolicy would set.
bool HeapRulesSetByUser(const char* tunables, const std::function<bool(const char*)>& isSet);

// Memory for blocks of many megabytes (pictures, arrays of millions of
// entries): from a few megabytes on, whole huge pages where the system
// offers them, so that filling a fresh block costs a page fault every 2 MB
// rather than every 4 KB; smaller blocks come from the heap.
void* AllocateLarge(std::size_t bytes);  // throws std::bad_alloc
void FreeLarge(void* memory, std::size_t bytes);

template <class T>
struct LargeAllocator {
    using value_type = T;
    LargeAllocator() = default;
    template <class U>
    LargeAllocator(const LargeAllocator<U>&)
    {
    }
    T* allocate(std::size_t n) { return static_cast<T*>(AllocateLarge(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) { FreeLarge(p, n * sizeof(T)); }
    // entries made without a value are left as they come (the arrays are
    // filled before they are read), others as given
    template <class U>
    void construct(U* p) noexcept(noexcept(::new (static_cast<void*>(p)) U))
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const LargeAllocator<U>&) const
    {
        return true;
    }
};
template <class T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

}  // namespace shr
