/*
 * Runs the Page Setup sheet on a working copy of a page setup record and gives the copy back on
 * OK. The three pages, the preview and the sheet share one PageSetupSheetState: Init fills a
 * page's controls from it and Apply writes them back, both when the user changes pages and before
 * the printer dialog. The state's refresh flag asks the first page to reload its controls, and
 * requery asks for the paper size again. What a printer offers comes from its PPD file through a
 * source that can be replaced. Paper sizes and margins are in tenths of a millimetre.
 */
#include "worksheet/WlPageSetup.h"

#include "worksheet/WlDialog.h"
#include "worksheet/WlPrint.h"
#include "worksheet/WlReport.h"
#include "worksheet/WlUtils.h"

#include <mfcwnd/DialogProc.h>
#include <mfcwnd/UpDown.h>

#include <QApplication>
#include <QBoxLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPageLayout>
#include <QPageSize>
#include <QEvent>
#include <QPainter>
#include <QPalette>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStringList>

#include <cups/cups.h>
#include <cups/ppd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace wkslib2 {

namespace {

constexpr const char16_t* kPageSetupDlgSource = u"_PageSetupDlg";
const char16_t* const kMarginMessage = u"Margin does not fit on page";

// Ids repeat from page to page, since each page is a dialog of its own: 107 is Portrait on the
// first page, the right margin on the second and a page order on the third. An id is therefore
// meaningful only together with its page.
enum : int {
    IDC_PAGE_RECT = 1000,
    // Page
    IDC_PAPER_GROUP = 101,
    IDC_SIZE_LABEL = 102,
    IDC_SIZE = 103,
    IDC_SOURCE_LABEL = 104,
    IDC_SOURCE = 105,
    IDC_ORIENTATION_GROUP = 106,
    IDC_PORTRAIT = 107,
    IDC_LANDSCAPE = 108,
    IDC_ADJUST = 109,
    IDC_FIT = 110,
    IDC_SCALE = 111,
    IDC_SCALE_ARROWS = 112,
    IDC_ACROSS = 113,
    IDC_DOWN = 115,
    // Margins: boxes 103, 105, ..., 113, each with its arrows one id above
    IDC_LEFT = 103,
    IDC_TOP = 105,
    IDC_RIGHT = 107,
    IDC_BOTTOM = 109,
    IDC_HEADER_EDGE = 111,
    IDC_FOOTER_EDGE = 113,
    IDC_CENTER_H = 115,
    IDC_CENTER_V = 116,
    // Options
    IDC_GRIDLINES = 103,
    IDC_HEADINGS = 104,
    IDC_BLACK_WHITE = 105,
    IDC_ACROSS_THEN_DOWN = 106,
    IDC_DOWN_THEN_ACROSS = 107,
    IDC_HEADER_TEXT = 108,
    IDC_FOOTER_TEXT = 109,
    IDC_HEADER_CODES = 110,
    IDC_FOOTER_CODES = 111,
};

// The order left, top, right, bottom, header, footer is also that of the arrays in Init and
// ReadBoxes of the Margins page; the three must change together.
const int kMarginBoxes[6] = {IDC_LEFT, IDC_TOP, IDC_RIGHT, IDC_BOTTOM, IDC_HEADER_EDGE, IDC_FOOTER_EDGE};

// The place and size given here are only the start: UpdatePreview gives the frame the shape of the
// paper.
DlgItem PageRect() { return {IDC_PAGE_RECT, DlgItemKind::Frame, u"", 200, 10, 104, 90}; }

// An up-down control with UDS_AUTOBUDDY attaches to the control before it, so it must directly
// follow its edit box. The scale arrows lack UDS_SETBUDDYINT because OnScaleArrow writes the box
// itself; the arrows for the page counts let the control write the number. Both combo boxes sort
// their rows, so a row number is not an index into the printer's lists.
const DlgTemplate& PaperTemplate()
{
    static const DlgTemplate t{IDD_PAPER_SETUP,
                               u"Page",
                               310,
                               170,
                               u"MS Shell Dlg",
                               8,
                               {PageRect(),
                                {IDC_PAPER_GROUP, DlgItemKind::GroupBox, u"Paper", 7, 7, 185, 48},
                                {IDC_SIZE_LABEL, DlgItemKind::Text, u"Si&ze:", 14, 20, 35, 8},
                                {IDC_SIZE, DlgItemKind::ComboBox, u"", 50, 18, 136, 100, CBS_DROPDOWNLIST | CBS_SORT},
                                {IDC_SOURCE_LABEL, DlgItemKind::Text, u"&Source:", 14, 37, 35, 8},
                                {IDC_SOURCE, DlgItemKind::ComboBox, u"", 50, 35, 136, 100, CBS_DROPDOWNLIST | CBS_SORT},
                                {IDC_ORIENTATION_GROUP, DlgItemKind::GroupBox, u"Orientation", 7, 60, 185, 26},
                                {IDC_PORTRAIT, DlgItemKind::RadioButton, u"&Portrait", 14, 71, 60, 10},
                                {IDC_LANDSCAPE, DlgItemKind::RadioButton, u"&Landscape", 90, 71, 60, 10},
                                {100, DlgItemKind::GroupBox, u"Scaling", 7, 92, 296, 58},
                                {IDC_ADJUST, DlgItemKind::RadioButton, u"&Adjust to:", 14, 105, 55, 10},
                                {IDC_SCALE, DlgItemKind::Edit, u"", 72, 103, 32, 12},
                                {IDC_SCALE_ARROWS, DlgItemKind::UpDown, u"", 104, 103, 10, 12, UDS_AUTOBUDDY | UDS_ARROWKEYS},
                                {117, DlgItemKind::Text, u"% full size", 118, 105, 60, 8},
                                {IDC_FIT, DlgItemKind::RadioButton, u"&Fit to:", 14, 125, 55, 10},
                                {IDC_ACROSS, DlgItemKind::Edit, u"", 72, 123, 32, 12},
                                {114, DlgItemKind::UpDown, u"", 104, 123, 10, 12, UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_SETBUDDYINT},
                                {118, DlgItemKind::Text, u"page(s) across by", 118, 125, 62, 8},
                                {IDC_DOWN, DlgItemKind::Edit, u"", 182, 123, 32, 12},
                                {116, DlgItemKind::UpDown, u"", 214, 123, 10, 12, UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_SETBUDDYINT},
                                {119, DlgItemKind::Text, u"page(s) down", 228, 125, 60, 8}}};
    return t;
}

// The arrows of a margin box have the id of the box plus one, which OnArrow relies on. They lack
// UDS_SETBUDDYINT because the boxes hold text with a unit, which a plain number would replace.
const DlgTemplate& MarginsTemplate()
{
    static const DlgTemplate t{
        IDD_PAGE_MARGINS,
        u"Margins",
        310,
        170,
        u"MS Shell Dlg",
        8,
        {PageRect(),
         {101, DlgItemKind::GroupBox, u"Margins", 7, 7, 185, 62},
         {-1, DlgItemKind::Text, u"&Left:", 14, 22, 30, 8},
         {IDC_LEFT, DlgItemKind::Edit, u"", 45, 20, 40, 12},
         {104, DlgItemKind::UpDown, u"", 85, 20, 10, 12, UDS_AUTOBUDDY | UDS_ARROWKEYS},
         {-1, DlgItemKind::Text, u"&Top:", 100, 22, 30, 8},
         {IDC_TOP, DlgItemKind::Edit, u"", 131, 20, 40, 12},
         {106, DlgItemKind::UpDown, u"", 171, 20, 10, 12, UDS_AUTOBUDDY | UDS_ARROWKEYS},
         {-1, DlgItemKind::Text, u"&Right:", 14, 44, 30, 8},
         {IDC_RIGHT, DlgItemKind::Edit, u"", 45, 42, 40, 12},
         {108, DlgItemKind::UpDown, u"", 85, 42, 10, 12, UDS_AUTOBUDDY | UDS_ARROWKEYS},
         {-1, DlgItemKind::Text, u"&Bottom:", 100, 44, 30, 8},
         {IDC_BOTTOM, DlgItemKind::Edit, u"", 131, 42, 40, 12},
         {110, DlgItemKind::UpDown, u"", 171, 42, 10, 12, UDS_AUTOBUDDY | UDS_ARROWKEYS},
         {102, DlgItemKind::GroupBox, u"From Edge", 7, 75, 185, 36},
         {-1, DlgItemKind::Text, u"&Header:", 14, 90, 30, 8},
         {IDC_HEADER_EDGE, DlgItemKind::Edit, u"", 45, 88, 40, 12},
         {112, DlgItemKind::UpDown, u"", 85, 88, 10, 12, UDS_AUTOBUDDY | UDS_ARROWKEYS},
         {-1, DlgItemKind::Text, u"&Footer:", 100, 90, 30, 8},
         {IDC_FOOTER_EDGE, DlgItemKind::Edit, u"", 131, 88, 40, 12},
         {114, DlgItemKind::UpDown, u"", 171, 88, 10, 12, UDS_AUTOBUDDY | UDS_ARROWKEYS},
         {100, DlgItemKind::GroupBox, u"Center on Page", 7, 117, 185, 26},
         {IDC_CENTER_H, DlgItemKind::CheckBox, u"Hori&zontally", 14, 128, 70, 10},
         {IDC_CENTER_V, DlgItemKind::CheckBox, u"&Vertically", 100, 128, 70, 10}}};
    return t;
}

const DlgTemplate& OptionsTemplate()
{
    static const DlgTemplate t{IDD_PAGE_OPTIONS,
                               u"Options",
                               310,
                               170,
                               u"MS Shell Dlg",
                               8,
                               {PageRect(),
                                {100, DlgItemKind::GroupBox, u"Print", 7, 7, 185, 48},
                                {IDC_GRIDLINES, DlgItemKind::CheckBox, u"Gridlines", 14, 18, 120, 10},
                                {IDC_HEADINGS, DlgItemKind::CheckBox, u"Row and column headers", 14, 30, 120, 10},
                                {IDC_BLACK_WHITE, DlgItemKind::CheckBox, u"Black and white", 14, 42, 120, 10},
                                {101, DlgItemKind::GroupBox, u"Page Order", 7, 60, 185, 36},
                                {IDC_ACROSS_THEN_DOWN, DlgItemKind::RadioButton, u"Across and then down", 14, 71, 120, 10},
                                {IDC_DOWN_THEN_ACROSS, DlgItemKind::RadioButton, u"Down and then across", 14, 83, 120, 10},
                                {102, DlgItemKind::GroupBox, u"Header/Footer", 7, 102, 296, 48},
                                {-1, DlgItemKind::Text, u"Header:", 14, 115, 30, 8},
                                {IDC_HEADER_TEXT, DlgItemKind::Edit, u"", 45, 113, 230, 12},
                                {IDC_HEADER_CODES, DlgItemKind::PushButton, u">", 279, 113, 14, 12},
                                {-1, DlgItemKind::Text, u"Footer:", 14, 131, 30, 8},
                                {IDC_FOOTER_TEXT, DlgItemKind::Edit, u"", 45, 129, 230, 12},
                                {IDC_FOOTER_CODES, DlgItemKind::PushButton, u">", 279, 129, 14, 12}}};
    return t;
}

// The codes of the header and footer menu, commands 100 to 105.
struct Code {
    const char16_t* code;
    const char16_t* item;
};
// The position in the table is the command less 100: command 102 is entry 2, "<C>". A new entry
// also needs the menu loop in OnFooterCodes and the range check in InsertCode extended.
const Code kCodes[6] = {{u"<F>", u"&File Name"},        {u"<P>", u"&Page Number"},  {u"<C>", u"Total Page &Count"},
                        {u"<D>", u"Current &Date"},     {u"<T>", u"Current &Time"}, {u"<&>", u"Left/Center/Right &Separator"}};

PrinterCapsSource& CapsSource()
{
    static PrinterCapsSource source = &PrinterCapabilities;
    return source;
}

bool Checked(CWnd* page, int id) { return IsDlgButtonChecked(page->GetSafeHwnd(), id) != 0; }
void SetChecked(CWnd* page, int id, bool on) { CheckDlgButton(page->GetSafeHwnd(), id, on ? 1 : 0); }

// A point is 1/72 inch and an inch is 254 tenths of a millimetre: 612 points give 2159 and 792
// give 2794.
int TenthsFromPoints(double points) { return static_cast<int>(std::lround(points * 254.0 / 72.0)); }

// Empty text and text that is not a number give 0, which callers read as a size not set or as
// portrait.
int ToInt(const shr::GString& text) { return ToQString(text).toInt(); }

// The text of a field in the record (at most 199 characters and its end).
shr::GString FieldText(const char16_t* field)
{
    // The search stops after 199 characters, so a field without a terminator is not read past its
    // end.
    return shr::GString(field, static_cast<int>(std::find(field, field + 199, u'\0') - field));
}

}  // namespace

