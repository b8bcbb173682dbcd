/*
 * Moves vectorizing options between memory and storage in two formats. The scheme file is a flat
 * sequence of scheme and colour records tied together by scheme name alone; CVectSchemeReader
 * finds it, loads it into two lists, edits them and saves them as the user's copy. The object
 * archives hold a tree of types and options in which each object has one owner that deletes it.
 * Both formats share the field order of VectOptionValues, and counts read from either are checked
 * against the remaining bytes. A failed load is remembered, so that the next save sets the unread
 * file aside before writing.
 */
#include "VectOptions.h"

#include <commonlib/Logger.h>
#include <mfc/CFile.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plvc/Folders.h>

#include <winapi/Files.h>

#include <algorithm>
#include <filesystem>
#include <unordered_set>

IMPLEMENT_SERIAL(CVectOptions, CObject, 0)
IMPLEMENT_SERIAL(CVectProcessType, CObject, 0)
IMPLEMENT_SERIAL(CVectProcessList, CObject, 0)

namespace {

const char16_t* const kVectorizeReportModule = u"Vectorize";

// Smallest stored sizes, checked against what remains before a count is believed.
constexpr ULONGLONG kMinSchemeRecord = 1 + 4 + 1;
// The eleven option fields take 39 bytes and an empty scheme name one more, 40 in all, so a count
// of 11 with 400 bytes left is refused.
constexpr ULONGLONG kMinColorRecord = 4 + 4 + 4 + 8 + 4 + 4 + 4 + 1 + 4 + 1 + 1 + 1;

void StoreBool(CArchive& ar, bool v) { ar << static_cast<BYTE>(v ? 1 : 0); }

bool LoadBool(CArchive& ar)
{
    BYTE b = 0;
    ar >> b;
    return b != 0;
}

// A record count: negative or beyond the remaining bytes is a damaged archive.
int LoadCount(CArchive& ar, ULONGLONG minRecord)
{
    int n = 0;
    ar >> n;
    if (n < 0) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
    ar.EnsureAvailable(static_cast<ULONGLONG>(n), minRecord);
    return n;
}

std::filesystem::path ToPath(const CString& path) { return std::filesystem::path(path.ToUtf8()); }

// Callers pass their own __LINE__; taken in here, it would be the same line for every error.
void ReportError(const CString& message, int line)
{
    plotix_err::CErrorReporter::Instance().ErrorMsg(message, kVectorizeReportModule, plotix_err::SourceName(__FILE__), line);
}

// The objects that the archive being read has handed to an owner in these
// classes: each may be owned once, so a back reference to one is refused.
thread_local std::unordered_set<const CObject*>* t_owned = nullptr;

// Gives nested loads one common set. Reading a CVectProcessList opens the outer scope, and the
// option lists of its types, read inside it, find t_owned set and keep using it. An option object
// shared by two types is thus noticed; otherwise both types would delete it. The destructor also
// runs when an exception ends the load, so t_owned does not outlive the set.
class OwnedScope {
public:
    OwnedScope() : m_outer(t_owned)
    {
        if (!t_owned) t_owned = &m_set;
    }
    ~OwnedScope() { t_owned = m_outer; }
    OwnedScope(const OwnedScope&) = delete;
    OwnedScope& operator=(const OwnedScope&) = delete;
    std::unordered_set<const CObject*>& Set() { return *t_owned; }

private:
    std::unordered_set<const CObject*>* m_outer;
    std::unordered_set<const CObject*> m_set;
};

template <typename T>
void StoreOwnedList(CArchive& ar, const CTypedPtrList<CObList, T*>& list)
{
    ar.WriteCount(static_cast<ULONGLONG>(list.GetCount()));
    for (POSITION pos = list.GetHeadPosition(); pos;) ar.WriteObject(list.GetNext(pos));
}

// Appends the stored objects; each must be a new object of class T.
template <typename T>
void LoadOwnedList(CArchive& ar, CTypedPtrList<CObList, T*>& list)
{
    OwnedScope scope;
    ULONGLONG n = ar.ReadCount();
    // Each stored object needs at least a two-byte tag, which bounds a believable count.
    ar.EnsureAvailable(n, 2);
    while (n--) {
        CObject* object = ar.ReadObject(T::GetThisClass());
        if (!object) AfxThrowArchiveException(CArchiveException::badClass, ar.m_strFileName);
        // The insertion fails for an object that already has an owner. Objects appended before a
        // throw stay in the list and are deleted with its owner.
        if (!scope.Set().insert(object).second) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
        list.AddTail(static_cast<T*>(object));
    }
}

template <typename T>
void DeleteAll(CTypedPtrList<CObList, T*>& list)
{
    while (!list.IsEmpty()) delete list.RemoveHead();
}

}  // namespace

// ---- option values

VectOptionValues VectOptionValues::BuiltInDefaults()
{
    VectOptionValues v;
    v.m_Method = VECT_ENHANCED_THINNING;
    // The float constant widened to double is slightly more than 1.2. A plain 1.2 would change the
    // stored bytes and compare unequal, since operator== is exact.
    v.m_GaussSigma = static_cast<double>(1.2f);
    v.m_RetainImage = false;
    return v;
}

