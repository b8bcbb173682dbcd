/*
 * Writes a report heading as calls on a sink: text height and bold, then the text, then back to
 * the body style. AddHeading wraps the report window in such a sink and passes it to the static
 * WriteHeading, which can therefore run without a window.
 */
#include "RlvReport.h"

#include <mfcwnd/CWnd.h>

namespace {

class ReportSink : public IReportHeadingSink {
public:
    explicit ReportSink(plvc::CReport& report) : m_report(report) {}
    void AppendText(const char16_t* text) override { m_report.AppendText(text); }
    void Bold(bool on) override { m_report.Bold(on); }
    void SetTextHeight(int height) override { m_report.SetTextHeight(height); }

private:
    plvc::CReport& m_report;
};

}  // namespace

CRlvReport::CRlvReport(const CRect& rect, bool show) : CDocReportWindow(rect, show) {}

void CRlvReport::ShowWindow()
{
    CWnd* main = AfxGetMainWnd();
    if (main && main->IsWindowVisible()) plvc::CReport::ShowWindow();
}

// Two units for each started group of three characters, less two, in integer arithmetic: 14
// characters give 16 / 3 = 5, then 5 * 2 - 2 = 8. Titles of 1 to 3 characters give 0, an empty one
// -2.
int CRlvReport::RuleLength(int titleLength)
{
    return (titleLength + 2) / 3 * 2 - 2;
}

void CRlvReport::WriteHeading(IReportHeadingSink& sink, int level, const CString& title)
{
    switch (level) {
    case 1: {
        const int n = RuleLength(title.GetLength());
        // The clamp matters because a negative count cast to size_t would ask for a huge string.
        const CString rule = CString(std::u16string(static_cast<std::size_t>(n > 0 ? n : 0), u'-')) + u"\r";
        sink.SetTextHeight(400);
        sink.Bold(true);
        sink.AppendText(rule);
        sink.AppendText(u"\n");
        sink.AppendText(title);
        sink.AppendText(u"\n");
        sink.AppendText(rule);
        sink.AppendText(u"\n");
        sink.Bold(false);
        sink.SetTextHeight(kBodyHeight);
        sink.AppendText(u"\n");
        break;
    }
    case 2:
    case 3:
        sink.SetTextHeight(level == 2 ? 300 : 200);
        sink.Bold(true);
        sink.AppendText(title);
        sink.AppendText(u"\n");
        sink.Bold(false);
        sink.SetTextHeight(kBodyHeight);
        break;
    default: break;
    }
}

void CRlvReport::AddHeading(int level, const CString& title)
{
    ReportSink sink(*this);
    WriteHeading(sink, level, title);
}
