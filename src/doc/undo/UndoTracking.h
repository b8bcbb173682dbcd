// The registry of addresses that undo records hold. A display list deletes
// an object only when no record refers to it; records check that what they
// are about to touch is still registered. The registry is process-wide and
// belongs to the UI thread.
#pragma once

#include <cstddef>

// Sets the switch and empties the set. While the switch is off every check
// passes and nothing counts as held.
void SetUndoTracking(bool on);
bool IsUndoTrackingOn();

// The address is in the set.
bool IsTracked(const void* address);
// Tracking is off, or the address is in the set.
bool IsTrackedOk(const void* address);

// Adds or removes one address; null is ignored.
void TrackUndoAddress(const void* address);
void UntrackUndoAddress(const void* address);

class CDrawObject;
// The same for the objects of a large step, with the set's places fetched
// ahead of their turn: adds every object; whether tracking is off or every
// object is in the set.
void TrackUndoObjects(CDrawObject* const* objects, std::size_t count);
bool AreTrackedOk(CDrawObject* const* objects, std::size_t count);
