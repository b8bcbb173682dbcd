/*
 * Takes a print command from stored settings to paper. RunPrintCommand builds a
 * CPlotixPrintDialog, which loads the settings and shows Qt's print dialog with the program's own
 * page as a tab; after OK the settings are saved and PrintDocument runs. It picks the source area
 * by print method and calls PrintPage once, or through PrintTiles once per tile, and DrawBand maps
 * that area onto the sheet and draws the objects. Painter, graphics and resolution are shared
 * through members that PrintDocument sets, so the page methods work only during its run.
 * CPrintCancelDlg sets m_bCancelled, which PrintPage tests after drawing.
 */
#include "Print.h"

#include "DisplayOptions.h"
#include "DlgUtil.h"
#include "PlotixView.h"
#include "calib/CalibrationObject.h"
#include "doc/AppRegistry.h"
#include "doc/DocSettings.h"
#include "doc/GlobalOptions.h"
#include "doc/PlotixDoc.h"
#include "doc/Tablet.h"
#include "doc/Units.h"
#include "objects/GraphicsPX.h"

#include <mfcwnd/DialogProc.h>
#include <mfcwnd/Gdi.h>
#include <mfcwnd/Print.h>
#include <mfcwnd/UpDown.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_err/Messages.h>
#include <plotix_util/ScopedPrintJob.h>
#include <plvc/LibraryState.h>

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr const char16_t* kPrintModule = u"view/Print";
constexpr const char16_t* kSection = u"Printing";
constexpr int SP_USERABORT = -2;
constexpr int SP_OUTOFDISK = -4;
constexpr int SP_OUTOFMEMORY = -5;

// a × b / c rounded to the nearest integer; -1 when c is 0 or the
// result does not fit.
int CheckedMulDiv(int a, int b, int c)
{
    if (c == 0) return -1;
    // The product is formed in double, so a × b cannot overflow an int before the division. Halves
    // round away from zero: 5 × 1 / 2 gives 3.
    const double r = std::round(static_cast<double>(a) * b / c);
    if (r < -2147483648.0 || r > 2147483647.0) return -1;
    return static_cast<int>(r);
}

template <typename T>
void ReadSetting(const char16_t* name, T& member)
{
    // Reading into a local first means a missing or unreadable value leaves the member at the
    // default it already had.
    T value{};
    if (ReadRegistryValue(kSection, name, &value, sizeof value)) member = value;
}

// The print dialog that keeps itself open while the program's page holds
// an entry that does not read or is out of range.
class CheckedPrintDialog : public QPrintDialog {
public:
    CheckedPrintDialog(QPrinter* printer, QWidget* parent, CPrintOptionsPage& page)
        : QPrintDialog(printer, parent), m_page(page)
    {
    }
    void accept() override
    {
        // UpdateData(TRUE) runs the page's DoDataExchange, which also copies the page's entries
        // into the owning CPlotixPrintDialog. Skipping it would lose the edits as well as the
        // range checks.
        if (!m_page.UpdateData(TRUE)) return;
        QPrintDialog::accept();
    }

private:
    CPrintOptionsPage& m_page;
};

// While a run pumps: painting, timers and the cancel dialog's input go on;
// every other input and every window close waits (no command runs).
class PrintInputFilter : public QObject {
public:
    explicit PrintInputFilter(QWidget* cancel) : m_cancel(cancel) {}
    // Installed on the application, so it sees events before their targets do. Returning true
    // swallows an event, returning false lets it continue; types not listed, such as paint and
    // timer events, pass through.
    bool eventFilter(QObject* target, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::Close:
        case QEvent::ContextMenu: {
            auto* widget = qobject_cast<QWidget*>(target);
            const bool ours = widget && m_cancel && (widget == m_cancel || m_cancel->isAncestorOf(widget));
            if (ours && event->type() != QEvent::Close) return false;
            // an accepted override keeps the shortcut (File New...) from firing
            if (event->type() == QEvent::ShortcutOverride) event->accept();
            // A close event starts out accepted, so swallowing it alone would tell the sender that
            // the window may close. The refusal covers the cancel dialog too, which PrintDocument
            // itself destroys at the end of the run.
            if (event->type() == QEvent::Close) event->ignore();
            return true;
        }
        default: return false;
        }
    }

