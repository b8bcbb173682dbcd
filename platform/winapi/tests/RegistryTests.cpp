/*
 * Runs the Reg calls against a registry kept as text files in a test folder, and checks both the
 * answers and the files. The two names after Software choose the file, so Software\M\P\Settings is
 * the section [Settings] of M/P.reg. SetRegistryFolder selects the folder and drops the cache,
 * which is how a test makes sure a value comes back from disk. Some tests write the files
 * themselves to stand for damage or for another process, and RegistryFileWrites shows how often
 * the registry wrote a file.
 */
#include <winapi/Registry.h>
#include <winapi/RegistryBatch.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() /
                 ("plotix-reg-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run may have left under the same name, before the registry
        // can read it.
        std::filesystem::remove_all(folder);
        winapi::SetRegistryFolder(folder);
    }
    void TearDown() override
    {
        // The registry lets go of the folder first, so it is not left pointing at one that is
        // gone.
        winapi::SetRegistryFolder({});
        std::filesystem::remove_all(folder);
    }
    // Opens the key, or creates it with its missing parents. The caller closes the handle. A
    // failure is recorded but does not stop the test.
    HKEY Create(const char16_t* path)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), 0);
        return key;
    }
    std::filesystem::path folder;
};

TEST_F(RegistryTest, ValuesKeepTypeAndExactBytesAcrossReload)
{
    HKEY key = Create(u"Software\\Vantrel Software\\Plotix\\5\\Defaults");
    const BYTE raw[] = {0x00, 0x0A, 0xFF, 0x3D, 0x5B, 0x0D};  // includes '=', '[' and CR
    ASSERT_EQ(RegSetValueExW(key, u"Snap=Color", 0, REG_NONE, raw, sizeof raw), 0);
    const char16_t text[] = u"C:\\x \"q\"\n%";
    // sizeof counts the closing NUL, which is stored as part of the value and is expected back in
    // the size below. The quotes, backslash and line break check that such characters survive a
    // file made of lines.
    ASSERT_EQ(RegSetValueExW(key, u"Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), 0);
    const WORD two = 2;
    ASSERT_EQ(RegSetValueExW(key, u"DefUnit", 0, REG_NONE, reinterpret_cast<const BYTE*>(&two), sizeof two), 0);
    RegCloseKey(key);
    EXPECT_TRUE(std::filesystem::exists(folder / "Vantrel Software" / "Plotix.reg"));

    winapi::SetRegistryFolder(folder);  // drops the cache: read back from the file
    key = nullptr;
    // The path differs in case from the one created, and so do the value names below; both must
    // still match.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\vantrel software\\PLOTIX\\5\\defaults", 0, KEY_READ, &key), 0);
    BYTE back[16] = {};
    // The size goes in as the room in the buffer and comes out as the length of the value, so it
    // is set again before each read. The type starts at 99 so that an answer of REG_NONE must have
    // been written by the call.
    DWORD type = 99, size = sizeof back;
    ASSERT_EQ(RegQueryValueExW(key, u"snap=color", nullptr, &type, back, &size), 0);
    EXPECT_EQ(type, REG_NONE);
    ASSERT_EQ(size, sizeof raw);
    EXPECT_EQ(std::memcmp(back, raw, sizeof raw), 0);

    char16_t textBack[32] = {};
    size = sizeof textBack;
    ASSERT_EQ(RegQueryValueExW(key, u"PATH", nullptr, &type, reinterpret_cast<BYTE*>(textBack), &size), 0);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, sizeof text);
    EXPECT_EQ(std::u16string(textBack), std::u16string(text));

    // a short value read into a longer buffer: the size tells, the low bytes hold it
    DWORD unit = 1;
    size = sizeof unit;
    ASSERT_EQ(RegQueryValueExW(key, u"DefUnit", nullptr, &type, reinterpret_cast<BYTE*>(&unit), &size), 0);
    EXPECT_EQ(size, 2u);
    // Only two bytes were stored, so the mask leaves the upper half of unit out of the check.
    EXPECT_EQ(unit & 0xFFFF, 2u);

    // too small a buffer: the size needed, nothing copied
    BYTE small[2] = {7, 7};
    size = sizeof small;
    EXPECT_EQ(RegQueryValueExW(key, u"Snap=Color", nullptr, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, sizeof raw);
    EXPECT_EQ(small[0], 7);
    RegCloseKey(key);
}

TEST_F(RegistryTest, MissingKeysValuesAndBadHandles)
{
    HKEY key = nullptr;
    // 2 is ERROR_FILE_NOT_FOUND, given for missing keys and missing values alike.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\A\\B\\Nothing", 0, KEY_READ, &key), 2);
    EXPECT_EQ(key, nullptr);
    key = Create(u"Software\\A\\B");
    DWORD size = 0;
    // Without a data pointer the call only asks for the size.
    EXPECT_EQ(RegQueryValueExW(key, u"none", nullptr, nullptr, nullptr, &size), 2);
    EXPECT_EQ(RegDeleteValueW(key, u"none"), 2);
    RegCloseKey(key);
    EXPECT_NE(RegCloseKey(key), 0);  // a closed handle is refused, not used
    EXPECT_NE(RegSetValueExW(key, u"x", 0, REG_NONE, nullptr, 0), 0);
}

TEST_F(RegistryTest, DeleteTreeRemovesSubKeysOnly)
{
    // Creating Toolbars also creates BCGSettings above it, which is the key deleted below.
    RegCloseKey(Create(u"Software\\M\\P\\5\\BCGSettings\\Toolbars"));
    HKEY keep = Create(u"Software\\M\\P\\5\\Settings");
    const DWORD one = 1;
    RegSetValueExW(keep, u"x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
    RegCloseKey(keep);
    EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\M\\P\\5\\BCGSettings"), 0);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\M\\P\\5\\BCGSettings\\Toolbars", 0, KEY_READ, &key), 2);
    // The sibling lives in the same file and under the same parent, yet must outlast the deletion.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\M\\P\\5\\Settings", 0, KEY_READ, &key), 0);
    RegCloseKey(key);
}

TEST_F(RegistryTest, DamagedFileLinesAreSkippedAndOutsideChangesSeen)
{
    std::filesystem::create_directories(folder / "M");
    {
        std::ofstream out(folder / "M" / "P.reg");
        // One fault a line: a digit that is not hex, an odd number of digits, no equals sign, no
        // closing quote, and a header without its bracket. Each must cost only itself, except the
        // header, which takes the lines after it along.
        out << "[Settings]\ngood=hex(4):05000000\nbad=hex(4):0g\nodd=hex(4):123\nnoequals\nx=sz:\"unterminated\n"
               "[broken\n=hex(0):00\nlast=sz:\"ok%41\"\n";
    }
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\M\\P\\Settings", 0, KEY_READ, &key), 0);
    DWORD v = 0, size = 4, type = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"good", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size), 0);
    // The bytes are stored low byte first, so 05000000 reads as 5.
    EXPECT_EQ(v, 5u);
    EXPECT_EQ(RegQueryValueExW(key, u"bad", nullptr, &type, nullptr, &size), 2);
    EXPECT_EQ(RegQueryValueExW(key, u"odd", nullptr, &type, nullptr, &size), 2);
    // lines after a broken section header belong to no section
    EXPECT_EQ(RegQueryValueExW(key, u"last", nullptr, &type, nullptr, &size), 2);

    // another process rewrites the file: the next read sees it
    {
        std::ofstream out(folder / "M" / "P.reg");
        // Five bytes in place of four, so the size alone tells the new file from the old one.
        out << "[Settings]\ngood=hex(4):0700000000\n";
    }
    // Both writes can fall within one tick of the file clock; moving the time on by two seconds
    // makes the change visible.
    std::filesystem::last_write_time(folder / "M" / "P.reg",
                                     std::filesystem::last_write_time(folder / "M" / "P.reg") + std::chrono::seconds(2));
    size = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"good", nullptr, &type, nullptr, &size), 0);
    EXPECT_EQ(size, 5u);
    RegCloseKey(key);
}

