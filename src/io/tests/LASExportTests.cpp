// LAS export: the depth range rules, the sampling of polylines, the names,
// the result texts, the Curve Info page's checks, and whole files read back
// through the LAS reader.
#include "IoTestSupport.h"

#include "io/LASExport.h"

#include "objects/DrawPolyline.h"

#include <plotix_err/MessageIds.h>
#include <plotix_test/ModalAnswer.h>
#include <plotix_test/WindowOnStack.h>

#include <mfcwnd/Frame.h>
#include <plotix_err/Messages.h>

#include <QApplication>
#include <QMessageBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Adds a polyline to the current layer with the points exactly as given, so a test can reason in
// depths and values directly. Attributes are set by position: with the fixture's fields, index 0
// is TYPE, 1 is UNIT and 2 is DESC. A shorter list leaves the later fields unset.
CDrawPolyline* AddCurveLine(CPlotixDoc& doc, std::vector<DPoint2> pts, std::vector<CString> attributes = {})
{
    auto* line = CDrawPolyline::CDrawPolylineFromArrays(pts.data(), pts.data(), static_cast<int>(pts.size()),
                                                        doc.GetDefaultLineAttr(),
                                                        static_cast<BYTE>(doc.GetCurrentLayerId()));
    for (std::size_t i = 0; i < attributes.size(); ++i) line->SetAttribute(static_cast<int>(i), attributes[i]);
    doc.m_DispList.AddObjectToLayer(line);
    return line;
}

// Opens the file in the caller's reader, so the caller can go on to ask the same reader for the
// well headers or another section. The checks here are EXPECTs: after a failure the function still
// returns its section, which is why callers assert the number of curves before they index them.
vtlas::CLasSection Read(const std::string& path, const std::string& name, vtlas::CLasReader& reader)
{
    vtlas::CLasSection s;
    EXPECT_EQ(reader.Open(path), vtlas::LAS_OK) << reader.GetErrorText();
    EXPECT_EQ(reader.GetSection(name, s), vtlas::LAS_OK) << name;
    return s;
}

// Closes the next message box of the windowing layer and keeps its text.
void CloseNextMessageBox(QString* text)
{
    // The timer has to be armed before the call that shows the box, because that call blocks. The
    // callback then runs inside the box's own event loop. The string must outlive the box, since
    // its text is stored through the pointer.
    QTimer::singleShot(10, [text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // No message box is up yet, or another modal window is in front: try again in 10 ms.
        if (!box) return CloseNextMessageBox(text);
        *text = box->text();
        // Ends the box's event loop, and with it the blocked call that showed it.
        box->done(QMessageBox::Ok);
    });
}

}  // namespace

// The bounds are widened to whole steps, and the step comes back positive in both directions. For
// 0 to 1234 the step is 100, so the upper bound moves to 1300. For 1500 down to 1000 the step is
// 40, and 1500 moves up to 38 * 40 = 1520. An upper bound already on the step gains one step more,
// as 40 becomes 42 with step 2. Equal bounds stay as they are, with step 1.
TEST(LASExportMath, NiceDepthRanges)
{
    const struct {
        double a, b, start, stop, step;
    } cases[] = {
        {0, 1234, 0, 1300, 100},
        {1500, 1000, 1520, 1000, 40},  // downward: a drawing's top and bottom edges
        {1100, 1000, 1105, 1000, 5},   // downward, both bounds on the step: both kept
        {1000, 1100, 1000, 1105, 5},
        {0, 40, 0, 42, 2},
        {7, 7, 7, 7, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " to " << c.b);
        const LasDepthRange r = NiceDepthRange(c.a, c.b);
        EXPECT_DOUBLE_EQ(r.start, c.start);
        EXPECT_DOUBLE_EQ(r.stop, c.stop);
        EXPECT_DOUBLE_EQ(r.step, c.step);
    }
}

