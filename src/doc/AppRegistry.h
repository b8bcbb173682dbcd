// The program's registry: raw values under the application key
// "Software\Vantrel Software\Plotix\5" and the stored default attributes of
// new objects.
#pragma once

#include <mfc/CString.h>
#include <winapi/Registry.h>
#include <winapi/wintypes.h>

#include <vector>

class CObject;
class CLineAttr;
class CFillAttr;
class CMarkerAttr;
class CTextAttr;

// "Software\Vantrel Software\Plotix\5".
CString GetAppRegistryKey();

// The application key followed by "\" and the section, created when
// missing; null (logged) when it cannot be opened. The caller closes it.
HKEY OpenAppRegistryKey(const char16_t* section, HKEY root = HKEY_CURRENT_USER);
// True only when exactly `size` bytes were read; a missing value leaves
// the buffer as the caller filled it (a shorter value fills its first bytes).
bool ReadRegistryValue(const char16_t* section, const char16_t* name, void* buffer, DWORD size,
                       HKEY root = HKEY_CURRENT_USER);
// Writes the bytes as an untyped value.
bool WriteRegistryValue(const char16_t* section, const char16_t* name, const void* data, DWORD size,
                        HKEY root = HKEY_CURRENT_USER);
// The whole value; empty when it is missing or unreadable.
std::vector<BYTE> ReadRegistryBlob(const char16_t* section, const char16_t* name, HKEY root = HKEY_CURRENT_USER);
bool DeleteRegistryValue(const char16_t* section, const char16_t* name, HKEY root = HKEY_CURRENT_USER);

// Stores the object's archive form as "Defaults"/name.
bool SaveClassDefault(const char16_t* name, const CObject& object);
// The stored attribute, or the class's built-in default (logged) when the
// value is missing, damaged or of another class.
CFillAttr LoadFillAttrDefault(const char16_t* name);
CLineAttr LoadLineAttrDefault(const char16_t* name);
CMarkerAttr LoadMarkerAttrDefault(const char16_t* name);
CTextAttr LoadTextAttrDefault(const char16_t* name);