// ---- what a printer offers ----

bool ReadPpdCapabilities(const std::string& ppdPath, PrinterCaps& caps)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // The result is reset first, so a file that cannot be opened leaves default capabilities and
    // not those of an earlier printer.
    caps = PrinterCaps{};
    ppd_file_t* ppd = ppdOpenFile(ppdPath.c_str());
    if (!ppd) return false;
    if (ppd_option_t* sizes = ppdFindOption(ppd, "PageSize")) {
        caps.hasPaperField = true;
        for (int i = 0; i < sizes->num_choices; ++i) {
            const ppd_choice_t& choice = sizes->choices[i];
            PrinterCaps::Paper paper;
            paper.id = shr::GString(QString::fromUtf8(choice.choice).toStdU16String());
            // A choice without a readable text is shown by its keyword.
            paper.name = shr::GString(QString::fromUtf8(choice.text[0] ? choice.text : choice.choice).toStdU16String());
            // A size the PPD does not describe keeps its defaults; PaperSize passes over entries
            // without a positive width and length.
            if (ppd_size_t* size = ppdPageSize(ppd, choice.choice)) {
                paper.width = TenthsFromPoints(size->width);
                paper.length = TenthsFromPoints(size->length);
            }
            caps.papers.push_back(paper);
        }
    }
    if (ppd_option_t* inputs = ppdFindOption(ppd, "InputSlot")) {
        caps.hasSourceField = true;
        for (int i = 0; i < inputs->num_choices; ++i) {
            const ppd_choice_t& choice = inputs->choices[i];
            caps.bins.push_back({shr::GString(QString::fromUtf8(choice.choice).toStdU16String()),
                                 shr::GString(QString::fromUtf8(choice.text[0] ? choice.text : choice.choice).toStdU16String())});
        }
    }
    // The result is 90 or 270 and never 0, so the orientation buttons are enabled for a printer
    // whose PPD was read.
    caps.landscapeRotation = ppd->landscape < 0 ? 270 : 90;
    ppdClose(ppd);
    return true;
