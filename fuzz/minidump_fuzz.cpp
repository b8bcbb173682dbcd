// Arbitrary bytes as a minidump for the crash-report sender's crash
// location reader: counts, offsets and names outside the file.
#include "CrashLocation.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const vtcrash::CrashLocation location = vtcrash::ParseCrashLocation(data, size);
    // A module name is a cleaned file name: never longer than the name it came from.
    if (location.module.size() > 259) __builtin_trap();
    return 0;
}
