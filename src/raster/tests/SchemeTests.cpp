// Vectorizing option schemes: the scheme file byte for byte, its location,
// the scheme operations, and the three option classes in archives.
#include "RasterTestSupport.h"

#include "raster/vectorize/VectOptions.h"

#include <mfc/CFile.h>
#include <plotix_test/ByteWriter.h>
#include <plotix_test/TestFiles.h>
#include <plvc/Folders.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// An 8-bit archive string (short length only).
W& Narrow(W& w, const std::string& s)
{
    // The length goes in one byte, and 0xFF there starts the longer forms, so `s` must stay under
    // 255 characters. "Roads" becomes 05 and five letters.
    w << static_cast<BYTE>(s.size());
    return w.Add(Bytes(s.begin(), s.end()));
}

// Widens char by char without decoding, so it suits ASCII names only.
std::u16string Utf16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A colour record; its booleans stored as the given byte.
W& ColorRecord(W& w, DWORD rgb, int method, double sigma, BYTE boolByte, bool utf16, const std::string& scheme)
{
    // The order is the file's: colour, tolerance, method, sigma, low and high hysteresis,
    // smoothing, auto polygons, minimum pixel length, retain image, new layers, scheme name.
    // `boolByte` fills auto polygons and retain image; new layers is 0 in each record.
    w << rgb << std::int32_t{12} << std::int32_t{method} << sigma << std::int32_t{3} << std::int32_t{40}
      << std::int32_t{2} << boolByte << std::int32_t{7} << boolByte << BYTE{0};
    return utf16 ? w.Wide(Utf16(scheme)) : Narrow(w, scheme);
}

// Two schemes (8-bit and UTF-16 names), three colours, one of them naming a
// scheme that no longer exists, booleans stored as 7.
Bytes Fixture(bool asWritten)
{
    // The input stores true as 7 and the expected output as 1, so comparing a rewrite of the first
    // with the second shows that the reader reduces a nonzero byte to a plain true.
    const BYTE t = asWritten ? 1 : 7;
    W w;
    w << std::int32_t{2};
    asWritten ? w.Wide(u"Roads") : Narrow(w, "Roads");
    // The stored colour count is 2 although only one colour below names Roads. Reading has to keep
    // the number as it stands and not recount.
    w << std::int32_t{2} << t;
    // Rivers is UTF-16 in both variants, so the input with 8-bit names mixes the two string forms
    // in one file.
    w.Wide(u"Rivers") << std::int32_t{1} << BYTE{0};
    w << std::int32_t{3};
    ColorRecord(w, 0x0000FF, 2, 1.5, t, asWritten, "Roads");
    ColorRecord(w, 0xFF0000, 1, 0.75, 0, true, "Rivers");
    ColorRecord(w, 0x00FF00, 3, 2.0, t, asWritten, "Gone");
    return w.b;
}

void WriteBytes(const fs::path& path, const Bytes& bytes)
{
    // SetUp makes only the shipped folder, so a test that writes the user copy directly needs its
    // folder made here.
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // caller goes on to load them.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadBytes(const fs::path& path)
{
    const std::string s = plotix_test::ReadFile(path.string());
    return Bytes(s.begin(), s.end());
}

Bytes WriteRecords(const CVectSchemeReader& reader)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        reader.Write(ar);
        // Close flushes the archive's buffer into the memory file; detaching before that could
        // lose the tail of the records.
        ar.Close();
    }
    return file.Detach();
}

// An exception from Read passes straight through, and the caller's reader keeps what it had taken
// up to then. The tests on damaged data rely on both.
void ReadRecords(CVectSchemeReader& reader, const Bytes& bytes)
{
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    reader.Read(ar);
}

// True when the call throws the class library's archive exception (deleted here).
bool ThrowsArchiveException(const std::function<void()>& call)
{
    // Catches this one exception type, thrown by pointer. Another type leaves the helper and fails
    // the test, so a wrong kind of error isn't taken for the expected one.
    try {
        call();
    } catch (CArchiveException* e) {
        e->Delete();
        return true;
    }
    return false;
}

bool ReadFails(const Bytes& bytes)
{
    CVectSchemeReader reader(u"", u"");
    return ThrowsArchiveException([&] { ReadRecords(reader, bytes); });
}

class SchemeFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name together keep test processes running at the same time out of
        // each other's folders.
        dir = fs::temp_directory_path() /
              ("plotix-schemes-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that ended before TearDown may have left under the same process id.
        fs::remove_all(dir);
        // The user folder is left out on purpose: the first save has to create it.
        fs::create_directories(dir / "shipped");
        user = dir / "user" / "VectorOptions.pfsf";
        shipped = dir / "shipped" / "VectorOptions.pfsf";
    }
    void TearDown() override { fs::remove_all(dir); }
    // Each call gives a fresh, empty reader on the same two paths, user copy first, so a later
    // reader sees only what reached the disk.
    CVectSchemeReader Reader() const
    {
        return CVectSchemeReader(CString::FromUtf8(user.string()), CString::FromUtf8(shipped.string()));
    }

    plotix_test::InstalledPresenter presenter;
    fs::path dir, user, shipped;
};

}  // namespace

TEST(VectOptions, TheFourDefaultSetsDiffer)
{
    const VectOptionValues c = VectOptionValues::ClassDefaults(), b = VectOptionValues::BuiltInDefaults(),
                           s = VectOptionValues::StartEntry(), a = VectOptionValues::AddedEntry();
    EXPECT_EQ(c, CVectOptions());
    EXPECT_EQ(std::make_tuple(c.m_Method, c.m_GaussSigma, c.m_HystLow, c.m_HystHigh, c.m_MinPixelLength, c.m_RetainImage),
              std::make_tuple(0, 1.0, 10, 50, 10, true));
    // 1.2000000476837158 is the float 1.2 widened to double. The comparison is exact, so a plain
    // 1.2 would not match.
    EXPECT_EQ(std::make_tuple(b.m_Method, b.m_GaussSigma, b.m_RetainImage), std::make_tuple(2, 1.2000000476837158, false));
    EXPECT_EQ(std::make_tuple(s.m_Method, s.m_GaussSigma, s.m_RetainImage), std::make_tuple(0, 0.75, false));
    EXPECT_EQ(std::make_tuple(a.m_HystLow, a.m_HystHigh, a.m_MinPixelLength, a.m_RetainImage),
              std::make_tuple(1, 4, 5, false));
    // The remaining five fields are the same in the four sets.
    for (const VectOptionValues& v : {c, b, s, a})
        EXPECT_EQ(std::make_tuple(v.m_Color, v.m_Tolerance, v.m_Smoothing, v.m_AutoPolygons, v.m_NewLayers),
                  std::make_tuple(0u, 0, 1, false, true));
}

TEST(SchemeRecords, ReadAndWriteByteForByte)
{
    // Empty paths will do, since this test goes through Read and Write on memory and not through
    // Load or Save.
    CVectSchemeReader reader(u"", u"");
    ReadRecords(reader, Fixture(false));
    ASSERT_EQ(reader.m_Schemes.size(), 2u);
    EXPECT_EQ(reader.m_Schemes[0], (VectSchemeItem{u"Roads", 2, true}));
    EXPECT_EQ(reader.m_Schemes[1], (VectSchemeItem{u"Rivers", 1, false}));
    ASSERT_EQ(reader.m_Colors.size(), 3u);
    const VectColorItem& roads = reader.m_Colors[0];
    EXPECT_EQ(std::make_tuple(roads.m_Color, roads.m_Tolerance, roads.m_Method, roads.m_GaussSigma, roads.m_HystLow,
                              roads.m_HystHigh, roads.m_Smoothing, roads.m_AutoPolygons, roads.m_MinPixelLength,
                              roads.m_RetainImage, roads.m_NewLayers),
              std::make_tuple(0x0000FFu, 12, 2, 1.5, 3, 40, 2, true, 7, true, false));
    EXPECT_EQ(reader.m_Colors[2].m_SchemeName, CString(u"Gone"));  // an orphan stays

    // Written back: 8-bit strings as UTF-16, booleans as 1, the same records in the same order.
    EXPECT_EQ(WriteRecords(reader), Fixture(true));
    CVectSchemeReader again(u"", u"");
    ReadRecords(again, Fixture(true));
    EXPECT_EQ(again.m_Schemes, reader.m_Schemes);
    EXPECT_EQ(again.m_Colors, reader.m_Colors);

    // Two zero counts: nothing; an empty file fails at the first count.
    CVectSchemeReader empty(u"", u"");
    ReadRecords(empty, (W() << std::int32_t{0} << std::int32_t{0}).b);
    EXPECT_TRUE(empty.m_Schemes.empty() && empty.m_Colors.empty());
    EXPECT_TRUE(ReadFails({}));
}

