// Address-space helpers of commonlib.
#pragma once

#include <cstddef>

namespace shr {

// Reserves the free parts of the bottom 4 GiB of the address space (no
// access, no memory committed), so that later allocations lie above it and
// pointer truncation shows at once. Returns the number of bytes reserved.
std::size_t ReserveBottomMemory();

}  // namespace shr
