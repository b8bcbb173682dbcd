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
// Writes `bytes` to a temporary file beside `path`, then renames it over
// `path`, so that the old file stays whole until the new one is complete.
bool WriteFileReplacing(const std::filesystem::path& path, const std::string& bytes);

}  // namespace winapi
