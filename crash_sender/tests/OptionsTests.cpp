// Start-up: the option file, the command line and the checks that end a
// run early.
#include "Options.h"

#include "Common/HttpUtil.h"
#include "ReportContents.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

using namespace vtcrash;

namespace {

// Holds the outcome of one command line run: the return value, and the state, which carries the
// parsed options, the file list and the error text.
struct Parsed {
    bool ok;
    SenderState state;
};

// Loads the built-in prompts before parsing, so tokens can replace them. No option file is read
// and no required option is checked here. The fixed folder keeps the expected absolute paths the
// same wherever the tests run.
Parsed Parse(const QStringList& tokens, const QString& folder = QStringLiteral("/work/here"))
{
    Parsed parsed{false, SenderState()};
    SetDefaultPrompts(parsed.state);
    parsed.ok = ParseCommandLine(parsed.state, tokens, folder);
    return parsed;
}

}  // namespace

TEST(SenderOptions, CommandLineTable)
{
    struct Case {
        QStringList tokens;
        bool ok;
        const char* option;  // checked option, or null
        QString value;       // text, "1"/"0" for flags, decimal for numbers
        QString error;
    };
    // The name must match whole, so /URL10 is refused although URL1 exists. A flag is set only by
    // "1" or "true" in either case; without a value, or with "yes", it is off. When an option is
    // repeated the last token wins. Numbers skip leading blanks and stop at the first non-digit,
    // and -1 wraps to 4294967295, the largest 32-bit value. Text that is too long is cut without
    // an error: 300 characters become 259 for PRODUCT, 2000 become 1023 for PROMPTEMAIL.
    const std::vector<Case> cases = {
        {{"/url2=http://a"}, true, "URL2", "http://a", ""},
        {{"-URL1:http://host:8080/x?y=1"}, true, "URL1", "http://host:8080/x?y=1", ""},
        {{"/URL10=value"}, false, nullptr, "", "Unrecognized command line option:  /URL10=value\n"},
        {{"/URLS=value"}, false, nullptr, "", "Unrecognized command line option:  /URLS=value\n"},
        {{"/PRODUCTNAME=value"}, false, nullptr, "", "Unrecognized command line option:  /PRODUCTNAME=value\n"},
        {{"/NONFATAL"}, true, "NONFATAL", "0", ""},
        {{"/NONFATAL=yes"}, true, "NONFATAL", "0", ""},
        {{"/NONFATAL=true"}, true, "NONFATAL", "1", ""},
        {{"-NONFATAL:1"}, true, "NONFATAL", "1", ""},
        {{"/SCREENSHOT=TRUE", "/SCREENSHOT=x"}, true, "SCREENSHOT", "0", ""},
        {{"/PROCESSID= 4711abc"}, true, "PROCESSID", "4711", ""},
        {{"/PROCESSID=abc"}, true, "PROCESSID", "0", ""},
        {{"/PROCESSID=-1"}, true, "PROCESSID", "4294967295", ""},
        {{"/PRODUCT"}, true, "PRODUCT", "", ""},
        {{"/version=5.1 beta"}, true, "VERSION", "5.1 beta", ""},
        {{"/PRODUCT=" + QString(300, u'x')}, true, "PRODUCT", QString(259, u'x'), ""},
        {{"/PROMPTEMAIL=" + QString(2000, u'y')}, true, "PROMPTEMAIL", QString(1023, u'y'), ""},
    };
    for (const Case& c : cases) {
        // The trace is cut to 60 characters because two rows carry values of 300 and 2000
        // characters.
        SCOPED_TRACE(c.tokens.join(u' ').left(60).toStdString());
        Parsed parsed = Parse(c.tokens);
        EXPECT_EQ(parsed.ok, c.ok);
        EXPECT_EQ(parsed.state.errorText, c.error);
        // Rows that expect a refusal name no option, so there is no value to compare.
        if (!c.option) continue;
        const CrashOption* row = parsed.state.Option(QString::fromLatin1(c.option));
        // The row is dereferenced next, so a null pointer has to end the test here.
        ASSERT_NE(row, nullptr);
        switch (row->kind) {
        case OptionKind::Text: EXPECT_EQ(row->text, c.value); break;
        case OptionKind::Flag: EXPECT_EQ(row->flag ? "1" : "0", c.value); break;
        case OptionKind::Number: EXPECT_EQ(QString::number(row->number), c.value); break;
        }
    }
}

