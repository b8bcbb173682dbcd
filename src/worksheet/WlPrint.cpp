// Printing a worksheet window with Qt PrintSupport.
#include "worksheet/WlPrint.h"

#include "worksheet/WlDialog.h"
#include "worksheet/WlReport.h"
#include "worksheet/WlUtils.h"

#include <mfcwnd/CWnd.h>
#include <mfcwnd/Dialog.h>
#include <mfcwnd/FileDialog.h>
#include <winapi/Profile.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLocale>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace wkslib2 {

namespace {

constexpr const char16_t* kPrintSource = u"print";

// ---- the printing dialog ----

const DlgTemplate& PrintingTemplate()
{
    static const DlgTemplate t{19164,
                               u"Printing",
                               180,
                               70,
                               u"MS Shell Dlg",
                               8,
                               {{100, DlgItemKind::Text, u"Printing", 7, 7, 166, 8, SS_CENTER},
                                {101, DlgItemKind::Text, u"", 7, 18, 166, 8, SS_CENTER},
                                {102, DlgItemKind::Text, u"", 7, 29, 166, 8, SS_CENTER},
                                {IDCANCEL, DlgItemKind::DefPushButton, u"Cancel", 65, 48, 50, 14}}};
    return t;
}

// Modeless; any command sets its cancel mark.
class CPrintingDlg : public CDialog {
public:
    CPrintingDlg() : CDialog(PrintingTemplate()) {}
    bool cancelled = false;
    void SetLine(int id, const shr::GString& text)
    {
        if (CWnd* line = GetDlgItem(id)) line->SetWindowText(text);
    }

protected:
    BOOL OnCommand(WPARAM, LPARAM) override
    {
        // The id is not looked at: Cancel is the dialog's one button, so a command means stop.
        cancelled = true;
        return TRUE;
    }
    void OnCancel() override { cancelled = true; }
    void OnOK() override { cancelled = true; }
};

// The dialog of the running job, or null; it doubles as the mark that a job is running. The dialog
// is a local of wlPrintJob, which must clear this pointer before the dialog goes.
CPrintingDlg*& RunningPrint()
{
    static CPrintingDlg* running = nullptr;
    return running;
}

// The abort procedure: the printing dialog's events, then whether to go on.
bool KeepPrinting()
{
    // Printing runs in the calling thread, so a click on Cancel arrives while events are processed
    // here. Other windows get their events too, which is why wlPrintJob refuses a second job.
    QCoreApplication::processEvents();
    return !(RunningPrint() && RunningPrint()->cancelled);
}

// A value outside the range yields the fallback, not the nearer bound: a scale of 500 with the
// range 10 to 400 becomes the default scale.
int Clamped(int value, int low, int high, int fallback)
{
    return value < low || value > high ? fallback : value;
}

int ToPixels(int tenthsOfMm, int dpi)
{
    // 254 tenths of a millimetre make an inch: a margin of 100 at 600 dpi is 60000 / 254 = 236
    // pixels. The product is formed in 64 bits so that it does not overflow.
    return static_cast<int>(static_cast<long long>(tenthsOfMm) * dpi / 254);
}

bool TextAsGraphics()
{
    return GetPrivateProfileIntW(u"Settings", u"PrintTextAsGraphics", 0, Wl().iniPath) != 0;
}

// Pages across or down: bands measured from the first column or row.
int CountBands(HWKS window, const wks2::WKS_PRINT_INFO& base, bool across, int* fillPercent)
{
    // Walks the range as PrintPages does, but on a copy and without drawing. 50 columns of which
    // 20 fit give bands of 20, 20 and 10, so 3 pages.
    wks2::WKS_PRINT_INFO info = base;
    info.options |= wks2::WKS_PRINT_MEASURE;
    int remaining = across ? base.columnCount : base.rowCount;
    int pages = 0, measured = 0;
    while (remaining > 0) {
        if (!wks2::wksDisplayBand(window, info)) break;
        const int fit = across ? info.columnsFit : info.rowsFit;
        // A band that takes nothing would not shorten remaining, and the loop would not end.
        if (fit < 1) break;
        // Overwritten band by band, so fillPercent tells how full the last page is: 300 of 600
        // pixels give 50.
        measured = across ? info.measuredRight - info.measuredLeft : info.measuredBottom - info.measuredTop;
        remaining -= fit;
        if (across) {
            info.firstColumn += fit;
            info.columnCount = remaining;
        } else {
            info.firstRow += fit;
            info.rowCount = remaining;
        }
        ++pages;
    }
    if (fillPercent) {
        const int size = across ? base.right - base.left : base.bottom - base.top;
        *fillPercent = size > 0 ? measured * 100 / size : 0;
    }
    // An empty range, or one that cannot be measured, still counts as one page, so the page totals
    // built from this are not 0.
    return std::max(pages, 1);
}

int RoundedDivide(long long a, long long b)
{
    // Rounds to the nearest for the positive values used here: 7 and 2 give (7 + 1) / 2 = 4. A
    // zero divisor gives 0.
    return b ? static_cast<int>((a + b / 2) / b) : 0;
}

// What a page's header and footer need. PrintPages fills it once for the job and then changes just
// the page number. The positions are device pixels from the paper's edge, and footerY is the lower
// edge of the footer line.
struct PageContext {
    QFont font;
    int left = 0, right = 0, headerY = 0, footerY = 0, lineHeight = 0;
    shr::GString header, footer, documentName, date, time;
    int page = 0, pageCount = 0;
};

void DrawLine(QPainter& painter, const PageContext& context, const shr::GString& text, int top)
{
    const std::vector<shr::GString> sections =
        HeaderSections(text, context.documentName, context.page, context.pageCount, context.date, context.time);
    // Measured for the painter's device, so the widths are in printer pixels like left and right.
    const QFontMetrics metrics(context.font, painter.device());
    // Where the text drawn so far ends; a section is moved right to this point rather than printed
    // over its neighbour.
    int edge = context.left;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const QString s = ToQString(sections[i]);
        if (s.isEmpty()) continue;
        const int width = metrics.horizontalAdvance(s);
        int x = context.left;
        // Centred between the margins: with 100 and 1100, a text 200 wide starts at (1200 - 200) /
        // 2 = 500. If the left section ends at 650, the max below starts it there instead.
        if (i == 1) x = (context.left + context.right - width) / 2;
        if (i == 2) x = context.right - width;
        x = std::max(x, edge);
        if (x >= context.right) continue;
        // A text too long for the line is cut at the right margin, not wrapped.
        const QRect clip(x, top, context.right - x, context.lineHeight);
        painter.save();
        painter.setClipRect(clip);
        painter.drawText(QRect(x, top, width + 1, context.lineHeight), Qt::AlignLeft | Qt::AlignVCenter, s);
        painter.restore();
        edge = std::max(edge, x + width);
    }
}