private:
    QWidget* m_cancel;
};

}  // namespace

// --- the program's page

IMPLEMENT_DYNAMIC(CPrintOptionsPage, CDialog)

BEGIN_MESSAGE_MAP(CPrintOptionsPage, CDialog)
ON_BN_CLICKED(IDC_PRINT_CURRENT_VIEW, OnMethodClicked)
ON_BN_CLICKED(IDC_PRINT_SCALED_VIEW, OnMethodClicked)
ON_BN_CLICKED(IDC_PRINT_FIT_TO_PAGE, OnMethodClicked)
ON_BN_CLICKED(IDC_PRINT_TILE, OnMethodClicked)
END_MESSAGE_MAP()

const DlgTemplate& CPrintOptionsPage::Template()
{
    // The order of the items matters: UDS_AUTOBUDDY ties a spin control to the control just before
    // it, so each one has to follow its edit field. The radio button ids must run on from
    // IDC_PRINT_CURRENT_VIEW in the order of the PRINT_ values, because DoDataExchange adds the
    // method to that id.
    static const DlgTemplate t{
        228,
        u"Print",
        200,
        150,
        u"MS Shell Dlg",
        8,
        {
            {-1, DlgItemKind::GroupBox, u"Print Method", 7, 4, 186, 62},
            {IDC_PRINT_CURRENT_VIEW, DlgItemKind::RadioButton, u"C&urrent View", 14, 16, 120, 10, WS_GROUP},
            {IDC_PRINT_SCALED_VIEW, DlgItemKind::RadioButton, u"Sca&led Current View", 14, 28, 120, 10},
            {IDC_PRINT_FIT_TO_PAGE, DlgItemKind::RadioButton, u"&Fit to Page", 14, 40, 120, 10},
            {IDC_PRINT_TILE, DlgItemKind::RadioButton, u"&Tile", 14, 52, 120, 10},
            {-1, DlgItemKind::Text, u"&Scale:", 7, 74, 40, 10},
            {IDC_PRINT_SCALE, DlgItemKind::Edit, u"", 50, 72, 50, 13},
            {IDC_PRINT_SCALE_SPIN, DlgItemKind::UpDown, u"", 100, 72, 10, 13, UDS_AUTOBUDDY | UDS_ALIGNRIGHT},
            {-1, DlgItemKind::Text, u"%", 114, 74, 10, 10},
            {IDC_PRINT_OVERLAP_GROUP, DlgItemKind::GroupBox, u"Overlap", 7, 92, 186, 50},
            {-1, DlgItemKind::Text, u"&Horizontal:", 14, 106, 50, 10},
            {IDC_PRINT_HORZ_OVERLAP, DlgItemKind::Edit, u"", 70, 104, 60, 13},
            {IDC_PRINT_HORZ_SPIN, DlgItemKind::UpDown, u"", 130, 104, 10, 13, UDS_AUTOBUDDY | UDS_ALIGNRIGHT},
            {-1, DlgItemKind::Text, u"&Vertical:", 14, 124, 50, 10},
            {IDC_PRINT_VERT_OVERLAP, DlgItemKind::Edit, u"", 70, 122, 60, 13},
            {IDC_PRINT_VERT_SPIN, DlgItemKind::UpDown, u"", 130, 122, 10, 13, UDS_AUTOBUDDY | UDS_ALIGNRIGHT},
        }};
    return t;
}

CPrintOptionsPage::CPrintOptionsPage(CPlotixPrintDialog& owner) : CDialog(Template(), nullptr), m_owner(owner) {}

BOOL CPrintOptionsPage::OnInitDialog()
{
    // The base class loads the controls through DoDataExchange. UpdateMethodControls reads the
    // radio buttons, so it has to come second.
    CDialog::OnInitDialog();
    UpdateMethodControls();
    return TRUE;
}