VectOptionValues VectOptionValues::StartEntry()
{
    VectOptionValues v;
    v.m_GaussSigma = 0.75;
    v.m_RetainImage = false;
    return v;
}

VectOptionValues VectOptionValues::AddedEntry()
{
    VectOptionValues v;
    v.m_HystLow = 1;
    v.m_HystHigh = 4;
    v.m_MinPixelLength = 5;
    v.m_RetainImage = false;
    return v;
}

void VectOptionValues::Store(CArchive& ar) const
{
    // Nothing stored tells one layout from another, so a change of order or width here makes
    // existing files misread. Load and kMinColorRecord must follow any such change.
    ar << static_cast<DWORD>(m_Color) << m_Tolerance << m_Method << m_GaussSigma << m_HystLow << m_HystHigh
       << m_Smoothing;
    StoreBool(ar, m_AutoPolygons);
    ar << m_MinPixelLength;
    StoreBool(ar, m_RetainImage);
    StoreBool(ar, m_NewLayers);
}

void VectOptionValues::Load(CArchive& ar)
{
    DWORD color = 0;
    ar >> color >> m_Tolerance >> m_Method >> m_GaussSigma >> m_HystLow >> m_HystHigh >> m_Smoothing;
    m_Color = color;
    m_AutoPolygons = LoadBool(ar);
    ar >> m_MinPixelLength;
    m_RetainImage = LoadBool(ar);
    m_NewLayers = LoadBool(ar);
}

// ---- the scheme file

CVectSchemeReader::CVectSchemeReader()
    : CVectSchemeReader(plvc::GetLocalAppDataFolder() + u"/" + kFileName,
                        plvc::GetStartupFolder() + u"AppData/" + kFileName)
{
}

CVectSchemeReader::CVectSchemeReader(const CString& userFile, const CString& shippedFile)
    : m_userFile(userFile), m_shippedFile(shippedFile)
{
}

void CVectSchemeReader::Read(CArchive& ar)
{
    const int schemes = LoadCount(ar, kMinSchemeRecord);
    for (int k = 0; k < schemes; ++k) {
        VectSchemeItem item;
        ar >> item.m_Name >> item.m_ColorCount;
        item.m_AllColors = LoadBool(ar);
        // Added only once complete, so a fault within a record leaves no half-filled item.
        m_Schemes.push_back(std::move(item));
    }
    const int colors = LoadCount(ar, kMinColorRecord);
    for (int k = 0; k < colors; ++k) {
        VectColorItem item;
        item.VectOptionValues::Load(ar);
        ar >> item.m_SchemeName;
        m_Colors.push_back(std::move(item));
    }
}

void CVectSchemeReader::Write(CArchive& ar) const
{
    ar << static_cast<int>(m_Schemes.size());
    for (const VectSchemeItem& item : m_Schemes) {
        ar << item.m_Name << item.m_ColorCount;
        StoreBool(ar, item.m_AllColors);
    }
    ar << static_cast<int>(m_Colors.size());
    for (const VectColorItem& item : m_Colors) {
        item.VectOptionValues::Store(ar);
        ar << item.m_SchemeName;
    }
}

void CVectSchemeReader::Load()
{
    std::error_code ec;
    CString path;
    if (std::filesystem::exists(ToPath(m_userFile), ec)) {
        // Something other than a regular file in this place, such as a folder, leads to the
        // built-in scheme; the shipped copy is not tried.
        if (!std::filesystem::is_regular_file(ToPath(m_userFile), ec)) {
            CreateDefaultScheme();
            return;
        }
        path = m_userFile;
    } else if (std::filesystem::is_regular_file(ToPath(m_shippedFile), ec)) {
        path = m_shippedFile;
    } else {
        ReportError(plotix_err::FmtMsg(plotix_err::MSG_UNABLE_TO_FIND, CString(kFileName)), __LINE__);
        return;
    }
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareExclusive | CFile::typeBinary)) {
        m_loadFailed = true;
        ReportError(plotix_err::FmtMsg(plotix_err::MSG_FILE_OPEN_PROBLEM, path), __LINE__);
        return;
    }
    try {
        CArchive ar(&file, CArchive::load, 4096);
        ar.m_strFileName = path;
        Read(ar);
        ar.Close();
    } catch (...) {
        // The records read so far stay in the lists, and the flag tells Save that they may be
        // incomplete.
        m_loadFailed = true;
        throw;
    }
    file.Close();
}

