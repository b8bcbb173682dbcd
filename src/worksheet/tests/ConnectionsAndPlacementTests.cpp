// The recent-connections list through the registry store, password
// stripping, and where the layer's dialogs are placed.
#include "worksheet/WlConnections.h"
#include "worksheet/WlPlacement.h"

#include "WorksheetTestSupport.h"

#include <commonlib/Exception.h>
#include <winapi/Registry.h>

#include <gtest/gtest.h>

using namespace wkslib2;

namespace {

// Runs the list against a registry kept under the test folder, whose key is deleted before each
// test so that every list starts empty. Tests write either through AddFront and Save or, with
// SetRaw, as raw bytes that the list itself would not produce; a new list from
// MakeRecentConnections then reads back what is stored. Password stripping and dialog placement
// need no fixture: their tables pair an input with the expected result.
struct Connections : ::testing::Test {
    void SetUp() override
    {
        wks_test::StartLayer();
        winapi::SetRegistryFolder(wks_test::Folder().path().toStdString() + "/registry");
        // Must follow SetRegistryFolder, or the delete would hit whichever store was in use
        // before. Both tests of this fixture share one folder, so leftovers would otherwise be
        // loaded.
        RegDeleteTreeW(HKEY_CURRENT_USER, Path().GetString());
    }
    void TearDown() override { winapi::SetRegistryFolder({}); }
    static shr::GString Path() { return u"Software\\Vantrel Software\\Plotix\\5\\Wks\\DBConnections"; }
    // The size is in bytes and is passed on unchecked, so a caller can cut a character in half or
    // leave out the closing NUL. A failed ASSERT leaves only this helper; the calling test goes
    // on.
    static void SetRaw(const char16_t* name, DWORD type, const void* data, DWORD size)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Path().GetString(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), 0);
        RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
        RegCloseKey(key);
    }
    // Relies on ItemAt answering false past the end; nothing else ends the loop.
    static std::vector<std::string> Items(const LRUCacheRegistry& list)
    {
        std::vector<std::string> out;
        shr::GString s;
        for (std::size_t i = 0; list.ItemAt(i, s); ++i) out.push_back(s.ToUtf8());
        return out;
    }
};

TEST_F(Connections, ElevenConnectionsLeaveTheLastTenMostRecentFirst)
{
    {
        auto list = MakeRecentConnections();
        EXPECT_EQ(list->Count(), 0u);
        // Saves after each of 0.db to 10.db. The eleventh entry pushes out 0.db, which leaves
        // 10.db first and 1.db last.
        for (int i = 0; i < 11; ++i) {
            shr::GString s;
            s.Format(u"Driver=QSQLITE;Database=/data/%d.db", i);
            list->AddFront(s);
            list->Save();
        }
    }
    auto again = MakeRecentConnections();
    ASSERT_EQ(again->Count(), 10u);
    EXPECT_EQ(Items(*again).front(), "Driver=QSQLITE;Database=/data/10.db");
    EXPECT_EQ(Items(*again).back(), "Driver=QSQLITE;Database=/data/1.db");

    // Moving an entry to the front removes its copies; values past the new count stay.
    again->AddFront(u"Driver=QSQLITE;Database=/data/5.db");
    // AddFront keeps the older copy and drops 1.db at the limit of ten: 5,10,9,8,7,6,5,4,3,2.
    // Removing the second 5 leaves nine.
    again->MoveToFront(u"Driver=QSQLITE;Database=/data/5.db");
    EXPECT_EQ(again->Count(), 9u);
    again->Save();
    auto third = MakeRecentConnections();
    // Save wrote Item00 to Item08 only, so the old Item09 with 1.db is read again as the tenth
    // entry.
    EXPECT_EQ(third->Count(), 10u);
    EXPECT_EQ(Items(*third)[0], "Driver=QSQLITE;Database=/data/5.db");
    EXPECT_EQ(Items(*third)[9], "Driver=QSQLITE;Database=/data/1.db");
    shr::GString none;
    EXPECT_FALSE(third->ItemAt(10, none));
}

