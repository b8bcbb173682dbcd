// The project and calibration reports written into a report window and
// read back as text.
#include "calib/ui/tests/DialogTestSupport.h"
#include "doc/tests/AppFixture.h"
#include "doc/ui/ProjectReport.h"

#include "calib/CalibrationObject.h"
#include "objects/DrawPolygon.h"
#include "objects/Layer.h"
#include "view/RlvReport.h"

#include <mfcwnd/Frame.h>
#include <mfcwnd/WinApp.h>
#include <plotix_test/Calibration.h>
#include <plotix_test/WindowOnStack.h>
#include <plvc/ReportDoc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

// Builds on the document fixture and adds the way to run a report writer and take its output
// apart.
class ReportTest : public DocTest {
protected:
    // Widgets need a running application object, so one is ensured before the first test of the
    // suite.
    static void SetUpTestSuite() { calibui::EnsureApp(); }
    // The report's text, lines split at the report's CR LF.
    template <class Writer>
    std::string Write(Writer& writer)
    {
        // The application object and its main frame exist only for this one report, which needs a
        // main window to attach to. Both live on the stack, so nothing may keep a pointer to them
        // afterwards.
        CWinApp app(u"doc_ui_tests");
        plotix_test::OnStack<CFrameWnd> main;
        main.Create(nullptr, u"Main");
        app.m_pMainWnd = &main;
        CRlvReport report(CRect(100, 100, 500, 700), false);
        writer.WriteReport(report);
        // The stream buffers its output; without the flush the end of the report could be missing
        // from the control's text.
        report << std::flush;
        std::string text = CString(report.GetView()->GetRichEditCtrl().GetText().str()).ToUtf8();
        std::string out;
        // Dropping the CR lets the tests compare against plain line feeds.
        for (char c : text)
            if (c != '\r') out += c;
        report.HideWindow();
        // The application lets go of the frame before the frame is destroyed.
        app.m_pMainWnd = nullptr;
        main.DestroyWindow();
        return out;
    }
    // Returns every line that contains the part, without its line feed, so the size of the result
    // also says how often the part occurs.
    static std::vector<std::string> LinesWith(const std::string& text, const std::string& part)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (line.find(part) != std::string::npos) lines.push_back(line);
        return lines;
    }
    // A row with n tabs has n + 1 columns.
    static int Tabs(const std::string& line) { return static_cast<int>(std::count(line.begin(), line.end(), '\t')); }
};

// Reports on a document with one line, one polygon and one locked layer, and checks the headings,
// the totals and the polygon table.
TEST_F(ReportTest, ProjectReportHasItsSectionsCountsLayersAndPolygonTable)
{
    // Two fields make two leading columns in the object tables, Primary and Secondary.
    doc->m_DataListMgr.SetFieldCount(2);
    doc->m_DataListMgr.SetField(0, {u"Primary", 0});
    doc->m_DataListMgr.SetField(1, {u"Secondary", 0});
    doc->GetCurrentLayer()->m_Locked = 1;
    CDrawPolyline* line = AddLine(0);
    line->SetAttributeCount(2, nullptr);
    line->SetAttribute(0, u"L1");
    // The same square serves as both point arrays of the polygon.
    const DPoint2 square[4] = {DPoint2(0, 0), DPoint2(10, 0), DPoint2(10, 10), DPoint2(0, 10)};
    CDrawPolygon* polygon = CDrawPolygon::CDrawPolygonFromArrays(square, square, 4, CLineAttr(), CFillAttr(),
                                                                 doc->GetCurrentLayer()->GetID());
    polygon->SetAttributeCount(2, nullptr);
    polygon->SetAttribute(0, u"P1");
    polygon->SetAttribute(1, u"two");
    doc->m_DispList.AddTail(polygon);

    CPlotixReport writer(doc.get());
    const std::string text = Write(writer);
    for (const char* section : {"Plotix Project Report", "Projection Parameters", "Object Summary", "Layer Info",
                                "Project Settings", "Calibration Information", "Object Information",
                                "Polyline Objects Info", "Polygon Objects Info"})
        EXPECT_NE(text.find(section), std::string::npos) << section;
    // The document has no point objects, and a table without objects is left out together with its
    // heading.
    EXPECT_EQ(text.find("Point Objects Info"), std::string::npos);
    // One polyline and one polygon make two objects; the counts below have to add up to this.
    EXPECT_NE(text.find("Total Objects: \t2\n"), std::string::npos);
    EXPECT_NE(text.find("Total Polylines: \t1\n"), std::string::npos);
    EXPECT_NE(text.find("Total Polygons: \t1\n"), std::string::npos);
    EXPECT_NE(text.find("Total Layers: \t1\n"), std::string::npos);
    EXPECT_NE(text.find(doc->GetCurrentLayer()->GetName().ToUtf8() + "\tTrue\tFalse\n"), std::string::npos);

    // These words stand only in the heading row of the polygon table, so exactly one line is
    // expected.
    const auto header = LinesWith(text, "Polygon Direction");
    ASSERT_EQ(header.size(), 1u);
    EXPECT_EQ(header[0], "Primary\tSecondary\tLayer\tPoint Count\tPerimeter Length\tArea\tPolygon Direction");
    const auto rows = LinesWith(text, "P1\t");
    ASSERT_EQ(rows.size(), 1u);
    // Seven columns need six tabs, so the row has to match the heading above column for column.
    EXPECT_EQ(Tabs(rows[0]), 6) << rows[0];
    // Searching backwards from position 0 can only match at the start, which makes this a test for
    // how the row begins.
    EXPECT_EQ(rows[0].rfind("P1\ttwo\t", 0), 0u);
}

