// Layer format files: the bytes written, the version rule, round trips and
// the files that are refused.
#include "ObjectFakes.h"

#include "objects/LayerFormatFile.h"

#include <mfc/CArchive.h>

#include <algorithm>
#include <filesystem>

using namespace objtest;

namespace {

class LayerFormatFile : public ObjectTest {
protected:
    pfh::ReadStatus LoadBytes(const std::vector<BYTE>& bytes, CSchemeList& out)
    {
        CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
        // Load calls this with the version it reads under and again when it returns to the current
        // one. Each call is logged in versions, and attr.version keeps the latest.
        return pfh::Load(file, out, 284, [this](int v) {
            versions.push_back(v);
            attr.version = v;
        });
    }
    // The cause of the archive exception that reading raises, or -1.
    int LoadCause(const std::vector<BYTE>& bytes, CSchemeList& out)
    {
        try {
            // The status is dropped, so a file refused for its version also yields -1. The helper
            // therefore suits files whose version is accepted.
            LoadBytes(bytes, out);
        } catch (CArchiveException* e) {
            const int cause = e->m_cause;
            // Archive exceptions are caught by pointer and freed with Delete, so the cause is
            // copied out first.
            e->Delete();
            return cause;
        }
        return -1;
    }
    static void AppendWord(std::vector<BYTE>& b, WORD w)
    {
        // Low byte first, so 0x8003 becomes 03 80, and the double word 284 (0x011C) becomes 1C 01
        // 00 00.
        b.push_back(static_cast<BYTE>(w & 0xFF));
        b.push_back(static_cast<BYTE>(w >> 8));
    }
    static void AppendDword(std::vector<BYTE>& b, DWORD d)
    {
        AppendWord(b, static_cast<WORD>(d & 0xFFFF));
        AppendWord(b, static_cast<WORD>(d >> 16));
    }
    // The archive's mark for a class met for the first time: 0xFFFF, schema number 0, then the
    // length of the name and its letters without a terminating zero.
    static void AppendClass(std::vector<BYTE>& b, const std::string& name)
    {
        AppendWord(b, 0xFFFF);
        AppendWord(b, 0);
        AppendWord(b, static_cast<WORD>(name.size()));
        b.insert(b.end(), name.begin(), name.end());
    }
    static std::vector<BYTE> ItemBytes(CSchemeKeyWordItems& item)
    {
        CMemFile file;
        {
            // The item is serialized directly and not written as an object, so no class mark
            // precedes its bytes. The archive is buffered and must be closed before the file gives
            // up its memory.
            CArchive ar(&file, CArchive::store);
            item.Serialize(ar);
            ar.Close();
        }
        return file.Detach();
    }

