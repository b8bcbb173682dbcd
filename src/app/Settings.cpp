#include "Settings.h"

#include "PlotixApp.h"

#include <FillAttr.h>
#include <LineAttr.h>
#include <MarkerAttr.h>
#include <TextAttr.h>

#include <plotix_ui/MfcHelpers.h>

#include <commonlib/Color4b.h>
#include <commonlib/Logger.h>
#include <mfc/Format.h>
#include <winapi/Files.h>

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <filesystem>

namespace {

CString SectionPath(const char16_t* section)
{
    return GetAppRegistryKey() + CString(u"\\") + CString(section ? section : u"");
}

// Loads the attribute of class T stored under name into a built-in default.
template <class T>
T LoadAttrDefault(const char16_t* name)
{
    T attr;
    bool copied = false;
    const std::vector<BYTE> bytes = ReadRegistryBlob(u"Defaults", name);
    if (!bytes.empty()) {
        try {
            std::unique_ptr<CObject> obj = plotix_ui::SerializeFromBytes(bytes, *T::GetThisClass());
            if (auto* typed = dynamic_cast<T*>(obj.get())) {
                attr = *typed;
                copied = true;
            }
        } catch (CException* e) {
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

bool WriteTextFile(const std::filesystem::path& path, const std::string& text)
{
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    return winapi::WriteFileReplacing(path, text);
}

// The desktop's file association: a MIME type for the extension and the
// program's desktop entry that opens it.
bool RegisterFileAssociation(const CString& extension, const CString& progId, const CString& description,
                             const CString& program)
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty()) return false;
    const std::filesystem::path home(dataHome.toStdString());
    const std::string id = progId.ToUtf8();
    const std::string mime = "application/x-" + CString(progId).MakeLower().ToUtf8();
    std::string mimeId = mime;
    for (char& c : mimeId)
        if (c == '.') c = '-';
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"" + mimeId + "\">\n"
        "    <comment>" + description.ToUtf8() + "</comment>\n"
        "    <glob pattern=\"*" + extension.ToUtf8() + "\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n";
    // the program path is quoted for the desktop entry's Exec key
    std::string exec = program.ToUtf8();
    std::string quoted = "\"";
    for (char c : exec) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += "\"";
    const std::string desktop =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Plotix\n"
        "Comment=" + description.ToUtf8() + "\n"
        "Exec=" + quoted + " --dde %f\n"
        "MimeType=" + mimeId + ";\n"
        "Terminal=false\n"
        "NoDisplay=false\n";
    const bool ok1 = WriteTextFile(home / "mime" / "packages" / (id + ".xml"), xml);
    const bool ok2 = WriteTextFile(home / "applications" / (id + ".desktop"), desktop);
    return ok1 && ok2;
}

}  // namespace

CString GetAppRegistryKey()
{
    return mfc::Format(u"Software\\Vantrel Software\\%s\\%d", CString(plotix_app::kProductName),
                       plotix_app::kMajorVersion);
}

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
    LONG rc = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
    if (rc != 0) {
        shr::g_Logger.SendVA(8, u"Unable to query reg key %s/%s error was 0x%08x", CString(section), CString(name),
                             static_cast<unsigned>(rc));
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
            bytes.resize(size);
        }
    }
    RegCloseKey(key);
    return bytes;
}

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

CFillAttr LoadFillAttrDefault(const char16_t* name) { return LoadAttrDefault<CFillAttr>(name); }
CLineAttr LoadLineAttrDefault(const char16_t* name) { return LoadAttrDefault<CLineAttr>(name); }
CMarkerAttr LoadMarkerAttrDefault(const char16_t* name) { return LoadAttrDefault<CMarkerAttr>(name); }
CTextAttr LoadTextAttrDefault(const char16_t* name) { return LoadAttrDefault<CTextAttr>(name); }

void MigrateRegistrySettings()
{
    COLORREF color = 0;
    if (ReadRegistryValue(u"Settings", u"Window Color", &color, sizeof color)) {
        HKEY key = OpenAppRegistryKey(u"Settings");
        const LONG rc = key ? RegDeleteValueW(key, u"Window Color") : 2;
        if (key) RegCloseKey(key);
        if (rc != 0) shr::g_Logger.SendVA(2, u"Unable to delete old Settings/Window Color (%d).", static_cast<int>(rc));
        const DWORD rgba = shr::Color4b(color, 255).GetRGBA();
        if (!WriteRegistryValue(u"Settings", u"Window ColorRGBA", &rgba, sizeof rgba))
            shr::g_Logger.Send(2, shr::GString(u"Problem Saving new Settings/Window ColorRGBA."));
    }
    for (const char16_t* old : {u"Marker Attr", u"Calib Marker Attr", u"Text Attr", u"Line Attr", u"P5 Fill Attr"})
        DeleteRegistryValue(u"Defaults", old);
}

bool RegisterProjectFileType()
{
    const QString program = QCoreApplication::applicationFilePath();
    const bool ok = !program.isEmpty() &&
                    RegisterFileAssociation(u".pjt", u"Plotix.Project", u"Plotix Project",
                                            CString(reinterpret_cast<const char16_t*>(program.utf16())));
    if (!ok) shr::g_Logger.Send(1, shr::GString(u"Register .pjt extension failed"));
    return ok;
}