// A batch writes each changed file once, when the outermost batch ends;
// until then the file is not read again over the pending changes.
TEST_F(RegistryTest, ABatchWritesEachChangedFileOnceAtItsEnd)
{
    const std::filesystem::path file = folder / "M" / "P.reg";
    // The count runs on across tests, so only differences from this value mean anything.
    const unsigned long before = winapi::RegistryFileWrites();
    {
        winapi::RegistryBatch outer;
        HKEY key = Create(u"Software\\M\\P\\Settings");
        {
            winapi::RegistryBatch inner;
            // Fifty changes to one value; the last one leaves 49, which is what both the pending
            // state and the file must show.
            for (DWORD v = 0; v < 50; ++v)
                ASSERT_EQ(RegSetValueExW(key, u"n", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v), 0);
            // A key made and deleted within the batch must not turn up in the file; this is
            // checked after the reload below.
            HKEY other = Create(u"Software\\M\\P\\Other");
            ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\M\\P\\Other"), 0);
            RegCloseKey(other);
        }
        EXPECT_EQ(winapi::RegistryFileWrites(), before) << "the inner batch ended inside the outer one";
        EXPECT_FALSE(std::filesystem::exists(file));
        // another process writes the file meanwhile: the pending changes stay
        std::filesystem::create_directories(file.parent_path());
        // This file has x but no n. Had the registry read it now, the 49 waiting to be written
        // would be lost and the query below would fail.
        std::ofstream(file) << "[Settings]\nx=hex(4):01000000\n";
        DWORD v = 0, size = sizeof v, type = 0;
        ASSERT_EQ(RegQueryValueExW(key, u"n", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size), 0);
        EXPECT_EQ(v, 49u);
        RegCloseKey(key);
    }
    // The outer batch ended at the brace above, and the fifty values, the new keys and the
    // deletion together cost one write.
    EXPECT_EQ(winapi::RegistryFileWrites(), before + 1);

    // Without this the 49 could come from the cache and would prove nothing about the file.
    winapi::SetRegistryFolder(folder);  // read back from the file
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\M\\P\\Settings", 0, KEY_READ, &key), 0);
    DWORD v = 0, size = sizeof v, type = 0;
    ASSERT_EQ(RegQueryValueExW(key, u"n", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size), 0);
    EXPECT_EQ(v, 49u);
    RegCloseKey(key);
    HKEY other = nullptr;
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\M\\P\\Other", 0, KEY_READ, &other), 0);

    // outside a batch every change is written at once
    const unsigned long single = winapi::RegistryFileWrites();
    key = Create(u"Software\\M\\P\\Settings");
    ASSERT_EQ(RegSetValueExW(key, u"n", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v), 0);
    RegCloseKey(key);
    // The key exists already and n already holds 49, yet the two calls together still make exactly
    // one write.
    EXPECT_EQ(winapi::RegistryFileWrites(), single + 1);
}

