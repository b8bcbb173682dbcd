/*
 * Hands out memory blocks behind opaque handles and keeps them in one mutex-guarded map from
 * handle to owning record. GlobalAlloc enters a record, GlobalLock looks it up and counts a lock,
 * GlobalUnlock counts down, and GlobalFree erases it, which frees the data. A handle that is not
 * in the map gets a failure answer and is not dereferenced.
 */
#include <winapi/GlobalMemory.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

struct Block {
    void* data = nullptr;
    SIZE_T size = 0;
    unsigned locks = 0;
    ~Block() { std::free(data); }
};

struct Blocks {
    std::mutex mutex;
    std::unordered_map<const void*, std::unique_ptr<Block>> live;
};

Blocks& Live()
{
    static Blocks blocks;
    return blocks;
}

// The block behind a handle; the caller holds the mutex.
Block* Find(HGLOBAL h)
{
    auto it = Live().live.find(h);
    return it == Live().live.end() ? nullptr : it->second.get();
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes)
{
    auto block = std::make_unique<Block>();
    // Room for at least one byte, so that even an empty block has an address.
    const SIZE_T room = bytes ? bytes : 1;
    block->data = (flags & GMEM_ZEROINIT) ? std::calloc(room, 1) : std::malloc(room);
    if (!block->data) return nullptr;
    block->size = bytes;
    // The handle is the record's address, not the data's; it is taken before the move below
    // empties the pointer.
    auto h = reinterpret_cast<HGLOBAL>(block.get());
    std::lock_guard<std::mutex> lock(Live().mutex);
    Live().live.emplace(h, std::move(block));
    return h;
}

HGLOBAL GlobalFree(HGLOBAL block)
{
    std::lock_guard<std::mutex> lock(Live().mutex);
    return Live().live.erase(block) ? nullptr : block;
}

SIZE_T GlobalSize(HGLOBAL block)
{
    std::lock_guard<std::mutex> lock(Live().mutex);
    const Block* b = Find(block);
    return b ? b->size : 0;
}

LPVOID GlobalLock(HGLOBAL block)
{
    std::lock_guard<std::mutex> lock(Live().mutex);
    Block* b = Find(block);
    if (!b) return nullptr;
    ++b->locks;
    return b->data;
}

BOOL GlobalUnlock(HGLOBAL block)
{
    std::lock_guard<std::mutex> lock(Live().mutex);
    Block* b = Find(block);
    if (!b || b->locks == 0) return FALSE;
    --b->locks;
    // FALSE at the last unlock as well as for an unknown handle, so it does not by itself mean
    // failure.
    return b->locks > 0 ? TRUE : FALSE;
}
