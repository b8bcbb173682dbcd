// Counts changes of geometry: every change of objects' points or bounds
// bumps it, so that indexes built before are rebuilt. An object's bounds
// count themselves (ObjectBounds); the document notes its other changes.
#pragma once

#include <cstdint>

namespace plotix {

void NoteGeometryChanged();
std::uint64_t GeometryChangeCount();

}  // namespace plotix