#pragma GCC diagnostic pop
}

PrinterCaps PrinterCapabilities(const shr::GString& printerName)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    PrinterCaps caps;
    if (printerName.IsEmpty()) return caps;
    const char* file = cupsGetPPD2(CUPS_HTTP_DEFAULT, printerName.ToUtf8().c_str());
    if (!file) return caps;
    // CUPS returns the name in a buffer of its own that a later call overwrites, so the name is
    // copied. The file is a temporary one that the caller has to delete, which is done once it has
    // been read.
    const std::string path = file;
    ReadPpdCapabilities(path, caps);
    ::unlink(path.c_str());
    return caps;
#pragma GCC diagnostic pop
}

// Returns the source in use before, so that a caller can put it back; an empty source restores the
// one that asks CUPS.
PrinterCapsSource SetPrinterCapsSource(PrinterCapsSource source)
{
    PrinterCapsSource previous = CapsSource();
    CapsSource() = source ? std::move(source) : PrinterCapsSource(&PrinterCapabilities);
    return previous;
}

// ---- margins and scale ----

bool MarginsInInches(const PageSetup& setup)
{
    // Flag 0x2 asks for inches and 0x1 for millimetres, with 0x2 winning if both are set. With
    // neither, the user's locale decides, and a system other than the metric one means inches.
    if (setup.flags & 0x2) return true;
    if (setup.flags & 0x1) return false;
    return QLocale().measurementSystem() != QLocale::MetricSystem;
}

namespace {
// A distance in inches or millimetres as the Margins page shows it.
shr::GString FormatUnits(double value, bool inches)
{
    shr::GString text;
    if (inches) text.Format(u"%0.2f\"", value);
    else text.Format(u"%.f mm", value);
    const QChar sign = QLocale().decimalPoint();
    // The decimal point is exchanged for the locale's own sign. Millimetres are written without
    // decimals, so there is nothing to exchange in them.
    if (sign != '.') {
        const int at = text.Find(u'.');
        if (at >= 0) text.SetAt(at, sign.unicode());
    }
    return text;
}
}  // namespace

// With inches, 254 tenths give 1.00 and the inch sign; with millimetres, 190 tenths give "19 mm".
shr::GString FormatMargin(int tenths, bool inches)
{
    return FormatUnits(inches ? tenths / 254.0 : tenths / 10.0, inches);
}

int MarginFromText(const shr::GString& text, bool inches)
{
    double value = 0;
    // Text that is not a number becomes a negative distance, which CheckMargins refuses; it does
    // not quietly turn into a margin of 0. With inches, -0.125 ends up as -31 tenths.
    if (!ParseDlgDouble(text, value) || !std::isfinite(value)) value = inches ? -0.125 : -2.5;
    // far beyond any paper: kept out of int overflow, refused by the checks
    value = std::clamp(value * (inches ? 254.0 : 10.0) + 0.5, -1e9, 1e9);
    // Cutting off after the 0.5 added above rounds a positive value to the nearest tenth: 0.75
    // inch is 190.5, then 191.
    return static_cast<int>(value);
}

// Moves to the next multiple of a quarter inch or of 5 mm, counted in hundredths of the unit. From
// 0.60 inch, v is 60 and rest is 10, so up gives 75 (0.75) and down gives 50 (0.50). A value
// already on a multiple moves a full step. Unreadable text counts as 0, and the result does not go
// below 0.
shr::GString StepMargin(const shr::GString& text, bool inches, bool up)
{
    double value = 0;
    if (!ParseDlgDouble(text, value) || !std::isfinite(value)) value = 0;
    long v = std::lround(std::clamp(value, -1e7, 1e7) * 100);
    const long s = inches ? 25 : 500;
    // Adding s before the second remainder keeps rest from 0 to s - 1 for negative values too.
    const long rest = ((v % s) + s) % s;
    if (up) v = v + s - rest;
    else v = rest ? v - rest : v - s;
    return FormatUnits(std::max(0.0, v / 100.0), inches);
}

// Moves to the next multiple of five: 97 goes up to 100 and down to 95, while 100 goes down to 95.
// The limits of the scale are left to the caller.
int StepScale(int value, bool up)
{
    const int rest = ((value % 5) + 5) % 5;
    if (up) return value + 5 - rest;
    return rest ? value - rest : value - 5;
}

// Returns the id of the first box whose margin does not fit, or 0 when they all do. Single values
// are checked before pairs, so the subtractions below work on values within the page. On a page
// 2159 wide, a left margin of 1200 and a right one of 1000 pass alone but not together, as 1200 is
// not below 1159, and the right box is named.
int CheckMargins(const PageSetup& s, int width, int height)
{
    const auto within = [](int v, int limit) { return v >= 0 && v < limit; };
    if (!within(s.leftMargin, width)) return IDC_LEFT;
    if (!within(s.rightMargin, width)) return IDC_RIGHT;
    if (!within(s.topMargin, height)) return IDC_TOP;
    if (!within(s.bottomMargin, height)) return IDC_BOTTOM;
    if (!within(s.headerMargin, height)) return IDC_HEADER_EDGE;
    if (!within(s.footerMargin, height)) return IDC_FOOTER_EDGE;
    if (!(s.leftMargin < width - s.rightMargin)) return IDC_RIGHT;
    if (!(s.topMargin < height - s.bottomMargin)) return IDC_BOTTOM;
    if (!(s.headerMargin < height - s.footerMargin)) return IDC_FOOTER_EDGE;
    return 0;
}

