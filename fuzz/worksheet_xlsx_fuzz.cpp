// Arbitrary bytes as an XLSX workbook into the worksheet engine: the sheet
// list, then the first sheet's cells. Each input must end in a sheet or an
// error code, never a crash, a hang or an allocation beyond the part budget.
// The reader takes a file, so each input goes to a file of its own first.
// Seeds: platform/sheetlib2/tests/data/seeds.
#include "FuzzScratch.h"

#include "../platform/sheetlib2/src/Internal.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = fuzzscratch::File("input.xlsx");
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    const shr::GString file(path.c_str());
    std::vector<shr::GString> names;
    int error = wks2::WKS_ERR_NONE;
    wks2::ListXlsxSheets(file, names, error);
    wks2::Sheet sheet;
    shr::GString chosen;
    wks2::ReadXlsx(file, shr::GString(), sheet, chosen, error);
    return 0;
}