TEST_F(RegistryTest, RewritesKeepTheFileAsTheUserSetItUp)
{
    const std::filesystem::path dir = folder / "M";
    std::filesystem::create_directories(dir);
    // No batch is open here, so each call makes the registry rewrite the file before it returns.
    auto setValue = [&](const char16_t* name) {
        HKEY key = Create(u"Software\\M\\P\\Settings");
        const DWORD v = 7;
        EXPECT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v), 0);
        RegCloseKey(key);
    };
    auto write = [](const std::filesystem::path& path, const std::string& text) {
        // The file is removed first because the 0444 round leaves one that an ordinary user cannot
        // open for writing, and because a new file starts without the old one's permissions.
        std::filesystem::remove(path);
        std::ofstream(path) << text;
    };
    auto mode = [](const std::filesystem::path& path) {
        struct stat st {};
        ::stat(path.c_str(), &st);
        // Keeps the permission bits and drops the file type. stat follows links, so a link would
        // give the mode of its target.
        return st.st_mode & 07777;
    };
    std::vector<std::u16string> notices;
    winapi::SetRegistryNotices([&](const std::u16string& text) { notices.push_back(text); });

    // Its permissions stay, also read-only ones.
    for (unsigned m : {0600u, 0444u, 0640u}) {
        // The trace prints the mode in decimal: 0600 shows as 384, 0444 as 292 and 0640 as 416.
        SCOPED_TRACE(m);
        write(dir / "P.reg", "[Settings]\n");
        std::filesystem::permissions(dir / "P.reg", static_cast<std::filesystem::perms>(m));
        setValue(u"a");
        EXPECT_EQ(mode(dir / "P.reg"), m);
    }

    // A link stays a link; the file it leads to takes the change.
    std::filesystem::create_directories(folder / "elsewhere");
    write(folder / "elsewhere" / "real.reg", "[Settings]\n");
    // create_symlink fails if the name is taken, so the file from the last round has to go first.
    std::filesystem::remove(dir / "P.reg");
    std::filesystem::create_symlink(folder / "elsewhere" / "real.reg", dir / "P.reg");
    setValue(u"b");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "P.reg"));
    std::ifstream real(folder / "elsewhere" / "real.reg");
    const std::string text((std::istreambuf_iterator<char>(real)), {});
    // The value 7 from setValue, as four bytes with the low one first, must be in the file behind
    // the link.
    EXPECT_NE(text.find("b=hex(4):07000000"), std::string::npos) << text;

    // Lines that cannot be read are kept in a backup, with a notice.
    std::filesystem::remove(dir / "P.reg");
    const std::string damaged = "[Settings]\ngood=hex(4):05000000\nbad=hex(4):0g\n";
    write(dir / "P.reg", damaged);
    // Set by hand so that the 0600 expected of the backup below has to come from this file and not
    // from the defaults for new files.
    std::filesystem::permissions(dir / "P.reg", std::filesystem::perms(0600));
    // The files so far had only readable lines, so the one notice counted below must come from
    // this damaged file.
    EXPECT_TRUE(notices.empty());
    setValue(u"c");
    std::ifstream backup(dir / "P.reg.bak");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(backup)), {}), damaged);
    EXPECT_EQ(mode(dir / "P.reg.bak"), 0600u);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find(u"1 line that could not be read"), std::u16string::npos);
    setValue(u"d");  // once only
    EXPECT_EQ(notices.size(), 1u);
    // The callback refers to the local vector, so it is taken off while the vector still exists.
    winapi::SetRegistryNotices(nullptr);
}

}  // namespace
