// The pattern records, the pattern manager and its pattern files.
#include "PlvcTestUtil.h"

#include <plvc/Folders.h>
#include <plvc/FontBundles.h>
#include <plvc/LibraryState.h>
#include <plvc/FillData.h>
#include <plvc/PatternManager.h>

#include <fontfaces/Faces.h>
#include <vtexchange/TrBrush.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <cstring>

using namespace plvc;
using plvc_test::Bytes;

namespace {

// The library's user folder, in the temporary home that every test program
// runs with; whichever static initialiser asked for it first fixed it.
std::filesystem::path UserFolder()
{
    const std::filesystem::path folder = GetLocalAppDataFolder().ToUtf8();
    std::filesystem::create_directories(folder);
    return folder;
}

CString PathText(const std::filesystem::path& p) { return CString::FromUtf8(p.string()); }

// Makes an 8 by 2 bitmap with one bit per pixel. Each row is padded to four bytes, and a positive
// height stores the bottom row first, so topRow sits at the fifth byte. Different topRow values
// give bitmaps that compare unequal.
shr::CDib OneBitDib(BYTE topRow)
{
    BITMAPINFOHEADER h{40, 8, 2, 1, 1, BI_RGB, 0, 0, 0, 0, 0};
    const RGBQUAD colors[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    const BYTE bits[8] = {0x0F, 0, 0, 0, topRow, 0, 0, 0};
    return shr::CDib(&h, colors, bits);
}

// The using-declarations make the two file methods public here, so the cases can call them on
// paths of their own instead of the user's file.
struct TestManager : CPatternManager {
    using CPatternManager::LoadPatterns;
    using CPatternManager::StorePatterns;
};

// Builds a pattern file in memory: a 32-bit count, then the records. The count is not taken from
// the vector, so a case can claim more records than it writes. Records are copied in the loop
// because Serialize needs an object it may change.
Bytes PatternFile(std::int32_t count, const std::vector<CPatternData>& records)
{
    return plvc_test::Store([&](CArchive& ar) {
        ar << count;
        for (CPatternData r : records) r.Serialize(ar);
    });
}

void WriteBytes(const std::filesystem::path& p, const Bytes& b)
{
    FILE* f = std::fopen(p.c_str(), "wb");
    // A fatal assertion leaves only this helper, not the calling test, which runs on without the
    // file.
    ASSERT_NE(f, nullptr);
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
}

}  // namespace

TEST(PatternData, RecordRoundTripWithABitmap)
{
    CPatternData p(vtd::BS_Picture, u"Dots", nullptr, 300, false);
    const shr::CDib dib = OneBitDib(0xA5);
    p.SetDib(dib);
    p.SetIndex(7);
    p.SetCoverMode(vtd::WM_TileFlipX);
    p.SetConvertedVector(true);
    CPatternData back;
    // Load answers -1 when the archive raised no exception; other values mean that reading failed.
    ASSERT_EQ(plvc_test::Load(plvc_test::Store([&](CArchive& ar) { p.Serialize(ar); }),
                              [&](CArchive& ar) { back.Serialize(ar); }),
              -1);
    ASSERT_NE(back.GetConstDib(), nullptr);
    EXPECT_EQ(back.GetConstDib()->GetColorCount(), 2u);  // used colours 0, one bit
    EXPECT_EQ(*back.GetConstDib(), dib);
    EXPECT_EQ(back.GetName(), CString(u"Dots"));
    EXPECT_EQ(back.GetIndex(), 7);
    EXPECT_EQ(back.GetOutputDPI(), 300u);
    EXPECT_EQ(back.GetCoverMode(), vtd::WM_TileFlipX);
    EXPECT_FALSE(back.GetUseFgBgColors());
    EXPECT_TRUE(back.IsConvertedVector());

    // A style outside the brush styles is a fault of the program when stored.
    CPatternData bad;
    // 152 is the last hatch style, so 153 is the first value past the range.
    bad.SetStyle(static_cast<vtd::BrushStyle>(153));
    EXPECT_ANY_THROW(plvc_test::Store([&](CArchive& ar) { bad.Serialize(ar); }));
}

TEST(PatternData, DamagedRecordsStopTheLoad)
{
    CPatternData good(vtd::BS_Picture, u"Good", nullptr, 96, true);
    good.SetDib(OneBitDib(1));
    const Bytes record = plvc_test::Store([&](CArchive& ar) { good.Serialize(ar); });
    // Copies the valid record and overwrites a few bytes, so each case differs from good data in
    // one field and only one check can be the cause.
    auto at = [&](std::size_t offset, std::initializer_list<BYTE> bytes) {
        Bytes b = record;
        std::copy(bytes.begin(), bytes.end(), b.begin() + offset);
        return b;
    };
    // The name takes a 4-byte prefix and 8 bytes for its four UTF-16 characters, so the index
    // starts at 2 + 4 + 8 = 14 and the bitmap size at 18. The bitmap header follows at 22, with
    // its height 8 bytes in and its bit count 14 bytes in. The cover mode is found from the end,
    // six bytes before it.
    const std::size_t sizeOffset = 2 + 4 + 8 + 4;  // style, "Good", index
    struct Case {
        Bytes bytes;
        const char* text;  // the check that fails, or null for an archive exception
    } cases[] = {
        {at(0, {0x99, 0}), "Passert failed: style <= vtd::BS_LastHatch"},
        {at(0, {0xFF, 0xFF}), "Passert failed: style >= vtd::BS_Null"},
        {at(2 + 4 + 8, {0xFF, 0xFF, 0xFF, 0xFF}), "Passert failed: m_index >= 0"},
        {at(sizeOffset, {0xFF, 0xFF, 0xFF, 0xFF}), "Passert failed: lSize >= 0"},
        {at(sizeOffset, {0xFF, 0xFF, 0xFF, 0x7F}), nullptr},          // size beyond the data
        {at(sizeOffset + 4 + 14, {3}), nullptr},                        // impossible bit count
        {at(sizeOffset + 4 + 8, {0, 0, 0, 1}), nullptr},                // more rows than bytes
        {at(record.size() - 6, {6, 0, 0, 0}), "Passert failed: mode <= vtd::WM_Stretch"},
    };
    for (const Case& c : cases) {
        CPatternData p;
        if (c.text) {
            // Failed range checks throw shr::Exception, which passes through Load and carries the
            // text of the check. Archive faults come back as Load's return value instead, hence
            // the two branches.
            try {
                plvc_test::Load(c.bytes, [&](CArchive& ar) { p.Serialize(ar); });
                ADD_FAILURE() << c.text;
            } catch (const shr::Exception& e) {
                EXPECT_EQ(e.GetMessage(), CString(c.text));
            }
        } else {
            EXPECT_NE(plvc_test::Load(c.bytes, [&](CArchive& ar) { p.Serialize(ar); }), -1);
        }
    }
}

TEST(PatternManager, StockShippedAndLookups)
{
    CPatternManager m;
    ASSERT_TRUE(m.Initialize());
    EXPECT_EQ(m.GetStockCount(), 55);
    ASSERT_GE(m.GetCount(), 55);
    // The stock hatches run in step with their styles: index 2 has style 100 and index 54 has
    // style 152, both 52 apart. Indices outside the list give null, and names are matched with
    // their case.
    EXPECT_EQ(m.GetPatternData(std::int64_t{2})->GetName(), CString(u"Horizontal"));
    EXPECT_EQ(m.GetPatternData(std::int64_t{2})->GetStyle(), 100);
    EXPECT_EQ(m.GetPatternData(std::int64_t{54})->GetName(), CString(u"Solid Diamond"));
    EXPECT_EQ(m.GetPatternData(std::int64_t{54})->GetStyle(), 152);
    EXPECT_EQ(m.GetPatternData(std::int64_t{-1}), nullptr);
    EXPECT_EQ(m.GetPatternData(m.GetCount()), nullptr);
    EXPECT_EQ(m.GetPatternIndex(u"Crosshatch"), 6);
    EXPECT_EQ(m.GetPatternIndex(u"crosshatch"), -1);

    // The shipped pictures follow the stock patterns.
    const CPatternData* marsh = m.GetPatternData(u"Marsh");
    ASSERT_NE(marsh, nullptr);
    EXPECT_EQ(marsh->GetIndex(), 55);
    EXPECT_EQ(marsh->GetStyle(), vtd::BS_Picture);
    ASSERT_NE(marsh->GetConstDib(), nullptr);
    EXPECT_EQ(marsh->GetConstDib()->GetWidth(), 16);

    // An added picture of a known name changes nothing.
    const std::int64_t count = m.GetCount();
    // The existing entry at index 1 comes back and the new bitmap is not taken, so the count stays
    // the same.
    EXPECT_EQ(m.AddPattern(u"Solid", OneBitDib(1), 96, true), m.GetPatternData(std::int64_t{1}));
    EXPECT_EQ(m.GetCount(), count);
}

TEST(PatternManager, PatternFiles)
{
    // no user patterns of an earlier case in the user folder
    std::filesystem::remove(UserFolder() / "CustomPicturePatterns.bin");
    plvc_test::TempDir dir;
    TestManager m;
    m.Initialize();
    const std::int64_t before = m.GetCount();

    // Two records of one name: both listed, the map finds the later; stored indices are replaced.
    CPatternData a(vtd::BS_Picture, u"Twin", nullptr, 96, true), b = a;
    a.SetDib(OneBitDib(1));
    b.SetDib(OneBitDib(2));
    b.SetIndex(40);
    WriteBytes(dir.path / "twins.bin", PatternFile(2, {a, b}));
    ASSERT_TRUE(m.LoadPatterns(dir.File("twins.bin"), true));
    EXPECT_EQ(m.GetCount(), before + 2);
    EXPECT_EQ(m.GetPatternData(u"Twin")->GetIndex(), before + 1);

    // Stored through a temporary file; the user's records only.
    const CString stored = dir.File("custom.bin");
    // The second manager already has the stock and shipped entries, so ending at before + 2 shows
    // that the file holds the two added records and nothing else.
    ASSERT_TRUE(m.StorePatterns(stored));
    EXPECT_FALSE(std::filesystem::exists(dir.path / "custom.bin.tmp"));
    TestManager again;
    again.Initialize();
    ASSERT_TRUE(again.LoadPatterns(stored, true));
    EXPECT_EQ(again.GetCount(), before + 2);

    // Without user patterns the file is left alone.
    plvc_test::WriteText(dir.File("keep.bin"), "untouched");
    TestManager fresh;
    fresh.Initialize();
    EXPECT_TRUE(fresh.StorePatterns(dir.File("keep.bin")));
    EXPECT_EQ(plvc_test::ReadText(dir.File("keep.bin")), "untouched");
    EXPECT_FALSE(fresh.StorePatterns(CString()));

    // A second record with style 153 keeps the first; a count beyond the data reads nothing.
    CPatternData bad(vtd::BS_Picture, u"Bad", nullptr, 96, true);
    Bytes file = PatternFile(2, {a, bad});
    // Counts back over the second record, which has no bitmap: style 2, name 4 + 6 for "Bad",
    // index 4, an empty bitmap's size 4, and 10 bytes after it, 30 in all. Numbers are stored low
    // byte first, so writing 153 to this one byte changes the style.
    const std::size_t secondRecord = file.size() - (2 + 4 + 6 + 4 + 4 + 4 + 4 + 2);
    file[secondRecord] = 153;
    WriteBytes(dir.path / "bad.bin", file);
    TestManager damaged;
    damaged.Initialize();
    const std::int64_t base = damaged.GetCount();
    // Records are added as they are read, so the one before the damage remains after the throw.
    EXPECT_THROW(damaged.LoadPatterns(dir.File("bad.bin"), true), shr::Exception);
    EXPECT_EQ(damaged.GetCount(), base + 1);
    // Claims a hundred million records with only one behind the count. The load must refuse before
    // adding even that one, so the total below is still base + 1.
    WriteBytes(dir.path / "long.bin", PatternFile(100000000, {a}));
    try {
        damaged.LoadPatterns(dir.File("long.bin"), true);
        ADD_FAILURE() << "a count beyond the data is refused";
    } catch (CException* e) {
        // MFC-style exceptions are thrown as pointers, and the catcher has to release them with
        // Delete.
        e->Delete();
    }
    EXPECT_EQ(damaged.GetCount(), base + 1);

    plvc_test::RecordedBoxes boxes;
    // The second argument decides whether a file that cannot be opened is reported. With false the
    // load fails silently; with true it fails and shows one box.
    EXPECT_FALSE(damaged.LoadPatterns(dir.File("missing.bin"), false));
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_FALSE(damaged.LoadPatterns(dir.File("missing.bin"), true));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_NE(boxes.boxes[0].text.find(u"Unable to open "), std::u16string::npos);
}

TEST(PatternManager, UserPatternsAreKeptBesideTheSettings)
{
    const std::filesystem::path folder = UserFolder();
    plvc_test::WriteText(PathText(folder / "Attrib.ini"), "[Colors]\n");
    const std::filesystem::path custom = folder / "CustomPicturePatterns.bin";
    std::filesystem::remove(custom);

    CPatternManager m;
    m.Initialize();
    const std::int64_t shipped = m.GetCount();
    // AddPattern writes the user's file itself, without a separate call to store it. The new entry
    // takes the old count as its index because it goes at the end.
    const CPatternData* added = m.AddPattern(u"Mine", OneBitDib(3), 150, false);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetIndex(), shipped);
    EXPECT_EQ(added->GetStyle(), vtd::BS_Picture);
    ASSERT_TRUE(std::filesystem::exists(custom));

