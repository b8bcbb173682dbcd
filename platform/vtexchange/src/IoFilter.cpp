/*
 * Reads the list of file formats from vtio.ini, one filter per section, and builds file dialog
 * strings from it. A load finds the file, checks its size, lists the section names and parses each
 * section into a CFilterInfo, which is kept if its use matches and, when loading by kind, its kind
 * bits do too. Values are checked strictly while reading, and the later code relies on that:
 * extensions are lower case without a leading dot, and descriptions are free of the '|' that
 * separates dialog entries.
 */
#include <vtexchange/IoFilter.h>

#include <commonlib/Logger.h>
#include <winapi/Profile.h>

#include <QCoreApplication>
#include <QFileInfo>

#include <initializer_list>
#include <vector>

namespace vtio {
namespace {

constexpr int kMaxFilters = 512;
constexpr int kMaxExtensions = 32;
constexpr int kMaxTextLength = 256;
// Characters, not bytes: room for 65536 characters of section names.
constexpr DWORD kSectionListChars = 1 << 16;

// The NUL-separated names of a profile list.
std::vector<shr::GString> SplitNames(const std::vector<char16_t>& buffer)
{
    std::vector<shr::GString> names;
    const char16_t* p = buffer.data();
    // The list ends with an empty name, so the buffer must hold a second NUL after the last one:
    // "A", NUL, "BC", NUL, NUL gives A and BC.
    while (*p) {
        shr::GString name(p);
        p += name.GetLength() + 1;
        names.push_back(name);
    }
    return names;
}

shr::GString ReadValue(const shr::GString& path, const shr::GString& section, const char16_t* key)
{
    char16_t buffer[kMaxTextLength + 2] = {};
    // A missing key gives an empty string. The call returns at most the buffer size less one, here
    // 257, so any count above 256 means that the value was too long. The "\x1" returned then is
    // refused by ReadFilter.
    const DWORD n = GetPrivateProfileStringW(section, key, u"", buffer, kMaxTextLength + 2, path);
    // A value that fills the buffer was cut: treat it as too long.
    if (n > kMaxTextLength) return shr::GString(u"\x1");
    return shr::GString(buffer);
}

// The kind bits: decimal or 0x hexadecimal; false for anything else.
bool ParseKind(const shr::GString& text, int& kind)
{
    const std::string s = text.ToUtf8();
    // Ten characters are enough for 2147483647 and for 0x7FFFFFFF.
    if (s.empty() || s.size() > 10) return false;
    // A bare "0x" does not count as hexadecimal and then fails on its 'x'.
    const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    long long v = 0;
    for (std::size_t i = hex ? 2 : 0; i < s.size(); ++i) {
        const char c = s[i];
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        // "0x1F" gives 1, then 1 * 16 + 15 = 31. Checking the limit after each digit keeps v far
        // from overflowing.
        v = v * (hex ? 16 : 10) + d;
        if (v > 0x7FFFFFFF) return false;
    }
    kind = static_cast<int>(v);
    return true;
}

// Extensions: letters, digits and inner dots ("tar.gz"), lower case.
bool ParseExtensions(const shr::GString& text, std::vector<shr::GString>& out)
{
    int start = 0;
    while (start >= 0) {
        shr::GString ext = text.Tokenize(u",", start);
        // Tokenize sets start below 0 once the text is used up. An empty value thus succeeds with
        // no extensions, which GetFilterString shows as "*.*".
        if (start < 0 && ext.IsEmpty()) break;
        ext.Trim();
        if (ext.IsEmpty()) continue;
        ext.MakeLower();
        for (int i = 0; i < ext.GetLength(); ++i) {
            const char16_t c = ext[i];
            const bool ok = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || (c == u'.' && i > 0 && i + 1 < ext.GetLength());
            if (!ok) return false;
        }
        // One extension too many refuses the whole filter instead of cutting its list.
        if (static_cast<int>(out.size()) >= kMaxExtensions) return false;
        out.push_back(ext);
    }
    return true;
}

// Fills f from one section and returns false if any value is unfit; f may then be half filled and
// must not be used.
bool ReadFilter(const shr::GString& path, const shr::GString& id, CFilterInfo& f)
{
    f = CFilterInfo();
    f.id = id;
    const shr::GString kind = ReadValue(path, id, u"Kind");
    f.name = ReadValue(path, id, u"Name");
    f.description = ReadValue(path, id, u"Description");
    f.drivers = ReadValue(path, id, u"Drivers");
    const shr::GString exts = ReadValue(path, id, u"Extensions");
    shr::GString use = ReadValue(path, id, u"Use");
    use.MakeLower();
    if (use == u"export") f.use = CFilterInfo::USE_EXPORT;
    else if (use == u"both") f.use = CFilterInfo::USE_IMPORT | CFilterInfo::USE_EXPORT;
    else if (use.IsEmpty() || use == u"import") f.use = CFilterInfo::USE_IMPORT;
    else return false;
    // A '|' or line break in a description would split the dialog string at the wrong place. The
    // same loop catches the mark for overlong values.
    for (const shr::GString* s : std::initializer_list<const shr::GString*>{&kind, &f.name, &f.description, &f.drivers, &exts})
        if (*s == u"\x1" || s->FindOneOf(u"|\r\n") >= 0) return false;
    if (id.IsEmpty() || id.GetLength() > kMaxTextLength || f.description.IsEmpty()) return false;
    if (!ParseKind(kind, f.kind)) return false;
    if (f.name.IsEmpty()) f.name = f.description;
    return ParseExtensions(exts, f.extensions);
}

bool CheckIniFile(const shr::GString& path, shr::GString& error)
{
    const QFileInfo info(QString::fromStdU16String(path.str()));
    if (path.IsEmpty() || !info.isFile() || !info.isReadable()) {
        error = u"Can't find vtio.ini";
        return false;
    }
    // Checked before the profile functions read any of the file.
    if (info.size() > kMaxIniBytes) {
        error.Format(u"The filter list %s is too large.", path);
        return false;
    }
    return true;
}

std::vector<shr::GString> ReadSectionNames(const shr::GString& path)
{
    // The call is told of two characters fewer than there are, and these stay zero, so SplitNames
    // finds its end even when the list fills the buffer.
    std::vector<char16_t> buffer(kSectionListChars + 2, 0);
    // With neither section nor key given, the function returns the names of all sections.
    GetPrivateProfileStringW(nullptr, nullptr, u"", buffer.data(), kSectionListChars, path);
    return SplitNames(buffer);
}

}  // namespace

// Takes the extension without its dot, in any case: "TIF" matches a stored "tif", ".tif" does not.
bool CFilterInfo::HasExtension(const shr::GString& ext) const
{
    shr::GString lower = ext;
    lower.MakeLower();
    for (const shr::GString& e : extensions)
        if (e == lower) return true;
    return false;
}

shr::GString IoFilterList::LocateIniFile()
{
    // The application's folder is known only once a QCoreApplication exists. The empty path
    // returned otherwise is turned into an error by CheckIniFile.
    if (!QCoreApplication::instance()) return shr::GString();
    const QString dir = QCoreApplication::applicationDirPath();
    // The first file found wins, so the one in AppData hides one beside the program.
    for (const QString& candidate : {dir + "/AppData/vtio.ini", dir + "/vtio.ini"})
        if (QFileInfo(candidate).isFile()) return shr::GString(candidate.toStdU16String());
    return shr::GString();
}

bool IoFilterList::LoadImportFilters(int kindMask, const shr::GString& path)
{
    return LoadFilters(CFilterInfo::USE_IMPORT, kindMask, path);
}

bool IoFilterList::LoadExportFilters(int kindMask, const shr::GString& path)
{
    return LoadFilters(CFilterInfo::USE_EXPORT, kindMask, path);
}

bool IoFilterList::LoadImportFilter(const shr::GString& id, const shr::GString& path)
{
    return LoadFilter(CFilterInfo::USE_IMPORT, id, path);
}

bool IoFilterList::LoadExportFilter(const shr::GString& id, const shr::GString& path)
{
    return LoadFilter(CFilterInfo::USE_EXPORT, id, path);
}

bool IoFilterList::LoadFilters(int use, int kindMask, const shr::GString& path)
{
    // Emptied first, so a failed load leaves no filters of an earlier one behind. True means that
    // the file was read, even if no filter matched.
    clear();
    m_lastError.Empty();
    const shr::GString file = path.IsEmpty() ? LocateIniFile() : path;
    if (!CheckIniFile(file, m_lastError)) return false;
    for (const shr::GString& id : ReadSectionNames(file)) {
        CFilterInfo f;
        if (!ReadFilter(file, id, f)) {
            shr::g_Logger.SendVA(shr::LOG_WARNING, u"vtio.ini: filter section '%s' is malformed and was skipped.", id);
            continue;
        }
        // One common bit is enough: kind 6 passes a mask of 4 but not a mask of 1. Of sections
        // with the same id the first is kept.
        if ((f.use & use) == 0 || (f.kind & kindMask) == 0 || Find(f.id)) continue;
        if (static_cast<int>(size()) >= kMaxFilters) break;
        push_back(f);
    }
    return true;
}

// Adds a single filter without clearing the list, so several calls can gather filters. The id is
// compared without regard to case, and the stored id is spelled as in the file.
bool IoFilterList::LoadFilter(int use, const shr::GString& id, const shr::GString& path)
{
    m_lastError.Empty();
    const shr::GString file = path.IsEmpty() ? LocateIniFile() : path;
    if (!CheckIniFile(file, m_lastError)) return false;
    for (const shr::GString& section : ReadSectionNames(file)) {
        if (section.CompareNoCase(id) != 0) continue;
        CFilterInfo f;
        // A malformed section ends the search, and the caller gets the same message as for an
        // unknown id.
        if (!ReadFilter(file, section, f)) break;
        if ((f.use & use) == 0) continue;
        push_back(f);
        return true;
    }
    m_lastError.Format(u"No filter '%s' in %s.", id, file);
    return false;
}

// The pointer leads into the list itself, so it must not be kept across another load.
const CFilterInfo* IoFilterList::Find(const shr::GString& id) const
{
    for (const CFilterInfo& f : *this)
        if (f.id == id) return &f;
    return nullptr;
}

namespace {

// Turns tif and tiff into "*.tif;*.tiff".
shr::GString Patterns(const std::vector<shr::GString>& extensions)
{
    shr::GString s;
    for (const shr::GString& e : extensions) {
        if (!s.IsEmpty()) s += u';';
        s += u"*." + e;
    }
    return s;
}

}  // namespace

// One description and pattern pair per filter, in list order: a filter "Image" for tif gives
// "Image|*.tif|", and with style 2 "Image (*.tif)|*.tif|".
shr::GString IoFilterList::GetFilterString(int style) const
{
    shr::GString s;
    for (const CFilterInfo& f : *this) {
        const shr::GString patterns = f.extensions.empty() ? shr::GString(u"*.*") : Patterns(f.extensions);
        s += f.description;
        if (style == 2) s += u" (" + patterns + u")";
        s += u'|' + patterns + u'|';
    }
    return s;
}

// Builds one entry that covers the given patterns and those of all filters. The prefix must bring
// the description and its '|': "All|" with tif and png gives "All|*.tif;*.png|".
shr::GString BuildCommonFilterString(const IoFilterList& filters, const std::vector<shr::GString>& patterns,
                                     const shr::GString& prefix)
{
    std::vector<shr::GString> all;
    for (const shr::GString& p : patterns) {
        shr::GString lower = p;
        lower.MakeLower();
        all.push_back(lower);
    }
    for (const CFilterInfo& f : filters)
        for (const shr::GString& e : f.extensions) {
            const shr::GString p = u"*." + e;
            bool known = false;
            // Extensions are stored in lower case and the given patterns were lowered above, so a
            // plain comparison finds duplicates.
            for (const shr::GString& q : all) known = known || q == p;
            if (!known) all.push_back(p);
        }
    shr::GString s = prefix;
    for (std::size_t i = 0; i < all.size(); ++i) s += (i ? u";" : u"") + all[i];
    return s + u'|';
}

}  // namespace vtio