struct Layout {
    wks2::WKS_PRINT_INFO info;
    int physicalWidth = 0, physicalHeight = 0;
};

// Turns the job into the engine's print info: the area inside the margins, the options, the range
// of cells and the scale.
bool LayoutPrint(HWKS window, QPrinter& printer, PrintJob& job, Layout& layout)
{
    wks2::WKS_PRINT_INFO& info = layout.info;
    const int dpi = printer.resolution();
    // The whole sheet of paper, matching setFullPage in wlPrintJob: margins count from the paper's
    // edge, not from the area the printer can reach.
    const QRect paper = printer.paperRect(QPrinter::DevicePixel).toRect();
    layout.physicalWidth = paper.width();
    layout.physicalHeight = paper.height();
    info.dpiX = info.dpiY = dpi;
    info.left = ToPixels(job.leftMargin, dpi);
    info.top = ToPixels(job.topMargin, dpi);
    info.right = paper.width() - ToPixels(job.rightMargin, dpi);
    info.bottom = paper.height() - ToPixels(job.bottomMargin, dpi);
    if (info.right <= info.left || info.bottom <= info.top)
        return ReportError(kPrintSource, __LINE__, u"The margins leave no room to print on the page.");
    info.scaleX = info.scaleY = job.scale;
    info.options = 0xF00;
    if (job.flags & PJ_GRIDLINES) info.options |= wks2::WKS_PRINT_GRIDLINES;
    if (job.flags & PJ_ROW_HEADERS) info.options |= wks2::WKS_PRINT_ROW_HEADERS;
    if (job.flags & PJ_COLUMN_HEADERS) info.options |= wks2::WKS_PRINT_COLUMN_HEADERS;
    if (job.flags & PJ_COLOR) info.options |= wks2::WKS_PRINT_COLOR;
    if (job.flags & PJ_TEXT_AS_GRAPHICS) info.options |= wks2::WKS_PRINT_TEXT_AS_GRAPHICS;
    int ur1 = 0, uc1 = 0, ur2 = 0, uc2 = 0;
    const bool used = wks2::wksGetUsedLimits(window, ur1, uc1, ur2, uc2);
    // Without a selection the print runs from the first cell to the last used row and column; an
    // unused sheet gives the single cell 0, 0.
    int r1 = 0, c1 = 0, r2 = used ? ur2 : 0, c2 = used ? uc2 : 0;
    if (job.flags & PJ_SELECTION) {
        // With no selected block the active cell is printed; of several blocks the first counts.
        if (wks2::wksGetSelectionCount(window) < 1) {
            if (!wks2::wksGetActiveCell(window, r1, c1)) return ReportEngineError(kPrintSource, 819, window);
            r2 = r1;
            c2 = c1;
        } else {
            if (!wks2::wksGetSelection(window, 0, r1, c1, r2, c2)) return ReportEngineError(kPrintSource, 796, window);
            // A negative first row is taken as whole columns and becomes row 0 to the last used
            // one; a negative first column is treated likewise below.
            if (r1 < 0) {
                r1 = 0;
                r2 = used ? ur2 : 0;
            }
            if (c1 < 0) {
                c1 = 0;
                c2 = used ? uc2 : 0;
            }
        }
    }
    info.firstRow = r1;
    info.firstColumn = c1;
    info.lastRow = r2;
    info.rowCount = r2 - r1 + 1;
    info.columnCount = c2 - c1 + 1;
    // Has to come last, as the fitting measures the area and range set above. The scale found
    // replaces job.scale, from where wlPrint hands it to the page setup.
    if (job.flags & PJ_FIT) job.scale = wlFitToPages(window, info, job.pagesWide, job.pagesTall);
    return true;
}

