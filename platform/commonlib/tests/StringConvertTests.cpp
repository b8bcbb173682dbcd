/*
 * Runs the text-to-number conversions and the double-to-text conversion over tables of inputs and
 * expected results. In the two parsing tests the output variable starts at a value that no
 * accepted row yields, so the tables also show that a refused text leaves the caller's variable
 * untouched. The last test switches the process's numeric locale and sets "C" again at its end,
 * because that setting is shared by the whole process.
 */
#include <commonlib/StringConvert.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>

TEST(StringConvert, Int64AcceptsOnlyAWholeDecimalNumber)
{
    struct Case {
        const char16_t* text;
        bool ok;
        std::int64_t value;
    } cases[] = {
        {u"5", true, 5},         {u" -42\t", true, -42},  {u"+7", true, 7},
        {u"9223372036854775807", true, INT64_MAX},         {u"9223372036854775808", false, 0},
        {u"abc", false, 0},      {u"12abc", false, 0},    {u"", false, 0},
        {u"1 2", false, 0},      {u"++1", false, 0},      {u"0x10", false, 0},
        {u"\u0661", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(shr::GString(c.text).ToUtf8());
        std::int64_t value = -1;
        EXPECT_EQ(shr::StringToInt64(c.text, value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : -1);
    }
    int small = 3;
    // 4294967296 is 2^32: it fits 64 bits, but cut down to 32 it would become 0. The refusal and
    // the untouched 3 show that the range is checked before anything is stored.
    EXPECT_FALSE(shr::StringToInt(u"4294967296", small));
    EXPECT_EQ(small, 3);
    EXPECT_TRUE(shr::StringToInt(u"-2147483648", small));
    EXPECT_EQ(small, INT32_MIN);
}

TEST(StringConvert, DoubleAcceptsOnlyAWholeFiniteNumber)
{
    struct Case {
        const char16_t* text;
        bool ok;
        double value;
    } cases[] = {
        {u"1", true, 1},         {u" -2.5e3 ", true, -2500}, {u"+.5", true, 0.5},
        {u"1,5", false, 0},      {u"nan", false, 0},         {u"inf", false, 0},
        {u"1e999", false, 0},    {u"", false, 0},            {u"3x", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(shr::GString(c.text).ToUtf8());
        double value = -1;
        EXPECT_EQ(shr::StringToDouble(c.text, value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : -1);
    }
}

// The text of a double reads back as the same double, in no more digits
// than it needs (six at least), with a point under any locale.
TEST(StringConvert, DoubleTextReadsBackUnchanged)
{
    // German number format writes a decimal comma, so a conversion that followed the locale would
    // give "9,1" here, or stop reading "9.1" at the point.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {9.1, "9.1"},         {1000.5, "1000.5"}, {1234567, "1234567"}, {0.1 + 0.2, "0.30000000000000004"},
        {4000000.5, "4000000.5"}, {1e21, "1e+21"},  {-0.0001, "-0.0001"}, {0, "0"},
    };
    for (const auto& c : cases) {
        const shr::GString text = shr::DoubleToString(c.value);
        EXPECT_EQ(text.ToUtf8(), c.text);
        double back = 0;
        EXPECT_TRUE(shr::StringToDouble(text, back));
        // The comparison is exact on purpose: 0.1 + 0.2 needs 17 digits, and a shorter "0.3" would
        // read back as a different double.
        EXPECT_EQ(back, c.value);
    }
    std::setlocale(LC_NUMERIC, "C");
}
