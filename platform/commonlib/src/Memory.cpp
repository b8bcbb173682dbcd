#include <commonlib/Memory.h>

#include <cstdint>

#include <sys/mman.h>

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

}  // namespace shr