// Draws one band with header and footer and leaves info as it was except for the two fit counts,
// so a further copy starts from the same band.
bool PrintPage(HWKS window, QPainter& painter, wks2::WKS_PRINT_INFO& info, const PageContext& context, bool centerH,
               bool centerV)
{
    const wks2::WKS_PRINT_INFO saved = info;
    // Centring needs the size of what will be drawn, so the band is measured first. If that fails,
    // it is drawn at the margins.
    if (centerH || centerV) {
        wks2::WKS_PRINT_INFO measure = info;
        measure.options |= wks2::WKS_PRINT_MEASURE;
        if (wks2::wksDisplayBand(window, measure)) {
            if (centerH) {
                // Half the free width: an area 6000 wide with 4000 measured shifts by 1000. Both
                // sides move together, so the width offered to the cells stays the same.
                const int shift = (info.right - info.left - (measure.measuredRight - measure.measuredLeft)) / 2;
                info.left += shift;
                info.right += shift;
            }
            if (centerV) {
                const int shift = (info.bottom - info.top - (measure.measuredBottom - measure.measuredTop)) / 2;
                info.top += shift;
                info.bottom += shift;
            }
        }
    }
    painter.setFont(context.font);
    painter.setPen(Qt::black);
    painter.setBackgroundMode(Qt::TransparentMode);
    // Header and footer use the margins in the context, so the centring does not move them.
    DrawLine(painter, context, context.header, context.headerY);
    DrawLine(painter, context, context.footer, context.footerY - context.lineHeight);
    info.painter = &painter;
    const bool drawn = wks2::wksDisplayBand(window, info);
    // Carried over the restore, because PrintPages moves on by these counts.
    const int rowsFit = info.rowsFit, columnsFit = info.columnsFit;
    info = saved;
    info.rowsFit = rowsFit;
    info.columnsFit = columnsFit;
    return drawn;
}

