/*
 * Checks the private profile calls on real .ini files, and with them the calls that copy files,
 * make folders, read attributes and name the running program. The fixture gives each test a fresh
 * folder and the path of a test.ini that does not exist until the test writes it. Write and Read
 * handle the raw bytes and bypass the profile calls, so a test can choose exact line ends and
 * encodings and see what a call left on disk. Lines splits the blocks that the section and list
 * calls fill in.
 */
#include <winapi/Files.h>
#include <winapi/Profile.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto base = std::filesystem::temp_directory_path() / "winapi-tests";
        std::filesystem::create_directories(base);
        // mkdtemp replaces the X's in the string itself, so it needs a writable copy, and the
        // folder it makes is new for each test.
        std::string tmpl = (base / "XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        file = winapi::FromFsPath(dir / "test.ini");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    void Write(const std::string& bytes)
    {
        std::ofstream(winapi::ToFsPath(file.c_str()), std::ios::binary) << bytes;
    }
    std::string Read() const
    {
        std::ifstream in(winapi::ToFsPath(file.c_str()), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The NUL-separated block as a list.
    static std::vector<std::u16string> Lines(const char16_t* block)
    {
        std::vector<std::u16string> out;
        // Each step passes one string and its NUL; the empty string after the last one ends the
        // loop. A block must therefore end in two NULs, and an empty block gives an empty list.
        for (const char16_t* p = block; *p; p += std::char_traits<char16_t>::length(p) + 1) out.emplace_back(p);
        return out;
    }

    std::filesystem::path dir;
    std::u16string file;
};

using LineList = std::vector<std::u16string>;

TEST_F(ProfileTest, NamesCompareWithoutCase)
{
    Write("; comment\r\n[Colors]\r\nSky Blue = 135 206 235\r\n\r\n[other]\r\nx=1\r\n");
    char16_t buf[64];
    // The count leaves out the closing NUL: "135 206 235" has 11 characters, with the blanks
    // around the equals sign dropped.
    EXPECT_EQ(GetPrivateProfileStringW(u"COLORS", u"sky blue", u"none", buf, 64, file.c_str()), 11u);
    EXPECT_EQ(std::u16string(buf), u"135 206 235");
    // A default loses its trailing blanks too, so the six characters given come back as four.
    EXPECT_EQ(GetPrivateProfileStringW(u"colors", u"missing", u"dflt  ", buf, 64, file.c_str()), 4u);
    EXPECT_EQ(std::u16string(buf), u"dflt");
    EXPECT_EQ(GetPrivateProfileIntW(u"Other", u"X", 7, file.c_str()), 1u);
    EXPECT_EQ(GetPrivateProfileIntW(u"Other", u"none", 7, file.c_str()), 7u);
}

TEST_F(ProfileTest, WholeSectionReadsAndSizeAnswers)
{
    Write("[A]\nk1=v1\n;skip\nk2 = v2\nbare line\n[B]\nz=9\n");
    char16_t buf[64];
    DWORD n = GetPrivateProfileSectionW(u"a", buf, 64, file.c_str());
    EXPECT_EQ(Lines(buf), (LineList{u"k1=v1", u"k2=v2", u"bare line"}));
    // Each line counts with its NUL, 5+1, 5+1 and 9+1, which makes 22; the extra NUL that ends the
    // block is not counted. The comment line is left out.
    EXPECT_EQ(n, 6u + 6u + 10u);
    // A block cut to fit answers size - 2 and still ends in two NULs.
    char16_t small[10];
    // The first line and its NUL take 6 places and "k2" takes 2 more, which leaves places 8 and 9
    // for the two NULs.
    EXPECT_EQ(GetPrivateProfileSectionW(u"A", small, 10, file.c_str()), 8u);
    EXPECT_EQ(small[8], 0);
    EXPECT_EQ(small[9], 0);
    // Lines that fill the buffer exactly leave no room for the next one.
    char16_t exact[13];
    // Two lines with the NUL between them take 5+1+5 = 11 places, and the two closing NULs fill
    // the 13.
    EXPECT_EQ(GetPrivateProfileSectionW(u"A", exact, 13, file.c_str()), 11u);
    EXPECT_EQ(Lines(exact), (LineList{u"k1=v1", u"k2=v2"}));
    // Missing section or file: an empty block.
    EXPECT_EQ(GetPrivateProfileSectionW(u"none", buf, 64, file.c_str()), 0u);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(GetPrivateProfileSectionW(u"A", buf, 64, u"/nonexistent/x.ini"), 0u);
    // Section and key lists.
    EXPECT_EQ(GetPrivateProfileStringW(nullptr, nullptr, u"", buf, 64, file.c_str()), 4u);
    // A null section name asks for the section names: "A" and "B" with a NUL each make the 4.
    EXPECT_EQ(Lines(buf), (LineList{u"A", u"B"}));
    GetPrivateProfileStringW(u"A", nullptr, u"", buf, 64, file.c_str());
    // "bare line" has no equals sign, so it is part of the section's text but not a key.
    EXPECT_EQ(Lines(buf), (LineList{u"k1", u"k2"}));
}

TEST_F(ProfileTest, SectionWritesReplaceOnlyThatSection)
{
    Write("[First]\na=1\n\n[Colors]\nRed=255 0 0\nOld=1 1 1\n\n[Last]\nz=2\n");
    // The literal adds a NUL of its own after the written one, which gives the block its double
    // ending.
    const char16_t block[] = u"Blue=0 0 255\0Green=0 128 0\0";
    ASSERT_TRUE(WritePrivateProfileSectionW(u"colors", block, file.c_str()));
    char16_t buf[128];
    GetPrivateProfileSectionW(u"Colors", buf, 128, file.c_str());
    EXPECT_EQ(Lines(buf), (LineList{u"Blue=0 0 255", u"Green=0 128 0"}));
    EXPECT_EQ(GetPrivateProfileIntW(u"First", u"a", 0, file.c_str()), 1u);
    EXPECT_EQ(GetPrivateProfileIntW(u"Last", u"z", 0, file.c_str()), 2u);
    // An empty block keeps the header without keys.
    ASSERT_TRUE(WritePrivateProfileSectionW(u"Colors", u"", file.c_str()));
    EXPECT_EQ(GetPrivateProfileSectionW(u"Colors", buf, 128, file.c_str()), 0u);
    // The raw text is searched because a section without keys and a missing section both read as
    // 0.
    EXPECT_NE(Read().find("[Colors]"), std::string::npos);
}

TEST_F(ProfileTest, StringWritesCreateChangeAndRemove)
{
    // There is no file yet; the first write creates it, with the section header.
    ASSERT_TRUE(WritePrivateProfileStringW(u"Settings", u"Disable Wintab", u"1", file.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(u"SETTINGS", u"disable wintab", u"0", file.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(u"Settings", u"Other", u"x", file.c_str()));
    // The key keeps the spelling it was first written with.
    EXPECT_EQ(Read(), "[Settings]\r\nDisable Wintab=0\r\nOther=x\r\n");
    // A null value removes the key, whatever the case of its name; a null key, as below, removes
    // the whole section with its header.
    ASSERT_TRUE(WritePrivateProfileStringW(u"Settings", u"other", nullptr, file.c_str()));
    EXPECT_EQ(Read(), "[Settings]\r\nDisable Wintab=0\r\n");
    ASSERT_TRUE(WritePrivateProfileStringW(u"settings", nullptr, nullptr, file.c_str()));
    EXPECT_EQ(Read(), "");
    // The missing folder is not created for the file, so the write fails.
    EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"v", u"/nonexistent-dir/x.ini"));
}

TEST_F(ProfileTest, Utf16FilesStayUtf16)
{
    std::u16string text = u"[Colors]\r\nRöd=255 0 0\r\n";
    // The byte order mark for UTF-16 with the low byte first; the loop then writes each unit that
    // way, so ö (U+00F6) becomes F6 00.
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    Write(bytes);
    char16_t buf[64];
    GetPrivateProfileSectionW(u"colors", buf, 64, file.c_str());
    EXPECT_EQ(Lines(buf), (LineList{u"Röd=255 0 0"}));
    WritePrivateProfileStringW(u"Colors", u"Blå", u"0 0 255", file.c_str());
    std::string after = Read();
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(after.substr(0, 2), "\xFF\xFE");
    // Letters outside ASCII match without case as well: the key was written as Blå. The value "0 0
    // 255" has 7 characters.
    EXPECT_EQ(GetPrivateProfileStringW(u"Colors", u"BLÅ", u"", buf, 64, file.c_str()), 7u);
}

TEST_F(ProfileTest, FileCopiesAndFolders)
{
    Write("x");
    std::u16string copy = winapi::FromFsPath(dir / "copy.ini");
    std::u16string sub = winapi::FromFsPath(dir / "sub");
    // TRUE as the last argument refuses an existing target, so the first copy works and the second
    // fails; FALSE overwrites.
    EXPECT_TRUE(CopyFileW(file.c_str(), copy.c_str(), TRUE));
    EXPECT_FALSE(CopyFileW(file.c_str(), copy.c_str(), TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_TRUE(CopyFileW(file.c_str(), copy.c_str(), FALSE));
    EXPECT_TRUE(CreateDirectoryW(sub.c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryW(sub.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(GetFileAttributesW(sub.c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesW(copy.c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributesW(u"/nonexistent/x"), INVALID_FILE_ATTRIBUTES);
    char16_t exe[MAX_PATH];
    EXPECT_GT(GetModuleFileNameW(nullptr, exe, MAX_PATH), 0u);
    // Holds only while the test program's path contains winapi_tests, so renaming the program
    // breaks this check.
    EXPECT_NE(std::u16string(exe).find(u"winapi_tests"), std::u16string::npos);
}

}  // namespace