TEST(LASExportMath, SamplingExtrapolatesAlongTheEndSegments)
{
    // Vertices at depths 1004, 1006, 1008; 1000 and 1002 come from the first segment, 1010 from the last.
    const std::vector<DPoint2> down{{1, 1004}, {2, 1006}, {4, 1008}};
    // The first segment rises 1 over 2 units of depth, so 1000, which lies 4 above the vertex at
    // 1004, gives 1 - 2 = -1. The last segment rises 2 over 2 units, so 1010 gives 4 + 2 = 6.
    const std::vector<double> expected{-1, 0, 1, 2, 4, 6};
    EXPECT_EQ(ResampleAlongY(down, 1000, 1010, 2, false), expected);
    // Drawn the other way: the same samples.
    EXPECT_EQ(ResampleAlongY({down.rbegin(), down.rend()}, 1000, 1010, 2, false), expected);
    // The last argument turns the order of the samples round: they then run from 1010 to 1000, as
    // a downward DEPTH column needs.
    EXPECT_EQ(ResampleAlongY(down, 1000, 1010, 2, true), (std::vector<double>{6, 4, 2, 1, 0, -1}));
    // Along X the roles change.
    EXPECT_EQ(ResampleAlongX({{1004, 1}, {1006, 2}, {1008, 4}}, 1000, 1010, 2, false), expected);
    // A vertical or horizontal segment gives its end's value.
    EXPECT_EQ(ResampleAlongY({{5, 0}, {5, 10}}, 0, 10, 5, false), (std::vector<double>{5, 5, 5}));
    // No samples without a positive step or two vertices.
    EXPECT_TRUE(ResampleAlongY(down, 1000, 1010, 0, false).empty());
    EXPECT_TRUE(ResampleAlongY({{1, 2}}, 1000, 1010, 1, false).empty());
}

TEST(LASExportMath, NamesAndResultTexts)
{
    // In a LAS header line the period ends the mnemonic, a space ends the unit and the colon
    // precedes the description, so a name may hold none of them. Each such character is replaced
    // by one underscore, and the length stays the same.
    EXPECT_EQ(CleanLasName(u"GR.API"), CString(u"GR_API"));
    EXPECT_EQ(CleanLasName(u"a b\tc:d{e}f|g"), CString(u"a_b_c_d_e_f_g"));
    // A description keeps its spaces, periods and colons; the bar and the braces are replaced.
    EXPECT_EQ(CleanLasDescription(u"a|b {x}. y:z"), CString(u"a_b _x_. y:z"));
    // 99 stands for a code outside the list, which gets the same text as 11. The texts of 1 and 9
    // come up again in RefusalsAreReportedWithTheirTexts, there as messages of WriteFile.
    const std::pair<int, const char16_t*> texts[] = {
        {1, u"File I/O error"},
        {2, u"Out of memory"},
        {3, u"Invalid or corrupt - not a valid LAS file"},
        {4, u"Unsupported LAS file version"},
        {5, u"Requested data not present"},
        {6, u"Not ready"},
        {7, u"Bad parameter"},
        {8, u"User abort"},
        {9, u"An object with the same name already exists"},
        {10, u"Invalid name specified for a section, parameter, or definition"},
        {11, u"Other / unknown error"},
        {99, u"Other / unknown error"},
    };
    for (const auto& [code, text] : texts) EXPECT_EQ(LasResultText(code), CString(text)) << code;
}

TEST(LASExportMath, DepthRangeRules)
{
    // The count is (end - start) / step after the sign of the step is settled. From 3000 to 1000 a
    // step of 100 becomes -100 and gives 20. The opposite case is not turned round: 1000 to 3000
    // by -100 keeps its step, gives -20 and is refused as a single point, as is a count of 1. On a
    // logarithmic axis a start of 0 is refused with the count at 0.
    const struct {
        double start, end, step;
        bool logAxis;
        DepthRangeCheck result;
        double stepAfter, count;
    } cases[] = {
        {3000, 1000, 100, false, DepthRangeCheck::Ok, -100, 20},
        {1000, 3000, -100, false, DepthRangeCheck::OnePoint, -100, -20},
        {1000, 1000, 10, false, DepthRangeCheck::Equal, 10, 0},
        {0, 100, 0, false, DepthRangeCheck::OnePoint, 0, 0},  // a zero step never ends
        {0, 100, 100, false, DepthRangeCheck::OnePoint, 100, 1},
        {0, 100000, 1, false, DepthRangeCheck::Ask, 1, 100000},
        {0, 40000, 1, false, DepthRangeCheck::Ok, 1, 40000},
        {0, 1e8, 1, false, DepthRangeCheck::TooMany, 1, 1e8},
        {0, 100, 1, true, DepthRangeCheck::LogAxis, 1, 0},
        {1, 100, 1, true, DepthRangeCheck::Ok, 1, 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.end << " " << c.step);
        // The step goes in and comes back, possibly with its sign changed. The count starts at -1,
        // a value that no row expects, so a path that leaves it unset shows up.
        double step = c.step, count = -1;
        EXPECT_EQ(CheckDepthRange(c.start, c.end, step, c.logAxis, count), c.result);
        EXPECT_EQ(step, c.stepAfter);
        EXPECT_DOUBLE_EQ(count, c.count);
    }
}