bool PrintPages(HWKS window, QPrinter& printer, PrintJob& job, CPrintingDlg& dialog)
{
    Layout layout;
    if (!LayoutPrint(window, printer, job, layout)) return false;
    wks2::WKS_PRINT_INFO& base = layout.info;
    const bool selection = (job.flags & PJ_SELECTION) != 0;
    // Collated copies repeat the whole run (1, 2, 1, 2), others repeat a page in place (1, 1, 2,
    // 2); one of the two counts is therefore 1.
    const int passes = (job.flags & PJ_COLLATE) ? job.copies : 1;
    const int repeats = (job.flags & PJ_COLLATE) ? 1 : job.copies;
    // Counted after LayoutPrint, because a fitted scale changes the number of pages.
    const int total = wlCountPagesAcross(window, base, nullptr) * wlCountPagesDown(window, base, nullptr);
    PageContext context;
    const int dpi = base.dpiY;
    context.font.setStyleHint(QFont::SansSerif);
    context.font.setFamily("Sans Serif");
    // 11 points in device pixels: at 600 dpi, 11 * 600 / 72 = 91.
    context.font.setPixelSize(std::max(1, 11 * dpi / 72));
    context.lineHeight = QFontMetrics(context.font, &printer).height();
    context.left = base.left;
    context.right = base.right;
    context.headerY = ToPixels(job.headerMargin, dpi);
    context.footerY = layout.physicalHeight - ToPixels(job.footerMargin, dpi);
    context.header = job.header;
    context.footer = job.footer;
    context.documentName = job.documentName;
    context.pageCount = total;
    // Taken once, so the pages of a long job carry the same date and time.
    const QDateTime start = QDateTime::currentDateTime();
    context.date = FromQString(QLocale().toString(start.date(), QLocale::ShortFormat));
    context.time = FromQString(QLocale().toString(start.time(), QLocale::ShortFormat));
    const bool downThenAcross = (job.flags & PJ_DOWN_THEN_ACROSS) != 0;

    QPainter painter;
    if (!painter.begin(&printer)) return ReportError(kPrintSource, 575, u"The printer cannot be started.");
    bool going = true, first = true;
    for (int pass = 0; going && pass < passes; ++pass) {
        wks2::WKS_PRINT_INFO band = base;
        // Pages are found by walking from the first one. lastPage may lie far past the end, as the
        // loop leaves when the range is used up.
        for (int j = 0; going && j <= job.lastPage; ++j) {
            const bool print = selection || j >= job.firstPage;
            if (print) {
                for (int copy = 0; going && copy < repeats; ++copy) {
                    shr::GString line;
                    const int copyNumber = passes > 1 ? pass + 1 : copy + 1;
                    if (job.copies == 1)
                        line.Format(u"Printing page %d of %d", j + 1, total);
                    else
                        line.Format(u"Printing page %d of %d (copy %d of %d)", j + 1, total, copyNumber, job.copies);
                    dialog.SetLine(100, line);
                    // The painter's begin already provides the first page; a newPage before it
                    // would put out an empty sheet.
                    if (!first && !printer.newPage()) going = false;
                    first = false;
                    context.page = j + 1;
                    if (going && !PrintPage(window, painter, band, context, job.flags & PJ_CENTER_H, job.flags & PJ_CENTER_V))
                        going = false;
                    if (going) going = KeepPrinting();
                }
            } else {
                // A page before firstPage is measured, not drawn: its fit counts tell where the
                // next one starts.
                wks2::WKS_PRINT_INFO measure = band;
                measure.options |= wks2::WKS_PRINT_MEASURE;
                if (!wks2::wksDisplayBand(window, measure)) going = false;
                band.rowsFit = measure.rowsFit;
                band.columnsFit = measure.columnsFit;
            }
            if (!going) break;
            // With a count of 0 the band would not move on, and the same page would come again.
            if (band.rowsFit < 1 || band.columnsFit < 1) ThrowInternal(kPrintSource, 740);
            // the next band: down the rows then across, or along the columns then down
            int& inner = downThenAcross ? band.firstRow : band.firstColumn;
            int& innerCount = downThenAcross ? band.rowCount : band.columnCount;
            int& outer = downThenAcross ? band.firstColumn : band.firstRow;
            int& outerCount = downThenAcross ? band.columnCount : band.rowCount;
            const int innerFit = downThenAcross ? band.rowsFit : band.columnsFit;
            const int outerFit = downThenAcross ? band.columnsFit : band.rowsFit;
            // Across first, with 10 columns and 100 rows of which 6 and 40 fit: the first page
            // takes columns 0 to 5, the next 6 to 9, and then the columns start over at row 40.
            inner += innerFit;
            innerCount -= innerFit;
            bool done = false;
            if (innerCount <= 0) {
                inner = downThenAcross ? base.firstRow : base.firstColumn;
                innerCount = downThenAcross ? base.rowCount : base.columnCount;
                outer += outerFit;
                outerCount -= outerFit;
                done = outerCount <= 0;
            }
            if (done) break;
        }
    }
    if (going) {
        painter.end();
        return true;
    }
    // Aborted before the painter ends, so that ending it does not complete a cancelled or failed
    // job as a normal one.
    printer.abort();
    painter.end();
    return false;
}

}  // namespace

