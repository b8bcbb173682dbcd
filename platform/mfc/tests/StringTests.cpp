/*
 * Checks printf-style formatting, CString editing and the conversions between UTF-16, UTF-8 and
 * Windows-1252. Several tests run a table of inputs with expected results, and the mixed decoder
 * is also fed single bytes to show when it releases text. The tests share no state, so their order
 * does not matter.
 */
#include <mfc/afx.h>

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(Format, Conversions)
{
    struct Case {
        std::u16string expected;
        std::u16string actual;
    };
    CString name(u"Kärnten");
    // Passing -3 to %u prints its 32-bit pattern, 2^32 - 3. A conversion with no argument left
    // prints nothing, a null string prints (null), and a lone % at the end stays. The star in %*s
    // takes the width, 4, from the arguments.
    const Case cases[] = {
        {u"7 -3 4294967293", mfc::Format(u"%d %i %u", 7, -3, -3)},
        {u"ff FF 0x1f 17", mfc::Format(u"%x %X %#x %o", 255, 255, 31, 15)},
        {u"  42|42  |00042", mfc::Format(u"%4d|%-4d|%05d", 42, 42, 42)},
        {u"1.5 1.50 1.5E+20 123456789012", mfc::Format(u"%g %.2f %G %.12G", 1.5, 1.5, 1.5e20, 123456789012.0)},
        {u"Kärnten|narrow|Kä", mfc::Format(u"%s|%S|%.2s", name, "narrow", name)},
        {u"x=65 A %", mfc::Format(u"x=%d %c %%", 65, u'A')},
        {u"123456789012 -1", mfc::Format(u"%I64d %lld", 123456789012LL, -1LL)},
        {u"2147483647", mfc::Format(u"%d", 0x7FFFFFFFLL)},
        {u"(null)", mfc::Format(u"%s", static_cast<const char16_t*>(nullptr))},
        {u"missing: ", mfc::Format(u"missing: %s%d")},
        {u"  ab", mfc::Format(u"%*s", 4, u"ab")},
        {u"trail %", mfc::Format(u"trail %")},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(CString, Operations)
{
    CString s(u"  Hello, World  ");
    s.Trim();
    EXPECT_EQ(s, CString(u"Hello, World"));
    EXPECT_EQ(s.Find(u"World"), 7);
    EXPECT_EQ(s.ReverseFind(u'o'), 8);
    EXPECT_EQ(s.Mid(7), CString(u"World"));
    EXPECT_EQ(s.Left(5), CString(u"Hello"));
    EXPECT_EQ(s.Right(5), CString(u"World"));
    // A start past the end gives an empty string, not an error.
    EXPECT_EQ(s.Mid(50), CString());
    EXPECT_EQ(CString(u"abc").CompareNoCase(u"ABC"), 0);
    EXPECT_LT(CString(u"abc").Compare(u"abd"), 0);
    CString r(u"a-b-c");
    // Inserted dashes are not searched again, so the count is 2.
    EXPECT_EQ(r.Replace(u"-", u"--"), 2);
    EXPECT_EQ(r, CString(u"a--b--c"));
    CString upper(u"straße é");
    upper.MakeUpper();
    // ß stays, since its capital form SS would need two characters.
    EXPECT_EQ(upper, CString(u"STRAßE É"));
    int pos = 0;
    CString list(u"a,,b;c");
    // pos carries the place between calls. The empty field between the two commas is skipped, and
    // pos becomes -1 once no token is left.
    EXPECT_EQ(list.Tokenize(u",;", pos), CString(u"a"));
    EXPECT_EQ(list.Tokenize(u",;", pos), CString(u"b"));
    EXPECT_EQ(list.Tokenize(u",;", pos), CString(u"c"));
    EXPECT_EQ(list.Tokenize(u",;", pos), CString());
    EXPECT_EQ(pos, -1);
    CString buf;
    char16_t* p = buf.GetBuffer(10);
    p[0] = u'h';
    p[1] = u'i';
    // ReleaseBuffer gets no length here and finds it by this terminator, so the string ends up two
    // characters long.
    p[2] = 0;
    buf.ReleaseBuffer();
    EXPECT_EQ(buf, CString(u"hi"));
}

TEST(Text, Utf8RoundTrip)
{
    std::u16string text = u"Zürich \u20AC \U0001F600";
    EXPECT_EQ(mfc::FromUtf8(mfc::ToUtf8(text)), text);
    EXPECT_EQ(mfc::FromUtf8("\xC3"), std::u16string(u"\uFFFD"));
    EXPECT_EQ(mfc::ToCp1252(u"€é"), std::string("\x80\xE9"));
}

// What XML 1.0 does not hold becomes U+FFFD, as a lone surrogate does in
// any UTF-8; what it holds, the edges of its ranges among them, stays.
TEST(Text, XmlUtf8ReplacesWhatXmlDoesNotHold)
{
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    struct Case {
        std::u16string text;
        std::string xml;
    };
    // The explicit length 3 keeps the text behind the null character, where the constructor from a
    // plain literal would stop.
    const Case cases[] = {
        {u"a\tb\nc\rd", "a\tb\nc\rd"},
        {std::u16string(u"a\0b", 3), "a" + r + "b"},
        {u"\x01\x08\x0B\x0C\x1F", r + r + r + r + r},
        {u"\uFFFE|\uFFFF", r + "|" + r},
        {std::u16string{0xD800, u' ', 0xDFFF, 0xDC00, 0xD800}, r + " " + r + r + r},  // lone surrogates
        {u" \x7F\uD7FF\uE000\uFFFD\U0001F600\U0010FFFF",
         " \x7F\xED\x9F\xBF\xEE\x80\x80" + r + "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) EXPECT_EQ(mfc::ToXmlUtf8(c.text), c.xml);
    // Plain UTF-8 keeps the characters that XML does not hold.
    EXPECT_EQ(mfc::ToUtf8(u"\x01\uFFFF"), "\x01\xEF\xBF\xBF");
    // One above U+10FFFF, the last code point.
    EXPECT_FALSE(mfc::IsXmlChar(0x110000));
}

TEST(Text, Utf8OrWindows1252)
{
    struct Case {
        const char* bytes;
        std::u16string text;
    };
    // A byte that is not part of valid UTF-8 is read as Windows-1252 by itself, and valid
    // sequences after it still decode as UTF-8. One literal is split before A because A is a hex
    // digit and would join the escape.
    const Case cases[] = {
        {"plain", u"plain"},
        {"", u""},
        {"\xE9t\xE9 \xC3\xA9", u"été é"},  // Windows-1252 first, UTF-8 later
        {"Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x98\x80", u"Zürich € \U0001F600"},
        {"caf\xE9 \x80", u"café €"},                  // not UTF-8: Windows-1252
        {"\xE2\x82" "A", u"â‚A"},                       // a sequence broken off
        {"\xC0\xAF", u"À¯"},                           // overlong form
        {"\xED\xA0\x80", u"í\u00A0\u20AC"},            // an encoded surrogate
        {"end \xE2\x82", u"end â‚"},                   // open at the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(mfc::FromUtf8Or1252(c.bytes), c.text);
    }
    // Byte by byte, nothing comes out while a character is incomplete.
    mfc::Utf8Or1252Decoder decoder;
    std::u16string out;
    decoder.Put(0xF0, out);
    decoder.Put(0x9F, out);
    decoder.Put(0x98, out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(decoder.Pending());
    decoder.Put(0x80, out);
    EXPECT_EQ(out, u"\U0001F600");
}

}  // namespace