// Gives each export test a project whose data fields are exactly TYPE, UNIT and DESC, and an empty
// directory for its files.
class LASExportTest : public ImportTest {
protected:
    void SetUp() override
    {
        // The base class comes first: it provides the document whose fields are replaced next.
        ImportTest::SetUp();
        while (doc->m_DataListMgr.GetFieldCount() > 0) doc->m_DataListMgr.RemoveField(0);
        // The order matters, because AddCurveLine fills attributes by index and the Curve Info
        // page preselects its type, unit and description fields in this order.
        for (const char16_t* name : {u"TYPE", u"UNIT", u"DESC"}) doc->m_DataListMgr.AddField({name, 0});
        dir = std::filesystem::path(::testing::TempDir()) / "las-export";
        // Cleared before each test and not after it, so files of an earlier test or run can
        // neither be read back by mistake nor upset the check that a refused export leaves no
        // file.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    std::filesystem::path dir;
};

TEST_F(LASExportTest, PolylinesBecomeCurvesBesideDepth)
{
    // Three ways to name a curve: attributes with characters that must be cleaned, empty
    // attributes, and a mnemonic alone.
    AddCurveLine(*doc, {{1, 1004}, {2, 1006}, {4, 1008}}, {u"GR.API", u"G API", u"gamma|ray"});
    AddCurveLine(*doc, {{10, 1000}, {20, 1010}}, {u"", u"", u""});
    AddCurveLine(*doc, {{0, 1000}, {0, 1010}}, {u"SP"});
    // False exports every line regardless of selection; DownwardRangesSelectionAndEmptyComments
    // passes true.
    CLASExport sheet(*doc, false);
    sheet.SetFileName(CString::FromUtf8((dir / "out.las").string()));
    sheet.m_WellInfo.m_strCompany = u"Acme";
    sheet.m_WellInfo.m_strMisc4 = u"four";
    CLASCurvInfo& c = sheet.m_CurvInfo;
    c.m_StartDepth = 1000;
    c.m_EndDepth = 1010;
    c.m_Step = 2;
    c.m_strDepthUnits = u"FT";
    // These are names of data fields, not the texts themselves: each line's own attribute in that
    // field supplies its mnemonic, unit or description.
    c.m_strCurveType = u"TYPE";
    c.m_strCurveUnits = u"UNIT";
    c.m_strCurveDesc = u"DESC";
    // The line break must not reach the file as such; it is read back as a space in the OTHER
    // section.
    c.m_strComments = u"Digitized\nby hand";
    ASSERT_TRUE(sheet.WriteFile());
    EXPECT_TRUE(presenter.texts.empty());

    vtlas::CLasReader r;
    const vtlas::CLasSection a = Read((dir / "out.las").string(), "A", r);
    // DEPTH and the three lines. This is an ASSERT because the checks below index the curves.
    ASSERT_EQ(a.m_Curves.size(), 4u);
    EXPECT_EQ(a.m_Curves[0].m_Header.m_strMnemonic, "DEPTH");
    EXPECT_EQ(a.m_Curves[0].m_Header.m_strUnit, "FT");
    EXPECT_EQ(a.m_Curves[0].m_Header.m_strDescription, "Depth Data");
    // Both ends are included: (1010 - 1000) / 2 + 1 = 6 samples.
    EXPECT_EQ(a.m_Curves[0].m_Values, (std::vector<double>{1000, 1002, 1004, 1006, 1008, 1010}));
    EXPECT_EQ(a.m_Curves[1].m_Header.m_strMnemonic, "GR_API");
    EXPECT_EQ(a.m_Curves[1].m_Header.m_strUnit, "G_API");
    EXPECT_EQ(a.m_Curves[1].m_Header.m_strDescription, "gamma_ray");
    EXPECT_EQ(a.m_Curves[1].m_Values, (std::vector<double>{-1, 0, 1, 2, 4, 6}));
    // The counter counts the named lines too.
    EXPECT_EQ(a.m_Curves[2].m_Header.m_strMnemonic, "Curve2");
    // The line runs from 10 to 20 over 10 units of depth, so each step of 2 adds 2.
    EXPECT_EQ(a.m_Curves[2].m_Values, (std::vector<double>{10, 12, 14, 16, 18, 20}));
    EXPECT_EQ(a.m_Curves[3].m_Header.m_strMnemonic, "SP");

    vtlas::CLasSection well;
    ASSERT_EQ(r.GetWellHeaders(well), vtlas::LAS_OK);
    // STRT, STOP, STEP and NULL, followed by 18 entries of well information. The checks below rely
    // on this order: index 3 is NULL, 4 the company and 21 the last MISC entry.
    ASSERT_EQ(well.m_Parameters.size(), 22u);
    const std::vector<std::string> mnemonics{"STRT", "STOP", "STEP", "NULL", "COMP",  "WELL",  "FLD",   "LOC",
                                             "PROV", "CTRY", "STAT", "CNTY", "SRVC",  "DATE",  "API",   "UWI",
                                             "LAT",  "LONG", "MISC1", "MISC2", "MISC3", "MISC4"};
    for (std::size_t i = 0; i < 22; ++i) EXPECT_EQ(well.m_Parameters[i].m_strMnemonic, mnemonics[i]);
    EXPECT_EQ(well.m_Parameters[0].m_strValue, "1000.000000");
    EXPECT_EQ(well.m_Parameters[0].m_strUnit, "FT");
    // The test sets no NULL value, so this is the sheet's default.
    EXPECT_EQ(well.m_Parameters[3].m_strValue, "-9999.000000");
    EXPECT_EQ(well.m_Parameters[4].m_strValue, "Acme");
    EXPECT_EQ(well.m_Parameters[21].m_strValue, "four");
    vtlas::CLasSection other;
    ASSERT_EQ(r.GetSection("OTHER", other), vtlas::LAS_OK);
    EXPECT_EQ(other.m_Parameters.at(0).m_strValue, "Digitized by hand");
}

TEST_F(LASExportTest, DownwardRangesSelectionAndEmptyComments)
{
    // Of the two lines this one alone is selected, so the file must hold DEPTH and one curve.
    AddCurveLine(*doc, {{1, 1004}, {2, 1006}, {4, 1008}})->Select(true);
    AddCurveLine(*doc, {{10, 1000}, {20, 1010}});
    CLASExport sheet(*doc, true);
    const std::string path = (dir / "down.las").string();
    sheet.SetFileName(CString::FromUtf8(path));
    CLASCurvInfo& c = sheet.m_CurvInfo;
    c.m_StartDepth = 1010;
    c.m_EndDepth = 1000;
    // The step already carries its sign, as the page that turns a typed 100 into -100 is not shown
    // in this test.
    c.m_Step = -2;
    c.m_strComments.Empty();
    ASSERT_TRUE(sheet.WriteFile());
    vtlas::CLasReader r;
    const vtlas::CLasSection a = Read(path, "A", r);
    ASSERT_EQ(a.m_Curves.size(), 2u);
    EXPECT_EQ(a.m_Curves[0].m_Values, (std::vector<double>{1010, 1008, 1006, 1004, 1002, 1000}));
    // The samples follow DEPTH; no curve-type field: Curve1.
    EXPECT_EQ(a.m_Curves[1].m_Values, (std::vector<double>{6, 4, 2, 1, 0, -1}));
    EXPECT_EQ(a.m_Curves[1].m_Header.m_strMnemonic, "Curve1");
    vtlas::CLasSection other;
    // With empty comments the section is left out altogether, not written empty.
    EXPECT_EQ(r.GetSection("OTHER", other), vtlas::LAS_NOT_PRESENT);
}

TEST_F(LASExportTest, RefusalsAreReportedWithTheirTexts)
{
    AddCurveLine(*doc, {{1, 0}, {2, 10}}, {u"GR"});
    // The same mnemonic as the line before: two curves named GR cannot stand in one section, which
    // gives result code 9.
    AddCurveLine(*doc, {{1, 0}, {2, 10}}, {u"GR"});
    CLASExport sheet(*doc, false);
    const std::string path = (dir / "dup.las").string();
    sheet.SetFileName(CString::FromUtf8(path));
    sheet.m_CurvInfo.m_StartDepth = 0;
    sheet.m_CurvInfo.m_EndDepth = 10;
    sheet.m_CurvInfo.m_Step = 5;
    sheet.m_CurvInfo.m_strCurveType = u"TYPE";
    // Lets a message through even if it repeats an earlier one; without it the reporter may hold
    // the text back and the presenter would record nothing.
    Allow();
    EXPECT_FALSE(sheet.WriteFile());
    ASSERT_EQ(presenter.texts.size(), 1u);
    EXPECT_EQ(presenter.texts[0], CString(u"An object with the same name already exists"));
    EXPECT_FALSE(std::filesystem::exists(path));

    // An unwritable path: the file error, and no file.
    presenter.Clear();
    // Without a type field the lines are named by the counter, so the duplicate name is gone and
    // the path remains as the one reason to fail.
    sheet.m_CurvInfo.m_strCurveType.Empty();
    // SetUp emptied the directory, so the subdirectory "missing" does not exist.
    sheet.SetFileName(CString::FromUtf8((dir / "missing" / "x.las").string()));
    Allow();
    EXPECT_FALSE(sheet.WriteFile());
    ASSERT_EQ(presenter.texts.size(), 1u);
    EXPECT_EQ(presenter.texts[0], CString(u"File I/O error"));
}

TEST_F(LASExportTest, ProposedRangesFollowTheExtents)
{
    // Wider than tall, a regular first line: its own range along X.
    AddCurveLine(*doc, {{0, 5}, {10, 6}, {20, 5}, {30, 7}, {40, 5}});
    // The extents are 40 wide and 2 high, so depth lies along X. The vertices are 10 apart
    // throughout, and that spacing becomes the step. The range stays 0 to 40, where NiceDepthRange
    // would have given 0 to 42 by 2.
    CLASExport sheet(*doc, false);
    sheet.InitDepthRange();
    EXPECT_EQ(sheet.m_CurvInfo.m_bUseXAxisForDepth, 1);
    EXPECT_EQ(sheet.m_CurvInfo.m_StartDepth, 0);
    EXPECT_EQ(sheet.m_CurvInfo.m_EndDepth, 40);
    EXPECT_EQ(sheet.m_CurvInfo.m_Step, 10);
    // Taller than wide, nothing selected: a round range from the top down.
    AddCurveLine(*doc, {{0, 0}, {1, 1234}});
    // The two lines together are 40 wide and 1234 high, so depth turns to Y and the range is
    // rounded: 1234 goes up to 1300 with step 100. The step is still positive here although the
    // range runs downward; its sign changes when the page is left.
    CLASExport tall(*doc, false);
    tall.InitDepthRange();
    EXPECT_EQ(tall.m_CurvInfo.m_bUseXAxisForDepth, 0);
    EXPECT_EQ(tall.m_CurvInfo.m_StartDepth, 1300);
    EXPECT_EQ(tall.m_CurvInfo.m_EndDepth, 0);
    EXPECT_EQ(tall.m_CurvInfo.m_Step, 100);
}

// A curve of 1000 to 1100 m with nothing selected, drawn either way: OK on
// the range the sheet proposes writes a file whose data rows, read as text,
// run from above the curve's top down to its bottom sample at 1000 m.
TEST_F(LASExportTest, TheProposedRangeKeepsTheWholeCurve)
{
    for (const bool drawnUp : {true, false}) {
        SCOPED_TRACE(drawnUp ? "drawn from 1000 m up" : "drawn from 1100 m down");
        // Removes the curve of the previous pass, so that the proposed range comes from one curve.
        doc->m_DispList.DeleteAllUndoable(nullptr);
        std::vector<DPoint2> curve{{1, 1000}, {2, 1050}, {3, 1100}};
        if (!drawnUp) std::reverse(curve.begin(), curve.end());
        AddCurveLine(*doc, curve);
        CLASExport sheet(*doc, false);
        const std::filesystem::path path = dir / (drawnUp ? "up.las" : "down.las");
        sheet.SetFileName(CString::FromUtf8(path.string()));
        // Set up beforehand because DoModal blocks until the dialog is answered; true presses OK.
        plotix_test::AnswerNextModal(true);
        ASSERT_EQ(sheet.DoModal(), IDOK);

        std::ifstream file(path);
        std::vector<std::pair<double, double>> rows;  // depth, value
        bool inData = false;
        for (std::string line; std::getline(file, line);) {
            // A line that starts with a tilde opens a section, and rows count only inside the ~A
            // section. Header lines elsewhere are skipped even if they begin with numbers.
            if (line.rfind("~", 0) == 0) {
                inData = line.rfind("~A", 0) == 0;
                continue;
            }
            std::istringstream fields(line);
            double depth = 0, value = 0;
            if (inData && fields >> depth >> value) rows.emplace_back(depth, value);
        }
        ASSERT_FALSE(rows.empty());
        // The upper bound 1100 lies on the step of 5, so the proposal starts one step above it.
        // From 1105 to 1000 that makes 105 / 5 + 1 = 22 rows.
        EXPECT_DOUBLE_EQ(rows.front().first, 1105);
        EXPECT_DOUBLE_EQ(rows.back().first, 1000);
        EXPECT_DOUBLE_EQ(rows.back().second, 1);
        EXPECT_EQ(rows.size(), 22u);
        const auto top = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.first == 1100; });
        // Stops here if the row is missing, before the iterator is dereferenced.
        ASSERT_NE(top, rows.end());
        EXPECT_DOUBLE_EQ(top->second, 3);
    }
}