// ---- header and footer ----

std::vector<shr::GString> HeaderSections(const shr::GString& text, const shr::GString& documentName, int page, int pageCount,
                                         const shr::GString& date, const shr::GString& time)
{
    // Starts with the left section; <&> opens the middle and then the right one. On page 2 of 5,
    // "Stock<&>Page <P> of <C>" gives "Stock" and "Page 2 of 5".
    std::vector<shr::GString> sections(1);
    const std::u16string& s = text.str();
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == u'<' && i + 2 < s.size() && s[i + 2] == u'>') {
            const char16_t code = static_cast<char16_t>(s[i + 1] >= u'a' && s[i + 1] <= u'z' ? s[i + 1] - 32 : s[i + 1]);
            shr::GString value;
            bool known = true;
            switch (code) {
            case u'F': value = documentName; break;
            case u'P': value.Format(u"%d", page); break;
            case u'C': value.Format(u"%d", pageCount); break;
            case u'D': value = date; break;
            case u'T': value = time; break;
            case u'&':
                // With three sections open, a further <&> is plain text, since DrawLine has places
                // for three.
                if (sections.size() < 3) {
                    sections.emplace_back();
                    i += 2;
                    continue;
                }
                known = false;
                break;
            default: known = false; break;
            }
            if (known) {
                sections.back() += value;
                // Skips two characters and leaves the third to the loop's ++i. The inserted value
                // is not searched for codes itself.
                i += 2;
                continue;
            }
        }
        // Reached by plain text and by unknown codes, whose < is copied and whose remaining
        // characters are then read as usual.
        if (sections.back().GetLength() < 399) sections.back().AppendChar(s[i]);
    }
    // Inserted values are not limited above, so a long document name is cut here.
    for (shr::GString& section : sections) section = section.Left(399);
    return sections;
}

// ---- pages ----

int wlCountPagesAcross(HWKS window, const wks2::WKS_PRINT_INFO& info, int* fillPercent)
{
    return CountBands(window, info, true, fillPercent);
}

int wlCountPagesDown(HWKS window, const wks2::WKS_PRINT_INFO& info, int* fillPercent)
{
    return CountBands(window, info, false, fillPercent);
}

int wlCountPages(HWKS window, const wks2::WKS_PRINT_INFO& info)
{
    return wlCountPagesAcross(window, info, nullptr) * wlCountPagesDown(window, info, nullptr);
}

