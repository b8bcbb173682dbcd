// The "Format Cells" sheet: the Number, Alignment and Background pages that
// edit one cell format with its mixed mask (WlCellFormat.h) and show a
// sample of the number format. Properties mixed in the selection stay
// undecided (no button, empty field, indeterminate check box, no colour)
// until the user touches them; touching one clears its mixed bit.
//
// Each page is a property page whose messages go to a handler object of
// its kind (CellFormatDlgHandler and its three subclasses), made per
// message like the layer's other dialog handlers.
#pragma once

#include "worksheet/WlDialog.h"

#include <mfcwnd/PropertySheet.h>
#include <sheetlib2/Wks.h>

#include <cstdint>
#include <memory>

namespace wkslib2 {

// Dialogs of the pages.
enum : UINT {
    IDD_NUMBER_FORMAT = 19156,
    IDD_ALIGNMENT = 19157,
    IDD_BACKGROUND = 19158,
    IDD_NUMBER_FORMAT_DT = 19171,
};

// What the three pages share.
struct CellFormatData {
    wks2::WKSFORMAT format;
    std::uint32_t mixed = 0;
    HWKS sample = nullptr;        // the preview window, or none
    std::uint32_t loading = 0;    // set while the Number page writes its digit field
    std::uint32_t confirmed = 0;  // 1 after OK
    std::uint32_t customColor = 0;
    std::uint32_t activePage = 0;  // 0 Number, 1 Alignment, 2 Background
    std::uint64_t insertPosition = 0;  // where Insert puts text in the date/time pattern
};

// The page the sheet opens on: the one that was active when it was last confirmed.
int& FormatSheetStartPage();

class CFormatCellsSheet;

// One page; its messages go to a handler of its kind.
class CFormatPage : public CPropertyPage {
    DECLARE_DYNAMIC(CFormatPage)
public:
    CFormatPage(CFormatCellsSheet* sheet, int index, const DlgTemplate& dialogTemplate);
    CellFormatData& Data() const;
    int Index() const { return m_index; }
    // The page's SavePage (its controls into the sheet data); false keeps the page.
    bool Save();

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    BOOL OnApply() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    CFormatCellsSheet* m_sheet;
    int m_index;
};

class CFormatCellsSheet : public CPropertySheet {
    DECLARE_DYNAMIC(CFormatCellsSheet)
public:
    CFormatCellsSheet(CWnd* owner, const CellFormatData& data);
    ~CFormatCellsSheet() override;
    CellFormatData m_data;
    // The page last made active, or -1 before the first.
    int m_current = -1;
    // While the sheet goes back to a page that refused to be left.
    bool m_refusing = false;
    CFormatPage* Page(int index) const;

protected:
    void OnCancel() override;
    // Help asked on the sheet's own buttons and tabs goes to the current page.
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    std::unique_ptr<CFormatPage> m_pages[3];
};

// The handler of one message of a page.
class CellFormatDlgHandler : public wlDlgHandler {
public:
    CellFormatDlgHandler(CFormatPage* page, UINT message, WPARAM wParam, LPARAM lParam);
    // The sheet (the page's parent).
    HWND Window() const override;
    // A page's help topic is its dialog id.
    UINT HelpId() const override { return m_helpId; }
    const HelpPair* HelpTable() const override;
    virtual void InitDialog() {}
    virtual bool LoadPage() = 0;
    virtual bool SavePage() = 0;
    virtual void Command(int id, UINT code) = 0;

protected:
    CWnd* Item(int id) const;
    CFormatPage* m_page;
    CellFormatData& m_data;
    UINT m_helpId;
};

class NumFormatDlgHandler : public CellFormatDlgHandler {
public:
    using CellFormatDlgHandler::CellFormatDlgHandler;
    // The digits' range 0 to 18 and the pattern's length.
    void InitDialog() override;
    void Command(int id, UINT code) override;
    bool LoadPage() override;
    bool SavePage() override;

private:
    bool DateTime() const;
    // Enables the controls for the type; with thousands, the thousands box for every type but Date/Time.
    void SetEnabling(int type, bool thousands);
    void UpdateSample();
    void FillLanguages();
    void FillPatterns();
    void InsertLanguageCode();
    void InsertPattern();
    void SetPatternText(const shr::GString& text, int selectFrom, int selectTo);
};

class AlignmentDlgHandler : public CellFormatDlgHandler {
public:
    using CellFormatDlgHandler::CellFormatDlgHandler;
    bool LoadPage() override;
    bool SavePage() override;
    void Command(int id, UINT code) override;
};

class ColorDlgHandler : public CellFormatDlgHandler {
public:
    using CellFormatDlgHandler::CellFormatDlgHandler;
    // The palette's layout and cells, and the "None" button taken over.
    void InitDialog() override;
    bool LoadPage() override;
    bool SavePage() override;
    void Command(int id, UINT code) override;
    void DrawItem(const DRAWITEMSTRUCT& item);
    // WM_VKEYTOITEM of the palette.
    LRESULT KeyToItem(UINT key, int caret);
    // "None" on (its text "!") or off ("_").
    bool NoneOn() const;
    void SetNone(bool on);
    void ClickNone();

private:
    COLORREF NoColor() const;
    void ShowSample();
};

// Runs the sheet on a copy of the format; true when it was confirmed, and
// then the format and the mask are written back.
bool wlFormatCellsSheet(CWnd* owner, wks2::WKSFORMAT& format, std::uint32_t& mixed, HWKS sample);

// Number type and alignment to and from their buttons (another value is an internal error).
int TypeButton(int numberType);
int ButtonType(int button);
int AlignmentButton(int alignment);
int ButtonAlignment(int button);

}  // namespace wkslib2