// Sources in rising order of weight: a default of 2159 by 2794 (US Letter), the size the printer
// lists for the stored paper or, failing that, Qt's size of that name, and last the stored width
// and length. These last two apply separately, so one may replace a single side.
void PaperSize(HGLOBAL deviceMode, const PrinterCaps& caps, int& width, int& length)
{
    width = 2159;
    length = 2794;
    const shr::GString paper = DeviceModeValue(deviceMode, u"Paper");
    bool found = false;
    for (const PrinterCaps::Paper& p : caps.papers)
        if (p.id == paper && p.width > 0 && p.length > 0) {
            width = p.width;
            length = p.length;
            found = true;
        }
    if (!found && !paper.IsEmpty()) {
        // a size the driver does not list, by its name
        const QPageSize size = (PageSizeByKey(ToQString(paper)));
        if (size.isValid() && size.id() != QPageSize::Custom) {
            const QSizeF mm = size.size(QPageSize::Millimeter);
            width = static_cast<int>(std::lround(mm.width() * 10));
            length = static_cast<int>(std::lround(mm.height() * 10));
        }
    }
    const int w = ToInt(DeviceModeValue(deviceMode, u"PaperWidth")), l = ToInt(DeviceModeValue(deviceMode, u"PaperLength"));
    if (w > 0) width = w;
    if (l > 0) length = l;
}

// ---- the pages ----

IMPLEMENT_DYNAMIC(PageSetupPage, CPropertyPage)

PageSetupPage::PageSetupPage(const DlgTemplate& dialogTemplate, PageSetupSheetState& state, int index)
    : CPropertyPage(dialogTemplate), m_state(state), m_index(index)
{
}

namespace {

// Paints the small page of the preview: the printable area, the header and
// footer bands and a grid of cells where the sheet would print.
class PreviewPainter : public QObject {
public:
    // The page widget owns the painter as its parent. The state is held by reference and must
    // outlive the widget, which DoPageSetup ensures by declaring it before the sheet.
    PreviewPainter(QWidget* page, const PageSetupSheetState& state) : QObject(page), m_state(state) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Other events go on to the widget. A paint event is answered with true, so the widget
        // does not paint over the preview.
        if (event->type() != QEvent::Paint) return false;
        auto* page = static_cast<QWidget*>(watched);
        QPainter painter(page);
        painter.fillRect(page->rect(), Qt::white);
        const PageSetup& s = m_state.setup;
        const int width = m_state.PageWidth(), height = m_state.PageHeight();
        if (width <= 0 || height <= 0) return true;
        // From here on coordinates are tenths of a millimetre on the paper, and the painter scales
        // them to the widget.
        painter.setWindow(0, 0, width, height);
        painter.setViewport(page->rect());
        // A QRect made of two points includes both, hence the -1: on a width of 2159 with margins
        // of 190, it runs from 190 to 1968 and is 1779 wide.
        const QRect printable(QPoint(s.leftMargin, s.topMargin), QPoint(width - s.rightMargin - 1, height - s.bottomMargin - 1));
        // Margins that do not fit can reach this point while the user is typing, since ReadBoxes
        // stores them unchecked. The page then stays white.
        if (printable.isEmpty() || !(s.headerMargin < height - s.footerMargin - 1)) return true;
        const QColor shadow = page->palette().color(QPalette::Dark);
        painter.setPen(QPen(shadow, 0, Qt::DashLine));
        painter.drawRect(printable);
        const QColor bands = page->palette().color(QPalette::Disabled, QPalette::Text);
        painter.fillRect(QRect(printable.left(), s.headerMargin, printable.width(), 35), bands);
        painter.fillRect(QRect(printable.left(), height - s.footerMargin - 1 - 35, printable.width(), 35), bands);
        // Cells are 250 by 85 tenths, at most 6 by 18 of them. A printable width of 1779 has room
        // for 7 columns, so 6 are drawn, 1500 wide; centring then moves them right by (1779 -
        // 1500) / 2 = 139.
        const int columns = std::min(6, printable.width() / 250), rows = std::min(18, printable.height() / 85);
        if (columns < 1 || rows < 1) return true;
        const int gridWidth = columns * 250, gridHeight = rows * 85;
        const int left = s.flags & 0x8 ? printable.left() + (printable.width() - gridWidth) / 2 : printable.left();
        const int top = s.flags & 0x10 ? printable.top() + (printable.height() - gridHeight) / 2 : printable.top();
        painter.setPen(QPen(shadow, 0, Qt::SolidLine));
        for (int c = 0; c <= columns; ++c) painter.drawLine(left + c * 250, top, left + c * 250, top + gridHeight);
        for (int r = 0; r <= rows; ++r) painter.drawLine(left, top + r * 85, left + gridWidth, top + r * 85);
        return true;
    }

private:
    const PageSetupSheetState& m_state;
};

}  // namespace

BOOL PageSetupPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    if (CWnd* rect = GetDlgItem(IDC_PAGE_RECT))
        if (QWidget* widget = rect->GetWidget()) widget->installEventFilter(new PreviewPainter(widget, m_state));
    return TRUE;
}

// The page being entered applies the one being left, which activePage still names. If that fails,
// the sheet goes back to the old page and this one is not filled. activePage moves on only after
// success, so it names the page whose values are not yet taken.
BOOL PageSetupPage::OnSetActive()
{
    // the page being left takes its values first
    CPropertySheet* sheet = GetSheet();
    if (!m_state.switching && sheet && m_state.activePage != m_index) {
        auto* left = dynamic_cast<PageSetupPage*>(sheet->GetPage(m_state.activePage));
        // A page without a window was not created yet and has no controls to read.
        if (left && left->GetSafeHwnd() && !left->Apply()) {
            // The flag keeps OnSetActive from applying a page again while the sheet is being
            // turned back.
            m_state.switching = true;
            sheet->SetActivePage(m_state.activePage);
            m_state.switching = false;
            return FALSE;
        }
    }
    m_state.activePage = m_index;
    Init();
    UpdatePreview();
    return TRUE;
}

BOOL PageSetupPage::OnKillActive()
{
    // a page never shown holds no values of the record to take, but the record's values are still checked
    return WasShown() ? Apply() : Check();
}