void CPrintOptionsPage::DoDataExchange(CDataExchange* dx)
{
    // the method's radio buttons
    if (dx->m_bSaveAndValidate) {
        // With no button checked the method becomes the current view. A stored method that matched
        // no button is thus replaced by a valid one as soon as the page is accepted.
        m_owner.m_PrintMethod = PRINT_CURRENT_VIEW;
        for (int method = PRINT_CURRENT_VIEW; method <= PRINT_TILE; ++method)
            if (IsDlgButtonChecked(GetSafeHwnd(), IDC_PRINT_CURRENT_VIEW + method)) m_owner.m_PrintMethod = method;
    } else {
        // a stored method of no button checks none
        const int method = m_owner.m_PrintMethod;
        CheckRadioButton(GetSafeHwnd(), IDC_PRINT_CURRENT_VIEW, IDC_PRINT_TILE,
                         method >= PRINT_CURRENT_VIEW && method <= PRINT_TILE ? IDC_PRINT_CURRENT_VIEW + method : 0);
    }
    DDX_Int(dx, IDC_PRINT_SCALE, m_owner.m_Scale);
    // Zero passes here, but PrintDocument refuses it for the two tiled methods; the other two
    // derive their scale from the sheet and never read m_Scale. Each range check directly follows
    // the exchange of its field, so that a failure points at that field.
    DDV_IntRange(dx, m_owner.m_Scale, 4, 0, 2000);
    plvc::DDX_Spin(dx, IDC_PRINT_SCALE_SPIN, m_ScaleSpin, 1, 2000, 5, plvc::WRAP_AROUND);
    DDX_PageDistance(dx, IDC_PRINT_HORZ_OVERLAP, m_owner.m_HorzOffset, 2);
    DDV_PageDistanceRange(dx, m_owner.m_HorzOffset, 4, 0, 2000);
    DDX_PageDistance(dx, IDC_PRINT_VERT_OVERLAP, m_owner.m_VertOffset, 2);
    DDV_PageDistanceRange(dx, m_owner.m_VertOffset, 4, 0, 2000);
    // the spin controls' measure system: 2 inches, 1 centimetres
    const int units = GetPageUnits() == 1 ? shrgui::SPIN_UNITS_INCHES : shrgui::SPIN_UNITS_CENTIMETRES;
    shrgui::DDX_SpinPageUnits(dx, IDC_PRINT_HORZ_SPIN, m_HorzSpin, units, 0, 32.75, 0.01, 2, shrgui::WRAP_AROUND);
    shrgui::DDX_SpinPageUnits(dx, IDC_PRINT_VERT_SPIN, m_VertSpin, units, 0, 32.75, 0.01, 2, shrgui::WRAP_AROUND);
}

void CPrintOptionsPage::UpdateMethodControls()
{
    const bool tile = IsDlgButtonChecked(GetSafeHwnd(), IDC_PRINT_TILE) != 0;
    const bool scaled = IsDlgButtonChecked(GetSafeHwnd(), IDC_PRINT_SCALED_VIEW) != 0;
    // Both calls enable a whole range of control ids, so a new control whose id falls between
    // these bounds is switched along with them.
    EnableDlgItemRange(this, IDC_PRINT_HORZ_SPIN, IDC_PRINT_OVERLAP_GROUP, tile);
    EnableDlgItemRange(this, IDC_PRINT_SCALE, IDC_PRINT_SCALE_SPIN, tile || scaled);
}

BOOL CPrintOptionsPage::CreateInside(QWidget* holder) { return CreateAsChild(mfcwnd::HandleOf(holder)); }

void CPrintOptionsPage::OnMethodClicked() { UpdateMethodControls(); }

// --- the dialog and its settings

CPlotixPrintDialog::CPlotixPrintDialog(BOOL, DWORD, CWnd* parent) : m_printer(AfxGetPrinter()), m_pParent(parent)
{
    ReadSetting(u"Vert Offset", m_VertOffset);
    ReadSetting(u"Horz Offset", m_HorzOffset);
    ReadSetting(u"Scale", m_Scale);
    ReadSetting(u"Copies", m_Copies);
    ReadSetting(u"Print Method", m_PrintMethod);
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    // The stored choice counts only while objects are selected; then printing just those is the
    // default, and a stored value overrides it.
    if (doc && doc->m_DispList.GetSelCount() > 0) {
        m_Selection = 1;
        ReadSetting(u"Selection", m_Selection);
    }
}

