// The report window of the program's text reports (the project report and
// the calibration report): the common report window with numbered heading
// levels, a dashed rule around the title, and shown only while the main
// window is visible.
#pragma once

#include "doc/ReportWindow.h"

// What a heading is written into: the report window, or a recorder in tests.
class IReportHeadingSink {
public:
    virtual ~IReportHeadingSink() = default;
    virtual void AppendText(const char16_t* text) = 0;
    virtual void Bold(bool on) = 0;
    virtual void SetTextHeight(int height) = 0;
};

class CRlvReport : public CDocReportWindow {
public:
    // The body text height.
    static constexpr int kBodyHeight = 200;

    // The callers pass (100, 100, 500, 700) and false.
    CRlvReport(const CRect& rect, bool show);

    // Shows the window only while the application's main window is visible.
    void ShowWindow() override;
    // Level 1 the report's title (never empty), 2 its sections, 3 sub-sections.
    void AddHeading(int level, const CString& title) override;

    // The dashes of the rule around a title of n characters.
    static int RuleLength(int titleLength);
    static void WriteHeading(IReportHeadingSink& sink, int level, const CString& title);
};