    std::vector<int> versions;
};

TEST_F(LayerFormatFile, KeywordFileStartsAsDocumented)
{
    CSchemeKeyWord scheme;
    scheme.m_Name = u"Roads";
    scheme.m_Items.AddTail(new CSchemeKeyWordItems(u"A"));
    scheme.m_Items.AddTail(new CSchemeKeyWordItems(u"B"));
    const std::vector<BYTE> bytes = pfh::Store(scheme, 284);

    std::vector<BYTE> expected;
    AppendDword(expected, 284);
    AppendWord(expected, 1);
    AppendClass(expected, "CSchemeKeyWord");
    // name: 0xFF 0xFFFE, length 5, UTF-16
    expected.push_back(0xFF);
    AppendWord(expected, 0xFFFE);
    expected.push_back(5);
    for (char16_t c : std::u16string(u"Roads")) AppendWord(expected, c);
    AppendDword(expected, 34001);
    AppendWord(expected, 2);
    AppendClass(expected, "CSchemeKeyWordItems");
    const std::vector<BYTE> first = ItemBytes(*scheme.m_Items.GetHead());
    expected.insert(expected.end(), first.begin(), first.end());
    // The class is known by now, so a back reference replaces its name: the high bit marks a
    // class, and 3 is its index. The archive numbers classes and objects together from 1: scheme
    // class 1, scheme 2, item class 3, first item 4.
    AppendWord(expected, 0x8003);
    const std::vector<BYTE> second = ItemBytes(*scheme.m_Items.GetTail());
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(bytes, expected);
}

TEST_F(LayerFormatFile, RangeSchemeRoundTripsThroughAFile)
{
    CSchemeRange scheme;
    scheme.m_Name = u"Depth";
    auto* a = new CSchemeRangeItems(0, 10);
    a->m_MarkerAttr.m_code = 40;
    a->m_FillAttr.m_fgColor = 0x00FF00;
    a->m_LineAttr.m_width = 2500;
    auto* b = new CSchemeRangeItems(10, 20.5);
    scheme.m_Items.AddTail(a);
    scheme.m_Items.AddTail(b);

    const auto dir = std::filesystem::temp_directory_path() / ("pfh-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const CString path = CString((dir / "depth.pfh").string().c_str());
    CString why;
    ASSERT_TRUE(pfh::SaveFile(path, scheme, 284, why)) << why.ToUtf8();

    CFile file;
    ASSERT_TRUE(pfh::OpenFile(file, path, why));
    CSchemeList back;
    // No version callback is given here; Load has to work with an empty one.
    ASSERT_EQ(pfh::Load(file, back, 284, {}), pfh::ReadStatus::Ok);
    file.Close();
    ASSERT_EQ(back.m_Schemes.GetCount(), 1);
    auto* range = dynamic_cast<CSchemeRange*>(back.m_Schemes.GetHead());
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->m_Type, SCHEME_RANGE);
    ASSERT_EQ(range->m_Items.GetCount(), 2);
    const CSchemeRangeItems* ra = range->m_Items.GetHead();
    const CSchemeRangeItems* rb = range->m_Items.GetTail();
    EXPECT_EQ(ra->m_Min, 0);
    EXPECT_EQ(ra->m_Max, 10);
    EXPECT_EQ(rb->m_Max, 20.5);
    EXPECT_EQ(ra->m_MarkerAttr, a->m_MarkerAttr);
    EXPECT_EQ(ra->m_FillAttr, a->m_FillAttr);
    EXPECT_EQ(ra->m_LineAttr, a->m_LineAttr);
    EXPECT_EQ(rb->m_FillAttr, b->m_FillAttr);

    // a path that cannot be written or read gives a reason naming it
    const CString bad = CString((dir / "missing" / "x.pfh").string().c_str());
    // The directory "missing" is not created, so saving and opening both fail whatever the access
    // rights are.
    EXPECT_FALSE(pfh::SaveFile(bad, scheme, 284, why));
    EXPECT_NE(why.Find(u"x.pfh"), -1);
    CFile none;
    EXPECT_FALSE(pfh::OpenFile(none, bad, why));
    EXPECT_NE(why.Find(u"x.pfh"), -1);
    std::filesystem::remove_all(dir);
}

TEST_F(LayerFormatFile, VersionRule)
{
    struct Case {
        // Unsigned, so 0xFFFFFFFF counts as newer than 284 and not as -1.
        DWORD version;
        pfh::ReadStatus status;
        int readAs;
    } cases[] = {
        {0, pfh::ReadStatus::Ok, 276},          {281, pfh::ReadStatus::NotLayerFormat, 0},
        {1, pfh::ReadStatus::NotLayerFormat, 0}, {282, pfh::ReadStatus::Ok, 282},
        {283, pfh::ReadStatus::Ok, 283},        {284, pfh::ReadStatus::Ok, 284},
        {285, pfh::ReadStatus::Newer, 0},       {0xFFFFFFFFu, pfh::ReadStatus::Newer, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        int readAs = 0;
        // With 284 as the current version, 0 is read as 276 and 282 to 284 as themselves; 285 is
        // newer, while 1 and 281 are not accepted as layer formats. The number to read as is
        // compared for Ok alone, so the other zeros in the table are fillers.
        EXPECT_EQ(pfh::VersionToRead(c.version, 284, readAs), c.status);
        if (c.status == pfh::ReadStatus::Ok) {
            EXPECT_EQ(readAs, c.readAs);
        }
    }
    EXPECT_EQ(pfh::StatusMessage(pfh::ReadStatus::Newer),
              u"Cannot open a layer format file from a newer version of Plotix.");
    EXPECT_EQ(pfh::StatusMessage(pfh::ReadStatus::NotLayerFormat),
              u"This does not appear to be a Plotix layer format file.");

    // a version word of 0 reads the list under 276, then 284 again
    std::vector<BYTE> empty;
    // Six bytes make a whole file: version 0 and a count of no schemes.
    AppendDword(empty, 0);
    AppendWord(empty, 0);
    CSchemeList out;
    EXPECT_EQ(LoadBytes(empty, out), pfh::ReadStatus::Ok);
    EXPECT_EQ(versions, (std::vector<int>{276, 284}));
    // refused versions read nothing further
    versions.clear();
    for (DWORD v : {281u, 285u}) {
        std::vector<BYTE> b;
        // The file ends after the version, so an attempt to read on would run out of data instead
        // of returning a status.
        AppendDword(b, v);
        EXPECT_NE(LoadBytes(b, out), pfh::ReadStatus::Ok);
    }
    EXPECT_TRUE(versions.empty());
}

TEST_F(LayerFormatFile, ForeignAndDamagedFilesAreRefused)
{
    CSchemeKeyWord scheme;
    scheme.m_Items.AddTail(new CSchemeKeyWordItems(u"A"));
    const std::vector<BYTE> good = pfh::Store(scheme, 284);

    // a class that is no scheme class, even one the program knows
    for (const char* name : {"CSchemeBase", "CSchemeList", "CLayer", "CDrawPolyline", "CNoSuchClass"}) {
        SCOPED_TRACE(name);
        std::vector<BYTE> b;
        AppendDword(b, 284);
        AppendWord(b, 1);
        AppendClass(b, name);
        // Padding keeps the reader from running out of data, so the cause reported is the class
        // and not the end of the file.
        b.insert(b.end(), 64, 0);
        CSchemeList out;
        EXPECT_EQ(LoadCause(b, out), CArchiveException::badClass);
        EXPECT_TRUE(out.m_Schemes.IsEmpty());
    }
    // an item of the other kind inside a keyword scheme
    {
        const std::string from = "CSchemeKeyWordItems";
        const std::string to = "CSchemeRangeItems";
        auto at = std::search(good.begin(), good.end(), from.begin(), from.end());
        ASSERT_NE(at, good.end());
        // Steps back over the two length bytes in front of the name, because the names differ in
        // length: 19 letters before, 17 now. The rest of the file follows unchanged.
        std::vector<BYTE> b(good.begin(), at - 2);
        AppendWord(b, static_cast<WORD>(to.size()));
        b.insert(b.end(), to.begin(), to.end());
        b.insert(b.end(), at + static_cast<std::ptrdiff_t>(from.size()), good.end());
        CSchemeList out;
        EXPECT_NE(LoadCause(b, out), -1);
        EXPECT_TRUE(out.m_Schemes.IsEmpty());
    }
    // every cut-short file
    for (std::size_t n = 4; n < good.size(); ++n) {
        // The cuts start at 4 bytes, so the version is complete and accepted, and the failure
        // arises while the list is read.
        const std::vector<BYTE> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        CSchemeList out;
        versions.clear();
        EXPECT_NE(LoadCause(cut, out), -1) << n;
        EXPECT_TRUE(out.m_Schemes.IsEmpty());
        // the version in effect is back
        EXPECT_EQ(attr.version, 284);
    }
}

}  // namespace
