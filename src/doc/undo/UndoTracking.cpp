#include "UndoTracking.h"

#include "objects/Services.h"

#include <cstdint>
#include <vector>

namespace {

// A set of addresses in one array, open addressing with linear probing: a
// step records its objects by the thousand, and a node allocated for each
// would cost more than the record. Null marks a free slot, address 1 (no
// object's) one whose address was removed.
class AddressSet {
public:
    std::size_t count(const void* p) const
    {
        if (m_slots.empty()) return 0;
        for (std::size_t i = Home(p);; i = (i + 1) & Mask()) {
            if (m_slots[i] == p) return 1;
            if (!m_slots[i]) return 0;
        }
    }
    void insert(const void* p)
    {
        if ((m_filled + 1) * 4 > m_slots.size() * 3) Rebuild();
        std::size_t reuse = m_slots.size();
        for (std::size_t i = Home(p);; i = (i + 1) & Mask()) {
            if (m_slots[i] == p) return;
            if (m_slots[i] == Removed()) {
                if (reuse == m_slots.size()) reuse = i;
            } else if (!m_slots[i]) {
                if (reuse == m_slots.size()) {
                    reuse = i;
                    ++m_filled;
                }
                m_slots[reuse] = p;
                ++m_live;
                return;
            }
        }
    }
    // Starts loading the address's first place.
    void prefetch(const void* p) const
    {
        if (!m_slots.empty()) __builtin_prefetch(&m_slots[Home(p)]);
    }
    void erase(const void* p)
    {
        if (m_live == 0) return;
        for (std::size_t i = Home(p);; i = (i + 1) & Mask()) {
            if (m_slots[i] == p) {
                m_slots[i] = Removed();
                --m_live;
                return;
            }
            if (!m_slots[i]) return;
        }
    }
    void clear()
    {
        m_slots.clear();
        m_filled = m_live = 0;
    }

private:
    static const void* Removed() { return reinterpret_cast<const void*>(std::uintptr_t{1}); }
    std::size_t Mask() const { return m_slots.size() - 1; }
    std::size_t Home(const void* p) const
    {
        const auto v = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
        return static_cast<std::size_t>((v * 0x9E3779B97F4A7C15ull) >> 20) & Mask();
    }
    // Twice the live addresses' room (at least 64 slots), without the removed ones.
    void Rebuild()
    {
        std::size_t size = 64;
        while (size < (m_live + 1) * 4) size *= 2;
        std::vector<const void*> old(size, nullptr);
        old.swap(m_slots);
        m_filled = m_live = 0;
        for (const void* p : old)
            if (p && p != Removed()) insert(p);
    }

    std::vector<const void*> m_slots;  // a power of two in size
    std::size_t m_filled = 0;          // slots not free: live and removed
    std::size_t m_live = 0;
};

struct Registry : IUndoTracker {
    bool on = false;
    AddressSet addresses;

    bool IsTracked(const CDrawObject* obj) const override { return on && obj && addresses.count(obj) != 0; }
    void Forget(const CDrawObject* obj) override { addresses.erase(obj); }
    // Objects destroyed after the registry, at exit, ask nobody.
    ~Registry() { objsvc::SetUndoTracker(nullptr); }
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

}  // namespace

void SetUndoTracking(bool on)
{
    Registry& r = TheRegistry();
    r.on = on;
    r.addresses.clear();
    // The object model asks the same registry before it deletes an object.
    objsvc::SetUndoTracker(&r);
}

bool IsUndoTrackingOn() { return TheRegistry().on; }

bool IsTracked(const void* address)
{
    const Registry& r = TheRegistry();
    return r.on && address && r.addresses.count(address) != 0;
}

bool IsTrackedOk(const void* address) { return !TheRegistry().on || IsTracked(address); }

void TrackUndoAddress(const void* address)
{
    Registry& r = TheRegistry();
    if (r.on && address) r.addresses.insert(address);
}

void UntrackUndoAddress(const void* address)
{
    if (address) TheRegistry().addresses.erase(address);
}

namespace {
// How many objects ahead the set's places are fetched.
constexpr std::size_t kAhead = 16;
}  // namespace

void TrackUndoObjects(CDrawObject* const* objects, std::size_t count)
{
    Registry& r = TheRegistry();
    if (!r.on) return;
    for (std::size_t i = 0; i < count; ++i) {
        if (i + kAhead < count) r.addresses.prefetch(objects[i + kAhead]);
        if (objects[i]) r.addresses.insert(objects[i]);
    }
}

bool AreTrackedOk(CDrawObject* const* objects, std::size_t count)
{
    const Registry& r = TheRegistry();
    if (!r.on) return true;
    for (std::size_t i = 0; i < count; ++i) {
        if (i + kAhead < count) r.addresses.prefetch(objects[i + kAhead]);
        if (!objects[i] || !r.addresses.count(objects[i])) return false;
    }
    return true;
}