// In the sheet, going to the other tab leaves the Curve Info page as OK
// does: coming back, the page shows the step that the file will hold, and
// a range it refuses keeps the page in front with its message.
TEST_F(LASExportTest, LeavingTheCurvePageForTheOtherTabShowsTheStepTheFileHolds)
{
    AddCurveLine(*doc, {{0, 1000}, {5, 2000}, {0, 3000}});
    CLASExport sheet(*doc, false);
    sheet.SetFileName(CString::FromUtf8((dir / "tabs.las").string()));
    CString stepShown;
    // Remains -1 if the dialog's steps never get as far as the refused change of tab.
    int refusedOn = -1;
    // The function runs while the sheet is open, when the page's controls exist, and the sheet is
    // answered with OK after it.
    plotix_test::AnswerNextModal(true, [&](QDialog* dialog) {
        auto* tabs = dialog->findChild<QTabWidget*>();
        ASSERT_NE(tabs, nullptr);
        // The sheet opens on the Curve Info page, at index 1; the steps below start from there.
        ASSERT_EQ(tabs->currentIndex(), 1);
        // The controls are 1240 for the start depth, 1241 for the end and 1242 for the step.
        auto set = [&](int id, const char16_t* value) { sheet.m_CurvInfo.GetDlgItem(id)->SetWindowText(value); };
        auto clickTab = [&](int index) {
            QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, Qt::NoModifier, tabs->tabBar()->tabRect(index).center());
        };
        set(1240, u"3000");
        set(1241, u"1000");
        set(1242, u"5");
        // Leaving the page runs its check: 3000 to 1000 with step 5 is accepted and the step
        // becomes -5.
        clickTab(0);
        EXPECT_EQ(tabs->currentIndex(), 0);
        clickTab(1);
        sheet.m_CurvInfo.GetDlgItem(1242)->GetWindowText(stepShown);
        // equal ends: the message, and the page stays
        Allow();
        set(1241, u"3000");
        // Start and end are both 3000 now, so the change is refused and the index read next is
        // still 1. The end is then put back to 1000, or OK would be refused as well.
        clickTab(0);
        refusedOn = tabs->currentIndex();
        set(1241, u"1000");
    });
    // The qualified call runs the base class's dialog alone; the file is written by the separate
    // call that follows.
    ASSERT_EQ(sheet.CPropertySheet::DoModal(), IDOK);
    ASSERT_TRUE(sheet.WriteFile());
    EXPECT_EQ(stepShown.ToUtf8(), "-5");
    EXPECT_EQ(refusedOn, 1);
    ASSERT_FALSE(presenter.texts.empty());
    EXPECT_EQ(presenter.texts[0], plotix_err::FmtMsg(plotix_err::MSG_START_END_EQUAL));
    vtlas::CLasReader r;
    vtlas::CLasSection well;
    ASSERT_EQ(r.Open((dir / "tabs.las").string()), vtlas::LAS_OK);
    ASSERT_EQ(r.GetWellHeaders(well), vtlas::LAS_OK);
    EXPECT_EQ(well.m_Parameters.at(2).m_strMnemonic, "STEP");
    EXPECT_EQ(well.m_Parameters.at(2).m_strValue, "-5.000000");
}