int wlFitToPages(HWKS window, wks2::WKS_PRINT_INFO& info, int pagesWide, int pagesTall)
{
    pagesWide = std::max(pagesWide, 1);
    pagesTall = std::max(pagesTall, 1);
    info.scaleX = info.scaleY = 100;
    auto measure = [&](int& wp, int& hp) {
        int fill = 0;
        // The size in hundredths of a page: 3 pages with the last half full are (3 - 1) * 100 + 50
        // = 250.
        wp = (wlCountPagesAcross(window, info, &fill) - 1) * 100 + fill;
        hp = (wlCountPagesDown(window, info, &fill) - 1) * 100 + fill;
        wp = std::max(wp, 1);
        hp = std::max(hp, 1);
    };
    int wp = 0, hp = 0;
    measure(wp, hp);
    // The scale this direction needs: 1 page for a size of 250 gives 10000 / 250 = 40.
    const int g = RoundedDivide(100LL * 100 * pagesWide, wp);
    const int h = RoundedDivide(100LL * 100 * pagesTall, hp);
    // The tighter direction decides. The limit of 100 below means that a small range is not
    // enlarged.
    int s = std::min(g, h);
    if (s > 100) s = 100;
    if (s < 10) {
        shr::GString text;
        text.Format(u"%d percent of full size", 10);
        ReportWarning(kPrintSource, 900, u"Cannot reduce image to less than " + text);
        s = 10;
    }
    info.scaleX = info.scaleY = s;
    // Bands advance by whole rows and columns, so space left at page ends can add a page at the
    // scale just found. Up to three rounds shrink it further: a need of 120 at scale 40 gives 4000
    // / 120 = 33.
    if (s < 100 && g >= 10 && h >= 10) {
        for (int i = 0; i < 3; ++i) {
            measure(wp, hp);
            const int need = std::max(RoundedDivide(wp, pagesWide), RoundedDivide(hp, pagesTall));
            if (need <= 100) break;
            s = std::max(1, s * 100 / need);
            info.scaleX = info.scaleY = s;
        }
    }
    return s;
}

// ---- jobs ----

void PrintJobFromPageSetup(const PageSetup& setup, PrintJob& job)
{
    // A fresh record supplies the replacement for a value out of range, field by field.
    const PageSetup defaults;
    job.scale = Clamped(setup.scale, 10, 400, defaults.scale);
    job.pagesWide = Clamped(setup.pagesWide, 1, 1000, defaults.pagesWide);
    job.pagesTall = Clamped(setup.pagesTall, 1, 1000, defaults.pagesTall);
    // a metre is more than any paper's margin
    job.leftMargin = Clamped(setup.leftMargin, 0, 10000, defaults.leftMargin);
    job.topMargin = Clamped(setup.topMargin, 0, 10000, defaults.topMargin);
    job.rightMargin = Clamped(setup.rightMargin, 0, 10000, defaults.rightMargin);
    job.bottomMargin = Clamped(setup.bottomMargin, 0, 10000, defaults.bottomMargin);
    job.headerMargin = Clamped(setup.headerMargin, 0, 10000, defaults.headerMargin);
    job.footerMargin = Clamped(setup.footerMargin, 0, 10000, defaults.footerMargin);
    // The text need not end in a zero: the search stops after 200 characters and then takes them
    // all.
    job.header = shr::GString(setup.header, static_cast<int>(std::find(setup.header, setup.header + 200, u'\0') - setup.header));
    job.footer = shr::GString(setup.footer, static_cast<int>(std::find(setup.footer, setup.footer + 200, u'\0') - setup.footer));
    const std::pair<DWORD, DWORD> map[] = {{0x4, PJ_FIT},
                                           {0x8, PJ_CENTER_H},
                                           {0x10, PJ_CENTER_V},
                                           {0x20, PJ_DOWN_THEN_ACROSS},
                                           {0x40, PJ_ROW_HEADERS | PJ_COLUMN_HEADERS},
                                           {0x80, PJ_GRIDLINES},
                                           {0x100, PJ_COLOR}};
    // Flags are added to those the job already has; one that the setup lacks is not cleared.
    for (const auto& [from, to] : map)
        if (setup.flags & from) job.flags |= to;
    job.printerName = PageSetupHandleText(setup.deviceNames);
    job.paper = DeviceModeValue(setup.deviceMode, u"Paper");
    const shr::GString orientation = DeviceModeValue(setup.deviceMode, u"Orientation");
    // An empty value leaves the job's orientation as it was; a value other than "1" counts as 0.
    if (!orientation.IsEmpty()) job.orientation = orientation == shr::GString(u"1") ? 1 : 0;
}