// --- the application's accessors

namespace {

// A raw "Defaults" value of the type's size, or the default.
template <class T>
T ReadDefault(const char16_t* name, T defaultValue)
{
    T value = defaultValue;
    return ReadRegistryValue(u"Defaults", name, &value, sizeof value) ? value : defaultValue;
}

template <class T>
bool WriteDefault(const char16_t* name, T value)
{
    return WriteRegistryValue(u"Defaults", name, &value, sizeof value);
}

}  // namespace

COLORREF CPlotixApp::GetSnapColor() { return ReadDefault<COLORREF>(u"Snap Color", 255); }
bool CPlotixApp::SetSnapColor(COLORREF c) { return WriteDefault(u"Snap Color", c); }
COLORREF CPlotixApp::GetWeedColor() { return ReadDefault<COLORREF>(u"Weed Color", 0xFF0000); }
bool CPlotixApp::SetWeedColor(COLORREF c) { return WriteDefault(u"Weed Color", c); }
bool CPlotixApp::GetAliasLines() { return ReadDefault<BYTE>(u"Alias Lines", 1) != 0; }
bool CPlotixApp::SetAliasLines(bool on) { return WriteDefault<BYTE>(u"Alias Lines", on ? 1 : 0); }
bool CPlotixApp::GetAliasText() { return ReadDefault<BYTE>(u"Alias Text", 1) != 0; }
bool CPlotixApp::SetAliasText(bool on) { return WriteDefault<BYTE>(u"Alias Text", on ? 1 : 0); }
DWORD CPlotixApp::GetInterpolation()
{
    // a value of another size is not used
    DWORD v = 1;
    return ReadRegistryValue(u"Defaults", u"Interpolation", &v, sizeof v) ? v : 1;
}
bool CPlotixApp::SetInterpolation(DWORD v) { return WriteDefault(u"Interpolation", v); }

bool CPlotixApp::SaveDefaultMarkerAttr(const CMarkerAttr& a) { return SaveClassDefault(u"P5 Marker Attr", a); }
CMarkerAttr& CPlotixApp::LoadDefaultMarkerAttr(CMarkerAttr& a) { return a = LoadMarkerAttrDefault(u"P5 Marker Attr"); }
bool CPlotixApp::SaveDefaultLineAttr(const CLineAttr& a) { return SaveClassDefault(u"P5 Line Attr", a); }
CLineAttr& CPlotixApp::LoadDefaultLineAttr(CLineAttr& a) { return a = LoadLineAttrDefault(u"P5 Line Attr"); }
bool CPlotixApp::SaveDefaultTextAttr(const CTextAttr& a) { return SaveClassDefault(u"P5 Text Attr", a); }
CTextAttr& CPlotixApp::LoadDefaultTextAttr(CTextAttr& a) { return a = LoadTextAttrDefault(u"P5 Text Attr"); }
bool CPlotixApp::SaveDefaultFillAttr(const CFillAttr& a) { return SaveClassDefault(u"P5 Fill Attr 1", a); }
CFillAttr& CPlotixApp::LoadDefaultFillAttr(CFillAttr& a) { return a = LoadFillAttrDefault(u"P5 Fill Attr 1"); }
bool CPlotixApp::SaveDefaultCalibMarkerAttr(const CMarkerAttr& a) { return SaveClassDefault(u"P5 Calib Marker Attr", a); }
CMarkerAttr& CPlotixApp::LoadDefaultCalibMarkerAttr(CMarkerAttr& a)
{
    return a = LoadMarkerAttrDefault(u"P5 Calib Marker Attr");
}

int CPlotixApp::GetSettingInt(const char16_t* section, const char16_t* entry, int defaultValue)
{
    return static_cast<int>(GetProfileInt(section, entry, defaultValue));
}
bool CPlotixApp::SetSettingInt(const char16_t* section, const char16_t* entry, int value)
{
    return WriteProfileInt(section, entry, value) != FALSE;
}
CString CPlotixApp::GetSettingString(const char16_t* section, const char16_t* entry, const char16_t* defaultValue)
{
    return GetProfileString(section, entry, defaultValue);
}
bool CPlotixApp::SetSettingString(const char16_t* section, const char16_t* entry, const char16_t* value)
{
    return WriteProfileString(section, entry, value) != FALSE;
}

BOOL CPlotixApp::InitFileDirectories()
{
    shr::ScopedLogMessage scope(u"CPlotixApp::InitFileDirectories");
    if (GetSettingInt(u"Settings", u"DefDirectories", 0) != 0) return TRUE;
    CString sample;
    if (LocateAppFile(u"Samples/Vantrel.pjt", sample)) {
        SetSettingString(u"Settings", u"Project Path", sample);
        SetSettingString(u"Settings", u"Import Path", sample);
    } else {
        char16_t docs[MAX_PATH] = {};
        if (SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, docs) == S_OK && docs[0]) {
            SetSettingString(u"Settings", u"Import Path", docs);
            SetSettingString(u"Settings", u"Project Path", docs);
        }
    }
    if (m_strIniFile.IsEmpty()) return FALSE;
    SetSettingInt(u"Settings", u"DefDirectories", 1);
    return TRUE;
}
