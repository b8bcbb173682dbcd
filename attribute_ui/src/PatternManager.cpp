/*
 * Keeps the fill patterns in one list and finds them by index or by name. Initialize fills the
 * list in a fixed order: stock patterns, then the shipped file, then the custom file. A pattern's
 * place in m_list is its index; m_list owns the patterns, while m_map holds plain pointers into it
 * by name. m_firstCustom marks where the custom part begins, and StorePatterns writes only from
 * there on. AddPattern appends a picture and then rewrites the custom file, using the same
 * Serialize that loads it.
 */
#include <plvc/DrawGC.h>
#include <plvc/FillData.h>
#include <plvc/Folders.h>
#include <plvc/LibraryState.h>
#include <plvc/PatternManager.h>

#include "LocalUtil.h"

#include <mfc/CFile.h>
#include <plotix_err/ErrorReporter.h>
#include <vtrender/Graphics.h>
#include <winapi/Profile.h>

#include <algorithm>
#include <string>

namespace plvc {

namespace {

const char16_t* const kModule = u"Plotix VtComLib4";
const char16_t* const kSource = u"PatternManager";
constexpr UINT kUnableToOpen = 17831;
constexpr UINT kUnableToRead = 17832;

// The smallest record: style, an empty name's length byte, index, bitmap
// size, output DPI, cover mode and the two flags.
constexpr ULONGLONG kMinRecordBytes = 2 + 1 + 4 + 4 + 4 + 4 + 1 + 1;

// The position of a name is its pattern index and, through Initialize, also decides its brush
// style, so inserting or reordering entries shifts both. The names are keys as well:
// GetLegacyPattern falls back to Solid by name.
const char16_t* const kStockNames[CPatternManager::kStockCount] = {
    u"None", u"Solid", u"Horizontal", u"Vertical", u"Forward Slash", u"Backward Slash", u"Crosshatch",
    u"Diagonal Cross", u"5 Percent", u"10 Percent", u"20 Percent", u"25 Percent", u"30 Percent", u"40 Percent",
    u"50 Percent", u"60 Percent", u"70 Percent", u"75 Percent", u"80 Percent", u"90 Percent",
    u"Light Downward Diagonal", u"Light Upward Diagonal", u"Dark Downward Diagonal", u"Dark Upward Diagonal",
    u"Wide Downward Diagonal", u"Wide Upward Diagonal", u"Light Vertical", u"Light Horizontal", u"Narrow Vertical",
    u"Narrow Horizontal", u"Dark Vertical", u"Dark Horizontal", u"Dashed Downward Diagonal",
    u"Dashed Upward Diagonal", u"Dashed Horizontal", u"Dashed Vertical", u"Small Confetti", u"Large Confetti",
    u"ZigZag", u"Wave", u"Diagonal Brick", u"Horizontal Brick", u"Weave", u"Plaid", u"Divot", u"Dotted Grid",
    u"Dotted Diamond", u"Shingle", u"Trellis", u"Spheres", u"Small Grid", u"Small Checkerboard", u"Checkerboard",
    u"Outlined Diamond", u"Solid Diamond"};

// A failed check while storing is a fault of the program.
void CheckStore(bool ok, const char16_t* text, int line)
{
    if (!ok) plotix_err::CErrorReporter::Instance().Throw(CString(u"Passert failed: ") + text, kModule, kSource, line);
}

// A failed check while loading is a damaged record: the load stops with
// the check's text, and the caller decides how to report it.
void CheckLoad(bool ok, const char16_t* text, int line)
{
    if (!ok) throw shr::Exception(kModule, kSource, line, CString(u"Passert failed: ") + text);
}

}  // namespace

// ---- CPatternData

CPatternData::CPatternData(vtd::BrushStyle style, const CString& name, const shr::CDib* bitmap, DWORD outputDPI,
                           bool useColors)
    : m_style(style), m_name(name), m_outputDPI(outputDPI), m_useColors(useColors)
{
    SetDib(bitmap);
}

CPatternData& CPatternData::operator=(const CPatternData& o)
{
    // Without the self check, SetDib would be handed the bitmap this object already owns. The
    // picture goes through SetDib because its owning pointer cannot simply be assigned from the
    // other pattern.
    if (this != &o) {
        m_style = o.m_style;
        m_name = o.m_name;
        m_index = o.m_index;
        SetDib(o.m_dib.get());
        m_coverMode = o.m_coverMode;
        m_outputDPI = o.m_outputDPI;
        m_useColors = o.m_useColors;
        m_convertedVector = o.m_convertedVector;
    }
    return *this;
}

void CPatternData::SetIndex(const CString& name)
{
    // Gives -1 when there is no manager or it does not know the name; Serialize accepts that value
    // when storing.
    m_index = GetPatternManager() ? GetPatternManager()->GetPatternIndex(name) : -1;
}

// Both halves have to keep the same order and widths: 16-bit style, name, 32-bit index, 32-bit
// bitmap size, that many bytes, output DPI, 32-bit cover mode and two flag bytes. A field changed
// on one side only shifts everything read after it, and kMinRecordBytes has to follow as well.
void CPatternData::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        CheckStore(m_style >= vtd::BS_Null, u"style >= vtd::BS_Null", __LINE__);
        CheckStore(m_style <= vtd::BS_LastHatch, u"style <= vtd::BS_LastHatch", __LINE__);
        CheckStore(!m_name.IsEmpty(), u"!m_name.IsEmpty()", __LINE__);
        // A picture that is not in the manager's list (index -1, as imported
        // fills carry) is stored with index 0, which every reader accepts.
        CheckStore(m_index >= -1, u"m_index >= 0", __LINE__);
        ar << static_cast<std::int16_t>(m_style) << m_name << static_cast<std::int32_t>(std::max(m_index, 0));
        const std::int32_t size = m_dib ? static_cast<std::int32_t>(m_dib->GetPackedSize()) : 0;
        ar << size;
        if (size) ar.Write(m_dib->GetPackedData(), static_cast<UINT>(size));
        ar << m_outputDPI << static_cast<std::int32_t>(m_coverMode) << static_cast<BYTE>(m_useColors ? 1 : 0)
           << static_cast<BYTE>(m_convertedVector ? 1 : 0);
        return;
    }
    std::int16_t style = 0;
    ar >> style;
    // The range is tested while the style is still a plain integer, before it becomes the enum.
    // Members are overwritten as they are read, so a failure further down leaves this object
    // partly loaded; LoadPatterns therefore reads into a new pattern and appends it only
    // afterwards.
    CheckLoad(style >= vtd::BS_Null, u"style >= vtd::BS_Null", __LINE__);
    CheckLoad(style <= vtd::BS_LastHatch, u"style <= vtd::BS_LastHatch", __LINE__);
    m_style = static_cast<vtd::BrushStyle>(style);
    ar >> m_name;
    CheckLoad(!m_name.IsEmpty(), u"!m_name.IsEmpty()", __LINE__);
    std::int32_t index = 0;
    ar >> index;
    CheckLoad(index >= 0, u"m_index >= 0", __LINE__);
    m_index = index;
    // Dropped before the size is known, so a record with size 0 ends up without a bitmap instead
    // of keeping an earlier one.
    m_dib.reset();
    std::int32_t size = 0;
    ar >> size;
    CheckLoad(size >= 0, u"lSize >= 0", __LINE__);
    if (size > 0) {
        // The size is raw file data, so the archive is asked for that many bytes before a buffer
        // of that length is allocated.
        ar.EnsureAvailable(static_cast<ULONGLONG>(size));
        std::vector<BYTE> packed(static_cast<std::size_t>(size));
        const UINT read = ar.Read(packed.data(), static_cast<UINT>(size));
        CheckLoad(read == static_cast<UINT>(size), u"read == static_cast<UINT>(lSize)", __LINE__);
        if (!shr::CDib::IsValidPacked(packed.data(), packed.size()))
            AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
        m_dib = std::make_unique<shr::CDib>(packed.data(), packed.size());
    }
    std::int32_t mode = 0;
    BYTE useColors = 0, converted = 0;
    ar >> m_outputDPI >> mode;
    CheckLoad(mode >= vtd::WM_Tile, u"mode >= vtd::WM_Tile", __LINE__);
    CheckLoad(mode <= vtd::WM_Stretch, u"mode <= vtd::WM_Stretch", __LINE__);
    m_coverMode = static_cast<vtd::WrapMode>(mode);
    ar >> useColors >> converted;
    m_useColors = useColors != 0;
    m_convertedVector = converted != 0;
}

