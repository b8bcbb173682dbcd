// Every test program runs with a home folder and XDG folders of its own, in
// a fresh temporary folder that is removed when the program ends, so that no
// test reads or writes the user's real settings, data or desktop entries.
// Child processes that the tests start inherit them. GoogleTest's TempDir()
// points into it too, so that cases run side by side as processes of their
// own never share a scratch folder of a fixed name.
//
// Text is measured and drawn in the tests' own fonts: fontconfig reads
// testing/fonts/fonts.conf instead of the machine's configuration, so that
// label extents, stored projects and pictures come out the same whatever
// fonts the machine has installed (the program itself keeps the system's).
//
// The folders are set by a constructor that runs before the static
// initialisers of the test files (some of which point a variable of their
// own into the temporary home), which is why nothing here needs a static
// initialiser itself.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

char g_root[4096];
pid_t g_owner = 0;

void RemoveTemporaryHome()
{
    // Only the test program itself, not a child that ends through exit().
    if (getpid() != g_owner || !g_root[0]) return;
    std::error_code ignored;
    std::filesystem::remove_all(g_root, ignored);
}

__attribute__((constructor(101))) void UseTemporaryUserFolders()
{
    const char* temp = std::getenv("TMPDIR");
    const int length = std::snprintf(g_root, sizeof g_root, "%s/plotix-test-home-XXXXXX",
                                     temp && temp[0] == '/' ? temp : "/tmp");
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof g_root || !mkdtemp(g_root)) {
        std::perror("no temporary home folder for the tests");
        std::abort();  // never run in the user's own home
    }
    g_owner = getpid();
    setenv("HOME", g_root, 1);
    const struct {
        const char* variable;
        const char* name;
    } folders[] = {{"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"},       {"XDG_CACHE_HOME", "cache"},
                   {"XDG_STATE_HOME", "state"},   {"XDG_RUNTIME_DIR", "runtime"}, {"TEST_TMPDIR", "tmp"}};
    for (const auto& folder : folders) {
        char path[sizeof g_root + 16];
        std::snprintf(path, sizeof path, "%s/%s", g_root, folder.name);
        mkdir(path, 0700);
        setenv(folder.variable, path, 1);
    }
    setenv("FONTCONFIG_FILE", PLOTIX_TEST_FONTS_CONF, 1);
    std::atexit(RemoveTemporaryHome);
}

}  // namespace
