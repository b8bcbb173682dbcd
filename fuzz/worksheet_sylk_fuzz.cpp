// Arbitrary bytes into the worksheet engine's SYLK reader: a sheet or an
// error code, never a crash, a hang or a cell beyond the sheet's limits.
// Seeds: platform/sheetlib2/tests/data/seeds.
#include "../platform/sheetlib2/src/Internal.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    wks2::Sheet sheet;
    int error = wks2::WKS_ERR_NONE;
    if (wks2::ReadSylk(std::string(reinterpret_cast<const char*>(data), size), sheet, error)) {
        int r1, c1, r2, c2;
        if (sheet.UsedLimits(r1, c1, r2, c2) && (r2 >= wks2::WKS_MAX_ROWS || c2 >= wks2::WKS_MAX_COLUMNS)) __builtin_trap();
    }
    return 0;
}