TEST(SchemeRecords, StringLengthEscapes)
{
    // lengths at each escape of the prefix: one byte, then 0xFF and a word, then 0xFFFF and a dword
    struct Case {
        int length;
        Bytes prefix;
    };
    // FF FE FF marks a UTF-16 string and the length follows. 254 still fits the byte; 255 is the
    // byte escape itself, so it moves to a word. 0xFFFD is the largest word length: 0xFFFE is
    // taken by the UTF-16 marker and 0xFFFF is the next escape, so 0xFFFE goes out as a dword.
    const Case cases[] = {
        {0, {0xFF, 0xFE, 0xFF, 0x00}},
        {254, {0xFF, 0xFE, 0xFF, 0xFE}},
        {255, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00}},
        {0xFFFD, {0xFF, 0xFE, 0xFF, 0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        CVectSchemeReader reader(u"", u"");
        reader.m_Schemes.push_back({CString(u'x', c.length), 0, false});
        const Bytes bytes = WriteRecords(reader);
        // Has to stop the test on failure, because the comparison below reads that many bytes
        // after the four of the scheme count.
        ASSERT_GE(bytes.size(), 4 + c.prefix.size());
        EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), bytes.begin() + 4));
        // Four bytes of scheme count, the prefix, two per character, five for the colour count and
        // boolean, four for the zero colour total. For length 254 that is 4 + 4 + 508 + 5 + 4 =
        // 525.
        EXPECT_EQ(bytes.size(), 4 + c.prefix.size() + 2u * static_cast<unsigned>(c.length) + 5 + 4);
        CVectSchemeReader back(u"", u"");
        ReadRecords(back, bytes);
        EXPECT_EQ(back.m_Schemes, reader.m_Schemes);
    }
}

TEST(SchemeRecords, DamagedFilesFailWithAnArchiveException)
{
    const Bytes good = Fixture(false);
    // Tries each length from 0 to one byte short of the whole. A cut between two records fails
    // too, because the counts still promise more.
    for (std::size_t cut = 0; cut < good.size(); ++cut) EXPECT_TRUE(ReadFails(Bytes(good.begin(), good.begin() + cut))) << cut;

    struct Case {
        const char* name;
        Bytes bytes;
    };
    // Each entry breaks one count or length while what precedes it is valid. The long string
    // claims 0x7FFFFFF0 characters, which doubled to bytes is 0xFFFFFFE0 and no longer fits a
    // signed 32-bit number.
    const Case cases[] = {
        {"negative scheme count", (W() << std::int32_t{-1} << std::int32_t{0}).b},
        {"scheme count beyond the bytes", (W() << std::int32_t{0x7FFFFFFF}).b},
        {"negative colour count", (W() << std::int32_t{0} << std::int32_t{-5}).b},
        {"colour count beyond the bytes", (W() << std::int32_t{0} << std::int32_t{1000}).b},
        {"string past the end",
         (W() << std::int32_t{1} << BYTE{0xFF} << WORD{0xFFFE} << BYTE{0xFF} << WORD{0xFFFF} << std::int32_t{0x7FFFFFF0}).b},
        {"8-bit string past the end", (W() << std::int32_t{1} << BYTE{200}).b},
    };
    for (const Case& c : cases) EXPECT_TRUE(ReadFails(c.bytes)) << c.name;

    // What was read before the fault stays.
    CVectSchemeReader reader(u"", u"");
    Bytes cut = Fixture(false);
    // The file ends with the 8-bit name "Gone", so three bytes less cuts into that name. The third
    // colour is therefore incomplete and isn't added, which leaves two.
    cut.resize(cut.size() - 3);
    EXPECT_TRUE(ThrowsArchiveException([&] { ReadRecords(reader, cut); }));
    EXPECT_EQ(reader.m_Schemes.size(), 2u);
    EXPECT_EQ(reader.m_Colors.size(), 2u);
}

