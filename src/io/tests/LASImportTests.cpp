// LAS import through File Import: curves become polylines (value, depth)
// without NULL samples, the fields of an empty project are replaced (and
// come back on undo), and broken files leave the project as it was with
// the import's messages.
#include "IoTestSupport.h"

#include "io/LASImport.h"

#include "objects/DrawPolyline.h"

#include <plotix_err/MessageIds.h>
#include <plotix_err/Messages.h>

namespace {

// The version section of an unwrapped log of version 2.0.
const std::string kVersion = R"(~VERSION INFORMATION
 VERS.   2.0 : CWLS LOG ASCII STANDARD - VERSION 2.0
 WRAP.   NO  : ONE LINE PER DEPTH STEP
)";

// An unwrapped log with a text curve between the numeric ones.
const std::string kLog = kVersion + R"(~WELL INFORMATION
 STRT.M   1000 : START DEPTH
 STOP.M   1500 : STOP DEPTH
 STEP.M    250 : STEP
 NULL.   -999.25 : NULL VALUE
 WELL.   A-1 : WELL
~CURVE INFORMATION
 DEPT.M       : Depth
 GR  .GAPI    : Gamma ray
 LITH.        : Lithology
 RHOB.K/M3    : Bulk density
 DT  .US/M    : Sonic
~A
1000   20   sand    2.5   100
1250   -999.25  shale  2.6   -999.25
1500   80   sand    2.7   -999.25
)";

std::string With(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

std::vector<std::vector<DPoint2>> Lines(CDisplayList& list)
{
    std::vector<std::vector<DPoint2>> out;
    list.ForEach([&out](CDrawObject* obj) {
        if (!dynamic_cast<CDrawPolyline*>(obj)) return;
        const DPoint2* p = obj->GetRealPoints();
        out.emplace_back(p, p + obj->GetPointCount());
    });
    return out;
}

}  // namespace

class LASImportTest : public ImportTest {
protected:
    // Runs the importer alone on the text; the list keeps what it made.
    bool ImportText(const std::string& text)
    {
        Allow();
        list = std::make_unique<CDisplayList>();
        las = std::make_unique<CLASImport>(*doc);
        return las->Import(CString::FromUtf8(WriteTemp("log.las", text)), list.get(), nullptr);
    }
    std::unique_ptr<CDisplayList> list;
    std::unique_ptr<CLASImport> las;
};

TEST_F(LASImportTest, NumericCurvesBecomePolylinesWithoutNullSamples)
{
    ASSERT_TRUE(ImportText(kLog));
    const auto lines = Lines(*list);
    // GR (two samples left), RHOB (all three); DT keeps one sample and is left out; LITH is text.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (std::vector<DPoint2>{{20, 1000}, {80, 1500}}));
    EXPECT_EQ(lines[1], (std::vector<DPoint2>{{2.5, 1000}, {2.6, 1250}, {2.7, 1500}}));
    const DRect& e = las->GetExtents();
    EXPECT_EQ(e.left, 2.5);
    EXPECT_EQ(e.right, 100);  // DT's one accepted sample still widens the extents
    EXPECT_EQ(e.top, 1000);
    EXPECT_EQ(e.bottom, 1500);
    // The empty project's fields were replaced; the values sit by position.
    EXPECT_EQ(FieldNames(), (std::vector<CString>{u"CURVE_NAME", u"CURVE_UNIT", u"CURVE_DESC", u"CURVE_FILE"}));
    const CDrawObject* first = list->GetFirstObject();
    EXPECT_EQ(first->GetAttribute(0), CString(u"GR"));
    EXPECT_EQ(first->GetAttribute(1), CString(u"GAPI"));
    EXPECT_EQ(first->GetAttribute(2), CString(u"Gamma ray"));
    EXPECT_EQ(first->GetAttribute(3), CString::FromUtf8(::testing::TempDir() + "log.las"));
}

