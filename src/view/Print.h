// File Print: the print dialog with the program's own page (print method,
// scale, overlap), the settings kept under the registry key "Printing",
// and the run that draws the display list onto the printer page by page
// with a modeless cancel dialog.
//
// Four methods: the view's visible area on one page; the visible area at a
// scale, tiled; all objects fitted to one page; all objects at a scale,
// tiled. Tiles run from the bottom row of the source to the top, each row
// left to right. Printing goes through Qt Print Support (QPrinter; a PDF
// file is one of its printers). While a run lasts, the main window is
// disabled and only the cancel dialog's input and painting are handled.
#pragma once

#include <mfcwnd/Dialog.h>

#include <plvc/SpinIntCtrl.h>
#include <shrgui/SpinDoubleCtrl.h>

#include <memory>

class CPlotixView;
class CPlotixDoc;
class GraphicsPX;
class QPainter;
class QPrinter;
class QPrintDialog;
class QWidget;

// Controls of the program's page of the print dialog (template 228).
enum : int {
    IDC_PRINT_CURRENT_VIEW = 3738,
    IDC_PRINT_SCALED_VIEW = 3739,
    IDC_PRINT_FIT_TO_PAGE = 3740,
    IDC_PRINT_TILE = 3741,
    IDC_PRINT_HORZ_SPIN = 3742,
    IDC_PRINT_VERT_SPIN = 3744,
    IDC_PRINT_HORZ_OVERLAP = 3745,
    IDC_PRINT_VERT_OVERLAP = 3746,
    IDC_PRINT_OVERLAP_GROUP = 3747,
    IDC_PRINT_SCALE = 3748,
    IDC_PRINT_SCALE_SPIN = 3749,
};
// Controls of the cancel dialog (template 230).
enum : int { IDC_PRINT_CANCEL_DOC = 1174, IDC_PRINT_CANCEL_PRINTER = 1175 };

enum PrintMethod : int { PRINT_CURRENT_VIEW = 0, PRINT_SCALED_VIEW = 1, PRINT_FIT_TO_PAGE = 2, PRINT_TILE = 3 };

class CPlotixPrintDialog;

// The program's page inside the print dialog.
class CPrintOptionsPage : public CDialog {
    DECLARE_DYNAMIC(CPrintOptionsPage)
    DECLARE_MESSAGE_MAP()
public:
    explicit CPrintOptionsPage(CPlotixPrintDialog& owner);
    static const DlgTemplate& Template();
    // Creates the page as a child of the holder (the print dialog's tab).
    BOOL CreateInside(QWidget* holder);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    // Overlap only for Tile; the scale for Tile and Scaled Current View.
    void UpdateMethodControls();
    void OnMethodClicked();

private:
    CPlotixPrintDialog& m_owner;
    plvc::CSpinIntCtrl m_ScaleSpin;
    shrgui::CSpinDoubleCtrl m_HorzSpin;
    shrgui::CSpinDoubleCtrl m_VertSpin;
};

class CPlotixPrintDialog {
public:
    // Reads the stored settings ("Selection" only while objects are selected).
    CPlotixPrintDialog(BOOL printSetupOnly, DWORD flags, CWnd* parent);
    ~CPlotixPrintDialog();
    CPlotixPrintDialog(const CPlotixPrintDialog&) = delete;
    CPlotixPrintDialog& operator=(const CPlotixPrintDialog&) = delete;

    // Runs the print dialog: IDOK once the page's entries are valid, else IDCANCEL.
    INT_PTR DoModal();
    // Writes the six values under "Printing".
    void SaveSettings();
    // Prints with the chosen method; false when nothing (or not all) was
    // printed: no printer, a refused scale or overlap, a failed page or a
    // cancel (the last without a message).
    bool PrintDocument();

    // The print dialog while it runs (tests drive it), else null.
    QPrintDialog* GetQtDialog() const { return m_pQtDialog; }
    CPrintOptionsPage* GetOptionsPage() const { return m_pPage.get(); }
    // The printer the run prints on (the program's).
    QPrinter& GetPrinter() const { return m_printer; }
    // Only the selected objects (the dialog's "Selection" choice).
    bool PrintsSelectionOnly() const { return m_bPrintSelection; }
    void SetPrintSelection(bool on) { m_bPrintSelection = on; }
    // Checks the cancel dialog's input (the run pumps it between pages).
    void PumpCancelInput();

    int m_PrintMethod = PRINT_CURRENT_VIEW;
    int m_Scale = 100;
    int m_HorzOffset = 0;  // thousandths of an inch
    int m_VertOffset = 0;
    int m_Copies = 1;
    BYTE m_Collate = 0;
    BYTE m_Selection = 0;
    BYTE m_bCancelled = 0;

private:
    bool PrintTiles(const CRect& source);
    // One page: the source point a of size b onto the target point c of size d.
    bool PrintPage(CPoint a, CSize b, CPoint c, CSize d, const CRect* clip);
    void DrawBand(CPoint a, CSize b, CPoint c, CSize d, const CRect* clip, const CRect& band);
    // Reports a failed page (MSG_SPOOLER_DISK_SPACE, MSG_SPOOLER_MEMORY, MSG_PRINT_ABORTED; nothing for a cancel).
    void ReportPrintError(int code, int place);

    QPrinter& m_printer;
    CWnd* m_pParent;
    std::unique_ptr<CPrintOptionsPage> m_pPage;
    QPrintDialog* m_pQtDialog = nullptr;
    bool m_bPrintSelection = false;
    // the run
    CPlotixView* m_pView = nullptr;
    CPlotixDoc* m_pDoc = nullptr;
    QPainter* m_pPainter = nullptr;
    GraphicsPX* m_pGraphics = nullptr;
    int m_HorzRes = 0, m_VertRes = 0, m_LogPixelsX = 0, m_LogPixelsY = 0;
    int m_PagesStarted = 0;
    QWidget* m_pCancelWidget = nullptr;
};

// "Printing '%s' on the" and "%s on %s" above a Cancel button; any command
// sets the print dialog's cancelled flag.
class CPrintCancelDlg : public CDialog {
    DECLARE_DYNAMIC(CPrintCancelDlg)
public:
    explicit CPrintCancelDlg(CPlotixPrintDialog& owner, const CString& title, CWnd* parent);
    static const DlgTemplate& Template();
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CPlotixPrintDialog& m_owner;
    CString m_Title;
};

// The Print command: the dialog, then on OK the settings and the run.
void RunPrintCommand(CPlotixView& view);