TEST(SchemeOperations, NamesAreExactAndDuplicatesGoTogether)
{
    CVectSchemeReader reader(u"", u"");
    reader.CreateDefaultScheme();
    EXPECT_TRUE(reader.SchemeExists(u"Default"));
    EXPECT_FALSE(reader.SchemeExists(u"default"));
    EXPECT_EQ(reader.m_Schemes[0], (VectSchemeItem{u"Default", 1, true}));
    EXPECT_EQ(reader.m_Colors[0], VectColorItem(VectOptionValues::BuiltInDefaults(), u"Default"));

    VectSchemeItem item;
    std::vector<VectColorItem> colors;
    EXPECT_FALSE(reader.GetScheme(u"default", item, colors));
    EXPECT_TRUE(colors.empty());

    VectColorItem red(VectOptionValues::AddedEntry()), blue(VectOptionValues::StartEntry());
    red.m_Color = 0xFF;
    blue.m_Color = 0xFF0000;
    // The name argument wins over the one inside the item: this scheme carries "ignored" but is
    // found as "default". The colours take the argument as their scheme name as well.
    reader.AddScheme(u"default", {u"ignored", 1, false}, {red});
    reader.AddScheme(u"Twice", {u"", 5, false}, {red});
    reader.AddScheme(u"Twice", {u"", 1, true}, {blue});
    EXPECT_TRUE(reader.SchemeExists(u"default"));

    // the first item, every colour under the name; the count decides the answer
    EXPECT_FALSE(reader.GetScheme(u"Twice", item, colors));
    EXPECT_EQ(item.m_ColorCount, 5);
    ASSERT_EQ(colors.size(), 2u);
    EXPECT_EQ(colors[0].m_Color, 0xFFu);
    EXPECT_EQ(colors[1].m_SchemeName, CString(u"Twice"));

    reader.RemoveScheme(u"Twice");
    EXPECT_FALSE(reader.SchemeExists(u"Twice"));
    // Four colours were held, one each for "Default" and "default" and two for "Twice"; one
    // removal takes both of the latter.
    EXPECT_EQ(reader.m_Colors.size(), 2u);
    EXPECT_TRUE(reader.ReplaceScheme(u"default", {u"", 2, false}, {red, blue}));
    // Emptied so that the next answer can't rest on the two colours from the earlier call.
    colors.clear();
    EXPECT_TRUE(reader.GetScheme(u"default", item, colors));
    EXPECT_EQ(reader.m_Schemes.back().m_Name, CString(u"default"));
}

TEST_F(SchemeFiles, UserCopyFirstThenTheShippedOne)
{
    // neither: MSG_UNABLE_TO_FIND, nothing loaded, nothing written
    CVectSchemeReader none = Reader();
    none.Load();
    EXPECT_TRUE(presenter.Saw("Unable to find VectorOptions.pfsf"));
    // A reader whose load found no file must not leave an empty user file behind, which would then
    // hide a shipped copy.
    none.Save();
    EXPECT_FALSE(fs::exists(user));

    WriteBytes(shipped, Fixture(false));
    CVectSchemeReader fromShipped = Reader();
    fromShipped.Load();
    EXPECT_EQ(fromShipped.m_Schemes.size(), 2u);
    fromShipped.RemoveScheme(u"Rivers");
    // Loaded from the shipped path but saved to the user path, where the next reader finds it
    // first.
    fromShipped.Save();
    EXPECT_EQ(ReadBytes(shipped), Fixture(false));  // the shipped copy is never written
    CVectSchemeReader fromUser = Reader();
    fromUser.Load();
    ASSERT_EQ(fromUser.m_Schemes.size(), 1u);
    EXPECT_EQ(fromUser.m_Schemes[0].m_Name, CString(u"Roads"));
    EXPECT_EQ(fs::directory_iterator(user.parent_path())->path(), user);  // no temporary file left

    // a folder in the user's place: the built-in scheme
    fs::remove(user);
    // The path now exists but isn't a file. The shipped copy with its two schemes is still there,
    // so the single "Default" expected below shows that the reader doesn't fall back to it.
    fs::create_directories(user);
    CVectSchemeReader folder = Reader();
    folder.Load();
    ASSERT_EQ(folder.m_Schemes.size(), 1u);
    EXPECT_EQ(folder.m_Schemes[0].m_Name, CString(u"Default"));
}

TEST_F(SchemeFiles, AFileThatCannotBeReadIsNamedAndKept)
{
#ifdef __SANITIZE_ADDRESS__
    // The checked build's first look at an object's type opens a pipe, which
    // the missing handles refuse: it would report every such look.
    GTEST_SKIP() << "needs file handles that a checked build's type checks take";
#endif
    WriteBytes(user, Fixture(false));
    CVectSchemeReader reader = Reader();
    // no file handle left for the open
    rlimit old{};
    getrlimit(RLIMIT_NOFILE, &old);
    // dup returns the lowest free descriptor. If 0 to 4 are open it gives 5, and a soft limit of 5
    // then refuses the next open while the descriptors in use go on working.
    const int next = ::dup(0);
    ::close(next);
    // Copies the hard limit unchanged, so the soft one can be raised again afterwards.
    rlimit tight = old;
    tight.rlim_cur = static_cast<rlim_t>(next);
    setrlimit(RLIMIT_NOFILE, &tight);
    reader.Load();
    // Restored before the checks, since the save, the backup and later tests need to open files.
    setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_TRUE(reader.m_Schemes.empty());
    EXPECT_TRUE(presenter.Saw(user.string()));

    // the next save keeps the unread file as a backup
    reader.CreateDefaultScheme();
    reader.Save();
    EXPECT_EQ(ReadBytes(user.string() + ".bak"), Fixture(false));
    CVectSchemeReader after = Reader();
    after.Load();
    ASSERT_EQ(after.m_Schemes.size(), 1u);
}

