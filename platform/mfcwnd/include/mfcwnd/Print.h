// Printing: the program's printer settings (one QPrinter for every job and
// page setup, as the class library keeps the application's printer), the
// state of one print job (CPrintInfo) and the print and page-setup dialogs.
//
// A view prints through CView::OnFilePrint: OnPreparePrinting (the print
// dialog, unless the job is direct), OnBeginPrinting, then for each page
// OnPrepareDC (which may end the job) and OnPrint, then OnEndPrinting. The
// device context of a page is a CPainterDC on the printer, whose origin is
// the paper's top-left corner; m_rectDraw is the whole paper in device
// pixels.
#pragma once

#include <mfcwnd/CWnd.h>

class QPrinter;
class QWidget;

// The pages a job may hold when nothing limits them.
constexpr UINT kPrintMaxPage = 0xFFFF;

class CPrintInfo {
public:
    CPrintInfo() = default;
    CPrintInfo(const CPrintInfo&) = delete;
    CPrintInfo& operator=(const CPrintInfo&) = delete;

    void SetMinPage(UINT page) { m_nMinPage = page; }
    void SetMaxPage(UINT page) { m_nMaxPage = page; }
    UINT GetMinPage() const { return m_nMinPage; }
    UINT GetMaxPage() const { return m_nMaxPage; }
    // The range the user chose (the whole range when none was chosen).
    UINT GetFromPage() const { return m_nFromPage ? m_nFromPage : m_nMinPage; }
    UINT GetToPage() const { return m_nToPage ? m_nToPage : m_nMaxPage; }

    BOOL m_bDirect = FALSE;            // no print dialog
    BOOL m_bPreview = FALSE;
    BOOL m_bContinuePrinting = TRUE;   // OnPrepareDC clears it after the last page
    UINT m_nCurPage = 1;
    UINT m_nFromPage = 0;
    UINT m_nToPage = 0;
    CRect m_rectDraw;                  // the page, in device pixels
    QPrinter* m_pPrinter = nullptr;    // the job's printer (the program's)

private:
    UINT m_nMinPage = 1;
    UINT m_nMaxPage = kPrintMaxPage;
};

// The program's printer settings, made on first use.
QPrinter& AfxGetPrinter();
// The print dialog over the program's printer, with the job's page range;
// FALSE when the user cancelled.
BOOL AfxPrintDialog(CPrintInfo* info, QWidget* owner);
// The page-setup dialog (paper, orientation and margins) over the program's
// printer; FALSE when the user cancelled.
BOOL AfxPageSetupDialog(QWidget* owner);
