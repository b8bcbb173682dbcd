/*
 * Reads and writes raw bytes under the application key, and on top of that keeps serialized
 * attribute objects as values in the "Defaults" section. No key handle is kept between calls: a
 * read, write or delete opens its section through OpenAppRegistryKey, does its work and closes the
 * key again. Saving turns an object into bytes and loading turns them back, with the class checked
 * before the result is used. Failures reach the caller as false, null, an empty vector or a
 * built-in default.
 */
#include "AppRegistry.h"

#include "Product.h"

#include "objects/FillAttr.h"
#include "objects/LineAttr.h"
#include "objects/MarkerAttr.h"
#include "objects/TextAttr.h"

#include <plotix_ui/MfcHelpers.h>

#include <commonlib/Logger.h>
#include <mfc/Format.h>

#include <memory>

namespace {

// A null section counts as an empty one, so the path then ends in the backslash.
CString SectionPath(const char16_t* section)
{
    return GetAppRegistryKey() + CString(u"\\") + CString(section ? section : u"");
}

// Loads the attribute of class T stored under name into a built-in default.
template <class T>
T LoadAttrDefault(const char16_t* name)
{
    // Stays at its built-in values until a whole object has been decoded and its class checked, so
    // a half-read blob never shows in the result.
    T attr;
    bool copied = false;
    const std::vector<BYTE> bytes = ReadRegistryBlob(u"Defaults", name);
    if (!bytes.empty()) {
        try {
            std::unique_ptr<CObject> obj = plotix_ui::SerializeFromBytes(bytes, *T::GetThisClass());
            // The cast gives null when the bytes hold an object of another class; copied then
            // stays false and the default is returned.
            if (auto* typed = dynamic_cast<T*>(obj.get())) {
                attr = *typed;
                copied = true;
            }
        } catch (CException* e) {
            // MFC exceptions arrive by pointer and must be released with Delete.
            e->Delete();
        } catch (const std::exception&) {
        }
    }
    if (!copied) {
        shr::g_Logger.Send(2, shr::GString(CString(u"Couldn't load class ") +
                                           CString::FromUtf8(T::GetThisClass()->m_lpszClassName) +
                                           CString(u" from registry, using default instead.")));
    }
    return attr;
}

}  // namespace

CString GetAppRegistryKey()
{
    // What the registry files have to say goes to the log.
    static const bool noticesLogged = [] {
        // Runs once, on the first call. SectionPath calls this function before any key is opened
        // here, so the handler is in place by then.
        winapi::SetRegistryNotices(
            [](const std::u16string& text) { shr::g_Logger.Send(shr::LOG_WARNING, shr::GString(text.c_str())); });
        return true;
    }();
    (void)noticesLogged;
    // The major version is part of the path, so each major version has its own settings.
    return mfc::Format(u"Software\\Vantrel Software\\%s\\%d", CString(plotix_app::kProductName),
                       plotix_app::kMajorVersion);
}

// Reads and deletes come through here too, so even asking for a value in a missing section creates
// that section.
HKEY OpenAppRegistryKey(const char16_t* section, HKEY root)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(root, SectionPath(section).GetString(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, &disposition) != 0) {
        shr::g_Logger.Send(8, shr::GString(CString(u"Unable to open reg key: ") + CString(section ? section : u"")));
        return nullptr;
    }
    return key;
}

bool ReadRegistryValue(const char16_t* section, const char16_t* name, void* buffer, DWORD size, HKEY root)
{
    HKEY key = OpenAppRegistryKey(section, root);
    if (!key) return false;
    // got goes in as the buffer's capacity and comes back as the value's length. With size 4 and a
    // stored value of 2 bytes the query succeeds, got becomes 2 and the result is false.
    DWORD type = 0, got = size;
    const LONG rc = RegQueryValueExW(key, name, nullptr, &type, static_cast<BYTE*>(buffer), &got);
    if (rc != 0) {
        shr::g_Logger.SendVA(8, u"Unable to query reg key %s/%s error was 0x%08x", CString(section), CString(name),
                             static_cast<unsigned>(rc));
    }
    RegCloseKey(key);
    return rc == 0 && got == size;
}

