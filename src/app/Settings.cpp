/*
 * Reads and writes the program's registry settings, converts values of older versions and
 * registers the project file type with the desktop. Raw values pass through a pair of templates
 * that use the size of their type, default attributes are stored as whole objects, and the profile
 * functions serve the remaining numbers and texts. A raw getter falls back to its default when the
 * value is missing or has another size. The start folders are set until a stored flag says that
 * this is done.
 */
#include "Settings.h"

#include "PlotixApp.h"

#include "objects/FillAttr.h"
#include "objects/LineAttr.h"
#include "objects/MarkerAttr.h"
#include "objects/TextAttr.h"

#include <plotix_ui/MfcHelpers.h>

#include <commonlib/Color4b.h>
#include <commonlib/Logger.h>
#include <mfc/Format.h>
#include <winapi/Files.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <filesystem>

namespace {

// An error in making the folder neither throws nor is reported; the result is that of the write
// alone.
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
    // MakeLower changes its string in place, so it gets a copy. "Plotix.Project" gives
    // "application/x-plotix.project" here, and the loop below turns that into
    // "application/x-plotix-project".
    const std::string mime = "application/x-" + CString(progId).MakeLower().ToUtf8();
    std::string mimeId = mime;
    for (char& c : mimeId)
        if (c == '.') c = '-';
    // The texts go in unescaped, so extension and description must hold no characters special to
    // XML, such as & or <. The type name must be the same as in the desktop entry's MimeType line,
    // which ties the extension to the program.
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
    // A path such as /opt/a$b/plotix becomes "/opt/a\$b/plotix"; a space needs no backslash inside
    // the quotes.
    std::string quoted = "\"";
    for (char c : exec) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += "\"";
    // The desktop puts the path of one file in place of %f, and --dde before it makes the start a
    // FileDDE command.
    const std::string desktop =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Plotix\n"
        "Comment=" + description.ToUtf8() + "\n"
        "Exec=" + quoted + " --dde %f\n"
        "MimeType=" + mimeId + ";\n"
        "Terminal=false\n"
        "NoDisplay=false\n";
    // Both writes run before their results are joined, so a failure of the first does not skip the
    // second.
    const bool ok1 = WriteTextFile(home / "mime" / "packages" / (id + ".xml"), xml);
    const bool ok2 = WriteTextFile(home / "applications" / (id + ".desktop"), desktop);
    return ok1 && ok2;
}

}  // namespace

void MigrateRegistrySettings()
{
    COLORREF color = 0;
    // Once the old value is deleted this read fails, so a later run leaves the new colour as it
    // is.
    if (ReadRegistryValue(u"Settings", u"Window Color", &color, sizeof color)) {
        HKEY key = OpenAppRegistryKey(u"Settings");
        // A key that did not open counts as a non-zero code too, so it is logged like a failed
        // deletion and the migration goes on.
        const LONG rc = key ? RegDeleteValueW(key, u"Window Color") : 2;
        if (key) RegCloseKey(key);
        if (rc != 0) shr::g_Logger.SendVA(2, u"Unable to delete old Settings/Window Color (%d).", static_cast<int>(rc));
        // COLORREF keeps red in its low byte, so the bytes change places: 0x000000FF, pure red,
        // becomes 0xFF0000FF.
        const DWORD rgba = shr::Color4b(color, 255).GetRGBA();
        if (!WriteRegistryValue(u"Settings", u"Window ColorRGBA", &rgba, sizeof rgba))
            shr::g_Logger.Send(2, shr::GString(u"Problem Saving new Settings/Window ColorRGBA."));
    }
    // Results are ignored because these values are normally absent. "P5 Fill Attr" is among them
    // since the fill default now lives under "P5 Fill Attr 1".
    for (const char16_t* old : {u"Marker Attr", u"Calib Marker Attr", u"Text Attr", u"Line Attr", u"P5 Fill Attr"})
        DeleteRegistryValue(u"Defaults", old);
}