// The paper size is looked up only after a change of paper or printer, as requery tells, but the
// orientation is read on each call. The lower limit of 90 keeps the rotation of a landscape page
// from being 0, since 0 stands for portrait.
void PageSetupPage::RefreshPaper()
{
    if (m_state.requery) {
        PaperSize(m_state.setup.deviceMode, m_state.caps, m_state.paperWidth, m_state.paperLength);
        m_state.requery = false;
    }
    const bool landscape = ToInt(DeviceModeValue(m_state.setup.deviceMode, u"Orientation")) == 1;
    m_state.landscapeRotation = landscape ? std::max(m_state.caps.landscapeRotation, 90) : 0;
}

void PageSetupPage::UpdatePreview()
{
    RefreshPaper();
    const bool landscape = m_state.landscapeRotation != 0;
    CWnd* rect = GetDlgItem(IDC_PAGE_RECT);
    QWidget* widget = rect ? rect->GetWidget() : nullptr;
    if (!widget) return;
    // The long side is 82 dialog units and the other follows from the paper: for 2159 by 2794 it
    // is 63. Landscape swaps the two below. Without a length the preview is square.
    const int b = m_state.paperLength > 0 ? 82 * m_state.paperWidth / m_state.paperLength : 82;
    CRect page(0, 0, landscape ? 82 : b, landscape ? b : 82);
    MapDialogRect(&page);
    CRect centre(126, 48, 126, 48);
    MapDialogRect(&centre);
    widget->setGeometry(centre.left - page.Width() / 2, centre.top - page.Height() / 2, page.Width(), page.Height());
    widget->update();
}

// Page

IMPLEMENT_DYNAMIC(PaperSetupPage, PageSetupPage)

BEGIN_MESSAGE_MAP(PaperSetupPage, PageSetupPage)
ON_BN_CLICKED(IDC_PORTRAIT, OnOrientation)
ON_BN_CLICKED(IDC_LANDSCAPE, OnOrientation)
ON_CBN_SELCHANGE(IDC_SIZE, OnPaper)
ON_EN_CHANGE(IDC_SCALE, OnScaleChange)
ON_EN_CHANGE(IDC_ACROSS, OnFitChange)
ON_EN_CHANGE(IDC_DOWN, OnFitChange)
ON_NOTIFY(UDN_DELTAPOS, IDC_SCALE_ARROWS, OnScaleArrow)
END_MESSAGE_MAP()

PaperSetupPage::PaperSetupPage(PageSetupSheetState& state) : PageSetupPage(PaperTemplate(), state, 0) {}

BOOL PaperSetupPage::OnInitDialog()
{
    PageSetupPage::OnInitDialog();
    // The two pairs need separate groups: Qt treats radio buttons with one parent as a single
    // exclusive set, so choosing "Fit to" would otherwise clear the orientation.
    GroupRadioButtons(this, {IDC_PORTRAIT, IDC_LANDSCAPE});
    GroupRadioButtons(this, {IDC_ADJUST, IDC_FIT});
    DlgItemAs<CSpinButtonCtrl>(GetSafeHwnd(), IDC_SCALE_ARROWS)->SetRange32(10, 400);
    DlgItemAs<CSpinButtonCtrl>(GetSafeHwnd(), 114)->SetRange32(1, 32767);
    DlgItemAs<CSpinButtonCtrl>(GetSafeHwnd(), 116)->SetRange32(1, 32767);
    return TRUE;
}

// Runs in full only when refresh is set, so returning to the page keeps what the user typed and
// chose. The printer dialog sets the flag again, because the lists then belong to another printer.
void PaperSetupPage::Init()
{
    if (!m_state.refresh) return;
    PageSetup& s = m_state.setup;
    const HWND self = GetSafeHwnd();
    if (s.deviceMode && s.deviceNames) {
        const PrinterCaps& caps = m_state.caps;
        DlgItemAs<CComboBox> sizes(self, IDC_SIZE);
        sizes->ResetContent();
        const shr::GString paper = DeviceModeValue(s.deviceMode, u"Paper");
        for (std::size_t i = 0; i < caps.papers.size(); ++i)
            sizes->SetItemData(sizes->AddString(caps.papers[i].name), i);
        // The boxes are sorted, so a row is matched through its item data, the index into the
        // printer's list. If no row matches the stored paper, nothing is selected and Apply leaves
        // the stored value alone.
        for (int i = 0; i < sizes->GetCount(); ++i)
            if (caps.papers[sizes->GetItemData(i)].id == paper) sizes->SetCurSel(i);
        EnableControl(this, IDC_SIZE_LABEL, !caps.papers.empty());
        EnableControl(this, IDC_SIZE, !caps.papers.empty());
        DlgItemAs<CComboBox> sources(self, IDC_SOURCE);
        sources->ResetContent();
        const shr::GString source = DeviceModeValue(s.deviceMode, u"Source");
        for (std::size_t i = 0; i < caps.bins.size(); ++i) sources->SetItemData(sources->AddString(caps.bins[i].name), i);
        for (int i = 0; i < sources->GetCount(); ++i)
            if (caps.bins[sources->GetItemData(i)].id == source) sources->SetCurSel(i);
        EnableControl(this, IDC_SOURCE_LABEL, !caps.bins.empty());
        EnableControl(this, IDC_SOURCE, !caps.bins.empty());
        const bool landscapeOffered = caps.landscapeRotation != 0;
        for (int id : {IDC_ORIENTATION_GROUP, IDC_PORTRAIT, IDC_LANDSCAPE}) EnableControl(this, id, landscapeOffered);
        if (landscapeOffered) {
            const bool landscape = ToInt(DeviceModeValue(s.deviceMode, u"Orientation")) == 1;
            CheckRadioButton(self, IDC_PORTRAIT, IDC_LANDSCAPE, landscape ? IDC_LANDSCAPE : IDC_PORTRAIT);
        }
        EnableControl(this, IDC_PAPER_GROUP, !caps.papers.empty() || !caps.bins.empty());
        if (m_state.requery) {
            PaperSize(s.deviceMode, caps, m_state.paperWidth, m_state.paperLength);
            m_state.requery = false;
        }
    } else {
        for (int id = IDC_PAPER_GROUP; id <= IDC_LANDSCAPE; ++id) EnableControl(this, id, false);
    }
    const shr::GString stored = DeviceModeValue(s.deviceMode, u"Scale");
    shr::GString number;
    // A scale stored with the printer's settings goes before the one in the record.
    number.Format(u"%d", stored.IsEmpty() ? s.scale : ToInt(stored));
    SetControlText(this, IDC_SCALE, number);
    number.Format(u"%d", s.pagesWide);
    SetControlText(this, IDC_ACROSS, number);
    number.Format(u"%d", s.pagesTall);
    SetControlText(this, IDC_DOWN, number);
    CheckRadioButton(self, IDC_ADJUST, IDC_FIT, s.flags & 0x4 ? IDC_FIT : IDC_ADJUST);
    // Cleared last: filling the boxes above raises their change messages, and OnScaleChange and
    // OnFitChange would otherwise switch the radio button.
    m_state.refresh = false;
}