bool WriteRegistryValue(const char16_t* section, const char16_t* name, const void* data, DWORD size, HKEY root)
{
    HKEY key = OpenAppRegistryKey(section, root);
    // Starts as an error code, so a key that did not open is logged and reported like a failed
    // write.
    LONG rc = 2;
    if (key) {
        rc = RegSetValueExW(key, name, 0, REG_NONE, static_cast<const BYTE*>(data), size);
        RegCloseKey(key);
    }
    if (rc != 0) {
        shr::g_Logger.SendVA(8, u"Unable to set reg key %s/%s error was 0x%08x", CString(section), CString(name),
                             static_cast<unsigned>(rc));
    }
    return rc == 0;
}

std::vector<BYTE> ReadRegistryBlob(const char16_t* section, const char16_t* name, HKEY root)
{
    std::vector<BYTE> bytes;
    HKEY key = OpenAppRegistryKey(section, root);
    if (!key) return bytes;
    DWORD type = 0, size = 0;
    // With no buffer this query only asks for the length; the second one fetches the data.
    LONG rc = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
    if (rc != 0) {
        shr::g_Logger.SendVA(8, u"Unable to query reg key %s/%s error was 0x%08x", CString(section), CString(name),
                             static_cast<unsigned>(rc));
        // Skips the second query, so a missing value comes back empty, just like a stored value of
        // zero bytes.
        size = 0;
    }
    if (size) {
        bytes.resize(size);
        rc = RegQueryValueExW(key, name, nullptr, &type, bytes.data(), &size);
        if (rc != 0) {
            shr::g_Logger.SendVA(8, u"Unable to query reg key %s/%s error was 0x%08x", CString(section),
                                 CString(name), static_cast<unsigned>(rc));
            bytes.clear();
        } else {
            // The second query sets size to the bytes it delivered, so the vector is cut if the
            // value became shorter in between.
            bytes.resize(size);
        }
    }
    RegCloseKey(key);
    return bytes;
}

// False also when the value did not exist; a failed delete is not logged here.
bool DeleteRegistryValue(const char16_t* section, const char16_t* name, HKEY root)
{
    HKEY key = OpenAppRegistryKey(section, root);
    if (!key) return false;
    const LONG rc = RegDeleteValueW(key, name);
    RegCloseKey(key);
    return rc == 0;
}

bool SaveClassDefault(const char16_t* name, const CObject& object)
{
    bool written = false;
    try {
        const std::vector<BYTE> bytes = plotix_ui::SerializeToBytes(object);
        // An empty archive counts as a failure and is not written, which leaves an earlier stored
        // default in place.
        if (!bytes.empty())
            written = WriteRegistryValue(u"Defaults", name, bytes.data(), static_cast<DWORD>(bytes.size()));
    } catch (CException* e) {
        e->Delete();
    }
    if (!written) {
        shr::g_Logger.Send(2, shr::GString(CString(u"Couldn't save class ") +
                                           CString::FromUtf8(object.GetRuntimeClass()->m_lpszClassName) +
                                           CString(u" to registry.")));
    }
    return written;
}

// When nothing is stored yet, the log gets two entries: the failed query from ReadRegistryBlob and
// the notice that the default is used.
CFillAttr LoadFillAttrDefault(const char16_t* name) { return LoadAttrDefault<CFillAttr>(name); }
CLineAttr LoadLineAttrDefault(const char16_t* name) { return LoadAttrDefault<CLineAttr>(name); }
CMarkerAttr LoadMarkerAttrDefault(const char16_t* name) { return LoadAttrDefault<CMarkerAttr>(name); }
CTextAttr LoadTextAttrDefault(const char16_t* name) { return LoadAttrDefault<CTextAttr>(name); }