// Writes the calibration report twice, with two points and with three. The heading appears both
// times, the error figure and the method only with a calibration that could be built.
TEST_F(ReportTest, CalibrationTableNeedsThreePoints)
{
    CCalibrationObject calib;
    const auto point = [](const char16_t* id, double sx, double sy, double wx, double wy) {
        CCalibPoint p = plotix_test::CalibPoint(sx, sy, wx, wy);
        p.m_Id = id;
        return p;
    };
    calib.SetPoints(2, {point(u"A", 0, 0, 0, 0), point(u"B", 10, 0, 20, 0)});
    // The result is not checked here, as two points are not expected to give a calibration; with
    // three points below it must succeed.
    calib.BuildGeoRef(calib.m_WarpMethod, false);
    CPlotixCalibrationReport two(&calib);
    std::string text = Write(two);
    EXPECT_NE(text.find("Calibration Information"), std::string::npos);
    EXPECT_EQ(text.find("Calibration RMS"), std::string::npos);

    // B maps 10 to 20 along x and C maps 10 to 30 along y, so the axes have different scales, 2
    // and 3.
    calib.SetPoints(3, {point(u"A", 0, 0, 0, 0), point(u"B", 10, 0, 20, 0), point(u"C", 0, 10, 0, 30)});
    ASSERT_TRUE(calib.BuildGeoRef(calib.m_WarpMethod, false));
    ASSERT_TRUE(calib.IsCalibrated());
    CPlotixCalibrationReport three(&calib);
    text = Write(three);
    EXPECT_NE(text.find("Calibration RMS: \t"), std::string::npos);
    EXPECT_NE(text.find("Calibration/Warp Method: \t"), std::string::npos);
    // Three lines have two tabs side by side, as many as there are points.
    EXPECT_EQ(LinesWith(text, "\t\t").size(), 3u);
    // A point's row begins with its id, the two source coordinates and the two world coordinates,
    // with four decimals.
    const auto rowsB = LinesWith(text, "B\t10.0000\t0.0000\t20.0000\t0.0000\t");
    EXPECT_EQ(rowsB.size(), 1u);
}

// Show writes into the report window that start-up installs, and into
// none while nothing is installed.
TEST_F(ReportTest, ShowWritesIntoTheInstalledReportWindow)
{
    CWinApp app(u"doc_ui_tests");
    plotix_test::OnStack<CFrameWnd> main;
    main.Create(nullptr, u"Main");
    app.m_pMainWnd = &main;
    CPlotixReport writer(doc.get());
    // With no maker set, Show has no window to write to and must return quietly; the count checked
    // at the end proves that none was made.
    SetReportWindowMaker(nullptr);
    writer.Show();  // no window, no crash

    // Static because a local class cannot use the automatic variables of the function around it,
    // and because the text must outlive the window.
    static int made = 0;
    static std::string text;
    class Recorder : public CRlvReport {
    public:
        Recorder() : CRlvReport(CRect(100, 100, 500, 700), false) { ++made; }
        // Show owns the window and destroys it when done, so the destructor is the last place
        // where the text can be read. The flush has to come before the reading.
        ~Recorder() override
        {
            *this << std::flush;
            text = CString(GetView()->GetRichEditCtrl().GetText().str()).ToUtf8();
            HideWindow();
        }
    };
    // Hands the window over as a unique_ptr, so the test keeps no pointer to it and learns of it
    // through the two statics.
    SetReportWindowMaker([]() -> std::unique_ptr<CDocReportWindow> { return std::make_unique<Recorder>(); });
    writer.Show();
    // Takes the maker out again so that later tests do not get a Recorder.
    SetReportWindowMaker(nullptr);
    app.m_pMainWnd = nullptr;
    main.DestroyWindow();
    EXPECT_EQ(made, 1);
    EXPECT_NE(text.find("Layer"), std::string::npos) << text;
}

}  // namespace
