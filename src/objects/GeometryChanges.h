// Counts changes of geometry: every change of objects' points or bounds
// bumps it, so that indexes built before are rebuilt. An object's bounds
// count themselves (ObjectBounds); the document notes its other changes.
#pragma once

#include <cstdint>

namespace plotix {

void NoteGeometryChanged();
std::uint64_t GeometryChangeCount();

// While one lives, this thread's changes are noted once, when the last one
// ends (or before this thread reads the count): a list being loaded moves
// the count once rather than for every object and point set it reads.
class GeometryNotesHeld {
public:
    GeometryNotesHeld();
    ~GeometryNotesHeld();
    GeometryNotesHeld(const GeometryNotesHeld&) = delete;
    GeometryNotesHeld& operator=(const GeometryNotesHeld&) = delete;
};

}  // namespace plotix