PageSetup& wlGetDefaultPageSetup()
{
    // One record shared by its callers: changes made through the reference, such as the printer
    // chosen in wlPrint, are seen by the next one.
    static PageSetup setup;
    static const bool initialised = [] {
        wlInitPageSetup(setup);
        return true;
    }();
    (void)initialised;
    return setup;
}

void wlFreeDefaultPageSetup()
{
    wlFreePageSetupHandles(wlGetDefaultPageSetup());
}

bool wlPrintJob(HWKS window, CWnd* owner, PrintJob& job)
{
    // KeepPrinting lets events through, so a second print command can arrive while a job is still
    // running.
    if (RunningPrint()) return ReportWarning(kPrintSource, 492, u"Cannot print.  Current print job is not finished.");
    std::unique_ptr<QPrinter> own;
    QPrinter* printer = job.printer;
    // A caller that brings no printer gets its output in a file.
    if (!printer) {
        own = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer = own.get();
        job.flags |= PJ_TO_FILE;
    }
    const bool toFile = (job.flags & PJ_TO_FILE) || job.printerName.CompareNoCase(u"FILE:") == 0;
    if (toFile && job.outputFile.IsEmpty()) {
        CFileDialog save(FALSE, u"prn", u"Output.prn", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                         u"Printer Files (*.prn)|*.prn|All Files (*.*)|*.*||", owner);
        save.m_ofn.lpstrTitle = u"Print to File";
        // Asked before the owner is disabled and the printing dialog exists, so a cancel has
        // nothing to undo.
        if (save.DoModal() != IDOK) return false;
        job.outputFile = save.GetPathName();
    }
    if (toFile) {
        // this platform's printer output is PDF
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(ToQString(job.outputFile));
    }
    ApplyPaperToPrinter(*printer, job.paper, job.orientation);
    // Puts the origin at the paper's corner, which LayoutPrint counts on for the margins.
    printer->setFullPage(true);
    printer->setDocName(ToQString(job.documentName));
    // PrintPages repeats the pages itself; a count left on the printer would multiply the copies.
    printer->setCopyCount(1);
    job.copies = std::max(job.copies, 1);

    // Events are processed during the job, and a disabled owner takes no input that could change
    // the sheet meanwhile.
    if (owner) owner->EnableWindow(FALSE);
    CPrintingDlg dialog;
    RunningPrint() = &dialog;
    // If the window cannot be created the job still prints, without progress lines or a Cancel
    // button.
    const bool created = dialog.Create(owner);
    if (created) {
        dialog.SetWindowText(Wl().applicationName);
        shr::GString document, device;
        document.Format(u"'%s' on the", job.documentName.GetString());
        const shr::GString name = printer->printerName().isEmpty() ? shr::GString(u"Unknown device") : FromQString(printer->printerName());
        if (toFile)
            device.Format(u"%s to '%s'", name.GetString(), job.outputFile.GetString());
        else
            device = name;
        dialog.SetLine(101, document);
        dialog.SetLine(102, device);
    }
    bool printed = false;
    try {
        printed = PrintPages(window, *printer, job, dialog);
    } catch (...) {
        // The dialog is a local, so the pointer is cleared before the exception leaves; otherwise
        // it would point to a dead object and block later jobs.
        RunningPrint() = nullptr;
        if (owner) owner->EnableWindow(TRUE);
        if (created) dialog.DestroyWindow();
        throw;
    }
    RunningPrint() = nullptr;
    // Enabled before the dialog is destroyed, so that the owner can become the active window
    // again.
    if (owner) owner->EnableWindow(TRUE);
    if (created) dialog.DestroyWindow();
    return printed;
}

