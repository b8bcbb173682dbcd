// The current user's registry, kept in files under the user's config folder.
//
// A key path "Software\<maker>\<product>\<rest>" lives in the file
// "<config>/<maker>/<product>.reg", in the section "<rest>" (the product's
// own key is the section "\"); shorter paths live in "<config>/registry.reg".
// Key and value names compare without regard to case, as on the platform.
// Values keep their type and their exact bytes. Every change is written at
// once (to a temporary file that then replaces the old one, keeping the
// file's permissions and following a symbolic link to its file), and a
// file changed by another process is read again before the next access.
// Lines that cannot be read are skipped; before the first rewrite drops
// them, the file as it was is kept as "<file>.bak" and a notice says so.
#pragma once

#include <winapi/wintypes.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct HKEY__;
using HKEY = HKEY__*;
using REGSAM = DWORD;

// Only the current user's hive exists.
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;  // a text holding %NAME% references, kept unexpanded
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_QWORD = 11;

constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

constexpr LONG ERROR_INVALID_HANDLE_REG = 6;
constexpr LONG ERROR_INVALID_PARAMETER_REG = 87;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_CANTWRITE = 1013;

// Creates (or opens) the key below root. The results are ERROR_SUCCESS (0),
// ERROR_FILE_NOT_FOUND (2) for a missing key, ERROR_MORE_DATA (234) for a
// buffer too small (the size then holds the size needed), or another
// error code.
LONG RegCreateKeyExW(HKEY root, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM access,
                     void* security, HKEY* result, DWORD* disposition);
// Opens an existing key.
LONG RegOpenKeyExW(HKEY root, LPCWSTR subKey, DWORD options, REGSAM access, HKEY* result);
LONG RegCloseKey(HKEY key);
// Reads a value (a null name is the key's default value). With data, at
// most *size bytes are copied and *size becomes the value's size; a value
// larger than the buffer copies nothing and answers ERROR_MORE_DATA.
// Without data only the size is answered.
LONG RegQueryValueExW(HKEY key, LPCWSTR name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegDeleteValueW(HKEY key, LPCWSTR name);
// Deletes the key below root with all its sub-keys and values.
LONG RegDeleteTreeW(HKEY root, LPCWSTR subKey);

namespace winapi {

// The folder that holds the registry files: the user's config folder, or
// the folder given here (empty: back to the user's config folder). Cached
// contents are dropped.
void SetRegistryFolder(const std::filesystem::path& folder);
std::filesystem::path GetRegistryFolder();
// Receives the registry's notices (a damaged file kept as a backup), under
// the registry's lock: the receiver must not use the registry. Notices
// given before a receiver is set are handed to it when it is set.
void SetRegistryNotices(std::function<void(const std::u16string&)> receiver);

}  // namespace winapi
