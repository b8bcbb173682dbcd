// A folder of the run's own for the targets whose reader takes a path: in
// the scratch folder the test programs get (TEST_TMPDIR, removed with their
// home) or else in the system's temporary folder, named by the process and
// removed when it ends, so that no run leaves its inputs behind.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace fuzzscratch {

inline const std::filesystem::path& Folder()
{
    // Made once and never freed: the removal at exit still needs it after
    // the statics have gone.
    static const std::filesystem::path* folder = [] {
        const char* tests = std::getenv("TEST_TMPDIR");
        std::error_code ignored;
        std::filesystem::path base =
            tests && tests[0] == '/' ? std::filesystem::path(tests) : std::filesystem::temp_directory_path(ignored);
        if (base.empty()) base = "/tmp";
        auto* made = new std::filesystem::path(base / ("plotix-fuzz-" + std::to_string(::getpid())));
        std::filesystem::create_directories(*made, ignored);
        std::atexit([] {
            std::error_code ignoredToo;
            std::filesystem::remove_all(Folder(), ignoredToo);
        });
        return made;
    }();
    return *folder;
}

// A file of that folder; the same name gives the same file each time.
inline std::string File(const std::string& name) { return (Folder() / name).string(); }

}  // namespace fuzzscratch
