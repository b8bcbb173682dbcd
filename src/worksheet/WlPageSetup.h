// The worksheet's "Page Setup" sheet: paper, orientation and scaling;
// margins in inches or millimetres; grid lines, headers, page order and
// the header and footer texts. It edits a working copy of a page-setup
// record and copies it back on OK. What a printer offers (papers with their
// sizes, sources, landscape) comes from its PPD through CUPS.
#pragma once

#include "worksheet/PageSetup.h"

#include <mfcwnd/PropertySheet.h>

#include <functional>
#include <string>
#include <vector>

class CWnd;

namespace wkslib2 {

constexpr UINT IDD_PAPER_SETUP = 19165;
constexpr UINT IDD_PAGE_MARGINS = 19166;
constexpr UINT IDD_PAGE_OPTIONS = 19167;

// What a printer's driver offers; sizes in tenths of a millimetre.
struct PrinterCaps {
    struct Paper {
        shr::GString id, name;
        int width = 0, length = 0;
    };
    struct Bin {
        shr::GString id, name;
    };
    std::vector<Paper> papers;
    std::vector<Bin> bins;
    int landscapeRotation = 90;  // 0: no landscape
    bool hasPaperField = false, hasSourceField = false;
};
// From a PPD file; false when it cannot be read.
bool ReadPpdCapabilities(const std::string& ppdPath, PrinterCaps& caps);
// The printer's PPD from the CUPS server (none: empty lists).
PrinterCaps PrinterCapabilities(const shr::GString& printerName);
// Where the sheet gets a printer's lists (the CUPS server unless replaced); returns the previous source.
using PrinterCapsSource = std::function<PrinterCaps(const shr::GString& printerName)>;
PrinterCapsSource SetPrinterCapsSource(PrinterCapsSource source);

// Units of the margins: the record's flags (bit 1 inches, bit 0 millimetres), else the user's locale.
bool MarginsInInches(const PageSetup& setup);
// A distance in tenths of a millimetre as shown: "1.00\"" or "25 mm".
shr::GString FormatMargin(int tenths, bool inches);
// A typed distance in tenths of a millimetre; no number counts as -0.125 inch or -2.5 mm.
int MarginFromText(const shr::GString& text, bool inches);
// An arrow click on a margin: to the next quarter inch or 5 mm up or down.
shr::GString StepMargin(const shr::GString& text, bool inches, bool up);
// An arrow click on the scale: to the next multiple of 5 up or down.
int StepScale(int value, bool up);
// The nine margin checks on a page of that size; 0 when all pass, else the box to focus.
int CheckMargins(const PageSetup& setup, int pageWidth, int pageHeight);
// The paper's size from the settings or the driver's list, else 2159 by 2794.
void PaperSize(HGLOBAL deviceMode, const PrinterCaps& caps, int& width, int& length);

struct PageSetupSheetState {
    PageSetup setup;
    bool inches = true;
    bool applied = false;
    bool refresh = true;
    bool requery = true;
    int activePage = 0;
    int menuTarget = 108;
    int headerCaret = 0, footerCaret = 0;
    int landscapeRotation = 0;
    int paperWidth = 2159, paperLength = 2794;
    PrinterCaps caps;
    bool switching = false;
    int PageWidth() const { return landscapeRotation ? paperLength : paperWidth; }
    int PageHeight() const { return landscapeRotation ? paperWidth : paperLength; }
};

class PageSetupPage : public CPropertyPage {
    DECLARE_DYNAMIC(PageSetupPage)
public:
    PageSetupPage(const DlgTemplate& dialogTemplate, PageSetupSheetState& state, int index);
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    virtual void Init() = 0;
    virtual bool Apply() = 0;
    // The record's values of a page that was never shown; false (reported) when wrong.
    virtual bool Check() { return true; }
    void UpdatePreview();

protected:
    // The paper's size when asked for again, and the landscape rotation.
    void RefreshPaper();
    PageSetupSheetState& m_state;
    int m_index;
};

class PaperSetupPage : public PageSetupPage {
    DECLARE_DYNAMIC(PaperSetupPage)
    DECLARE_MESSAGE_MAP()
public:
    explicit PaperSetupPage(PageSetupSheetState& state);
    BOOL OnInitDialog() override;
    void Init() override;
    bool Apply() override;
    void OnOrientation();
    void OnPaper();
    void OnScaleChange();
    void OnFitChange();
    void OnScaleArrow(NMHDR* header, LRESULT* result);
};

class PageMarginsPage : public PageSetupPage {
    DECLARE_DYNAMIC(PageMarginsPage)
    DECLARE_MESSAGE_MAP()
public:
    explicit PageMarginsPage(PageSetupSheetState& state);
    BOOL OnInitDialog() override;
    void Init() override;
    bool Apply() override;
    bool Check() override;
    void ReadBoxes();
    void OnBoxChange(UINT id);
    void OnArrow(NMHDR* header, LRESULT* result);
};

class PageOptionsPage : public PageSetupPage {
    DECLARE_DYNAMIC(PageOptionsPage)
    DECLARE_MESSAGE_MAP()
public:
    explicit PageOptionsPage(PageSetupSheetState& state);
    BOOL OnInitDialog() override;
    void Init() override;
    bool Apply() override;
    void OnHeaderCodes();
    void OnFooterCodes();
    // Menu commands 100 to 105: a code into the target box at its caret.
    void InsertCode(int command);
};

class CPageSetupSheet : public CPropertySheet {
    DECLARE_DYNAMIC(CPageSetupSheet)
public:
    CPageSetupSheet(PageSetupSheetState& state, CWnd* parent, UINT startPage);
    PageSetupSheetState& State() { return m_state; }
    // "Printer...": the print-setup dialog on the working copy's printer.
    void OnPrinter();

protected:
    BOOL OnInitDialog() override;

private:
    PageSetupSheetState& m_state;
    PaperSetupPage m_paper;
    PageMarginsPage m_margins;
    PageOptionsPage m_options;
};

// The sheet on the record; true when closed with OK (the record then holds the new settings).
bool DoPageSetup(CWnd* parent, PageSetup& record);
// The Page Setup command: the record, or the default one.
bool wlPageSetupCommand(CWnd* owner, PageSetup* record);

}  // namespace wkslib2