CPlotixPrintDialog::~CPlotixPrintDialog() = default;

void CPlotixPrintDialog::SaveSettings()
{
    // ReadSetting asks for the size of the member's type, so a member that changes its type needs
    // its byte count changed here too.
    WriteRegistryValue(kSection, u"Vert Offset", &m_VertOffset, 4);
    WriteRegistryValue(kSection, u"Horz Offset", &m_HorzOffset, 4);
    WriteRegistryValue(kSection, u"Scale", &m_Scale, 4);
    WriteRegistryValue(kSection, u"Copies", &m_Copies, 4);
    WriteRegistryValue(kSection, u"Print Method", &m_PrintMethod, 4);
    WriteRegistryValue(kSection, u"Selection", &m_Selection, 1);
}

INT_PTR CPlotixPrintDialog::DoModal()
{
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    const bool hasSelection = doc && doc->m_DispList.GetSelCount() > 0;
    // A stored count of zero or less is raised to one copy.
    m_printer.setCopyCount(std::max(1, m_Copies));
    m_printer.setCollateCopies(m_Collate != 0);
    m_printer.setPrintRange(hasSelection && m_Selection ? QPrinter::Selection : QPrinter::AllPages);

    // the program's page as an option tab of the print dialog
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("PrintMethodPage"));
    holder->setWindowTitle(QStringLiteral("Print Method"));
    m_pPage = std::make_unique<CPrintOptionsPage>(*this);
    // Until the dialog takes the option tabs, holder has no owner, so this early exit must delete
    // it. Returning IDCANCEL keeps RunPrintCommand from saving or printing.
    if (!m_pPage->CreateInside(holder)) {
        delete holder;
        m_pPage.reset();
        return IDCANCEL;
    }
    auto* layout = new QVBoxLayout(holder);
    layout->addWidget(m_pPage->GetWidget());
    layout->addStretch();

    QWidget* owner = m_pParent ? m_pParent->GetWidget() : nullptr;
    CheckedPrintDialog dialog(&m_printer, owner, *m_pPage);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, hasSelection);
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
    // This hands ownership of holder to the print dialog, which is why the normal path never
    // deletes it.
    dialog.setOptionTabs({holder});
    // The dialog is a local object, so the pointer is valid only while exec() runs and is cleared
    // straight afterwards.
    m_pQtDialog = &dialog;
    const int result = dialog.exec();
    m_pQtDialog = nullptr;
    // After a cancel these members keep their earlier values. m_bPrintSelection, taken here from
    // the chosen range, is what DrawBand later uses to limit drawing to the selected objects.
    if (result == QDialog::Accepted) {
        // copies, collate and the range as the dialog leaves them
        m_Copies = m_printer.copyCount();
        m_Collate = m_printer.collateCopies() ? 1 : 0;
        m_bPrintSelection = m_printer.printRange() == QPrinter::Selection;
        m_Selection = m_bPrintSelection ? 1 : 0;
    }
    // The page's window goes before the local print dialog is destroyed, since the dialog's
    // destructor deletes holder and the widgets inside it.
    m_pPage->DestroyWindow();
    m_pPage.reset();
    return result == QDialog::Accepted ? IDOK : IDCANCEL;
}

// --- the run

void CPlotixPrintDialog::ReportPrintError(int code, int place)
{
    // Once the user has cancelled, whatever code the printer returns is treated as a user abort,
    // which shows no message.
    if (m_bCancelled) code = SP_USERABORT;
    auto& reporter = plotix_err::CErrorReporter::Instance();
    switch (code) {
    case SP_OUTOFMEMORY: reporter.ErrorMsg(plotix_err::FmtMsg(plotix_err::MSG_SPOOLER_MEMORY, place), kPrintModule, kPrintModule, __LINE__); break;
    case SP_OUTOFDISK: reporter.ErrorMsg(plotix_err::FmtMsg(plotix_err::MSG_SPOOLER_DISK_SPACE, place), kPrintModule, kPrintModule, __LINE__); break;
    case SP_USERABORT: break;
    default: reporter.ErrorMsg(plotix_err::FmtMsg(plotix_err::MSG_PRINT_ABORTED, code, place), kPrintModule, kPrintModule, __LINE__); break;
    }
}