bool RegisterProjectFileType()
{
    const QString program = QCoreApplication::applicationFilePath();
    // Another program that runs the start-up (a test, a tool) must not take the file type over.
    const CWinApp* app = AfxGetApp();
    // Only the file name is compared, not its folder, and without an application object nothing is
    // registered. An empty path passes by this check and ends in the failure logged below.
    if (!program.isEmpty() &&
        (!app || QFileInfo(program).fileName() != QString::fromUtf16(app->m_pszExeName.GetString()))) {
        shr::g_Logger.SendVA(4, u"File type not registered: %s is not the program.",
                             CString(reinterpret_cast<const char16_t*>(program.utf16())));
        return false;
    }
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
    // A failed read may still have changed the buffer, as with a stored value shorter than the
    // type, so the untouched default is returned and not the local copy.
    return ReadRegistryValue(u"Defaults", name, &value, sizeof value) ? value : defaultValue;
}

// The stored size is that of T, so a setter must use the same type as its getter; otherwise the
// getter would reject the value and give its default.
template <class T>
bool WriteDefault(const char16_t* name, T value)
{
    return WriteRegistryValue(u"Defaults", name, &value, sizeof value);
}

}  // namespace

// 255 is pure red, as COLORREF has red in the low byte.
COLORREF CPlotixApp::GetSnapColor() { return ReadDefault<COLORREF>(u"Snap Color", 255); }
bool CPlotixApp::SetSnapColor(COLORREF c) { return WriteDefault(u"Snap Color", c); }
// 0xFF0000 is pure blue in COLORREF's byte order.
COLORREF CPlotixApp::GetWeedColor() { return ReadDefault<COLORREF>(u"Weed Color", 0xFF0000); }
bool CPlotixApp::SetWeedColor(COLORREF c) { return WriteDefault(u"Weed Color", c); }
// The switch is kept as one byte: any value but zero means on, and so does a missing one.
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

// A Save function and its Load function are linked by the value name alone, so the two names must
// change together.
bool CPlotixApp::SaveDefaultMarkerAttr(const CMarkerAttr& a) { return SaveClassDefault(u"P5 Marker Attr", a); }
// The caller's object is overwritten in full, also when the loader can only give a default, and is
// returned for chaining.
CMarkerAttr& CPlotixApp::LoadDefaultMarkerAttr(CMarkerAttr& a) { return a = LoadMarkerAttrDefault(u"P5 Marker Attr"); }
bool CPlotixApp::SaveDefaultLineAttr(const CLineAttr& a) { return SaveClassDefault(u"P5 Line Attr", a); }
CLineAttr& CPlotixApp::LoadDefaultLineAttr(CLineAttr& a) { return a = LoadLineAttrDefault(u"P5 Line Attr"); }
bool CPlotixApp::SaveDefaultTextAttr(const CTextAttr& a) { return SaveClassDefault(u"P5 Text Attr", a); }
CTextAttr& CPlotixApp::LoadDefaultTextAttr(CTextAttr& a) { return a = LoadTextAttrDefault(u"P5 Text Attr"); }
// The trailing 1 matters: a default saved as "P5 Fill Attr" would be deleted by the next
// migration.
bool CPlotixApp::SaveDefaultFillAttr(const CFillAttr& a) { return SaveClassDefault(u"P5 Fill Attr 1", a); }
CFillAttr& CPlotixApp::LoadDefaultFillAttr(CFillAttr& a) { return a = LoadFillAttrDefault(u"P5 Fill Attr 1"); }
// Calibration markers share the marker class but have a value of their own, so the two defaults do
// not affect each other.
bool CPlotixApp::SaveDefaultCalibMarkerAttr(const CMarkerAttr& a) { return SaveClassDefault(u"P5 Calib Marker Attr", a); }
CMarkerAttr& CPlotixApp::LoadDefaultCalibMarkerAttr(CMarkerAttr& a)
{
    return a = LoadMarkerAttrDefault(u"P5 Calib Marker Attr");
}

// The profile function's unsigned result is cast back, so a negative number survives the round
// trip.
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
    // With the flag set nothing is touched, which keeps folders the user has chosen since.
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
    // Without an INI path the flag stays unset, so the next start writes the folders again.
    if (m_strIniFile.IsEmpty()) return FALSE;
    SetSettingInt(u"Settings", u"DefDirectories", 1);
    return TRUE;
}