TEST_F(SchemeFiles, ADamagedFileIsHalfReadAndKeptAsBackup)
{
    Bytes damaged = Fixture(false);
    damaged.resize(damaged.size() - 3);
    WriteBytes(user, damaged);
    CVectSchemeReader reader = Reader();
    // Unlike a file that can't be opened, which Load reports through the presenter, damaged
    // content reaches the caller as an exception.
    EXPECT_TRUE(ThrowsArchiveException([&] { reader.Load(); }));
    EXPECT_EQ(reader.m_Colors.size(), 2u);
    reader.Save();
    EXPECT_EQ(ReadBytes(user.string() + ".bak"), damaged);
    CVectSchemeReader after = Reader();
    after.Load();
    // This load doesn't throw, so the save wrote a colour count matching the two records held, not
    // the three the damaged file announced.
    EXPECT_EQ(after.m_Colors.size(), 2u);
}

TEST(SchemeFile, ShippedCopyHoldsTheBuiltInDefault)
{
    CVectSchemeReader builtIn(u"", u"");
    builtIn.CreateDefaultScheme();
    // Ties the shipped file to the code: a change to the built-in defaults or to the record format
    // needs a new shipped file too.
    EXPECT_EQ(ReadBytes(plotix_test::ProgramFolder() + "/AppData/VectorOptions.pfsf"), WriteRecords(builtIn));
}

TEST(VectOptionClasses, ThroughAnArchive)
{
    CMemFile file;
    {
        CVectProcessList list;
        auto* type = new CVectProcessType;
        type->m_Name = u"Maps";
        type->m_Flag2 = false;
        auto* extra = new CVectOptions;
        extra->m_Method = VECT_BEST;
        extra->m_GaussSigma = 2.5;
        type->m_Options.AddTail(extra);
        list.m_Types.AddTail(type);
        list.m_Types.AddTail(new CVectProcessType);
        CArchive ar(&file, CArchive::store);
        // Storing through the pointer writes the class along with the data, which lets the load
        // below create the object from a bare CObject pointer.
        ar << &list;
        ar.Close();
    }
    Bytes bytes = file.Detach();
    CMemFile in(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&in, CArchive::load);
    CObject* object = nullptr;
    ar >> object;
    // The cast gives null for an object of another class, and the check that follows stops the
    // test there.
    std::unique_ptr<CVectProcessList> list(DYNAMIC_DOWNCAST(CVectProcessList, object));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->m_Types.GetCount(), 2);
    const CVectProcessType* type = list->m_Types.GetHead();
    EXPECT_EQ(type->m_Name, CString(u"Maps"));
    EXPECT_EQ(std::make_tuple(type->m_Flag1, type->m_Flag2, type->m_Flag3), std::make_tuple(true, false, true));
    // the constructor's default options first, then the two stored
    ASSERT_EQ(type->m_Options.GetCount(), 3);
    POSITION pos = type->m_Options.GetHeadPosition();
    EXPECT_EQ(*type->m_Options.GetNext(pos), CVectOptions());
    EXPECT_EQ(*type->m_Options.GetNext(pos), CVectOptions());
    const CVectOptions* last = type->m_Options.GetNext(pos);
    EXPECT_EQ(std::make_tuple(last->m_Method, last->m_GaussSigma), std::make_tuple(3, 2.5));
}

TEST(VectOptionClasses, AnObjectOwnedTwiceIsRefused)
{
    // A process type whose list names the same options object twice.
    CMemFile file;
    {
        CVectOptions shared;
        CVectProcessType type;
        type.m_Options.AddTail(&shared);
        // The archive stores the second entry as a reference to the first, so loading would put
        // one pointer in the list twice, and an owning list would delete it twice.
        type.m_Options.AddTail(&shared);
        CArchive ar(&file, CArchive::store);
        ar << &type;
        ar.Close();
        // `shared` lives on the stack, while the process type owns what its list holds. Both
        // entries must be out before the type is destroyed; the constructor's own default stays.
        type.m_Options.RemoveTail();
        type.m_Options.RemoveTail();
    }
    Bytes bytes = file.Detach();
    CMemFile in(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&in, CArchive::load);
    CObject* object = nullptr;
    EXPECT_TRUE(ThrowsArchiveException([&] { ar >> object; }));
}