// The values of the chosen option are checked before anything is stored, so a refused entry leaves
// the record unchanged. The boxes of the other option cannot make it fail: a number there is kept
// and other text leaves the old value.
bool PaperSetupPage::Apply()
{
    PageSetup& s = m_state.setup;
    const HWND self = GetSafeHwnd();
    const bool fit = Checked(this, IDC_FIT);
    // the boxes of the choice not taken are kept as typed when they hold a number
    const auto unchecked = [this](int id, int current) {
        double v = 0;
        // The limits keep the conversion to int from overflowing.
        return ReadDlgDouble(this, id, v) && std::isfinite(v) ? static_cast<int>(std::clamp(std::round(v), -1e9, 1e9)) : current;
    };
    int scale = m_state.setup.scale, across = m_state.setup.pagesWide, down = m_state.setup.pagesTall;
    if (!fit) {
        if (!GetDlgInt(this, IDC_SCALE, scale, 3, 10, 400)) return false;
        across = unchecked(IDC_ACROSS, across);
        down = unchecked(IDC_DOWN, down);
    } else {
        if (!GetDlgInt(this, IDC_ACROSS, across, 1, 1, 0) || !GetDlgInt(this, IDC_DOWN, down, 1, 1, 0)) return false;
        scale = unchecked(IDC_SCALE, scale);
    }
    if (s.deviceMode) {
        const PrinterCaps& caps = m_state.caps;
        DlgItemAs<CComboBox> sizes(self, IDC_SIZE);
        const int paper = sizes->GetCurSel();
        // The item data gives the index in the printer's list, as the row number depends on the
        // sorting. Without a selection the stored paper stays.
        if (caps.hasPaperField && paper >= 0) SetDeviceModeValue(s.deviceMode, u"Paper", caps.papers[sizes->GetItemData(paper)].id);
        DlgItemAs<CComboBox> sources(self, IDC_SOURCE);
        const int source = sources->GetCurSel();
        if (caps.hasSourceField && source >= 0) SetDeviceModeValue(s.deviceMode, u"Source", caps.bins[sources->GetItemData(source)].id);
        // With a rotation of 0 the orientation buttons were disabled and not set by Init, so their
        // state must not be stored.
        if (caps.landscapeRotation) SetDeviceModeValue(s.deviceMode, u"Orientation", Checked(this, IDC_LANDSCAPE) ? u"1" : u"0");
    }
    // the driver does not scale: the record keeps the scale entered
    s.scale = scale;
    s.pagesWide = across;
    s.pagesTall = down;
    if (fit) s.flags |= 0x4;
    else s.flags &= ~0x4u;
    return true;
}

void PaperSetupPage::OnOrientation()
{
    // The preview reads the orientation from the record, so Apply has to store it first. If a box
    // is refused, the preview stays as it was.
    if (Apply()) UpdatePreview();
}

void PaperSetupPage::OnPaper()
{
    if (!Apply()) return;
    // Set after Apply, so that the lookup in UpdatePreview finds the new paper in the record.
    m_state.requery = true;
    UpdatePreview();
}

void PaperSetupPage::OnScaleChange()
{
    // Typing a scale selects "Adjust to", but not while Init is filling the box. OnFitChange does
    // the same for "Fit to".
    if (!m_state.refresh) CheckRadioButton(GetSafeHwnd(), IDC_ADJUST, IDC_FIT, IDC_ADJUST);
}

void PaperSetupPage::OnFitChange()
{
    if (!m_state.refresh) CheckRadioButton(GetSafeHwnd(), IDC_ADJUST, IDC_FIT, IDC_FIT);
}

// Steps the number typed in the box and not the position of the arrows. Unreadable text counts as
// 0, so a step up gives 5, which the limits raise to 10; from 400 a step up stays at 400. The
// result of 1 tells the control not to move its own position.
void PaperSetupPage::OnScaleArrow(NMHDR* header, LRESULT* result)
{
    const auto* arrows = reinterpret_cast<NMUPDOWN*>(header);
    int value = 0;
    double typed = 0;
    if (ParseDlgDouble(ControlText(this, IDC_SCALE), typed) && std::isfinite(typed)) value = static_cast<int>(std::clamp(typed, -1e6, 1e6));
    const int next = std::clamp(StepScale(value, arrows->iDelta > 0), 10, 400);
    shr::GString text;
    text.Format(u"%d", next);
    SetControlText(this, IDC_SCALE, text);
    *result = 1;
}

// Margins

IMPLEMENT_DYNAMIC(PageMarginsPage, PageSetupPage)

BEGIN_MESSAGE_MAP(PageMarginsPage, PageSetupPage)
ON_CONTROL_RANGE(EN_CHANGE, IDC_LEFT, IDC_FOOTER_EDGE, OnBoxChange)
ON_BN_CLICKED(IDC_CENTER_H, ReadBoxes)
ON_BN_CLICKED(IDC_CENTER_V, ReadBoxes)
ON_NOTIFY(UDN_DELTAPOS, 104, OnArrow)
ON_NOTIFY(UDN_DELTAPOS, 106, OnArrow)
ON_NOTIFY(UDN_DELTAPOS, 108, OnArrow)
ON_NOTIFY(UDN_DELTAPOS, 110, OnArrow)
ON_NOTIFY(UDN_DELTAPOS, 112, OnArrow)
ON_NOTIFY(UDN_DELTAPOS, 114, OnArrow)
END_MESSAGE_MAP()

PageMarginsPage::PageMarginsPage(PageSetupSheetState& state) : PageSetupPage(MarginsTemplate(), state, 1) {}

BOOL PageMarginsPage::OnInitDialog()
{
    PageSetupPage::OnInitDialog();
    const shr::GString units = m_state.inches ? u" (inches)" : u" (millimeters)";
    for (int id : {101, 102})
        if (CWnd* item = GetDlgItem(id))
            if (auto* group = qobject_cast<QGroupBox*>(item->GetWidget())) group->setTitle(group->title() + ToQString(units));
    for (int id = 104; id <= 114; id += 2) DlgItemAs<CSpinButtonCtrl>(GetSafeHwnd(), id)->SetRange32(0, 32767);
    return TRUE;
}

void PageMarginsPage::Init()
{
    const PageSetup& s = m_state.setup;
    // The check boxes come before the texts: changing a text runs ReadBoxes, which takes the
    // centring flags from them.
    SetChecked(this, IDC_CENTER_H, s.flags & 0x8);
    SetChecked(this, IDC_CENTER_V, s.flags & 0x10);
    // The margins are copied before the first box is filled. Each change of a box runs ReadBoxes,
    // which overwrites all six fields, including those whose boxes are still empty; reading the
    // record inside the loop would pick up those values. After the last box is filled the record
    // matches the boxes again.
    const int values[6] = {s.leftMargin, s.topMargin, s.rightMargin, s.bottomMargin, s.headerMargin, s.footerMargin};
    for (int i = 0; i < 6; ++i) SetControlText(this, kMarginBoxes[i], FormatMargin(values[i], m_state.inches));
}