void CVectSchemeReader::Save()
{
    std::error_code ec;
    const bool userExists = std::filesystem::exists(ToPath(m_userFile), ec);
    if (!userExists && !std::filesystem::is_regular_file(ToPath(m_shippedFile), ec)) {
        ReportError(plotix_err::FmtMsg(plotix_err::MSG_UNABLE_TO_FIND, CString(kFileName)), __LINE__);
        return;
    }
    if (m_loadFailed && userExists) {
        // What could not be read is kept, not overwritten by what was.
        const CString backup = m_userFile + kBackupSuffix;
        // The rename replaces an earlier backup. If it fails, Save returns before writing, so the
        // unread file stays where it is.
        std::filesystem::rename(ToPath(m_userFile), ToPath(backup), ec);
        if (ec) {
            ReportError(plotix_err::FmtMsg(plotix_err::MSG_FILE_OPEN_PROBLEM, m_userFile), __LINE__);
            return;
        }
        shr::g_Logger.SendVA(shr::LOG_WARNING, u"The scheme file %s could not be read and was kept as %s",
                             m_userFile, backup);
        // Cleared so that the next Save does not move the file written below over the backup.
        m_loadFailed = false;
    }

    CMemFile memory;
    {
        // Everything goes to memory first, so an exception in Write comes before any new byte
        // reaches the disk. The archive must be closed before Detach, as it may still hold bytes
        // in its buffer.
        CArchive ar(&memory, CArchive::store, 4096);
        ar.m_strFileName = m_userFile;
        Write(ar);
        ar.Close();
    }
    const std::vector<BYTE> bytes = memory.Detach();
    std::filesystem::create_directories(ToPath(m_userFile).parent_path(), ec);
    const bool written = winapi::WriteFileReplacing(ToPath(m_userFile), std::string(bytes.begin(), bytes.end()));
    if (!written) ReportError(plotix_err::FmtMsg(plotix_err::MSG_FILE_OPEN_PROBLEM, m_userFile), __LINE__);
}

void CVectSchemeReader::CreateDefaultScheme()
{
    // The count of 1 must match the single colour item below, or GetScheme would return false for
    // this scheme.
    m_Schemes.push_back(VectSchemeItem{u"Default", 1, true});
    m_Colors.emplace_back(VectOptionValues::BuiltInDefaults(), u"Default");
}

bool CVectSchemeReader::SchemeExists(const CString& name) const
{
    return std::any_of(m_Schemes.begin(), m_Schemes.end(), [&](const VectSchemeItem& s) { return s.m_Name == name; });
}

bool CVectSchemeReader::GetScheme(const CString& name, VectSchemeItem& scheme, std::vector<VectColorItem>& colors) const
{
    auto it = std::find_if(m_Schemes.begin(), m_Schemes.end(), [&](const VectSchemeItem& s) { return s.m_Name == name; });
    if (it == m_Schemes.end()) return false;
    scheme = *it;
    // Counts only what is added here, as colors may already hold other items. With m_ColorCount 3
    // and two stored items the result is false, although scheme and both items were handed over;
    // an unknown name returns false with both arguments untouched.
    int appended = 0;
    for (const VectColorItem& item : m_Colors) {
        if (item.m_SchemeName == name) {
            colors.push_back(item);
            ++appended;
        }
    }
    return appended == it->m_ColorCount;
}

void CVectSchemeReader::RemoveScheme(const CString& name)
{
    std::erase_if(m_Schemes, [&](const VectSchemeItem& s) { return s.m_Name == name; });
    std::erase_if(m_Colors, [&](const VectColorItem& c) { return c.m_SchemeName == name; });
}

// Does not look for an existing scheme of that name. m_ColorCount is taken as given and must equal
// the number of colours for GetScheme to succeed.
void CVectSchemeReader::AddScheme(const CString& name, VectSchemeItem scheme, const std::vector<VectColorItem>& colors)
{
    scheme.m_Name = name;
    m_Schemes.push_back(std::move(scheme));
    for (VectColorItem item : colors) {
        item.m_SchemeName = name;
        m_Colors.push_back(std::move(item));
    }
}

bool CVectSchemeReader::ReplaceScheme(const CString& name, const VectSchemeItem& scheme,
                                      const std::vector<VectColorItem>& colors)
{
    // The scheme moves to the end of the list, and an unknown name is simply added. No argument
    // may refer into m_Schemes or m_Colors, because RemoveScheme shifts or destroys those elements
    // before AddScheme reads them.
    RemoveScheme(name);
    AddScheme(name, scheme, colors);
    return true;
}

// ---- serialized classes

void CVectOptions::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
        Store(ar);
    else
        Load(ar);
}

// This first option stays at the head of the list when Serialize later loads into the object.
CVectProcessType::CVectProcessType() : m_Name(u"Plotix Default") { m_Options.AddTail(new CVectOptions); }

CVectProcessType::~CVectProcessType() { DeleteAll(m_Options); }

void CVectProcessType::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << m_Name;
        StoreBool(ar, m_Flag1);
        StoreBool(ar, m_Flag2);
        StoreBool(ar, m_Flag3);
        StoreOwnedList(ar, m_Options);
        return;
    }
    ar >> m_Name;
    m_Flag1 = LoadBool(ar);
    m_Flag2 = LoadBool(ar);
    m_Flag3 = LoadBool(ar);
    LoadOwnedList(ar, m_Options);
}

// Deleting a type deletes its options in turn, so the whole tree goes with the list.
CVectProcessList::~CVectProcessList() { DeleteAll(m_Types); }

void CVectProcessList::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
        StoreOwnedList(ar, m_Types);
    else
        LoadOwnedList(ar, m_Types);
}
