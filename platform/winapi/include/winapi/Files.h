// Files, folders and the shell's special folders, as the Windows API offers
// them, over the Linux file system. Paths are UTF-16 text converted to UTF-8
// at the file system.
#pragma once

#include <winapi/wintypes.h>

#include <filesystem>
#include <string>

constexpr DWORD MAX_PATH = 260;

// Error codes that these functions leave in the thread's last error.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;

DWORD GetLastError();
void SetLastError(DWORD error);

constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

// FILE_ATTRIBUTE_DIRECTORY or FILE_ATTRIBUTE_NORMAL, or INVALID_FILE_ATTRIBUTES
// when nothing of that name exists.
DWORD GetFileAttributesW(LPCWSTR path);
BOOL CreateDirectoryW(LPCWSTR path, void* securityAttributes);
// Copies a file; with `failIfExists` an existing destination is kept and the
// call fails with ERROR_FILE_EXISTS.
BOOL CopyFileW(LPCWSTR source, LPCWSTR destination, BOOL failIfExists);

// Full path of the running program (the module argument must be null).
DWORD GetModuleFileNameW(void* module, LPWSTR buffer, DWORD size);

// Special folders. CSIDL_APPDATA and CSIDL_LOCAL_APPDATA are the user's data
// folder (XDG data home), CSIDL_PERSONAL the documents folder.
constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_APPDATA = 0x001A;
constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
constexpr int CSIDL_FLAG_CREATE = 0x8000;
constexpr DWORD SHGFP_TYPE_CURRENT = 0;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

// Writes the folder (at most MAX_PATH characters with its NUL) into `path`.
HRESULT SHGetFolderPathW(void* owner, int folder, void* token, DWORD flags, LPWSTR path);

// Debugger output: a trace line for support. Shown under the Qt logging
// category "plotix.debugoutput" (off unless enabled in QT_LOGGING_RULES).
void OutputDebugStringW(LPCWSTR text);

// File handles of the old C-style file calls: a handle is the system's file
// descriptor of an open file.
using HFILE = int;
using LPCCH = const char*;
constexpr UINT HFILE_ERROR = static_cast<UINT>(-1);

// Reads up to `count` bytes (fewer only at the end of the file); the number
// read, or HFILE_ERROR.
UINT _lread(HFILE file, LPVOID buffer, UINT count);
// Writes all `count` bytes; the number written, or HFILE_ERROR. A count of
// 0 writes nothing.
UINT _lwrite(HFILE file, LPCCH buffer, UINT count);

namespace winapi {

std::filesystem::path ToFsPath(const char16_t* path);
std::u16string FromFsPath(const std::filesystem::path& path);
// A file written beside the file it replaces and put in its place whole.
//
// The bytes go to an unnamed temporary file in the target's folder (where
// the file system has none, to a named one, ".<name>.XXXXXX.tmp"). Commit
// flushes it to the disk, gives it the permissions of the file it replaces
// (or those of a new file), links it under a temporary name, renames that
// over the target and flushes the folder, so that the rename survives a
// power loss. A symbolic link is followed: the file it leads to is
// replaced and the link stays. An uncommitted file (abandoned, or its
// process killed) leaves nothing behind, except in the named form; Open
// removes such stale temporaries of the same target.
class CReplacingFile {
public:
    CReplacingFile() = default;
    ~CReplacingFile();
    CReplacingFile(const CReplacingFile&) = delete;
    CReplacingFile& operator=(const CReplacingFile&) = delete;

    // False, with the reason, when no temporary file can be made there.
    // Without `followLinks` a symbolic link at the target is replaced
    // itself, and the file it leads to left alone.
    bool Open(const std::filesystem::path& target, std::string* why = nullptr, bool followLinks = true);
    // The temporary file, open for reading and writing; -1 when none is open.
    int Descriptor() const { return m_fd; }
    // The file that Commit replaces: the target with its links followed
    // (unless Open was told not to).
    const std::filesystem::path& Target() const { return m_target; }
    // The permissions that Commit gives the file instead of those of the
    // file it replaces.
    void SetMode(unsigned mode) { m_mode = static_cast<int>(mode & 07777); }
    // Puts the file in place; false, with the reason, leaves the target as
    // it was and the temporary file gone, except when only the sync of the
    // folder after the rename failed: then the new file is in place
    // (Replaced) but the disk may not keep it.
    bool Commit(std::string* why = nullptr);
    // Writes all the bytes to the temporary file; false with errno set.
    bool Write(const char* data, std::size_t size);
    // Whether the last Commit put the file in place, also when it then
    // failed.
    bool Replaced() const { return m_replaced; }
    // Drops the file written so far.
    void Abandon();

private:
    int m_fd = -1;
    std::filesystem::path m_target;
    std::filesystem::path m_named;  // the named temporary file, when there is one
    int m_mode = -1;                // -1: the mode of the file replaced
    bool m_replaced = false;
};

// Syncs what the open folder lists to the disk, so that the renames in it
// survive a power loss; the system's error, or 0 (also where the file
// system cannot sync a folder: it keeps its renames all the same).
int SyncFolder(int fd);

// The path with symbolic links of its last part followed to the file they
// lead to (which need not exist); an error for a loop of links.
std::filesystem::path FollowFileLinks(const std::filesystem::path& path, std::error_code& ec);
// The name pattern of the named temporary files of `target` (in its folder,
// ".<name>.XXXXXX.tmp", the name cut to the file system's limit), for a
// writer that must name its file: RemoveStaleTemporaries finds them.
std::filesystem::path NamedTemporaryPattern(const std::filesystem::path& target);
// Removes the stale temporary files of CReplacingFile for `target`: files
// named ".<name>.XXXXXX.tmp" in its folder, of this user, last written
// before this process started. Returns how many went.
int RemoveStaleTemporaries(const std::filesystem::path& target);

// Writes all the bytes to the open file, again where the system takes
// only part of them; false with errno set.
bool WriteAll(int fd, const char* data, std::size_t size);

// Writes `bytes` through a CReplacingFile, so that the old file stays
// whole until the new one is complete; false with the reason (and the
// thread's last error) when it is not in place or the disk may not keep it
// (then `replaced` is set: the new file is in place).
bool WriteFileReplacing(const std::filesystem::path& path, const std::string& bytes, std::string* why = nullptr,
                        bool* replaced = nullptr);

}  // namespace winapi
