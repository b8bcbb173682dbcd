// The message table against the expected texts, and message formatting.
#include <plotix_err/Messages.h>

#include <gtest/gtest.h>

#include "CStringPrinter.h"

#include <fstream>
#include <map>
#include <string>

using plotix_err::FmtMsg;


namespace {

// messages_expected.tsv: one line per message, "id<TAB>entry", where the entry
// is the text in double quotes with line feeds written \n, optionally
// followed by a note that the text itself is enclosed in double quotes.
std::map<int, CString> LoadExpected()
{
    // The match is byte for byte and starts at the comma after the closing quote. If the wording
    // here and in the data file differ, the note becomes part of the expected text.
    const std::string note = ", the whole text enclosed in a pair of double-quote characters";
    std::map<int, CString> expected;
    std::ifstream in(std::string(ERRU_TEST_DATA_DIR) + "/messages_expected.tsv", std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        auto tab = line.find('\t');
        // A line without a tab is skipped silently; the entry count checked in the test reveals a
        // lost message.
        if (tab == std::string::npos) continue;
        int id = std::stoi(line.substr(0, tab));
        std::string entry = line.substr(tab + 1);
        // The size test comes first because the subtraction is unsigned and would wrap for an
        // entry shorter than the note.
        bool quoted = entry.size() > note.size() && entry.compare(entry.size() - note.size(), note.size(), note) == 0;
        if (quoted) entry.erase(entry.size() - note.size());
        std::string text;
        // Index 0 and the last character are the delimiting quotes and are left out; the bound
        // also keeps entry[i + 1] in range. For "a\nb", six characters in the file, i visits 1, 2
        // and 4 and yields a, a line feed and b.
        for (std::size_t i = 1; i + 1 < entry.size(); ++i) {
            if (entry[i] == '\\' && entry[i + 1] == 'n') {
                text += '\n';
                ++i;
            } else {
                text += entry[i];
            }
        }
        // The loop dropped the delimiters, so quotes that belong to the message are put back here.
        if (quoted) text = '"' + text + '"';
        expected[id] = CString::FromUtf8(text);
    }
    return expected;
}

}  // namespace

TEST(MessageTable, EveryIdHoldsExactlyTheExpectedText)
{
    const auto expected = LoadExpected();
    // A data file that cannot be opened gives an empty map and stops here. A repeated id
    // overwrites its earlier entry and also leaves the count short.
    ASSERT_EQ(expected.size(), 197u);
    int found = 0;
    for (int id = -10; id <= 9000; ++id) {
        CString text;
        bool has = plotix_err::LoadMessageText(id, text);
        auto it = expected.find(id);
        // Compares presence both ways, so an id found only in the table fails too. It must be an
        // ASSERT, since the next step dereferences the iterator.
        ASSERT_EQ(has, it != expected.end()) << "id " << id;
        if (has) {
            EXPECT_EQ(text, it->second) << "id " << id << ": " << text.ToUtf8();
            ++found;
        }
    }
    // Falls short if an expected id lies outside the scanned range.
    EXPECT_EQ(found, 197);
    // Blanks at the end and embedded quotes belong to the texts.
    CString t;
    ASSERT_TRUE(plotix_err::LoadMessageText(5333, t));
    EXPECT_EQ(t, CString(u"LAS curve resampling failed.  "));
    ASSERT_TRUE(plotix_err::LoadMessageText(5246, t));
    EXPECT_EQ(t, CString(u"\"Value must be between %d and %d\""));
}

TEST(FmtMsg, FormatsNumberedAndLiteralMessages)
{
    struct Case {
        CString got;
        const char16_t* expected;
    };
    // Message 5224 expects up to twelve significant digits without trailing zeros, while 5236
    // shows the same 2.5 as 2.500000. Id 0 takes its format from the next argument, and surplus
    // arguments are ignored, as with 5003.
    const Case cases[] = {
        {FmtMsg(-1), u"Internal Error"},
        {FmtMsg(5000), u"Internal Error"},
        {FmtMsg(5238, -90, 90), u"The project limits require that you enter a valid Lat/Long value betwen -90 and 90;"},
        {FmtMsg(5224, 0.5), u"Value must be >= 0.5"},
        {FmtMsg(5224, 1.0 / 3.0), u"Value must be >= 0.333333333333"},
        {FmtMsg(5224, 2.50000), u"Value must be >= 2.5"},
        {FmtMsg(5224, 1e20), u"Value must be >= 1E+20"},
        {FmtMsg(5224, -1.5e-9), u"Value must be >= -1.5E-09"},
        {FmtMsg(5225, 1, 2.5), u"Value must be >= 1 and <= 2.5"},
        {FmtMsg(5236, 2.5), u"Length must exceed 2.500000.  Please specify another length value."},
        {FmtMsg(5223, CString(u"abc")), u"Invalid numeric value \n abc"},
        {FmtMsg(5246, 1, 9), u"\"Value must be between 1 and 9\""},
        {FmtMsg(5222, u"T", u"why"), u"Problem adding a new record to table T. \n\n why"},
        {FmtMsg(5003, 1, 2, u"x"), u"Too many points."},
        {FmtMsg(5011), u"Unable to load error message 5011"},
        {FmtMsg(5011, u"ignored"), u"Unable to load error message 5011"},
        {FmtMsg(7368), u"Unable to load error message 7368"},
        {FmtMsg(-2), u"Unable to load error message -2"},
        {FmtMsg(0, "%d", 3), u"3"},
        {FmtMsg(0, "%s and %d", u"wide", 4), u"wide and 4"},
        {FmtMsg(0), u""},
        {FmtMsg(5384, u"100%d %n %s"), u"100%d %n %s"},  // outside text through "%s" stays text
        {FmtMsg(u"Literal %d, %s", 7, CString(u"x")), u"Literal 7, x"},
        {FmtMsg(5313, "what happened"), u"Unhandled Exception: what happened"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, CString(c.expected)) << c.got.ToUtf8();
}

TEST(FmtMsg, MissingOrMismatchedArgumentsNeverReadBeyondThem)
{
    EXPECT_EQ(FmtMsg(5222), CString(u"Problem adding a new record to table . \n\n "));
    // The two gaps differ: a string given for a number prints 0, a missing argument prints
    // nothing.
    EXPECT_EQ(FmtMsg(5238, u"x"), CString(u"The project limits require that you enter a valid Lat/Long value betwen 0 and ;"));
    // With id 0 the 42 stands where the format belongs; as it is no string, the result is empty.
    EXPECT_EQ(FmtMsg(0, 42), CString(u""));
}