void CPlotixPrintDialog::PumpCancelInput()
{
    // The filter is active only during this one pass over the waiting events. A cancel arrives
    // through CPrintCancelDlg::OnCommand as m_bCancelled, which the caller has to test afterwards.
    PrintInputFilter filter(m_pCancelWidget);
    qApp->installEventFilter(&filter);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    qApp->removeEventFilter(&filter);
}

bool CPlotixPrintDialog::PrintDocument()
{
    auto& reporter = plotix_err::CErrorReporter::Instance();
    if (!m_printer.isValid()) {
        reporter.ErrorMsg(plotix_err::FmtMsg(plotix_err::MSG_NO_PRINTER_DRIVER), kPrintModule, kPrintModule, __LINE__);
        return false;
    }
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    Passert(doc != nullptr);
    IDocViewHooks* hooks = GetDocViewHooks();
    CPlotixView* pView = hooks ? hooks->GetCurrentView() : nullptr;
    Passert(pView != nullptr);

    // a scale of 0 gives no tile, and an overlap as large as a tile never
    // ends the tiling: both are refused before any page
    const bool tiled = m_PrintMethod == PRINT_SCALED_VIEW || m_PrintMethod == PRINT_TILE;
    if (tiled && !CheckValueRange(m_Scale, 4, 1, 2000)) return false;

    CWnd* mainWnd = AfxGetMainWnd();
    // From here to the matching EnableWindow(TRUE) the function must not return early, or the main
    // window would stay disabled.
    if (mainWnd) mainWnd->EnableWindow(FALSE);
    m_bCancelled = 0;
    auto cancelDlg = std::make_unique<CPrintCancelDlg>(*this, doc->GetTitle(), mainWnd);
    cancelDlg->Create(mainWnd);
    m_pCancelWidget = cancelDlg->GetWidget();
    // the one window that takes input while the run lasts
    if (m_pCancelWidget) m_pCancelWidget->setEnabled(true);

    // Declared outside the block so that it outlives the job, which is given it at construction.
    // It receives its final value before the block closes and the job is destroyed.
    bool success = false;
    bool result = false;
    {
        // The painter is declared before the job, so it still exists when the job's destructor
        // runs.
        QPainter painter;
        plotix_util::ScopedPrintJob job(m_printer, painter, success);
        if (job.StartDocW(doc->GetTitle().GetString())) {
            CPainterDC dc(&painter);
            GraphicsPX graphics(dc.GetSafeHdc(), true);
            m_pView = pView;
            m_pDoc = doc;
            m_pPainter = &painter;
            m_pGraphics = &graphics;
            m_PagesStarted = 0;
            // A painter has no device until it is active, so the sheet's size and resolution are
            // read only after the job has started.
            m_HorzRes = painter.device()->width();
            m_VertRes = painter.device()->height();
            m_LogPixelsX = painter.device()->logicalDpiX();
            m_LogPixelsY = painter.device()->logicalDpiY();
            // Leaves 50 device pixels free on each side: a sheet 4800 wide gives a target of 4700
            // centred on 2400, from 50 to 4750.
            const CSize target(m_HorzRes - 100, m_VertRes - 100);
            const CPoint targetCentre(m_HorzRes / 2, m_VertRes / 2);
            CRect page = doc->GetPageRect();
            page.NormalizeRect();
            switch (m_PrintMethod) {
            case PRINT_CURRENT_VIEW:
            case PRINT_SCALED_VIEW: {
                CRect client;
                pView->GetClientRect(&client);
                const CRect r = pView->ClientRectToLogical(client);
                if (m_PrintMethod == PRINT_SCALED_VIEW) {
                    result = PrintTiles(r);
                } else {
                    // The window and the sheet rarely share proportions, so the view rectangle is
                    // also passed as the clip. Otherwise objects just outside the view would
                    // appear in the spare strip of the sheet.
                    result = PrintPage(CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2),
                                       CSize(r.right - r.left, r.bottom - r.top), targetCentre, target, &r);
                }
                break;
            }
            case PRINT_FIT_TO_PAGE: {
                DRect box;
                doc->m_DispList.GetLogicalPointExtents(box);
                double l = std::min(box.left, box.right), r = std::max(box.left, box.right);
                double t = std::min(box.top, box.bottom), b = std::max(box.top, box.bottom);
                // Only the part of the drawing that lies on the project page is fitted.
                l = std::max<double>(l, page.left);
                r = std::min<double>(r, page.right);
                t = std::max<double>(t, page.top);
                b = std::min<double>(b, page.bottom);
                // A drawing wholly off the page turns the range round: objects from 1200 to 1500
                // on a page from 0 to 1000 give l = 1200 and r = 1000. Setting r to l makes the
                // width zero, for which DrawBand draws nothing.
                if (r < l) r = l;
                if (b < t) b = t;
                result = PrintPage(CPoint(static_cast<int>((l + r) / 2), static_cast<int>((t + b) / 2)),
                                   CSize(static_cast<int>(r - l), static_cast<int>(b - t)), targetCentre, target,
                                   nullptr);
                break;
            }
            // Takes PRINT_TILE and any value that names no method. For such a value the scale was
            // not checked above, but PrintTiles still refuses 0, because CheckedMulDiv then
            // returns -1.
            default: {
                CRect extents;
                doc->m_DispList.GetDrawingExtents(extents);
                extents.NormalizeRect();
                CRect source;
                if (!source.IntersectRect(extents, page)) source.SetRectEmpty();
                result = PrintTiles(source);
                break;
            }
            }
            success = result;
            // Graphics and painter are locals of this block, so the members must not keep pointing
            // at them.
            m_pGraphics = nullptr;
            m_pPainter = nullptr;
        }
    }
    // Cleared before the dialog is destroyed, so that no later pump can hand a dead widget to the
    // input filter.
    m_pCancelWidget = nullptr;
    cancelDlg->DestroyWindow();
    cancelDlg.reset();
    if (mainWnd) mainWnd->EnableWindow(TRUE);
    return result;
}

