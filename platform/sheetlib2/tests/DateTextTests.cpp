// Number cells of the Date/Time type shown in their pattern, in the
// language of the pattern's locale code.
#include <sheetlib2/Wks.h>

#include <gtest/gtest.h>

#include <string>

using namespace wks2;

namespace {

TEST(DateText, SerialDatesAreShownInTheirPatternAndLanguage)
{
    HWKSINST instance = wksInitialize(WKSINIT{});
    HWKS w = wksCreateWindow(instance);
    // 45000.5: 15 March 2023, noon (python3 -c "import datetime; print(datetime.datetime(1899,12,30)+datetime.timedelta(45000.5))")
    ASSERT_TRUE(wksSetCell(w, 0, 0, 45000.5));
    struct Case {
        const char16_t* pattern;
        const char* shown;
    } cases[] = {
        {u"yyyy-MM-dd HH:mm", "2023-03-15 12:00"},
        {u"[$-407]d. MMMM yyyy", "15. März 2023"},
        {u"[$-40C]EEEE d MMMM", "mercredi 15 mars"},
        {u"[$-7FFF]yyyy", "2023"},    // a code of no locale: the default language
        {u"", "45000.5"},              // no pattern: the number
        {u"[$-407", "45000.5"},        // a broken code
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        WKSFORMAT f;
        f.numberType = 4;
        f.text = c.pattern;
        ASSERT_TRUE(wksSetCellFormat(w, 0, 0, f));
        char16_t text[100] = {};
        wksGetFormattedCell(w, 0, 0, text, 100);
        EXPECT_EQ(shr::GString(text).ToUtf8(), c.shown);
    }
    wksTerminate(instance);
}

}  // namespace
