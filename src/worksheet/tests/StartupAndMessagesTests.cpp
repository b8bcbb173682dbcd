// Start-up, settings, help pages, messages and reports of the worksheet layer.
#include "WorksheetTestSupport.h"

#include "worksheet/WlReport.h"

#include <commonlib/Exception.h>
#include <mfc/Exceptions.h>
#include <winapi/Registry.h>

#include <gtest/gtest.h>

using namespace wkslib2;
using wks_test::Errors;

namespace {

// StartLayer supplies the shared instance that later tests reuse, so a repeated start-up must
// return the same handle. The name and limits are read after the second call with a blank WLINIT,
// which shows that it did not replace the settings. Last row and last column are zero-based
// indexes, hence the maximum minus one.
TEST(WksStartup, StartsOnceAndReadsItsSettingsFile)
{
    HWKSINST first = wks_test::StartLayer();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(Wl().dateTimeSupport) << "DateTimeSupport=1 in the test's wks.ini";
    EXPECT_EQ(wlInitialize(WLINIT{}), first) << "a second start-up keeps the first instance and its settings";
    EXPECT_EQ(Wl().applicationName, shr::GString(u"Plotix"));
    EXPECT_EQ(Wl().lastRow, wks2::WKS_MAX_ROWS - 1);
    EXPECT_EQ(Wl().lastColumn, wks2::WKS_MAX_COLUMNS - 1);
}

TEST(WksStartup, MissingSettingsFileStopsStartupNamingIt)
{
    wks_test::StartLayer();
    // a fresh start in a folder without wks.ini
    HWKSINST running = Wl().engine;
    // A full copy of the globals, taken before the two handles are cleared. With the engine handle
    // still set, wlInitialize would return the running instance and never look for the settings
    // file.
    const WlGlobals saved = Wl();
    Wl().engine = nullptr;
    Wl().clipboardWindow = nullptr;
    // QTemporaryDir deletes its folder when the test ends, so the module folder has to point back
    // to the shared one before then.
    QTemporaryDir empty;
    wlSetModuleFolder(shr::GString(empty.path().toStdU16String()));
    try {
        wlInitialize(WLINIT{});
        ADD_FAILURE() << "start-up went on without wks.ini";
    } catch (const shr::Exception& e) {
        EXPECT_EQ(e.GetMessage(), shr::GString(u"Can't find file 'wks.ini'"));
    }
    wlSetModuleFolder(shr::GString(wks_test::Folder().path().toStdU16String()));
    // Both the expected exception and a failed expectation come through here. Without the restore,
    // later tests would run with a null engine handle.
    Wl() = saved;
    EXPECT_EQ(Wl().engine, running);
}

TEST(WksStartup, HelpTopicsAndEngineNotifications)
{
    wks_test::StartLayer();
    EXPECT_EQ(GetHelpTopic(19100), shr::GString(u"wks-ID_MERGE.htm"));
    EXPECT_EQ(GetHelpTopic(19119), shr::GString(u"wks-ID_SAVEASXLSX.htm"));
    EXPECT_EQ(GetHelpTopic(19266), shr::GString(u"wks-MSG_MULTISHEETOVERWRITE.htm"));
    EXPECT_EQ(GetHelpTopic(19153), shr::GString(u"wks-DLG_INSERT.htm"));
    // Ids without a page yield an empty string. 19102, 19118 and 19175 lie between ids that do
    // have one, so the lookup is not a plain range check; 19099 and 19267 sit just outside the
    // lowest and highest ids tested above.
    for (UINT none : {19102u, 19118u, 19099u, 19267u, 19175u}) EXPECT_TRUE(GetHelpTopic(none).IsEmpty()) << none;
    EXPECT_EQ(wlDefaultNotify(nullptr, 128, nullptr), 1);
    EXPECT_EQ(wlDefaultNotify(nullptr, 123, nullptr), 0);
}

TEST(WksStartup, EntryNotificationsMakeOneNamedUndoStep)
{
    wks_test::StartLayer();
    HWKS w = wks2::wksCreateWindow(Wl().engine);
    // The order matters: 117 comes before the cell changes and 122, with the entry record, after
    // it. The change between the two becomes the undo step named "Entry".
    wlDefaultNotify(w, 117, nullptr);
    wks2::wksSetCell(w, 0, 0, 1.0);
    wks2::WKSENDENTRY entry{0, 0, 1};
    wlDefaultNotify(w, 122, &entry);
    char16_t name[80];
    ASSERT_TRUE(wks2::wksGetUndoName(w, name, 80));
    EXPECT_EQ(std::u16string(name), u"Entry");
    wks2::wksDestroyWindow(w);
}

TEST(WksStartup, UndoBufferGrowth)
{
    struct Case {
        std::uint32_t minimum, current, required;
        std::uint64_t available;
        bool granted;
        std::uint32_t growth;
    };
    // The growth is the larger of the minimum and the shortfall, required minus current. Case one
    // lacks 2000, so the minimum of 4096 wins; case two lacks 8000, which is granted because it is
    // below a quarter of 1 << 20, or 262144. A refusal leaves the growth at 0.
    const Case cases[] = {
        {4096, 1000, 3000, 1 << 20, true, 4096},
        {4096, 1000, 9000, 1 << 20, true, 8000},
        {4096, 1000, 9000, 32000, false, 0},  // 8000 is not below a quarter of 32000
    };
    for (const Case& c : cases) {
        UndoBufferRecord record{0, 0, c.minimum, c.current, c.required};
        EXPECT_EQ(ExpandUndoBuffer(record, c.available), c.granted);
        EXPECT_EQ(record.grantedGrowth, c.growth);
        EXPECT_EQ(record.result, c.granted ? 1u : 0u);
    }
}

TEST(WksRegistry, StringsFollowTheRegistryRules)
{
    wks_test::StartLayer();
    QTemporaryDir folder;
    // Sends registry access to a temporary folder, so the test neither reads nor changes the
    // user's own settings.
    winapi::SetRegistryFolder(folder.path().toStdString());
    const shr::GString path = wlRegKeyPath(u"Find");
    EXPECT_EQ(path, shr::GString(u"Software\\Vantrel Software\\Plotix\\5\\Wks\\Find"));
    EXPECT_TRUE(wlRegSetString(u"Find", u"Val0", u"needle"));
    EXPECT_EQ(wlRegGetString(u"Find", u"Val0", u"default"), shr::GString(u"needle"));
    EXPECT_TRUE(wlRegSetInt(u"Settings", u"DlgPosLeft", -5));
    EXPECT_EQ(wlRegGetInt(u"Settings", u"DlgPosLeft", 7), -5);
    EXPECT_EQ(wlRegGetInt(u"Find", u"Val0", 7), 7) << "a string is no DWORD";

    // values written by hand: odd length, no NUL, too long, wrong type, empty
    HKEY key = nullptr;
    // Opens the key directly at the path wlRegKeyPath gave, because the malformed values below
    // cannot be produced through wlRegSetString.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), 0);
    const char16_t unterminated[] = {u'a', u'b'};
    const char16_t good[] = u"ok";
    const std::u16string huge(3000, u'x');
    // u"ok" with its terminator takes 6 bytes; storing 5 cuts the last character in half.
    RegSetValueExW(key, u"Odd", 0, REG_SZ, reinterpret_cast<const BYTE*>(good), 5);
    RegSetValueExW(key, u"NoNul", 0, REG_SZ, reinterpret_cast<const BYTE*>(unterminated), sizeof unterminated);
    // 3001 characters make 6002 bytes. The size is even and the terminator is included, so only
    // the length can cause the default to be returned.
    RegSetValueExW(key, u"Huge", 0, REG_SZ, reinterpret_cast<const BYTE*>(huge.c_str()), static_cast<DWORD>((huge.size() + 1) * 2));
    RegSetValueExW(key, u"Binary", 0, REG_BINARY, reinterpret_cast<const BYTE*>(good), sizeof good);
    RegSetValueExW(key, u"Empty", 0, REG_SZ, nullptr, 0);
    RegCloseKey(key);
    for (const char16_t* name : {u"Odd", u"NoNul", u"Huge", u"Binary", u"Missing"})
        EXPECT_EQ(wlRegGetString(u"Find", name, u"default"), shr::GString(u"default")) << shr::GString(name).ToUtf8();
    // A string value of zero bytes counts as a present, empty string, unlike the malformed and
    // missing ones, which fall back to the default.
    EXPECT_EQ(wlRegGetString(u"Find", u"Empty", u"default"), shr::GString());

    Errors().reports.clear();
    // A null text is refused with a report, and nothing is stored: the read below still gets the
    // default.
    EXPECT_FALSE(wlRegSetString(u"Find", u"Val1", nullptr));
    EXPECT_EQ(Errors().Last(), "Unable to write registry key 'Val1'.");
    EXPECT_EQ(wlRegGetString(u"Find", u"Val1", u"default"), shr::GString(u"default"));
    winapi::SetRegistryFolder({});
}

TEST(WksMessages, TextsAndReports)
{
    wks_test::StartLayer();
    EXPECT_EQ(MsgCannotCreateWindow(u"clipboard"), shr::GString(u"Unable to create clipboard window"));
    EXPECT_EQ(MsgMissingFile(u"a.csv"), shr::GString(u"Can't find file 'a.csv'"));
    EXPECT_EQ(MsgUnsupportedExportFormat(u"CSV"),
              shr::GString(u"Unsupported worksheet export format 'CSV'.\nClick the Save As command and save to a single "
                           u"sheet 'XLSX Excel 2007 Spreadsheet'.  No Excel macros will be saved."));
    // The kind selects which bounds apply and whether they are inclusive: 1 and 2 have only a
    // lower bound, 7 and 8 only an upper one, and 3 to 6 combine both. The entry checks in the
    // dialog tests use the same numbers.
    const struct {
        int kind;
        const char* text;
    } ranges[] = {
        {1, "Value must be greater than or equal to 1"},
        {2, "Value must be greater than 1"},
        {3, "Value must be greater than or equal to 1 and less than or equal to 10"},
        {4, "Value must be greater than or equal to 1 and less than 10"},
        {5, "Value must be greater than 1 and less than or equal to 10"},
        {6, "Value must be greater than 1 and less than 10"},
        {7, "Value must be less than or equal to 10"},
        {8, "Value must be less than 10"},
    };
    for (const auto& r : ranges) EXPECT_EQ(RangeMessage(u"Value", r.kind, 1, 10).ToUtf8(), r.text) << r.kind;
    EXPECT_EQ(RangeMessage(u"Width", 3, 0.5, 2.25).ToUtf8(), "Width must be greater than or equal to 0.5 and less than or equal to 2.25");
    EXPECT_EQ(RangeMessageInt(u"Size", 5, 2, 36).ToUtf8(), "Size must be greater than 2 and less than or equal to 36");
    // The integer version does not take every kind the double version does: 5 works, 4 throws.
    EXPECT_THROW(RangeMessageInt(u"Size", 4, 2, 36), shr::InternalErrorException);

    Errors().reports.clear();
    EXPECT_FALSE(ReportError(u"open", 53, u"boom"));
    ASSERT_EQ(Errors().reports.size(), 1u);
    EXPECT_EQ(Errors().reports[0].caption, "Plotix Error");
    EXPECT_EQ(Errors().reports[0].module, "Wkslib2");
    EXPECT_EQ(Errors().reports[0].file, "open");
    EXPECT_EQ(Errors().reports[0].line, 53);
    ReportWarning(u"_misc", 1, u"careful");
    EXPECT_EQ(Errors().reports.back().caption, "Plotix Warning");
    ReportFieldWarning(u"_misc", 42, nullptr, 100, u"Value must be less than 10");
    // A field warning appends a second line with module, file and line to the text, so a test of
    // the message alone has to cut at the newline.
    EXPECT_EQ(Errors().Last(), "Value must be less than 10\nModule Wkslib2, File _misc, Line 42");

    HWKS w = wks2::wksCreateWindow(Wl().engine);
    Errors().reports.clear();
    // The result is false even when there is nothing to report, so it cannot be used to tell
    // whether a message was shown.
    EXPECT_FALSE(ReportEngineError(u"x", 1, w));
    EXPECT_TRUE(Errors().reports.empty()) << "error 8 is no error";
    wks2::wksSetError(w, 5);
    ReportEngineError(u"x", 1, w);
    EXPECT_EQ(Errors().Last(), "Unable to complete the operation (worksheet error 5)");
    wks2::wksDestroyWindow(w);

    Errors().reports.clear();
    try {
        throw new CUserException;
    } catch (...) {
        // The function gets no exception argument, so it must be called inside the handler, while
        // the exception is still current.
        ReportCurrentException(u"x", 1);
    }
    EXPECT_TRUE(Errors().reports.empty()) << "a user exception is silent";
}

}  // namespace