bool CPlotixPrintDialog::PrintTiles(const CRect& source)
{
    const int L = static_cast<int>(m_pDoc->GetLogPerInch());
    // Size of one sheet in logical units: pixels to inches, to logical units, then divided by the
    // scale. With L = 1000, 4800 pixels at 600 dpi are 8000 units, and at 50 % a sheet covers
    // 16000. A failed inner step gives -1, which ends up zero or negative and is caught below.
    const int w = CheckedMulDiv(CheckedMulDiv(m_HorzRes, L, m_LogPixelsX), 100, m_Scale);
    const int h = CheckedMulDiv(CheckedMulDiv(m_VertRes, L, m_LogPixelsY), 100, m_Scale);
    // The overlaps are held in thousandths of an inch on paper, so they are divided by the scale
    // as the tile is: 500 with L = 1000 at 50 % becomes 1000 units, still half an inch when
    // printed.
    const int ox = CheckedMulDiv(CheckedMulDiv(m_HorzOffset, L, 1000), 100, m_Scale);
    const int oy = CheckedMulDiv(CheckedMulDiv(m_VertOffset, L, 1000), 100, m_Scale);
    // the loop advances only while a tile is larger than its overlap
    if (w <= 0 || h <= 0 || ox >= w || oy >= h || ox < 0 || oy < 0) {
        const bool horizontal = ox >= w || w <= 0;
        const int tile = horizontal ? w : h;
        // Turns the tile back into a length on paper for the message, undoing the scale first:
        // 16000 units at 50 % are 8000, which with L = 1000 is 8000 thousandths of an inch, then
        // converted to the user's page units.
        const double tileUnits = ThousandthsInchToPageUnits(CheckedMulDiv(CheckedMulDiv(tile, m_Scale, 100), 1000, L));
        plotix_err::CErrorReporter::Instance().ErrorMsg(plotix_err::FmtMsg(plotix_err::MSG_VALUE_RANGE_OPEN_TOP, 0.0, tileUnits), kPrintModule,
                                                        kPrintModule, __LINE__);
        return false;
    }
    // Rows run from the bottom of the source towards its top, and each row from left to right; the
    // sheets come out in that order. An empty source still yields one sheet.
    int bottom = source.bottom;
    for (;;) {
        const int top = bottom - h;
        int left = source.left;
        for (;;) {
            const int right = left + w;
            // The tile's bottom left corner is pinned to the sheet's bottom left pixel. No clip is
            // passed, so objects beyond the source still show where a tile extends past it.
            if (!PrintPage(CPoint(left, bottom), CSize(w, h), CPoint(0, m_VertRes - 1),
                           CSize(m_HorzRes - 1, m_VertRes - 1), nullptr))
                return false;
            // The comparison is strict, so a tile that ends exactly on the edge is followed by
            // another. With w = 16000 and an overlap of 1000, a source from 0 to 20000 takes two
            // columns, starting at 0 and 15000.
            if (right > source.right) break;
            left = right - ox;
        }
        if (top < source.top) return true;
        // Moves up by the tile height less the overlap, which the check above keeps positive, so
        // the loop ends.
        bottom = top + oy;
    }
}

