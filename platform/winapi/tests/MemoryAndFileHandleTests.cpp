/*
 * Exercises the global memory calls, _lread and _lwrite on plain POSIX descriptors, and
 * CReplacingFile in a real folder under /tmp. The tests share no state: each makes its own blocks,
 * file or folder and removes them at its end. A failed ASSERT leaves the test at once, so what it
 * made by then stays behind.
 */
#include <winapi/Files.h>
#include <winapi/GlobalMemory.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(GlobalMemory, BlocksHoldTheirBytesAndRefuseStaleHandles)
{
    HGLOBAL h = GlobalAlloc(GHND, 16);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 16u);
    auto* p = static_cast<unsigned char*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], 0) << i;  // zeroed
    std::memcpy(p, "0123456789abcdef", 16);
    EXPECT_EQ(GlobalLock(h), p);  // the same block, locked twice
    EXPECT_TRUE(GlobalUnlock(h));
    // Two locks are open before the first unlock, which returns TRUE because one remains; this one
    // brings the count to zero and returns FALSE, which is no error.
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(std::memcmp(GlobalLock(h), "0123456789abcdef", 16), 0);
    GlobalUnlock(h);

    // GlobalFree answers null on success and hands the handle back on failure, so the same call
    // gives null here and h when it is repeated below.
    EXPECT_EQ(GlobalFree(h), nullptr);
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalFree(h), h);
    EXPECT_EQ(GlobalSize(nullptr), 0u);

    // A block of zero bytes is still a block. Its size of 0 equals the answer for a stale handle,
    // so only the non-null handle and pointer tell the two apart.
    HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(GlobalSize(empty), 0u);
    EXPECT_NE(GlobalLock(empty), nullptr);
    GlobalUnlock(empty);
    GlobalFree(empty);

    // Any bytes added to this size for bookkeeping would wrap round to a small number, so the
    // request must fail.
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, std::numeric_limits<SIZE_T>::max()), nullptr);
}

TEST(FileHandles, ReadAndWriteMoveEveryByteOrReportTheError)
{
    char name[] = "/tmp/winapi-lread-XXXXXX";
    // mkstemp puts the real name into the array in place; the later open and unlink rely on that.
    const HFILE fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    const std::string text = "line one\nline two\n";
    EXPECT_EQ(_lwrite(fd, text.data(), static_cast<UINT>(text.size())), text.size());
    EXPECT_EQ(_lwrite(fd, text.data(), 0), 0u);
    ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
    char buffer[64] = {};
    // Asking for more than the file holds gives what there is.
    EXPECT_EQ(_lread(fd, buffer, sizeof buffer), text.size());
    EXPECT_EQ(std::string(buffer, text.size()), text);
    EXPECT_EQ(_lread(fd, buffer, sizeof buffer), 0u);  // at the end
    ::close(fd);

    const HFILE readOnly = ::open(name, O_RDONLY);
    ASSERT_GE(readOnly, 0);
    EXPECT_EQ(_lwrite(readOnly, text.data(), 4), HFILE_ERROR);
    ::close(readOnly);
    // Nothing was opened since the close, so the number still names no descriptor.
    EXPECT_EQ(_lread(readOnly, buffer, 4), HFILE_ERROR);  // closed
    ::unlink(name);
}

// A process killed while it writes a replacing file leaves the old file
// whole and nothing beside it; one that commits replaces it.
TEST(ReplacingFiles, AKilledWriterLeavesNothingBehind)
{
    char folder[] = "/tmp/winapi-replace-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::filesystem::path dir(folder);
    const std::filesystem::path target = dir / "project.pjt";
    {
        std::ofstream(target) << "old";
    }
    // The killed round comes first, while the target still holds the 3 bytes of "old"; the
    // committing round then replaces them.
    for (bool commit : {false, true}) {
        SCOPED_TRACE(commit);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            winapi::CReplacingFile out;
            if (!out.Open(target)) ::_exit(2);
            const std::string block(1 << 20, 'x');
            for (int i = 0; i < 8; ++i) _lwrite(out.Descriptor(), block.data(), static_cast<UINT>(block.size()));
            if (commit && !out.Commit()) ::_exit(3);
            // SIGKILL lets no destructor run, so the child cannot tidy up after itself. The count
            // of one file below therefore shows that the unfinished data had no name in the
            // folder.
            if (!commit) ::kill(::getpid(), SIGKILL);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // An exit code of 2 or 3 counts as 0 here. In the committing round it is the size check
        // that shows such a failure: 8 blocks of 1 MiB make 8u << 20 bytes.
        EXPECT_EQ(WIFSIGNALED(status) ? WTERMSIG(status) : 0, commit ? 0 : SIGKILL);
        int files = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++files;
        EXPECT_EQ(files, 1);
        EXPECT_EQ(std::filesystem::file_size(target), commit ? 8u << 20 : 3u);
    }
    std::filesystem::remove_all(dir);
}