    // A second manager shares nothing with the first in memory, so finding "Mine" with 150 dots
    // per inch proves that it came from disk.
    CPatternManager next;
    next.Initialize();
    ASSERT_NE(next.GetPatternData(u"Mine"), nullptr);
    EXPECT_EQ(next.GetPatternData(u"Mine")->GetOutputDPI(), 150u);

    // A damaged file costs its patterns and one warning, never the start.
    WriteBytes(custom, Bytes{2, 0, 0, 0, 0x99, 0});
    {
        plvc_test::RecordedBoxes boxes;
        CPatternManager damaged;
        EXPECT_TRUE(damaged.Initialize());
        EXPECT_EQ(damaged.GetCount(), shipped);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_NE(boxes.boxes[0].text.find(u"Unable to read "), std::u16string::npos);
    }
    // Managers in later cases read this folder when they initialise, so nothing may stay behind.
    std::filesystem::remove(custom);
    std::filesystem::remove(folder / "Attrib.ini");
}

TEST(PatternManager, LegacyPatternNumbers)
{
    plvc_test::TempDir dir;
    // [Names] leads from a number to a name, which is then looked up in the manager; [Index] leads
    // back from a name to a number. Number 3 works both ways, while 4 has a name that no pattern
    // carries.
    plvc_test::WriteText(dir.File("LegacyPatterns.ini"), "[Names]\n3=Vertical\n4=Nothing Here\n[Index]\nVertical=3\n");
    CLibraryState& state = GetLibraryState();
    const CString saved = state.attribFilePath;
    // The legacy file is looked for beside this path. Attrib.ini itself is not created in the
    // folder; its location is enough.
    state.attribFilePath = dir.File("Attrib.ini");
    CPatternManager m;
    m.Initialize();
    EXPECT_EQ(m.GetLegacyPattern(3), m.GetPatternData(u"Vertical"));
    // A number that the file does not list falls back to Solid, but a listed number with an
    // unknown name gives null. In the other direction, a missing name gives 0xFFFFFFFE, which is
    // -2 as an unsigned 32-bit value.
    EXPECT_EQ(m.GetLegacyPattern(99), m.GetPatternData(u"Solid"));
    EXPECT_EQ(m.GetLegacyPattern(4), nullptr);
    EXPECT_EQ(m.GetLegacyPatternIndex(u"Vertical"), 3u);
    EXPECT_EQ(m.GetLegacyPatternIndex(u"Missing"), 0xFFFFFFFEu);

    // Without a settings file no file is read, not even one in the current folder.
    const std::filesystem::path cwd = std::filesystem::current_path();
    // The current folder now holds a legacy file. If it were read, number 4 would give null as
    // above, so getting Solid shows that it was not.
    std::filesystem::current_path(dir.path);
    state.attribFilePath = CString();
    EXPECT_EQ(m.GetLegacyPattern(4), m.GetPatternData(u"Solid"));
    EXPECT_EQ(m.GetLegacyPatternIndex(u"Vertical"), 0xFFFFFFFEu);
    std::filesystem::current_path(cwd);
    state.attribFilePath = saved;
}

