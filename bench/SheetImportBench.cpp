// File Import's opening of workbooks (its choice of the file's filter, then
// the data-file table over the streaming sheet reader): small hostile
// workbooks, each of which must end with its reason within 15 s and 1 GB
// of peak memory (a cell repeated across the sheet's 16,384 columns in a
// row repeated down its 1,048,576 rows, a row repeated 2^64-1 times,
// 50,000,000 empty rows before a value, one 16 MiB shared text in 200,000
// cells, a cell's text of 200 MB and one of 1 GiB, 17,000,000 shared texts of a letter,
// 1,000,000 cells that name shared texts the workbook does not hold), and
// the program's own largest workbook, 1,048,575 rows below the names' row,
// which comes in whole. Each reports its peak memory beyond the process's
// size before it (peak_MiB) and whether it was refused (refused).
#include "ProcessMeasure.h"

#include "io/WksDoc.h"

#include <plotix_err/ErrorReporter.h>
#include <vtexchange/IoManager.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

// Opens content.xml as far as the inside of a single table; the script puts the rows between this
// and kOdsTail. Both strings reach the script as single-quoted shell arguments, so their XML may
// use double quotes only: an apostrophe would end the argument early.
const char* const kOdsHead =
    "<?xml version=\"1.0\"?><office:document-content "
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
    "<office:spreadsheet><table:table table:name=\"s\">";
// Closes the elements that kOdsHead leaves open, innermost first.
const char* const kOdsTail = "</table:table></office:spreadsheet></office:body></office:document-content>";