TEST_F(LASExportTest, CurveInfoPageChecksWhatIsTyped)
{
    // Windows of earlier tests go now, not while a message box of this one runs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    plotix_test::OnStack<CFrameWnd> frame;
    ASSERT_TRUE(frame.Create(nullptr, u"las"));
    CLASCurvInfo page;
    // The document is set before the page is created, because the combo boxes offer its data
    // fields.
    page.SetDocument(doc.get());
    ASSERT_TRUE(page.CreatePage(frame.GetSafeHwnd()));
    // Three fields preselected in order; the units show "M".
    CString text;
    page.m_CurveType.GetLBText(page.m_CurveType.GetCurSel(), text);
    EXPECT_EQ(text, CString(u"TYPE"));
    page.m_CurveDesc.GetLBText(page.m_CurveDesc.GetCurSel(), text);
    EXPECT_EQ(text, CString(u"DESC"));
    page.m_DepthUnits.GetLBText(page.m_DepthUnits.GetCurSel(), text);
    EXPECT_EQ(text, CString(u"M"));

    auto set = [&](int id, const char16_t* value) { page.GetDlgItem(id)->SetWindowText(value); };
    // "leaves" is what OnKillActive returns: TRUE lets the page go, FALSE keeps it in front. An
    // empty message means that the texts are not checked for that row.
    const struct {
        const char16_t *start, *end, *step, *null;
        BOOL leaves;
        CString message;
    } cases[] = {
        {u"3000", u"1000", u"100", u"-9999", TRUE, CString()},
        {u"1000", u"1000", u"100", u"-9999", FALSE, plotix_err::FmtMsg(plotix_err::MSG_START_END_EQUAL)},
        {u"0", u"100", u"0", u"-9999", FALSE, plotix_err::FmtMsg(plotix_err::MSG_ONE_POINT_POLYLINE)},
        {u"nan", u"100", u"1", u"-9999", FALSE, plotix_err::FmtMsg(plotix_err::MSG_INVALID_NUMBER, u"nan")},
        // The question, answered other than Yes, keeps the page.
        {u"0", u"100000", u"1", u"-9999", FALSE,
         u"The specified values will create a new line with 100000 points. Do you wish to continue?"},
        {u"0", u"1e9", u"1", u"-9999", FALSE, u"The specified values would create a line with more than 10000000 points.  Please use a larger step."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.start).ToUtf8() + " " + CString(c.null).ToUtf8());
        presenter.Clear();
        Allow();
        set(1240, c.start);
        set(1241, c.end);
        set(1242, c.step);
        set(1018, c.null);
        // Reads the four controls back, so the row is tested as typed text, including the "nan"
        // that is no valid number.
        EXPECT_EQ(page.OnKillActive(), c.leaves);
        if (!c.message.IsEmpty()) {
            ASSERT_FALSE(presenter.texts.empty());
            EXPECT_EQ(presenter.texts[0], c.message);
        }
    }
    // The NULL value's range, with the range check's own box.
    for (const char16_t* null : {u"1e10", u"-1e10"}) {
        // This box does not go through the presenter but is a real message box that blocks
        // OnKillActive, so the closer is armed first. Both values lie just beyond the limit of
        // 9999999999 on either side of zero.
        QString box;
        CloseNextMessageBox(&box);
        set(1240, u"0");
        set(1241, u"100");
        set(1242, u"1");
        set(1018, null);
        EXPECT_FALSE(page.OnKillActive());
        EXPECT_TRUE(box.contains("9999999999")) << box.toStdString();
    }
    // The downward range showed its negative step.
    set(1240, u"3000");
    set(1241, u"1000");
    set(1242, u"100");
    set(1018, u"-9999");
    ASSERT_TRUE(page.OnKillActive());
    // The changed step is written back into the control, so the operator sees the value that will
    // be used.
    page.GetDlgItem(1242)->GetWindowText(text);
    EXPECT_EQ(text, CString(u"-100"));
    // The page goes before the frame that is its parent.
    page.DestroyWindow();
    frame.DestroyWindow();
    // The windows go now, not as the active parent of a later test's message box.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
