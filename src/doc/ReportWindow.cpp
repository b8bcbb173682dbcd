/*
 * Keeps one process-wide factory pointer, so report code gets windows without knowing their
 * concrete class.
 */
#include "doc/ReportWindow.h"

namespace {
ReportWindowMaker g_reportWindowMaker = nullptr;
}

void SetReportWindowMaker(ReportWindowMaker maker) { g_reportWindowMaker = maker; }

std::unique_ptr<CDocReportWindow> MakeReportWindow()
{
    return g_reportWindowMaker ? g_reportWindowMaker() : nullptr;
}