// Writes the workbooks once, by python3's zipfile.
struct Books {
    Books()
    {
        // Most of these workbooks are meant to be refused; with the flag cleared, the reports
        // should not put up message boxes that hold up an unattended run.
        plotix_err::CErrorReporter::Instance().ClearFlag(plotix_err::CErrorReporter::FLAG_SHOW_BOXES);
        // The process id in the name keeps two runs at the same time out of each other's folder.
        folder = std::filesystem::temp_directory_path() / ("plotix-sheet-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        const std::string script = (folder / "make.py").string();
        // The stream is a temporary, so the script is flushed and closed at the end of this
        // statement, before python3 reads it. In the script, row() writes a single row element
        // with repeat counts, which keeps the first three .ods files tiny whatever size they
        // claim. xlsx() writes the shared texts and the sheet piece by piece, and the sheets of
        // many rows come from generators, so those rows are never all held at once; force_zip64 is
        // needed for a part written this way to be able to grow past 2 GiB.
        std::ofstream(script) << "import sys, zipfile\n"
                                 "d = sys.argv[1]\n"
                                 "head, tail = sys.argv[2], sys.argv[3]\n"
                                 "def ods(name, rows):\n"
                                 "    with zipfile.ZipFile(d + '/' + name, 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                 "        z.writestr('content.xml', head + rows + tail)\n"
                                 "def row(n, c, valued):\n"
                                 "    v = ' office:value-type=\"float\" office:value=\"1\"' if valued else ''\n"
                                 "    return ('<table:table-row table:number-rows-repeated=\"%s\"><table:table-cell '\n"
                                 "            'table:number-columns-repeated=\"%s\"%s/></table:table-row>' % (n, c, v))\n"
                                 "ods('grid.ods', row(1048576, 16384, True))\n"
                                 "ods('endless.ods', row(18446744073709551615, 1, True))\n"
                                 "ods('below.ods', row(50000000, 1, False) + row(1, 2, True))\n"
                                 "ods('text.ods', '<table:table-row><table:table-cell office:value-type=\"string\">'\n"
                                 "    '<text:p>' + 'x' * 200000000 + '</text:p></table:table-cell></table:table-row>')\n"
                                 "M = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'\n"
                                 "R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'\n"
                                 "P = 'http://schemas.openxmlformats.org/package/2006/relationships'\n"
                                 "T = 'application/vnd.openxmlformats-officedocument.spreadsheetml.'\n"
                                 "def rel(i, t, target):\n"
                                 "    return '<Relationship Id=\"%s\" Type=\"%s/%s\" Target=\"%s\"/>' % (i, R, t, target)\n"
                                 "def xlsx(name, shared, rows):\n"
                                 "    with zipfile.ZipFile(d + '/' + name, 'w', zipfile.ZIP_DEFLATED, compresslevel=1) as z:\n"
                                 "        z.writestr('[Content_Types].xml', '<Types xmlns=\"http://schemas.openxmlformats.org/'\n"
                                 "                   'package/2006/content-types\"><Default Extension=\"xml\" '\n"
                                 "                   'ContentType=\"application/xml\"/><Override PartName=\"/xl/workbook.xml\" '\n"
                                 "                   'ContentType=\"%ssheet.main+xml\"/></Types>' % T)\n"
                                 "        z.writestr('_rels/.rels', '<Relationships xmlns=\"%s\">%s</Relationships>'\n"
                                 "                   % (P, rel('rId1', 'officeDocument', 'xl/workbook.xml')))\n"
                                 "        z.writestr('xl/_rels/workbook.xml.rels', '<Relationships xmlns=\"%s\">%s%s</Relationships>'\n"
                                 "                   % (P, rel('rId1', 'worksheet', 'worksheets/sheet1.xml'),\n"
                                 "                      rel('rId2', 'sharedStrings', 'sharedStrings.xml')))\n"
                                 "        z.writestr('xl/workbook.xml', '<workbook xmlns=\"%s\" xmlns:r=\"%s\"><sheets><sheet '\n"
                                 "                   'name=\"s\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>' % (M, R))\n"
                                 "        if shared:\n"
                                 "            with z.open('xl/sharedStrings.xml', 'w', force_zip64=True) as f:\n"
                                 "                f.write(('<sst xmlns=\"%s\">' % M).encode())\n"
                                 "                for s in shared: f.write(s.encode())\n"
                                 "                f.write(b'</sst>')\n"
                                 "        with z.open('xl/worksheets/sheet1.xml', 'w', force_zip64=True) as f:\n"
                                 "            f.write(('<worksheet xmlns=\"%s\"><sheetData>' % M).encode())\n"
                                 "            for r in rows: f.write(r.encode())\n"
                                 "            f.write(b'</sheetData></worksheet>')\n"
                                 "xlsx('text.xlsx', None, ['<row r=\"1\"><c t=\"inlineStr\"><is><t>'] + ['x' * (1 << 20)] * 1024 +\n"
                                 "     ['</t></is></c></row>'])\n"
                                 "xlsx('texts.xlsx', ['<si><t>x</t></si>' * 1000000] * 17, ['<row r=\"1\"><c t=\"s\"><v>0</v></c></row>'])\n"
                                 "xlsx('missing.xlsx', ['<si><t>x</t></si>'], ('<row r=\"%d\"><c t=\"s\"><v>%d</v></c></row>' % (r, r)\n"
                                 "     for r in range(1, 1000001)))\n"
                                 "xlsx('shared.xlsx', ['<si><t>' + 'x' * (1 << 24) + '</t></si>'], ('<row r=\"%d\"><c t=\"s\"><v>0</v></c></row>' % r "
                                 "for r in range(1, 200001)))\n"
                                 "xlsx('all.xlsx', None, ['<row r=\"1\"><c t=\"inlineStr\"><is><t>X</t></is></c>"
                                 "<c t=\"inlineStr\"><is><t>Y</t></is></c></row>'] + ['<row r=\"%d\"><c><v>%.4f</v></c>"
                                 "<c><v>%.2f</v></c></row>' % (r, 1 + (r % 10000) * 0.0005, 1 + (r // 10000) * 0.01) "
                                 "for r in range(2, 1048577)])\n";
        // The script takes the folder as argv[1], the head as argv[2] and the tail as argv[3];
        // this order must match the top of the script.
        const std::string command = "/usr/bin/python3 '" + script + "' '" + folder.string() + "' '" + kOdsHead + "' '" +
                                    kOdsTail + "'";
        // A nonzero status means that python3 is absent or that the script stopped part way, so
        // some workbooks may not exist and no measurement would mean anything.
        if (std::system(command.c_str()) != 0) std::abort();  // no workbook to open
    }
    ~Books() { std::filesystem::remove_all(folder); }
    std::filesystem::path folder;
};

Books& Shared()
{
    // Built once, on the first call, and removed with its folder when the program exits normally.
    static Books books;
    return books;
}

// Opens the workbook as File Import does: the filter that reads it, then
// the table of a workbook's filter, its cells kept until the end of the
// measure.
void Open(benchmark::State& state, const char* name, bool refused)
{
    // The first benchmark to get here has all the workbooks written, which takes long; it happens
    // before the timed loop and so does not count.
    const std::string path = (Shared().folder / name).string();
    vtio::IoFilterList filters;
    // The filter list is loaded once and is not part of the time. An error set before the loop
    // makes the benchmark library run no iteration.
    if (!filters.LoadImportFilters(vtio::kImportKindMask, VTIO_INI)) state.SkipWithError("no filters");
    long peak = 0;
    bool wasRefused = false;
    for (auto _ : state) {
        state.PauseTiming();
        // With the clock stopped, the peak is set back and read at once, so that before stands for
        // the process as it is now and not for the peak of an earlier workbook.
        bench_measure::ResetPeak();
        const long before = bench_measure::PeakKiB();
        state.ResumeTiming();
        {
            // This block sets what is measured: the table and its cells are still alive when the
            // peak is read at its end, and their destructors run after PauseTiming, so freeing
            // them is not timed.
            vtio::IoManager io;
            vtio::IoFilterList candidates;
            const int index = io.MatchFilter(CString::FromUtf8(path), filters, candidates, true);
            const std::unique_ptr<wkslib2::IDataWorksheet> table = CreateWksDoc();
            plotix_err::CErrorReporter::Instance().AllowRepeatedMessages();
            // The order of the tests matters. A negative index means that no filter matched and
            // must be caught before the cast, which would turn it into a huge subscript.
            // OpenDataFile runs only when the filter found is a worksheet filter; otherwise the
            // workbook counts as refused without being opened.
            wasRefused = index < 0 || !(filters[static_cast<std::size_t>(index)].kind & vtio::FILTER_WORKSHEET) ||
                         !table->OpenDataFile(CString::FromUtf8(path), CString(), 0, nullptr);
            state.PauseTiming();
            // The largest growth of all iterations is kept, in KiB.
            peak = std::max(peak, bench_measure::PeakKiB() - before);
        }
        state.ResumeTiming();
    }
    // Checked both ways, on the last iteration's outcome: a workbook that should be refused but
    // opens is an error, and so is one that should open but is refused.
    if (wasRefused != refused) state.SkipWithError(refused ? "not refused" : "refused");
    // KiB to MiB: a growth of 524288 KiB is reported as 512.
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024;
    state.counters["refused"] = wasRefused;
}

// 1048576 rows of 16384 cells are 2^34, about 17 billion cells; even one byte for each would take
// 16 GiB.
void BM_GridOfOneCell(benchmark::State& state) { Open(state, "grid.ods", true); }
// The repeat count, 18446744073709551615, is the largest 64-bit unsigned value, so adding even one
// row to it in that type wraps around to 0.
void BM_RowRepeatedWithoutEnd(benchmark::State& state) { Open(state, "endless.ods", true); }
// The only values are two cells in the row after the 50000000 empty ones.
void BM_EmptyRowsBeforeAValue(benchmark::State& state) { Open(state, "below.ods", true); }
// A copy of the 16 MiB text for each of the 200000 cells would come to more than 3 TB, though the
// file holds the text once.
void BM_OneSharedTextInEveryRow(benchmark::State& state) { Open(state, "shared.xlsx", true); }
void BM_ACellOf200MB(benchmark::State& state) { Open(state, "text.ods", true); }
// The cell's text is written as 1024 pieces of 1 MiB within one element.
void BM_ACellOf1GiB(benchmark::State& state) { Open(state, "text.xlsx", true); }
// The sheet itself has one cell, naming text 0; the load is all in the table of shared texts.
void BM_SeventeenMillionSharedTexts(benchmark::State& state) { Open(state, "texts.xlsx", true); }
// Row r names shared text r, from 1 to 1000000, while the workbook holds a single text, number 0,
// so each look-up misses.
void BM_CellsOfMissingSharedTexts(benchmark::State& state) { Open(state, "missing.xlsx", true); }
// The one workbook that must open. Row 1 holds the names X and Y, and rows 2 to 1048576 hold
// numbers: row 2 has 1.0010 and 1.00, row 10000 has 1.0000 and 1.01.
void BM_EveryRowOfAWorkbook(benchmark::State& state) { Open(state, "all.xlsx", false); }

}  // namespace

// A fixed count keeps the library from choosing its own number of iterations; peak_MiB is the
// largest of the three.
BENCHMARK(BM_GridOfOneCell)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RowRepeatedWithoutEnd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_EmptyRowsBeforeAValue)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OneSharedTextInEveryRow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ACellOf200MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ACellOf1GiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SeventeenMillionSharedTexts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CellsOfMissingSharedTexts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// One pass only, so time and peak both come from a single opening of the full sheet.
BENCHMARK(BM_EveryRowOfAWorkbook)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_MAIN();
