// What the project benchmarks share: a new project whose objects a
// benchmark adds and then saves to a scratch folder, and timed opens and
// plain reads of that file.
#pragma once

#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"
#include "doc/ProjectFile.h"
#include "doc/ProjectLimits.h"

#include "objects/AttrServices.h"

#include <plotix_err/ErrorReporter.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace benchsupport {

struct DocServices : plotix::IAttrServices {
    int GetCurrentFileVersion() const override
    {
        CPlotixDoc* doc = CPlotixDoc::GetCurrent();
        return doc ? doc->GetFileVersion() : plotix::kCurrentFileVersion;
    }
};

// A new project (0 to 100000 at 10000 map units per inch) in a scratch
// folder named after the tag; Save writes it there.
struct SavedProject {
    explicit SavedProject(const std::string& tag)
    {
        plotix_err::CErrorReporter::Instance();
        plotix::SetAttrServices(&services);
        SetDocSettings(&settings);
        doc = std::make_unique<CPlotixDoc>();
        doc->EnsureLayer();
        ResetProject(*doc);
        folder = std::filesystem::temp_directory_path() / (tag + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    ~SavedProject() { std::filesystem::remove_all(folder); }
    void Save(const char* name)
    {
        path = (folder / name).string();
        projectfile::Save(*doc, CString::FromUtf8(path));
        bytes = std::filesystem::file_size(path);
    }

    DocServices services;
    CMemoryDocSettings settings;
    std::unique_ptr<CPlotixDoc> doc;
    std::filesystem::path folder;
    std::string path;
    std::uintmax_t bytes = 0;
};

// Opens the project into a fresh document per iteration (closing it is not timed).
inline void OpenProject(benchmark::State& state, const std::string& path, std::uintmax_t bytes)
{
    for (auto _ : state) {
        auto doc = std::make_unique<CPlotixDoc>();
        if (!projectfile::Open(*doc, CString::FromUtf8(path))) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(doc->m_DispList.GetCount());
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// Reads the same file's bytes in one go.
inline void PlainRead(benchmark::State& state, const std::string& path, std::uintmax_t bytes)
{
    std::vector<char> data(bytes);
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        in.read(data.data(), static_cast<std::streamsize>(data.size()));
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

}  // namespace benchsupport