// ---- CPatternManager

void CPatternManager::Append(std::unique_ptr<CPatternData> pattern)
{
    // The size before the push is the new pattern's index, so the first one gets 0; an index read
    // from a file is replaced here. A repeated name makes the map point to the newer pattern,
    // while the older one stays reachable by index. The map entry has to be made before the move
    // empties the pointer.
    pattern->SetIndex(static_cast<int>(m_list.size()));
    m_map[pattern->GetName().str()] = pattern.get();
    m_list.push_back(std::move(pattern));
}

bool CPatternManager::Initialize()
{
    m_map.clear();
    m_list.clear();
    for (int i = 0; i < kStockCount; ++i) {
        // The first two entries use their index as style, 0 and 1. From the third on the style is
        // 98 plus the index, so Horizontal at 2 gets 100 and Vertical at 3 gets 101.
        const auto style = static_cast<vtd::BrushStyle>(i < 2 ? i : 98 + i);
        Append(std::make_unique<CPatternData>(style, CString(kStockNames[i]), nullptr, 100, true));
    }
    m_stockCount = static_cast<int>(m_list.size());

    // A pattern file that cannot be read costs its patterns, never the start.
    auto loadReported = [this](const CString& path, bool reportMissing) {
        // Two handlers are needed because two kinds of error arrive: archive and file errors as
        // CException pointers, which have to be deleted, and failed record checks as
        // shr::Exception. Patterns appended before the bad record stay in the list.
        try {
            LoadPatterns(path, reportMissing);
        } catch (CException* e) {
            e->Delete();
            WarningBoxText(0, LoadMessageText(kUnableToRead, path));
        } catch (const shr::Exception& e) {
            WarningBoxText(0, LoadMessageText(kUnableToRead, path) + u": " + e.GetMessage());
        }
    };

    CString shipped;
    if (!LocateFile(u"PicturePatterns.bin", shipped, true)) shipped = u"PicturePatterns.bin";
    loadReported(shipped, true);
    // Has to be taken between the two loads. With 55 stock and 10 shipped patterns it becomes 65,
    // and StorePatterns treats index 65 and up as custom.
    m_firstCustom = GetCount();

    CString custom;
    // Having no custom file is a normal state, so nothing is reported for it.
    if (LocateFile(u"CustomPicturePatterns.bin", custom, true)) loadReported(custom, false);
    return true;
}

