/*
 * Runs a view's print job on one QPrinter shared by the whole process, so settings chosen in the
 * page setup or print dialog still hold for the next job. PrintJob drives the sequence:
 * OnPreparePrinting may show the dialog and can cancel, then come OnBeginPrinting, an OnPrepareDC
 * and OnPrint for each page, and OnEndPrinting. The CPrintInfo carries the printer, the current
 * page and the drawing rectangle between these steps.
 */
#include <mfcwnd/AfxRes.h>
#include <mfcwnd/Dialog.h>
#include <mfcwnd/Print.h>
#include <mfcwnd/View.h>

#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <memory>

QPrinter& AfxGetPrinter()
{
    static std::unique_ptr<QPrinter> printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer;
}

BOOL AfxPrintDialog(CPrintInfo* info, QWidget* owner)
{
    QPrinter& printer = AfxGetPrinter();
    QPrintDialog dialog(&printer, owner);
    if (info) {
        const int lo = static_cast<int>(info->GetMinPage());
        // A maximum below the minimum is raised to it: 3 and 1 give the dialog 3 to 3.
        const int hi = static_cast<int>(std::max(info->GetMinPage(), info->GetMaxPage()));
        dialog.setMinMax(lo, hi);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    }
    if (dialog.exec() != QDialog::Accepted) return FALSE;
    if (info) {
        const bool range = printer.printRange() == QPrinter::PageRange;
        // Both fields are 0 unless a page range was picked in the dialog.
        info->m_nFromPage = range ? static_cast<UINT>(std::max(printer.fromPage(), 1)) : 0;
        info->m_nToPage = range ? static_cast<UINT>(std::max(printer.toPage(), printer.fromPage())) : 0;
    }
    return TRUE;
}

BOOL AfxPageSetupDialog(QWidget* owner)
{
    QPageSetupDialog dialog(&AfxGetPrinter(), owner);
    return dialog.exec() == QDialog::Accepted ? TRUE : FALSE;
}

// --- the print job of a view

void CView::OnFilePrint() { PrintJob(FALSE); }
void CView::OnFilePrintDirect() { PrintJob(TRUE); }

BOOL CView::OnPreparePrinting(CPrintInfo* info) { return DoPreparePrinting(info); }

BOOL CView::DoPreparePrinting(CPrintInfo* info)
{
    // Set before the direct exit, so a job without a dialog has its printer too.
    info->m_pPrinter = &AfxGetPrinter();
    if (info->m_bDirect) return TRUE;
    QWidget* owner = GetWidget() ? GetWidget()->window() : nullptr;
    return AfxPrintDialog(info, owner);
}

void CView::OnBeginPrinting(CDC*, CPrintInfo*) {}
void CView::OnPrint(CDC* dc, CPrintInfo*) { OnDraw(dc); }
void CView::OnEndPrinting(CDC*, CPrintInfo*) {}

BOOL CView::PrintJob(BOOL direct)
{
    CPrintInfo info;
    info.m_bDirect = direct;
    if (!OnPreparePrinting(&info)) return FALSE;
    QPrinter* printer = info.m_pPrinter ? info.m_pPrinter : &AfxGetPrinter();
    info.m_pPrinter = printer;
    // page coordinates start at the paper's corner, so margins are the view's own
    printer->setFullPage(true);
    QPainter painter;
    // Failing here comes before OnBeginPrinting, so OnEndPrinting is not owed.
    if (!painter.begin(printer)) {
        AfxMessageBox(u"The printer could not be opened.", MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    CPainterDC dc(&painter);
    const QRect paper = printer->paperRect(QPrinter::DevicePixel).toRect();
    info.m_rectDraw = CRect(0, 0, paper.width(), paper.height());
    OnBeginPrinting(&dc, &info);
    bool first = true;
    for (UINT page = info.GetFromPage(); page <= info.GetToPage(); ++page) {
        info.m_nCurPage = page;
        // Set again for each page, since a handler may have shrunk it for the page before.
        info.m_rectDraw = CRect(0, 0, paper.width(), paper.height());
        OnPrepareDC(&dc, &info);
        // OnPrepareDC can end the job by clearing the flag; the test stands before newPage, so no
        // blank sheet follows.
        if (!info.m_bContinuePrinting) break;
        // The painter's begin has already opened the first page, so newPage is called from the
        // second page on.
        if (!first && !printer->newPage()) break;
        first = false;
        // What OnPrint changes in the painter must not carry over to the next page.
        painter.save();
        OnPrint(&dc, &info);
        painter.restore();
    }
    OnEndPrinting(&dc, &info);
    painter.end();
    return TRUE;
}