TEST(SenderOptions, FileTokensKeepTheirOrderAndLastDumpIsTheCrash)
{
    Parsed parsed = Parse({"crash.dmp", "logs/a.txt", "/abs/dir/b.dmp", "../c.log", "-PRODUCT:P"});
    ASSERT_TRUE(parsed.ok);
    std::vector<QString> paths;
    for (const ReportFile& file : parsed.state.reportFiles) {
        paths.push_back(file.path);
        EXPECT_FALSE(file.excluded);
    }
    // Relative paths are joined to the folder as text: "../c.log" keeps its dots and is not
    // resolved to /work/c.log. An absolute path stays as given.
    EXPECT_EQ(paths, (std::vector<QString>{"/work/here/crash.dmp", "/work/here/logs/a.txt", "/abs/dir/b.dmp",
                                           "/work/here/../c.log"}));
    EXPECT_EQ(parsed.state.Text("PRODUCT"), "P");

    // A relative path while the current folder is unknown ends the run.
    Parsed lost = Parse({"crash.dmp"}, QString());
    EXPECT_FALSE(lost.ok);
    EXPECT_EQ(lost.state.errorText, "Failed retrieving current working directory.  getcwd system call failed.\n");
}

TEST(SenderOptions, MatchNeedsTheWholeName)
{
    // The name ends at the first character that cannot belong to it: "=" and "-" end it, while a
    // digit or an underscore continues it. Letter case is ignored, and both "/" and "-" may
    // introduce an option.
    EXPECT_TRUE(MatchOptionName("/URL1=x", "URL1"));
    EXPECT_FALSE(MatchOptionName("/URL1=x", "URL"));
    EXPECT_TRUE(MatchOptionName("-url", "URL"));
    EXPECT_FALSE(MatchOptionName("/URL_A=x", "URL"));
    EXPECT_TRUE(MatchOptionName("/URL-x", "URL"));
    // A slash inside the value does not matter, but a second slash before any "=" makes the token
    // a path. A leading dash always makes an option, so "-crash.dmp" is not taken as a file.
    EXPECT_TRUE(IsOptionToken("/PRODUCT=a/b"));
    EXPECT_TRUE(IsOptionToken("/NONFATAL"));
    EXPECT_FALSE(IsOptionToken("/home/user/crash.dmp"));
    EXPECT_TRUE(IsOptionToken("-crash.dmp"));
}

TEST(SenderOptions, OptionFileGivesDefaultsThatTheCommandLineOverrides)
{
    QTemporaryDir folder;
    vtcrash_test::WriteAll(folder.filePath("VTCrash.ini"),
                           "[VTCrash]\nURL5=http://five/\nPRODUCT=FromFile\nVERSION=1.0\n"
                           "PROMPTDETAILS=First sentence.|Second sentence.\nEMAILNAG=true\nPROCESSID=12\n");
    SenderState state;
    state.programFolder = folder.path() + u'/';
    // The order sets the precedence: built-in prompts first, then the file, then the command line,
    // each replacing what came before.
    SetDefaultPrompts(state);
    ReadOptionsFile(state);
    ASSERT_TRUE(ParseCommandLine(state, {"/PRODUCT=FromCommandLine", "a.dmp"}, "/tmp"));
    EXPECT_EQ(state.Text("PRODUCT"), "FromCommandLine");
    // A "|" in the file stands for a line break in the prompt.
    EXPECT_EQ(state.Text("PROMPTDETAILS"), "First sentence.\nSecond sentence.");
    // The file does not mention this prompt, so the built-in text has to survive the reading of
    // the file.
    EXPECT_EQ(state.Text("PROMPTEMAIL"), QString::fromUtf16(kDefaultPromptEmail));
    EXPECT_TRUE(state.Flag("EMAILNAG"));
    EXPECT_EQ(state.Number("PROCESSID"), 12u);
    ASSERT_TRUE(CheckRequiredOptions(state));
    EXPECT_EQ(state.urlSlot, 5);  // only URL5 is set: the failover starts there
}