TEST_F(LASImportTest, NullValueRules)
{
    const std::string log = With(kLog, " NULL.   -999.25 : NULL VALUE\n", "");
    const struct {
        const char* name;
        std::string text;
        std::size_t grSamples;  // GR keeps its samples unless they equal the NULL value
    } cases[] = {
        {"no NULL entry: -9999", log, 3},
        {"lower-case null", With(log, " WELL.", " null.  -999.25 : x\n WELL."), 2},
        {"two entries, the last parsable wins", With(log, " WELL.", " NULL. 20 : x\n NULL. abc : y\n NULL. 80 : z\n WELL."), 2},
        {"an unparsable value keeps the default", With(log, " WELL.", " NULL. n/a : x\n WELL."), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ImportText(c.text));
        const auto lines = Lines(*list);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].size(), c.grSamples);
    }
    // A NULL depth drops the sample from every curve; tab-delimited rows read the same.
    ASSERT_TRUE(ImportText(With(With(kLog, "1250   -999.25  shale", "-999.25\t30\tshale"), "2.6   -999.25", "2.6\t-999.25")));
    const auto lines = Lines(*list);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], (std::vector<DPoint2>{{2.5, 1000}, {2.7, 1500}}));
}

TEST_F(LASImportTest, BrokenFilesAreReportedWithTheImportsMessages)
{
    const struct {
        const char* name;
        std::string text;
        CString message;
    } cases[] = {
        {"LAS 3.0", With(kLog, "VERS.   2.0", "VERS.   3.0"), plotix_err::FmtMsg(plotix_err::MSG_LAS_VERSION_UNSUPPORTED)},
        {"not a LAS file", "hello\n", plotix_err::FmtMsg(plotix_err::MSG_LAS_VERSION_UNSUPPORTED)},
        {"a row with a value missing", With(kLog, "2.7   -999.25", "2.7"), plotix_err::FmtMsg(plotix_err::MSG_LAS_INVALID_FORMAT)},
        {"missing period", With(kLog, "WELL.   A-1", "WELL    A-1"), plotix_err::FmtMsg(plotix_err::MSG_LAS_INVALID_FORMAT)},
        {"no ~A section", kLog.substr(0, kLog.find("~A")), plotix_err::FmtMsg(plotix_err::MSG_LAS_INVALID_ENTRY)},
        {"no well section", With(kLog, "~WELL INFORMATION", "~TOPS"), plotix_err::FmtMsg(plotix_err::MSG_LAS_INVALID_FORMAT)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        presenter.Clear();
        EXPECT_FALSE(ImportText(c.text));
        EXPECT_TRUE(list->IsEmpty());
        ASSERT_EQ(presenter.texts.size(), 1u);
        EXPECT_EQ(presenter.texts[0], c.message);
        // Nothing changed: the fields stay the new project's.
        EXPECT_NE(doc->m_DataListMgr.FindField(u"CURVE_NAME"), 0);
    }
    for (int code : {1, 2, 6, 7, 99}) {
        SCOPED_TRACE(code);
        presenter.Clear();
        Allow();
        CLASImport::ReportOpenError(code);
        ASSERT_EQ(presenter.texts.size(), 1u);
        EXPECT_EQ(presenter.texts[0], plotix_err::FmtMsg(plotix_err::MSG_LAS_INVALID_ENTRY));
    }
    presenter.Clear();
    Allow();
    CLASImport::ReportOpenError(8);
    EXPECT_TRUE(presenter.texts.empty());
    Allow();
    CLASImport::ReportOpenError(4);
    ASSERT_EQ(presenter.texts.size(), 1u);
    EXPECT_EQ(presenter.texts[0], CString(u"LAS Import, unknown result code 4"));
}

TEST_F(LASImportTest, AnIndexWithoutRowsOrNumbersRaisesAWarning)
{
    const std::string oneRow = kLog.substr(0, kLog.find("1250"));
    EXPECT_THROW(ImportText(oneRow), plotix_err::PlotixWarning);
    // Among values with decimal points a comma is no decimal mark: the index curve becomes text.
    EXPECT_THROW(ImportText(With(With(With(kLog, "1000 ", "1000,0 "), "1250 ", "1250,0 "), "1500 ", "1500,0 ")),
                 plotix_err::PlotixWarning);
    EXPECT_NE(doc->m_DataListMgr.FindField(u"CURVE_NAME"), 0);
}

TEST_F(LASImportTest, FileImportBringsTheCurvesInAndUndoRestoresTheFields)
{
    const std::vector<CString> before = FieldNames();
    RunImport(CString::FromUtf8(WriteTemp("well.las", kLog)));
    EXPECT_TRUE(presenter.texts.empty()) << presenter.texts.front().ToUtf8();
    EXPECT_EQ(doc->m_DispList.GetCount(), 2);
    EXPECT_EQ(FieldNames()[0], CString(u"CURVE_NAME"));
    // The limits hold the curves with a margin, on a square page.
    const ProjectLimits l = GetProjectLimits(*doc);
    EXPECT_LT(l.m_Xmin, 2.5);
    EXPECT_GT(l.m_Xmax, 100);
    EXPECT_LT(l.m_Ymin, 1000);
    EXPECT_GT(l.m_Ymax, 1500);
    EXPECT_NEAR(l.widthInches_, l.heightInches_, 1e-9);
    EXPECT_EQ(doc->GetUndoList().GetCount(), 1);
}

TEST_F(LASImportTest, UndoingTheImportBringsTheFieldsBack)
{
    const std::vector<CString> before = FieldNames();
    CUndo* step = doc->AddUndo(UNDO_IMPORT, nullptr, nullptr, nullptr);
    CDisplayList received;
    CLASImport importer(*doc);
    ASSERT_TRUE(importer.Import(CString::FromUtf8(WriteTemp("well.las", kLog)), &received, step));
    EXPECT_EQ(FieldNames()[3], CString(u"CURVE_FILE"));
    doc->RevertLastUndo(nullptr);
    EXPECT_EQ(FieldNames(), before);
}

TEST_F(LASImportTest, AProjectWithObjectsKeepsItsFields)
{
    RunImport(CString::FromUtf8(WriteTemp("well.las", kLog)));
    // Two fields A and B: the mnemonic and the unit, nothing else.
    while (doc->m_DataListMgr.GetFieldCount() > 0) doc->m_DataListMgr.RemoveField(0);
    doc->m_DataListMgr.AddField({u"A", 0});
    doc->m_DataListMgr.AddField({u"B", 0});
    ASSERT_TRUE(ImportText(kLog));
    EXPECT_EQ(FieldNames(), (std::vector<CString>{u"A", u"B"}));
    EXPECT_EQ(list->GetFirstObject()->GetAttribute(0), CString(u"GR"));
    EXPECT_EQ(list->GetFirstObject()->GetAttribute(1), CString(u"GAPI"));
    EXPECT_EQ(list->GetFirstObject()->GetAttribute(2), CString());
}

TEST_F(LASImportTest, AFileWithoutCurvesIsAFailedImport)
{
    const std::vector<CString> before = FieldNames();
    // Only the index and a text curve.
    const std::string text = R"(~V
 VERS. 2.0 :
 WRAP. NO :
~W
 NULL. -999.25 :
~C
 DEPT.M :
 LITH. :
~A
1000 sand
1010 shale
)";
    RunImport(CString::FromUtf8(WriteTemp("empty.las", text)));
    ASSERT_EQ(presenter.texts.size(), 1u);
    EXPECT_EQ(presenter.texts[0], plotix_err::FmtMsg(plotix_err::MSG_NO_OBJECTS_TO_IMPORT));
    EXPECT_EQ(FieldNames(), before);
    EXPECT_EQ(doc->m_DispList.GetCount(), 0);
    EXPECT_EQ(doc->GetUndoList().GetCount(), 0);
}