bool CPlotixPrintDialog::PrintPage(CPoint a, CSize b, CPoint c, CSize d, const CRect* clip)
{
    // a page after the first starts a new sheet
    if (m_PagesStarted++ > 0 && !m_printer.newPage()) {
        ReportPrintError(-1, 576);
        return false;
    }
    DrawBand(a, b, c, d, clip, CRect(0, 0, m_HorzRes, m_VertRes));
    // Qt printers have no bands: the cancel dialog is heard between pages
    PumpCancelInput();
    // Tested after the page is drawn, so a cancel never cuts drawing short midway. The false
    // returned here also ends both loops of PrintTiles and makes the whole run report failure.
    if (m_bCancelled) {
        m_printer.abort();
        return false;
    }
    return true;
}

void CPlotixPrintDialog::DrawBand(CPoint a, CSize b, CPoint c, CSize d, const CRect* clip, const CRect& band)
{
    // a source of no size (every object hidden) has nothing to show
    if (b.cx == 0 || b.cy == 0) return;
    // The smaller ratio keeps the proportions and lets the whole source fit. Then t is chosen so
    // that source point a lands on device point c. A source of 8000 × 10000 on 4000 × 6000 gives s
    // = 0.5; with a = (4000, 5000) and c = (2050, 3050), t is (50, 550).
    const double s = std::min(static_cast<double>(d.cx) / b.cx, static_cast<double>(d.cy) / b.cy);
    // A source side of negative length gives a negative scale and draws nothing.
    if (!std::isfinite(s) || s <= 0) return;
    const shr::Vec2d t(c.x - a.x * s, c.y - a.y * s);
    // Brackets the clip, so that it does not carry over to the next page; every way out after this
    // needs a matching restore().
    m_pPainter->save();
    if (clip) {
        // Left and top round down, right and bottom round up, so pixels only partly covered at the
        // edges stay inside the clip.
        CRect deviceClip(static_cast<int>(std::floor(clip->left * s + t.x)),
                         static_cast<int>(std::floor(clip->top * s + t.y)),
                         static_cast<int>(std::ceil(clip->right * s + t.x)),
                         static_cast<int>(std::ceil(clip->bottom * s + t.y)));
        deviceClip.NormalizeRect();
        CRect visible;
        if (!visible.IntersectRect(deviceClip, band)) {
            m_pPainter->restore();
            return;
        }
        m_pPainter->setClipRect(QRect(deviceClip.left, deviceClip.top, deviceClip.Width(), deviceClip.Height()));
    }
    GraphicsPX& g = *m_pGraphics;
    shr::Mat3d transform;
    // A point p maps to p × s + t. Because t is already in device pixels, the scale has to apply
    // before the shift. Offset and scale below repeat the same mapping and must change together
    // with the transform.
    transform.Scale(shr::Vec2d(s, s), 1);
    transform.Translate(t, 1);
    g.SetTransform(transform);
    g.SetOffset(t);
    g.SetScale(shr::Vec2d(s, s));
    // Lines as wide on paper as their width says, scaled with the page.
    plvc::SetDrawingScale(shr::Vec2d(s, g.GetXDPI()), t,
                          plvc::LineWidthFactorFor(s, m_pDoc->GetLogPerInch(), g.GetXDPI()), false);
    SetupDisplayOptions(g, *m_pDoc);
    m_pDoc->m_DispList.Draw(g, nullptr, m_bPrintSelection, false);
    // the calibration's markers, while digitizing with the tablet, when the
    // product INI asks for them
    if (GetErrFlags() != 0 && m_pDoc->GetTabCalibCount() > 0) {
        Tablet* tablet = GetDocSettings().GetTablet();
        if (tablet && tablet->IsActive()) m_pDoc->GetTabCalib().GetPointMarkers().Draw(g, nullptr, false, true);
    }
    m_pPainter->restore();
}

