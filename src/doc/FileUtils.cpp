/*
 * Moves small amounts of data between files, windows and global memory. Each routine releases the
 * handles and locks it takes itself, on failure too; file handles passed in stay open.
 */
#include "FileUtils.h"

#include <mfcwnd/CWnd.h>
#include <plotix_err/ErrorReporter.h>

#include <cstring>

#include <fcntl.h>
#include <plotix_err/MessageIds.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr off_t kMaxSmallTextFile = 500;

void ReportSmallTextFile(const CString& path)
{
    plotix_err::CErrorReporter::Instance().ErrorMsg(plotix_err::FmtMsg(plotix_err::MSG_TEXT_FILE_UNREADABLE, path),
                                                    nullptr, plotix_err::SourceName(__FILE__), __LINE__);
}

}  // namespace

bool LoadSmallTextFileIntoWindow(CWnd* window, const CString& path)
{
    // Not blocking on open keeps a pipe of that name from hanging here.
    const int fd = ::open(winapi::ToFsPath(path.GetString()).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};
    // The order matters: fstat runs only on an open descriptor, and the type and size are looked
    // at only when it succeeded. 500 bytes pass, 501 are refused, and so are folders and pipes.
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxSmallTextFile) {
        if (fd >= 0) ::close(fd);
        ReportSmallTextFile(path);
        return false;
    }
    char text[kMaxSmallTextFile + 1] = {};
    // The file may have changed since it was measured: keep what was read.
    const UINT got = _lread(fd, text, static_cast<UINT>(kMaxSmallTextFile));
    ::close(fd);
    // Tested before the count is used as an index; a good count is at most 500, so the closing
    // zero fits the 501-byte buffer.
    if (got == HFILE_ERROR) {
        ReportSmallTextFile(path);
        return false;
    }
    text[got] = 0;
    if (!SetWindowTextA(window ? window->GetSafeHwnd() : nullptr, text)) ReportSmallTextFile(path);
    return true;
}

HGLOBAL CopyGlobalMemory(HGLOBAL block)
{
    // The caller owns the copy and must free it.
    if (!block) return nullptr;
    const void* source = GlobalLock(block);
    if (!source) return nullptr;
    const SIZE_T size = GlobalSize(block);
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
    if (void* target = copy ? GlobalLock(copy) : nullptr) {
        std::memcpy(target, source, size);
        GlobalUnlock(copy);
    }
    GlobalUnlock(block);
    return copy;
}

// A short read gives false, although the bytes read are already in the buffer and the file
// position has moved.
bool ReadExactly(HFILE file, void* buffer, UINT count) { return _lread(file, buffer, count) == count; }

bool WriteExactly(HFILE file, const void* buffer, UINT count)
{
    return _lwrite(file, static_cast<LPCCH>(buffer), count) == count;
}
