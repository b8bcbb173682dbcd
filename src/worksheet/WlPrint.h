// Printing a worksheet window: the Print command, one print job cut into
// pages through the engine's bands, fitting to a number of pages, centring,
// header and footer with field codes, and the printing dialog with Cancel.
#pragma once

#include "worksheet/PageSetup.h"
#include "worksheet/WksLib.h"

class CWnd;
class QPainter;
class QPrinter;

namespace wkslib2 {

// Job flags.
enum : DWORD {
    PJ_GRIDLINES = 0x100,
    PJ_ROW_HEADERS = 0x200,
    PJ_COLUMN_HEADERS = 0x400,
    PJ_COLOR = 0x800,
    PJ_TEXT_AS_GRAPHICS = 0x1000,
    PJ_DOWN_THEN_ACROSS = 0x10000,
    PJ_FIT = 0x20000,
    PJ_CENTER_H = 0x40000,
    PJ_CENTER_V = 0x80000,
    PJ_TO_FILE = 0x100000,
    PJ_SELECTION = 0x200000,
    PJ_COLLATE = 0x400000,
};

// One print. The printer stands for both device contexts; without one the
// job prints to its output file as PDF.
struct PrintJob {
    QPrinter* printer = nullptr;
    DWORD flags = 0;
    shr::GString printerName;
    shr::GString documentName;
    shr::GString outputFile;
    int firstPage = 0, lastPage = 65534;  // 0-based
    int copies = 1;
    int scale = 100;
    int pagesWide = 1, pagesTall = 1;
    int leftMargin = 254, topMargin = 318, rightMargin = 254, bottomMargin = 318;  // tenths of a millimetre
    int headerMargin = 191, footerMargin = 191;
    shr::GString header, footer;
    shr::GString paper;    // the record's paper ("A4"); empty keeps the printer's
    int orientation = -1;  // 0 portrait, 1 landscape; -1 keeps the printer's
};

// The job's settings from a page-setup record; values out of range take their defaults.
void PrintJobFromPageSetup(const PageSetup& setup, PrintJob& job);

bool wlPrint(HWKS window, CWnd* owner, PageSetup* setup, const shr::GString* documentName);
bool wlPrintJob(HWKS window, CWnd* owner, PrintJob& job);
PageSetup& wlGetDefaultPageSetup();
void wlFreeDefaultPageSetup();

int wlCountPagesAcross(HWKS window, const wks2::WKS_PRINT_INFO& info, int* fillPercent);
int wlCountPagesDown(HWKS window, const wks2::WKS_PRINT_INFO& info, int* fillPercent);
int wlCountPages(HWKS window, const wks2::WKS_PRINT_INFO& info);
// The scale that fits the range on pagesWide by pagesTall pages (10 to 100).
int wlFitToPages(HWKS window, wks2::WKS_PRINT_INFO& info, int pagesWide, int pagesTall);

// A header or footer text with its codes for one page, cut into its (at most three) sections.
std::vector<shr::GString> HeaderSections(const shr::GString& text, const shr::GString& documentName, int page, int pageCount,
                                         const shr::GString& date, const shr::GString& time);

}  // namespace wkslib2