TEST(SenderOptions, BuiltProgramFolderHoldsTheOptionFileWithAReportServer)
{
    // The folder of the built sender, where the crash handlers start it.
    SenderState state;
    // absolutePath() returns the folder without a trailing slash, which the state expects at the
    // end.
    state.programFolder = QFileInfo(QStringLiteral(VTCRASH_PROGRAM)).absolutePath() + u'/';
    ASSERT_TRUE(QFileInfo::exists(OptionFilePath(state))) << OptionFilePath(state).toStdString();
    SetDefaultPrompts(state);
    ReadOptionsFile(state);
    // Product, version and a dump are supplied here, so the check below can fail only over the
    // report server address, which has to come from the option file.
    ASSERT_TRUE(ParseCommandLine(state, {"/PRODUCT=Plotix", "/VERSION=5.0.0", "plotix.dmp"}, "/tmp"));
    ASSERT_TRUE(CheckRequiredOptions(state)) << state.errorText.toStdString();
    EXPECT_EQ(state.urlSlot, 0);
    EXPECT_EQ(state.Url(0), "https://www.vantrel.example/crashreport/submit");
    CHttpUtil http;
    EXPECT_EQ(http.SetUrl(WideToEscapedAscii(state.Url(0)).c_str()), HTTPUTIL_ERR_NONE);
    EXPECT_TRUE(http.Secure());
}

TEST(SenderOptions, StartUpErrorsAreGatheredInOneText)
{
    struct Case {
        QStringList tokens;
        QString error;
    };
    // The hint follows missing options only. A missing file name is the caller's mistake and gets
    // no hint.
    const QString hint = "Initialization file '/nowhere/VTCrash.ini' may be missing or corrupt, or application software "
                         "may need to be reinstalled.\n";
    // Without a file the check stops at that one message, although URL and VERSION are missing
    // too. Otherwise all missing options are listed together, followed by one hint. /PRODUCT
    // without a value counts as missing, and any one URL slot, such as URL3, is enough.
    const std::vector<Case> cases = {
        {{"/PRODUCT=P"}, "No filenames specified on command line.\n"},
        {{"a.dmp"},
         "Required URL option not specified.\nRequired PRODUCT option not specified.\nRequired VERSION option not "
         "specified.\n" +
             hint},
        {{"a.dmp", "/URL=http://x", "/VERSION=1", "/PRODUCT"}, "Required PRODUCT option not specified.\n" + hint},
        {{"a.dmp", "/URL3=http://x", "/VERSION=1", "/PRODUCT=P"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tokens.join(u' ').toStdString());
        SenderState state;
        // The option file is never read in this test; the folder only supplies the path quoted in
        // the hint.
        state.programFolder = "/nowhere/";
        ASSERT_TRUE(ParseCommandLine(state, c.tokens, "/tmp"));
        EXPECT_EQ(CheckRequiredOptions(state), c.error.isEmpty());
        EXPECT_EQ(state.errorText, c.error);
    }
}

TEST(SenderOptions, DisplayName)
{
    SenderState state;
    state.SetText("PRODUCT", "Plotix");
    // DISPLAYPRODUCT goes before PRODUCT, and the special value GENERIC selects the caller's
    // fallback text even though PRODUCT is set.
    EXPECT_EQ(state.DisplayName("the program"), "Plotix");
    state.SetText("DISPLAYPRODUCT", "Plotix Pro");
    EXPECT_EQ(state.DisplayName("the program"), "Plotix Pro");
    state.SetText("DISPLAYPRODUCT", "GENERIC");
    EXPECT_EQ(state.DisplayName("the program"), "the program");
}