bool CPatternManager::LoadPatterns(const CString& path, bool reportMissing)
{
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary)) {
        if (reportMissing) WarningBox(0, kUnableToOpen, path);
        return false;
    }
    CArchive ar(&file, CArchive::load);
    std::int32_t count = 0;
    ar >> count;
    // Rejected before the cast below, which would turn a negative count into a huge unsigned one.
    if (count < 0) AfxThrowArchiveException(CArchiveException::genericException, path);
    // The smallest record takes 21 bytes, so a count of 1000 needs at least 21000 bytes; an
    // impossible count is caught before the loop.
    ar.EnsureAvailable(static_cast<ULONGLONG>(count), kMinRecordBytes);
    for (std::int32_t i = 0; i < count; ++i) {
        auto pattern = std::make_unique<CPatternData>();
        pattern->Serialize(ar);
        Append(std::move(pattern));
    }
    ar.Close();
    file.Close();
    return true;
}

bool CPatternManager::StorePatterns(const CString& path)
{
    if (path.IsEmpty()) return false;
    // With no custom patterns this answers true without touching the file. A failed write leaves
    // as an exception, not as false.
    if (GetCount() == m_firstCustom) return true;
    // The last good file stays until the new one is complete.
    const CString temp = path + u".tmp";
    {
        CFile file(temp, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
        try {
            CArchive ar(&file, CArchive::store);
            ar << static_cast<std::int32_t>(GetCount() - m_firstCustom);
            for (std::int64_t i = m_firstCustom; i < GetCount(); ++i) m_list[static_cast<std::size_t>(i)]->Serialize(ar);
            // The archive is closed first because it still buffers data that has to reach the file
            // before the flush.
            ar.Close();
            file.Flush();
            file.Close();
        } catch (...) {
            // The file has to be let go before it can be removed. A failure of the removal is
            // swallowed, so the caller receives the original error from the rethrow.
            file.Abort();
            try {
                CFile::Remove(temp);
            } catch (CException* e) {
                e->Delete();
            }
            throw;
        }
    }
    CFile::Rename(temp, path);
    return true;
}

CPatternData* CPatternManager::AddPattern(const CString& name, const shr::CDib& bitmap, DWORD outputDPI, bool useColors)
{
    // For a known name the existing pattern is answered: the new bitmap, DPI and colour flag are
    // ignored and nothing is written. Callers with a new picture need an unused name.
    if (CPatternData* known = GetPatternData(name)) return known;
    auto pattern = std::make_unique<CPatternData>(vtd::BS_Picture, name, &bitmap, outputDPI, useColors);
    pattern->SetCoverMode(vtd::WM_Tile);
    // Taken before the move, after which the local pointer is empty. The list keeps ownership, so
    // callers must not delete the answer.
    CPatternData* added = pattern.get();
    Append(std::move(pattern));

    CString attrib;
    // The custom file is written to the folder of Attrib.ini. The pattern is already in the list
    // at this point, whether or not that folder is found.
    if (LocateFile(u"Attrib.ini", attrib, true)) {
        StorePatterns(GetFolderOfPath(attrib) + u"CustomPicturePatterns.bin");
    } else {
        plotix_err::CErrorReporter::Instance().ErrorMsg(u"Unable to locate Attrib.ini to create custom patterns", kModule,
                                                        kSource, __LINE__);
    }
    return added;
}

CPatternData* CPatternManager::GetPatternData(std::int64_t index) const
{
    if (index < 0 || index >= GetCount()) return nullptr;
    return m_list[static_cast<std::size_t>(index)].get();
}

CPatternData* CPatternManager::GetPatternData(const CString& name) const
{
    auto it = m_map.find(name.str());
    return it == m_map.end() ? nullptr : it->second;
}

int CPatternManager::GetPatternIndex(const CString& name) const
{
    const CPatternData* p = GetPatternData(name);
    return p ? p->GetIndex() : -1;
}

CString CPatternManager::LegacyIniPath() const
{
    // Empty when the library state gives no folder; callers have to test for that before reading.
    const CString folder = GetFolderOfPath(GetLibraryState().attribFilePath);
    return folder.IsEmpty() ? CString() : folder + u"LegacyPatterns.ini";
}

CPatternData* CPatternManager::GetLegacyPattern(SHORT number) const
{
    // Prefilled so that a missing path leads to the same Solid as a missing key. The buffer holds
    // 100 characters and the terminator. The number itself is the key, so 7 looks up "7" under
    // Names; a name the manager does not know gives null.
    char16_t name[101] = u"Solid";
    // Without a settings file there is no mapping: never a file of the current folder.
    const CString path = LegacyIniPath();
    if (!path.IsEmpty()) {
        const std::u16string key = CString(mfc::Format(u"%i", int{number})).str();
        GetPrivateProfileStringW(u"Names", key.c_str(), u"Solid", name, 101, path);
    }
    return GetPatternData(CString(name));
}

UINT CPatternManager::GetLegacyPatternIndex(const CString& name) const
{
    const CString path = LegacyIniPath();
    // Without a path the answer equals that for a missing key: -2 as an unsigned value,
    // 4294967294. Callers have to compare with that, not test for a negative number.
    return path.IsEmpty() ? static_cast<UINT>(-2) : GetPrivateProfileIntW(u"Index", name, -2, path);
}

void CPatternManager::DrawSamplePattern(QPainter* dc, std::int64_t index, const Box2d& rect) const
{
    vtd::Graphics g(dc);
    SetSampleDrawingState(g.GetXDPI());
    CFillData fill(GetPatternData(index));
    fill.SetForegroundColor(shr::Color4b(0, 0, 0, 255));
    fill.SetBackgroundColor(shr::Color4b(255, 255, 255, 255));
    // Pictures converted from a vector are stretched over the sample; the others use the cover
    // mode their pattern prefers.
    fill.SetCoverMode(fill.IsConvertedVector() ? vtd::WM_Stretch : fill.GetPreferredCoverMode());
    BrushGC brush(fill, &rect);
    g.SetBrush(brush);
    // The null pen leaves only the fill, with no outline around the rectangle.
    g.SetPen(vtd::Pen::Null());
    g.DrawRectangle(rect);
}

}  // namespace plvc