bool wlPrint(HWKS window, CWnd* owner, PageSetup* setup, const shr::GString* documentName)
{
    if (!setup) setup = &wlGetDefaultPageSetup();
    QPrinter printer(QPrinter::HighResolution);
    const shr::GString chosen = PageSetupHandleText(setup->deviceNames);
    if (!chosen.IsEmpty()) printer.setPrinterName(ToQString(chosen));
    ApplyPaperToPrinter(printer, DeviceModeValue(setup->deviceMode, u"Paper"),
                        ToQString(DeviceModeValue(setup->deviceMode, u"Orientation")).toInt());
    QPrintDialog dialog(&printer, owner ? owner->GetWidget() : nullptr);
    QAbstractPrintDialog::PrintDialogOptions options = QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                                                      QAbstractPrintDialog::PrintCollateCopies;
    // LayoutPrint prints one block, so the choice is offered when exactly one is selected.
    if (wks2::wksGetSelectionCount(window) == 1) options |= QAbstractPrintDialog::PrintSelection;
    dialog.setOptions(options);
    dialog.setMinMax(1, 65535);
    dialog.setFromTo(1, 1);
    if (dialog.exec() != QDialog::Accepted) return false;
    // the record keeps the chosen printer
    SetPageSetupFromPrinter(*setup, printer);
    PrintJob job;
    PrintJobFromPageSetup(*setup, job);
    job.printer = &printer;
    job.printerName = FromQString(printer.printerName());
    // A file name on the printer means that printing to a file was chosen in the dialog.
    if (!printer.outputFileName().isEmpty()) {
        job.flags |= PJ_TO_FILE;
        job.outputFile = FromQString(printer.outputFileName());
    }
    if (dialog.printRange() == QAbstractPrintDialog::Selection) job.flags |= PJ_SELECTION;
    if (printer.collateCopies()) job.flags |= PJ_COLLATE;
    if (dialog.printRange() == QAbstractPrintDialog::PageRange) {
        // The dialog counts from 1, the job from 0: pages 2 to 4 become 1 to 3. A last page below
        // the first is raised to it.
        job.firstPage = std::max(dialog.fromPage(), 1) - 1;
        job.lastPage = std::max(dialog.toPage(), dialog.fromPage()) - 1;
    } else {
        job.firstPage = 0;
        // The highest page the dialog allows, less 1; in practice the end of the cells stops the
        // job.
        job.lastPage = 65534;
    }
    // Read here because wlPrintJob sets the printer's own count to 1.
    job.copies = std::max(printer.copyCount(), 1);
    if (TextAsGraphics()) job.flags |= PJ_TEXT_AS_GRAPHICS;
    if (documentName && !documentName->IsEmpty()) {
        job.documentName = *documentName;
    } else {
        shr::GString file;
        wks2::wksGetFileName(window, file);
        job.documentName = file.IsEmpty() ? shr::GString(u"Vantrel Software Worksheet") : FromQString(QFileInfo(ToQString(file)).fileName());
    }
    const bool printed = wlPrintJob(window, owner, job);
    if (printed) {
        int block[4] = {0, 0, 0, 0};
        const bool withSelection = (job.flags & PJ_SELECTION) != 0;
        if (withSelection && !GetSingleSelection(window, block[1], block[0], block[3], block[2])) return false;
        struct {
            PrintJob* job;
            int* block;
        } record{&job, withSelection ? block : nullptr};
        // record points to locals of this call, so a receiver must copy what it wants to keep.
        wlNotify(window, WLN_PRINTED, &record);
    }
    // The fitted scale goes back to the record, also when the job was cancelled after the layout.
    if (job.flags & PJ_FIT) setup->scale = job.scale;
    return printed;
}

}  // namespace wkslib2
