// The data-attribute field file reader: any bytes give fields or none,
// and what it reads writes back and reads again to the same fields.
#include "doc/DafFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > plotix::kMaxDafFileBytes) return 0;
    const plotix::DafFields fields =
        plotix::ParseDafText(std::string_view(reinterpret_cast<const char*>(data), size));
    const plotix::DafFields again = plotix::ParseDafText(plotix::FormatDafText(fields));
    if (again.size() != fields.size()) std::abort();
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (again[i].exportType != fields[i].exportType) std::abort();
    return 0;
}