// A file written with decimal commas keeps all its numeric curves (its NULL
// value written so too). Where the file's decimal mark is the point, a
// value with a comma is read as missing and named with its curve and row,
// a curve mostly of such values is named when it is left out, a curve of
// texts is not.
TEST_F(LASImportTest, DecimalCommasAreReadAndTextCurvesNamed)
{
    std::string comma = kLog;
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"-999.25 : NULL", "-999,25 : NULL"}, {"2.5 ", "2,5 "}, {"2.6 ", "2,6 "}, {"2.7 ", "2,7 "},
             {"1250   -999.25", "1250   -999,25"}, {"2,6   -999.25", "2,6   -999,25"}, {"2,7   -999.25", "2,7   -999,25"}})
        comma = With(comma, from, to);
    ASSERT_TRUE(ImportText(comma));
    const auto lines = Lines(*list);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (std::vector<DPoint2>{{20, 1000}, {80, 1500}}));
    EXPECT_EQ(lines[1], (std::vector<DPoint2>{{2.5, 1000}, {2.6, 1250}, {2.7, 1500}}));
    EXPECT_TRUE(presenter.texts.empty());
    // one value with a decimal point among them: no comma is a decimal mark
    presenter.Clear();
    ASSERT_TRUE(ImportText(With(comma, "2,7 ", "2.7 ")));
    ASSERT_EQ(Lines(*list).size(), 1u);
    EXPECT_EQ(Lines(*list)[0], (std::vector<DPoint2>{{20, 1000}, {80, 1500}}));
    ASSERT_EQ(presenter.texts.size(), 1u);
    EXPECT_EQ(presenter.texts[0],
              CString(u"LAS curves left out because most of their values are not numbers: RHOB, DT\n"
                      u"LAS curve 'GR': the value '-999,25' in data row 2 (depth 1250) is not a number and is read "
                      u"as missing."));
}