// --- the cancel dialog

IMPLEMENT_DYNAMIC(CPrintCancelDlg, CDialog)

const DlgTemplate& CPrintCancelDlg::Template()
{
    // The two text lines start empty; OnInitDialog fills them with the document's title and the
    // output device.
    static const DlgTemplate t{230,
                               u"Dialog",
                               160,
                               70,
                               u"MS Shell Dlg",
                               8,
                               {
                                   {IDC_PRINT_CANCEL_DOC, DlgItemKind::Text, u"", 7, 7, 146, 10, SS_CENTER},
                                   {IDC_PRINT_CANCEL_PRINTER, DlgItemKind::Text, u"", 7, 20, 146, 10, SS_CENTER},
                                   {IDCANCEL, DlgItemKind::DefPushButton, u"Cancel", 55, 45, 50, 14},
                               }};
    return t;
}

CPrintCancelDlg::CPrintCancelDlg(CPlotixPrintDialog& owner, const CString& title, CWnd* parent)
    : CDialog(Template(), parent), m_owner(owner), m_Title(title)
{
}

BOOL CPrintCancelDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (CWnd* item = GetDlgItem(IDC_PRINT_CANCEL_DOC)) item->SetWindowText(plotix_err::FmtMsg(u"Printing '%s' on the", m_Title));
    const QPrinter& printer = m_owner.GetPrinter();
    // PDF output is named as such instead of by a printer name. The temporary QString lives only
    // to the end of its full expression, so the CString has to be built from it there.
    const CString device = printer.outputFormat() == QPrinter::PdfFormat ? CString(u"PDF")
                                                                          : CString(reinterpret_cast<const char16_t*>(printer.printerName().utf16()));
    // Without an output file the device name is repeated; PDF output to plan.pdf reads "PDF on
    // plan.pdf".
    const CString port = printer.outputFileName().isEmpty() ? device : CString(reinterpret_cast<const char16_t*>(printer.outputFileName().utf16()));
    if (CWnd* item = GetDlgItem(IDC_PRINT_CANCEL_PRINTER)) item->SetWindowText(plotix_err::FmtMsg(u"%s on %s", device, port));
    return TRUE;
}

// The base handler is not called, because it would close the dialog on Cancel while PrintDocument
// still uses it. Any command from the dialog counts as a cancel.
BOOL CPrintCancelDlg::OnCommand(WPARAM, LPARAM)
{
    // Cancel, Enter or Esc: the run stops after its page; the dialog stays
    m_owner.m_bCancelled = 1;
    return TRUE;
}

// --- the command

void RunPrintCommand(CPlotixView& view)
{
    CPlotixPrintDialog dialog(FALSE, 0, &view);
    if (dialog.DoModal() != IDOK) return;
    // Saved before printing, so the choices are kept even when the run fails or is cancelled.
    dialog.SaveSettings();
    dialog.PrintDocument();
}