// Item00 and Item02 are good in each case, so a count of 1 instead of 2 shows that a bad Item01
// stops the reading and is not just skipped.
TEST_F(Connections, MalformedValuesEndTheListQuietly)
{
    const char16_t good[] = u"DSN=first";
    const char16_t noNul[] = {u'x', u'y'};
    const DWORD number = 5;
    const struct {
        DWORD type;
        const void* data;
        DWORD size;
        std::size_t loaded;
    } cases[] = {
        {REG_SZ, good, sizeof good, 3},          // all three good
        {REG_EXPAND_SZ, good, sizeof good, 3},   // read, not expanded
        {REG_DWORD, &number, sizeof number, 1},  // not a text
        {REG_SZ, good, 5, 1},                    // odd byte count
        {REG_SZ, noNul, sizeof noNul, 1},        // no NUL at the end
        {REG_SZ, good, 0, 3},                    // empty text
    };
    for (const auto& c : cases) {
        // Identifies the failing case by one number: REG_DWORD, type 4, with 4 bytes shows as 404.
        SCOPED_TRACE(c.type * 100 + c.size);
        RegDeleteTreeW(HKEY_CURRENT_USER, Path().GetString());
        SetRaw(u"Item00", REG_SZ, good, sizeof good);
        SetRaw(u"Item01", c.type, c.data, c.size);
        SetRaw(u"Item02", REG_SZ, good, sizeof good);
        EXPECT_EQ(MakeRecentConnections()->Count(), c.loaded);
    }
    // A gap ends the list too.
    RegDeleteTreeW(HKEY_CURRENT_USER, Path().GetString());
    SetRaw(u"Item00", REG_SZ, good, sizeof good);
    SetRaw(u"Item02", REG_SZ, good, sizeof good);
    EXPECT_EQ(MakeRecentConnections()->Count(), 1u);
    // Longer than 2,048 characters: an error.
    const std::u16string longText(2100, u'x');
    SetRaw(u"Item00", REG_SZ, longText.c_str(), static_cast<DWORD>((longText.size() + 1) * 2));
    // Unlike the malformed values above, an overlong text is not taken as the end of the list.
    EXPECT_THROW(MakeRecentConnections(), shr::Exception);
}

// An item is dropped when its whole name matches, blanks around it ignored, so PasswordHint stays.
// Empty items in the middle survive, while a trailing ";" does not. An unclosed brace takes in the
// rest of the string.
TEST(StripPassword, DropsPasswordItemsInAnyCase)
{
    const struct {
        const char16_t* in;
        const char* out;
    } cases[] = {
        {u"Provider=X;Password=secret;Data Source=db", "Provider=X;Data Source=db"},
        {u"Provider=X;password=secret;Data Source=db", "Provider=X;Data Source=db"},
        {u"Provider=X;PWD=secret;UID=me", "Provider=X;UID=me"},
        {u"Provider=X; Password =secret", "Provider=X"},
        {u"Password=a;Password=b", ""},
        {u"Provider=X;PasswordHint=a", "Provider=X;PasswordHint=a"},
        {u"Provider=X;;Data Source=db;", "Provider=X;;Data Source=db"},
        {u"Driver=QSQLITE;Database=/tmp/a.db", "Driver=QSQLITE;Database=/tmp/a.db"},
        // a braced password keeps its ";" and "}}" inside the item that is dropped
        {u"DSN=s;PWD={se;cr}}et};UID=me", "DSN=s;UID=me"},
        {u"DSN=s;Password= {a;b", "DSN=s"},
        {u"Driver={SQL Server};Server=x", "Driver={SQL Server};Server=x"},
        {u"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(StripPassword(c.in).ToUtf8(), c.out) << shr::GString(c.in).ToUtf8();
}

TEST(PlaceDialog, DefaultsAndClamping)
{
    const struct {
        int storedX, storedY;  // -1000000: none stored
        int width, height;
        int x, y;
    } cases[] = {
        {-1000000, -1000000, 200, 100, 400 - 100, 300 - 50},  // centred on a parent of 0,0..800,600
        {100, 120, 200, 100, 100, 120},
        {-5, -7, 200, 100, 0, 0},
        {1900, 1100, 200, 100, 1920 - 200, 1080 - 100},
        {50, 50, 2000, 100, 1920 - 2000, 50},  // wider than the screen: a negative x
        {-50, 50, 2000, 100, 0, 50},
    };
    // A stored position replaces the default one, and both are clamped. A negative coordinate
    // becomes 0 and is not pulled back further: at width 2000, x = -50 gives 0, but x = 50 gives
    // 1920 - 2000 = -80.
    for (const auto& c : cases) {
        int x = 0, y = 0;
        DefaultDialogPosition(0, 0, 800, 600, c.width, c.height, x, y);
        if (c.storedX != -1000000) x = c.storedX, y = c.storedY;
        ClampDialogPosition(x, y, c.width, c.height, 1920, 1080);
        EXPECT_EQ(x, c.x) << c.storedX << " " << c.width;
        EXPECT_EQ(y, c.y);
    }
    int x = 0, y = 0;
    DefaultDialogPosition(0, 0, 801, 601, 201, 101, x, y);  // halves truncate
    EXPECT_EQ(x, 400 - 100);
    EXPECT_EQ(y, 300 - 50);
}

}  // namespace