TEST(PatternManager, StartUpFillsTheProcessWideManager)
{
    plvc_test::TempDir dir;
    plvc_test::WriteText(dir.File("Attrib.ini"), "[Colors]\nBlack=0 0 0\n[Line Styles]\n");
    // An empty template file is enough for the start to succeed.
    plvc_test::WriteText(dir.File("template.lbt"), "");
    CLibraryState& state = GetLibraryState();
    const CString saved = state.attribFilePath;
    ASSERT_TRUE(InitvtcomLib(u"", dir.File("Attrib.ini"), dir.File("template.lbt"), nullptr, false));
    ASSERT_NE(GetPatternManager(), nullptr);
    EXPECT_GE(GetPatternManager()->GetCount(), 55);
    EXPECT_EQ(GetPatternManager()->GetPatternIndex(u"Solid"), 1);

    // A legacy fill of stock code -3 takes the hatch entry of the manager.
    CFillData fill;
    // Fill codes and brush kinds have numberings of their own: code -3 becomes manager index 7,
    // while brush kind 7 becomes index 4. Kind 1 means no fill and gives the null style.
    FILLBUNDLE b;
    b.pattern = -3;
    fill.SetFillData(b);
    EXPECT_EQ(fill.GetPatternIndex(), 7);
    EXPECT_EQ(fill.GetName(), CString(u"Diagonal Cross"));
    vtio::TrBrush hatch;
    hatch.kind = 7;
    EXPECT_EQ(CFillData(hatch).GetPatternIndex(), 4);
    hatch.kind = 1;
    EXPECT_EQ(CFillData(hatch).GetStyle(), vtd::BS_Null);
    state.attribFilePath = saved;
}

