// The report stream: headings with their heights and rules, recorded, and a
// report window that shows only while the main window is visible.
#include "TestApp.h"

#include "view/RlvReport.h"

#include <plvc/ReportDoc.h>

#include <mfcwnd/Frame.h>
#include <plotix_test/WindowOnStack.h>
#include <mfcwnd/WinApp.h>

#include <gtest/gtest.h>

#include <QWidget>

#include <string>
#include <vector>

namespace {

// Records every call as one line: "h400", "b1", "t<text>".
class RecordingReport : public IReportHeadingSink {
public:
    void AppendText(const char16_t* text) override { calls.push_back("t" + CString(text).ToUtf8()); }
    void Bold(bool on) override { calls.push_back(on ? "b1" : "b0"); }
    void SetTextHeight(int height) override { calls.push_back("h" + std::to_string(height)); }
    std::vector<std::string> calls;
};

}  // namespace

TEST(RlvReport, HeadingsCarryTheirHeightsAndTheTitleItsRules)
{
    struct Case {
        int level;
        const char16_t* title;
        std::vector<std::string> calls;
    } cases[] = {
        {1, u"Project Report", {"h400", "b1", "t--------\r", "t\n", "tProject Report", "t\n", "t--------\r", "t\n", "b0", "h200", "t\n"}},
        {1, u"Abc", {"h400", "b1", "t\r", "t\n", "tAbc", "t\n", "t\r", "t\n", "b0", "h200", "t\n"}},
        {2, u"Object Summary", {"h300", "b1", "tObject Summary", "t\n", "b0", "h200"}},
        {3, u"Point Objects Info", {"h200", "b1", "tPoint Objects Info", "t\n", "b0", "h200"}},
    };
    for (const Case& c : cases) {
        RecordingReport report;
        CRlvReport::WriteHeading(report, c.level, c.title);
        EXPECT_EQ(report.calls, c.calls) << CString(c.title).ToUtf8();
    }
    EXPECT_EQ(CRlvReport::RuleLength(14), 8);
    EXPECT_EQ(CRlvReport::RuleLength(3), 0);
    EXPECT_EQ(CRlvReport::RuleLength(4), 2);
}

TEST(RlvReport, TheWindowShowsOnlyWhileTheMainWindowIsVisible)
{
    EnsureApp();
    CWinApp app(u"view_tests");
    plotix_test::OnStack<CFrameWnd> main;
    ASSERT_TRUE(main.Create(nullptr, u"Main"));
    app.m_pMainWnd = &main;
    {
        CRlvReport report(CRect(100, 100, 500, 700), false);
        report.AddHeading(1, u"Project Report");
        report << "body" << std::flush;
        main.ShowWindow(SW_HIDE);
        report.ShowWindow();
        EXPECT_FALSE(report.IsVisible());
        main.ShowWindow(SW_SHOW);
        report.ShowWindow();
        EXPECT_TRUE(report.IsVisible());
        const std::u16string text = report.GetView()->GetRichEditCtrl().GetText().str();
        // Each rule ends its paragraph with its carriage return, and the line feed after it opens an empty one.
        EXPECT_NE(text.find(u"--------\r\n\r\nProject Report\r\n--------\r\n\r\n\r\nbody"), std::u16string::npos)
            << CString(text).ToUtf8();
        report.HideWindow();
    }
    app.m_pMainWnd = nullptr;
    main.DestroyWindow();
}
