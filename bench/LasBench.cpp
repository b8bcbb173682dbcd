// Reading a LAS well log of 1,000,000 samples in 5 curves beside a bare
// line split and std::from_chars of the same file (target: within 2x).
#include <welllog/Las.h>

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Compares the program's LAS reader with a minimal parser on one generated log. LogPath writes the
// file on its first call and returns the same path afterwards, so both benchmarks read identical
// bytes. Each pass opens the file afresh, and both count kRows * 5 values, so the item rates
// compare directly.
constexpr int kRows = 1000000;

const std::string& LogPath()
{
    static const std::string path = [] {
        const std::string p = (std::filesystem::temp_directory_path() / "plotix-bench.las").string();
        std::ofstream out(p, std::ios::binary);
        out << "~VERSION INFORMATION\n VERS. 2.0 : x\n WRAP. NO : y\n~WELL INFORMATION\n NULL. -999.25 : n\n"
               "~CURVE INFORMATION\n DEPT.M : d\n GR.GAPI : g\n RHOB.K/M3 : r\n NPHI.V/V : n\n DT.US/M : t\n~A\n";
        char line[128];
        for (int i = 0; i < kRows; ++i) {
            // Row 1 reads 1000.25 20.5000 2.3100 0.1200 90.7000. The longest line is far below 128
            // characters, so n is the count really stored in the buffer. No value equals the
            // header's NULL of -999.25.
            const int n = std::snprintf(line, sizeof line, "%.2f %.4f %.4f %.4f %.4f\n", 1000 + i * 0.25, 20 + i % 97 * 0.5,
                                        2.3 + i % 13 * 0.01, 0.1 + i % 7 * 0.02, 90 + i % 31 * 0.7);
            out.write(line, n);
        }
        // The stream is closed as the lambda returns, so the whole file is written before a reader
        // opens it.
        return p;
    }();
    return path;
}

void BM_LasReaderOpen(benchmark::State& state)
{
    const std::string& path = LogPath();
    for (auto _ : state) {
        vtlas::CLasReader reader;
        if (reader.Open(path) != vtlas::LAS_OK) state.SkipWithError("open failed");
        vtlas::CLasSection a;
        reader.GetSection("A", a);
        benchmark::DoNotOptimize(a.m_Curves.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows * 5);
}
BENCHMARK(BM_LasReaderOpen)->Unit(benchmark::kMillisecond);

// The yardstick: read the file, split its data lines, parse every value.
void BM_SplitAndFromChars(benchmark::State& state)
{
    const std::string& path = LogPath();
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::string line;
        std::vector<std::vector<double>> columns(5);
        bool data = false;
        while (std::getline(in, line)) {
            if (!data) {
                // Header lines are passed over up to and including the one that starts with ~A;
                // values begin on the next line.
                data = line.rfind("~A", 0) == 0;
                continue;
            }
            const char* p = line.data();
            const char* end = p + line.size();
            for (int c = 0; c < 5 && p < end; ++c) {
                while (p < end && *p == ' ') ++p;
                // from_chars does not skip leading blanks, hence the loop above. It returns where
                // the number ended, from which the next column continues.
                double v = 0;
                p = std::from_chars(p, end, v).ptr;
                columns[c].push_back(v);
            }
        }
        benchmark::DoNotOptimize(columns.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows * 5);
}
BENCHMARK(BM_SplitAndFromChars)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