TEST(PatternManager, SamplesAndFaceLists)
{
    plvc_test::EnsureApp();

    CPatternManager m;
    m.Initialize();
    QImage img(16, 16, QImage::Format_ARGB32);
    // Red appears in neither expected colour, so a pixel the sample failed to paint would be
    // noticed. The hatch line falls on row 8 and row 9 is background.
    img.fill(Qt::red);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&img);
        m.DrawSamplePattern(&painter, m.GetPatternIndex(u"Horizontal"), Box2d(0, 0, 16, 16));
    }
    EXPECT_EQ(img.pixel(4, 8), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(4, 9), qRgb(255, 255, 255));

    typo::CSystemFaceInfo& faces = typo::CSystemFaceInfo::Instance();
    // Beta is given twice and listed once, so three faces make two entries. Asking for a face that
    // is not there selects the first entry.
    faces.SetFaces({typo::CFaceInfo(u"Beta"), typo::CFaceInfo(u"Alpha"), typo::CFaceInfo(u"Beta")});
    QComboBox combo;
    FillFaceList(&combo, u"Alpha");
    ASSERT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.currentText(), QString("Alpha"));
    EXPECT_EQ(combo.itemData(1).toULongLong(), 1u);
    QComboBox other;
    FillFaceList(&other, u"No Such Face");
    EXPECT_EQ(other.currentIndex(), 0);
}
