// Arbitrary bytes into the worksheet engine's delimited-text reader (the
// reader of data text, CSV, tab-separated and Unicode text) with each of its
// delimiters. Every input must end in a sheet or an error code, never in a
// crash, a hang or an unbounded allocation. Seeds: platform/sheetlib2/tests/data/seeds.
#include "../platform/sheetlib2/src/Internal.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (char16_t delimiter : {u'\0', u',', u'\t'}) {
        wks2::Sheet sheet;
        int error = wks2::WKS_ERR_NONE;
        if (wks2::ReadDelimitedText(bytes, delimiter, sheet, error)) {
            int r1, c1, r2, c2;
            if (sheet.UsedLimits(r1, c1, r2, c2) && (r2 >= wks2::WKS_MAX_ROWS || c2 >= wks2::WKS_MAX_COLUMNS)) __builtin_trap();
        }
    }
    return 0;
}