// One value written with a comma in a curve of decimal points (another
// maker's SFLU "123,420") keeps the curve: that sample is missing, and the
// warning names the curve and the row.
TEST_F(LASImportTest, ACommaValueAmongPointsIsMissingAndNamed)
{
    const std::string log = kVersion + R"(~WELL INFORMATION
 STRT.M   1670.0 : START DEPTH
 STOP.M   1669.5 : STOP DEPTH
 STEP.M   -0.25 : STEP
 NULL.   -999.25 : NULL VALUE
~CURVE INFORMATION
 DEPT.M       : Depth
 SFLU.OHMM    : Shallow resistivity
 ILD .OHMM    : Deep resistivity
~A
1670.000   123.450  105.6
1669.750   123,420  105.8
1669.500   123.490  106.1
)";
    ASSERT_TRUE(ImportText(log));
    const auto lines = Lines(*list);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (std::vector<DPoint2>{{123.45, 1670}, {123.49, 1669.5}}));
    EXPECT_EQ(lines[1], (std::vector<DPoint2>{{105.6, 1670}, {105.8, 1669.75}, {106.1, 1669.5}}));
    EXPECT_EQ(list->GetFirstObject()->GetAttribute(0), CString(u"SFLU"));
    ASSERT_EQ(presenter.texts.size(), 1u);
    EXPECT_EQ(presenter.texts[0], CString(u"LAS curve 'SFLU': the value '123,420' in data row 2 (depth 1669.75) is not "
                                          u"a number and is read as missing."));
    // several such values: counted, the first named
    presenter.Clear();
    ASSERT_TRUE(ImportText(With(With(log, "123.490", "123,490"), "1670.000   123.450  105.6",
                                "1670.000   123.450  105.6\n1669.875   123.460  105.7")));
    ASSERT_EQ(Lines(*list).size(), 2u);
    EXPECT_EQ(Lines(*list)[0], (std::vector<DPoint2>{{123.45, 1670}, {123.46, 1669.875}}));
    ASSERT_EQ(presenter.texts.size(), 1u);
    EXPECT_EQ(presenter.texts[0], CString(u"LAS curve 'SFLU': 2 values are not numbers and are read as missing, the "
                                          u"first '123,420' in data row 3 (depth 1669.75)."));
}

// A UTF-16 file with its byte-order mark imports as its plain form does;
// without the mark its encoding is named.
TEST_F(LASImportTest, Utf16FilesAreReadOrTheirEncodingNamed)
{
    const auto utf16 = [](const std::string& text, bool mark) {
        std::string out = mark ? "\xFF\xFE" : "";
        for (char c : text) out += std::string{c, '\0'};
        return out;
    };
    ASSERT_TRUE(ImportText(utf16(kLog, true)));
    EXPECT_EQ(Lines(*list).size(), 2u);
    presenter.Clear();
    EXPECT_FALSE(ImportText(utf16(kLog, false)));
    ASSERT_EQ(presenter.texts.size(), 1u);
    EXPECT_EQ(presenter.texts[0],
              CString(u"The LAS file is written in UTF-16 without a byte-order mark, an encoding that is not supported."));
}
