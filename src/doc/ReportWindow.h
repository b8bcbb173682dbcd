// The program's text report window as the document's reports write into
// it: the common report window with numbered headings. The view's report
// window is the one in the program; start-up installs its maker.
#pragma once

#include <mfc/CString.h>
#include <plvc/Report.h>

#include <memory>

class CDocReportWindow : public plvc::CReport {
public:
    CDocReportWindow(const CRect& rect, bool show) : plvc::CReport(rect, show) {}
    // Level 1 the report's title, 2 its sections, 3 sub-sections.
    virtual void AddHeading(int level, const CString& title) = 0;
};

using ReportWindowMaker = std::unique_ptr<CDocReportWindow> (*)();
void SetReportWindowMaker(ReportWindowMaker maker);
// A new hidden report window; null while no maker is installed.
std::unique_ptr<CDocReportWindow> MakeReportWindow();
