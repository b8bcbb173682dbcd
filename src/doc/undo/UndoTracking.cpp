#include "UndoTracking.h"

#include "objects/Services.h"

#include <unordered_set>

namespace {

struct Registry : IUndoTracker {
    bool on = false;
    std::unordered_set<const void*> addresses;

    bool IsTracked(const CDrawObject* obj) const override { return on && obj && addresses.count(obj) != 0; }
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