void PageMarginsPage::OnBoxChange(UINT)
{
    ReadBoxes();
}

// Stores the boxes in the working record unchecked, so the preview follows the typing. Until Apply
// has run, the record may hold margins that do not fit, or negative ones from unreadable text.
void PageMarginsPage::ReadBoxes()
{
    PageSetup& s = m_state.setup;
    int* fields[6] = {&s.leftMargin, &s.topMargin, &s.rightMargin, &s.bottomMargin, &s.headerMargin, &s.footerMargin};
    for (int i = 0; i < 6; ++i) *fields[i] = MarginFromText(ControlText(this, kMarginBoxes[i]), m_state.inches);
    // Replaces the two centring bits alone; the other bits belong to the other pages.
    s.flags = (s.flags & ~0x18u) | (Checked(this, IDC_CENTER_H) ? 0x8u : 0u) | (Checked(this, IDC_CENTER_V) ? 0x10u : 0u);
    if (CWnd* rect = GetDlgItem(IDC_PAGE_RECT))
        if (QWidget* widget = rect->GetWidget()) widget->update();
}

bool PageMarginsPage::Apply()
{
    // The boxes are read and the paper size brought up to date before the check, as paper or
    // orientation may have changed on the first page. The value returned by CheckMargins is the id
    // of a box on this page, so the warning can be tied to it.
    ReadBoxes();
    RefreshPaper();
    const int box = CheckMargins(m_state.setup, m_state.PageWidth(), m_state.PageHeight());
    if (box == 0) return true;
    return ReportFieldWarning(kPageSetupDlgSource, __LINE__, this, box, kMarginMessage);
}

// The check for a page not shown yet: the record is tested against the present paper without
// reading the boxes, which were not filled. A smaller paper chosen on the first page can make
// stored margins too large.
bool PageMarginsPage::Check()
{
    RefreshPaper();
    if (CheckMargins(m_state.setup, m_state.PageWidth(), m_state.PageHeight()) == 0) return true;
    return ReportWarning(kPageSetupDlgSource, __LINE__, kMarginMessage);
}

void PageMarginsPage::OnArrow(NMHDR* header, LRESULT* result)
{
    const auto* arrows = reinterpret_cast<NMUPDOWN*>(header);
    // The arrows' id less one is the box: 104 belongs to 103, the left margin. Writing the box
    // raises its change message, which takes the new margin into the record.
    const int box = static_cast<int>(header->idFrom) - 1;
    SetControlText(this, box, StepMargin(ControlText(this, box), m_state.inches, arrows->iDelta > 0));
    *result = 1;
}

// Options

IMPLEMENT_DYNAMIC(PageOptionsPage, PageSetupPage)

BEGIN_MESSAGE_MAP(PageOptionsPage, PageSetupPage)
ON_BN_CLICKED(IDC_HEADER_CODES, OnHeaderCodes)
ON_BN_CLICKED(IDC_FOOTER_CODES, OnFooterCodes)
END_MESSAGE_MAP()

PageOptionsPage::PageOptionsPage(PageSetupSheetState& state) : PageSetupPage(OptionsTemplate(), state, 2) {}

BOOL PageOptionsPage::OnInitDialog()
{
    PageSetupPage::OnInitDialog();
    DlgItemAs<CEdit>(GetSafeHwnd(), IDC_HEADER_TEXT)->SetLimitText(200);
    DlgItemAs<CEdit>(GetSafeHwnd(), IDC_FOOTER_TEXT)->SetLimitText(200);
    // where a code goes: the start of the box's selection as the user left it
    for (int id : {IDC_HEADER_TEXT, IDC_FOOTER_TEXT}) {
        CWnd* item = GetDlgItem(id);
        auto* edit = item ? qobject_cast<QLineEdit*>(item->GetWidget()) : nullptr;
        if (!edit) continue;
        // The caret lives in the shared state, which outlasts the edit box, so the connections
        // below may hold a reference to it.
        int& caret = id == IDC_HEADER_TEXT ? m_state.headerCaret : m_state.footerCaret;
        // After a drag to the right, the cursor stands at the end of the selection, so the start
        // is asked for: with characters 2 to 5 selected, the caret is 2 and not 5.
        const auto track = [edit, &caret] { caret = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition(); };
        QObject::connect(edit, &QLineEdit::cursorPositionChanged, edit, track);
        QObject::connect(edit, &QLineEdit::selectionChanged, edit, track);
    }
    return TRUE;
}

void PageOptionsPage::Init()
{
    const PageSetup& s = m_state.setup;
    SetChecked(this, IDC_GRIDLINES, s.flags & 0x80);
    SetChecked(this, IDC_HEADINGS, s.flags & 0x40);
    // The bit is inverted: 0x100 set means the box is off. Apply stores it the same way.
    SetChecked(this, IDC_BLACK_WHITE, !(s.flags & 0x100));
    CheckRadioButton(GetSafeHwnd(), IDC_ACROSS_THEN_DOWN, IDC_DOWN_THEN_ACROSS, s.flags & 0x20 ? IDC_DOWN_THEN_ACROSS : IDC_ACROSS_THEN_DOWN);
    // filling the boxes is not the user's caret
    const int headerCaret = m_state.headerCaret, footerCaret = m_state.footerCaret;
    SetControlText(this, IDC_HEADER_TEXT, FieldText(s.header));
    SetControlText(this, IDC_FOOTER_TEXT, FieldText(s.footer));
    m_state.headerCaret = headerCaret;
    m_state.footerCaret = footerCaret;
}

// The four bits of this page are cleared before the checked ones are set, so a box switched off
// takes effect and the bits of the other pages stay. The texts are cut to 199 characters to leave
// room for the terminator. This page has nothing to refuse.
bool PageOptionsPage::Apply()
{
    PageSetup& s = m_state.setup;
    s.flags &= ~(0x80u | 0x40u | 0x100u | 0x20u);
    if (Checked(this, IDC_GRIDLINES)) s.flags |= 0x80;
    if (Checked(this, IDC_HEADINGS)) s.flags |= 0x40;
    if (!Checked(this, IDC_BLACK_WHITE)) s.flags |= 0x100;
    if (Checked(this, IDC_DOWN_THEN_ACROSS)) s.flags |= 0x20;
    CopyText(s.header, ControlText(this, IDC_HEADER_TEXT).Left(199).GetString(), 200);
    CopyText(s.footer, ControlText(this, IDC_FOOTER_TEXT).Left(199).GetString(), 200);
    return true;
}

