// The plain build's main for a fuzz target: it runs the target once over
// its seeds, so that every build compiles the targets and ctest runs them.
// This is not a fuzzer: the libFuzzer build (PLOTIX_FUZZ) links libFuzzer's
// own main in place of this file and explores from the same seeds.
//
//   <target> [file or folder]...
//
// LLVMFuzzerInitialize runs first where the target has one. Each argument
// is a seed file or a folder whose files (not its subfolders) are seeds,
// taken in name order. Without arguments the target gets a few built-in
// inputs: empty, a byte ramp, runs of 0x00 and 0xFF, and fixed pseudo-random
// bytes. A path that cannot be read fails the run; a crash or an abort in
// the target fails it as the target's own failure.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

using Bytes = std::vector<std::uint8_t>;

bool ReadFile(const std::filesystem::path& path, Bytes& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::vector<Bytes> BuiltInInputs()
{
    std::vector<Bytes> inputs(5);
    for (int i = 0; i < 256; ++i) inputs[1].push_back(static_cast<std::uint8_t>(i));
    inputs[2].assign(64, 0x00);
    inputs[3].assign(64, 0xFF);
    std::uint32_t state = 12345;
    for (int i = 0; i < 1024; ++i) {
        state = state * 1103515245u + 12345u;
        inputs[4].push_back(static_cast<std::uint8_t>(state >> 16));
    }
    return inputs;
}

int Run(const Bytes& input)
{
    // A copy of exactly the input's size, so that a read past its end is
    // caught by the checked builds as it is under libFuzzer.
    std::vector<std::uint8_t> copy(input);
    return LLVMFuzzerTestOneInput(copy.data(), copy.size());
}

}  // namespace

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    int runs = 0;
    if (argc < 2) {
        for (const Bytes& input : BuiltInInputs()) {
            Run(input);
            ++runs;
        }
    }
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path arg(argv[i]);
        std::vector<std::filesystem::path> files;
        std::error_code error;
        if (std::filesystem::is_directory(arg, error)) {
            for (const auto& entry : std::filesystem::directory_iterator(arg, error))
                if (entry.is_regular_file()) files.push_back(entry.path());
            std::sort(files.begin(), files.end());
        } else {
            files.push_back(arg);
        }
        if (error || files.empty()) {
            std::fprintf(stderr, "%s: no seeds in %s\n", argv[0], argv[i]);
            return 1;
        }
        for (const auto& file : files) {
            Bytes input;
            if (!ReadFile(file, input)) {
                std::fprintf(stderr, "%s: cannot read %s\n", argv[0], file.c_str());
                return 1;
            }
            Run(input);
            ++runs;
        }
    }
    std::printf("%d inputs run\n", runs);
    return 0;
}