void PageOptionsPage::OnHeaderCodes()
{
    // Set before the shared handler runs, which otherwise takes the footer as its target. That
    // handler resets it to 0 at the end, so the next press of the footer button is not taken for
    // the header.
    m_state.menuTarget = IDC_HEADER_TEXT;
    OnFooterCodes();
}

void PageOptionsPage::OnFooterCodes()
{
    if (m_state.menuTarget != IDC_HEADER_TEXT) m_state.menuTarget = IDC_FOOTER_TEXT;
    const int button = m_state.menuTarget == IDC_HEADER_TEXT ? IDC_HEADER_CODES : IDC_FOOTER_CODES;
    CWnd* item = GetDlgItem(button);
    QWidget* widget = item ? item->GetWidget() : nullptr;
    QMenu menu(widget);
    for (int i = 0; i < 6; ++i) {
        QAction* action = menu.addAction(ToQString(kCodes[i].item));
        // The menu runs until it is closed, so InsertCode is called while menuTarget still names
        // the box.
        QObject::connect(action, &QAction::triggered, &menu, [this, i] { InsertCode(100 + i); });
    }
    if (widget) menu.exec(widget->mapToGlobal(QPoint(widget->width(), 0)));
    m_state.menuTarget = 0;
}

void PageOptionsPage::InsertCode(int command)
{
    if (command < 100 || command > 105) return;
    const int target = m_state.menuTarget == IDC_FOOTER_TEXT ? IDC_FOOTER_TEXT : IDC_HEADER_TEXT;
    int& caret = target == IDC_HEADER_TEXT ? m_state.headerCaret : m_state.footerCaret;
    CWnd* box = GetDlgItem(target);
    const int before = caret;
    // Changing the text also moves the tracked caret through the connections made in OnInitDialog;
    // the value assigned here afterwards is the one that counts.
    caret = InsertIntoEdit(box, kCodes[command - 100].code, caret, 200);
    if (!box) return;
    box->SetFocus();
    // Placed after the focus change, so that the cursor ends up behind the inserted code whatever
    // taking the focus did to it.
    if (auto* edit = qobject_cast<QLineEdit*>(box->GetWidget())) edit->setCursorPosition(caret);
    (void)before;
}

// ---- the sheet ----

IMPLEMENT_DYNAMIC(CPageSetupSheet, CPropertySheet)

CPageSetupSheet::CPageSetupSheet(PageSetupSheetState& state, CWnd* parent, UINT startPage)
    : CPropertySheet(u"Page Setup", parent, startPage), m_state(state), m_paper(state), m_margins(state), m_options(state)
{
    // The order must match the index each page passes to its base class (0, 1, 2), since
    // activePage is used with GetPage and SetActivePage.
    AddPage(&m_paper);
    AddPage(&m_margins);
    AddPage(&m_options);
    SetHelpButton(true);
    // Set before the sheet runs, so the first page activated finds its own index and does not try
    // to apply another page.
    m_state.activePage = static_cast<int>(startPage);
}

BOOL CPageSetupSheet::OnInitDialog()
{
    QWidget* sheet = GetWidget();
    auto* layout = sheet ? qobject_cast<QBoxLayout*>(sheet->layout()) : nullptr;
    // The button row is taken to be the last item of the sheet's layout. If it is not a box
    // layout, the sheet simply has no "Printer..." button.
    auto* buttons = layout && layout->count() > 0 ? qobject_cast<QBoxLayout*>(layout->itemAt(layout->count() - 1)->layout()) : nullptr;
    if (buttons) {
        auto* printer = new QPushButton(QStringLiteral("Printer..."), sheet);
        QObject::connect(printer, &QPushButton::clicked, sheet, [this] { OnPrinter(); });
        buttons->addWidget(printer);
    }
    return TRUE;
}

void CPageSetupSheet::OnPrinter()
{
    auto* page = dynamic_cast<PageSetupPage*>(GetPage(GetActiveIndex()));
    // The page's values are taken first, because the Init call below fills its controls from the
    // record again.
    if (page && !page->Apply()) return;
    PageSetup& s = m_state.setup;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(ToQString(PageSetupHandleText(s.deviceNames)));
    ApplyPaperToPrinter(printer, DeviceModeValue(s.deviceMode, u"Paper"), ToInt(DeviceModeValue(s.deviceMode, u"Orientation")));
    QPrintDialog dialog(&printer, GetWidget());
    dialog.setWindowTitle(QStringLiteral("Page Setup"));
    if (dialog.exec() != QDialog::Accepted) return;
    // The record must name the new printer before its capabilities are asked for in the next step.
    SetPageSetupFromPrinter(s, printer);
    m_state.caps = CapsSource()(PageSetupHandleText(s.deviceNames));
    // When another page is active, refresh stays set until the first page is shown and its Init
    // reloads the lists.
    m_state.refresh = m_state.requery = true;
    if (page) {
        page->Init();
        page->UpdatePreview();
    }
}

namespace {
// The page to open next time, kept for the life of the program and changed only when the sheet
// ends with OK.
UINT& RememberedPage()
{
    static UINT page = 0;
    return page;
}
}  // namespace

// The record is changed only on OK, and false means it was left alone. The working copy has
// handles of its own, so a cancel or an exception frees these and leaves the caller's intact. The
// sheet is local to the try block and is gone before the handles it works with are freed.
bool DoPageSetup(CWnd* parent, PageSetup& record)
{
    if (!record.deviceMode || !record.deviceNames) return ReportWarning(kPageSetupDlgSource, __LINE__, u"No printer is available");
    PageSetupSheetState state;
    state.inches = MarginsInInches(record);
    wlCopyPageSetup(state.setup, record);
    state.caps = CapsSource()(PageSetupHandleText(record.deviceNames));
    bool changed = false;
    try {
        CPageSetupSheet sheet(state, parent, RememberedPage());
        state.applied = sheet.DoModal() == IDOK;
        if (state.applied) {
            RememberedPage() = static_cast<UINT>(std::max(state.activePage, 0));
            // The order matters: the record's old handles are freed, the copy's are taken over,
            // and the copy's are then set to null. Otherwise the final free would release handles
            // the record now owns.
            wlFreePageSetupHandles(record);
            record = state.setup;
            state.setup.deviceMode = state.setup.deviceNames = nullptr;
            changed = true;
        }
    } catch (...) {
        wlFreePageSetupHandles(state.setup);
        throw;
    }
    wlFreePageSetupHandles(state.setup);
    return changed;
}

bool wlPageSetupCommand(CWnd* owner, PageSetup* record)
{
    // Without a record the default page setup itself is edited, not a copy of it.
    return DoPageSetup(owner, record ? *record : wlGetDefaultPageSetup());
}

}  // namespace wkslib2
