/*
 * Shows the Format Cells sheet with its Number, Alignment and Background pages and hands the
 * chosen format back on OK. The pages share one CellFormatData held by the sheet, and a page makes
 * a short-lived handler for a message to read and write it, so nothing may be kept in a handler
 * between messages. A bit set in the mixed mask marks an attribute not yet decided for the cells;
 * a click or an edit clears it. On a page change the page being left is saved before the new one
 * loads, and it may refuse.
 */
#include "worksheet/WlFormatDlg.h"

#include "worksheet/WlCellFormat.h"
#include "worksheet/WlLocale.h"
#include "worksheet/WlPalette.h"
#include "worksheet/WlReport.h"
#include "worksheet/WlUtils.h"

#include <mfcwnd/DialogProc.h>
#include <mfcwnd/OwnerDraw.h>
#include <mfcwnd/UpDown.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

#include <algorithm>

namespace wkslib2 {

namespace {

constexpr const char16_t* kFormatDlgSource = u"_FormatDlg";
// A private message that a page posts to itself in OnSetActive; OnWndMsg answers it by moving the
// focus to the tab bar.
constexpr UINT WM_FOCUS_TABS = WM_USER + 100;
constexpr int kPatternLimit = 256;

// Number page: type buttons, digits, thousands, sample and the date/time controls.
enum : int { IDC_GENERAL = 101, IDC_FIXED, IDC_EXPONENTIAL, IDC_CURRENCY, IDC_PERCENT, IDC_DATETIME };
enum : int { IDC_DIGITS_LABEL = 110, IDC_DIGITS, IDC_DIGITS_SPIN, IDC_THOUSANDS, IDC_PATTERN, IDC_LANGUAGE, IDC_PATTERNS };
enum : int { IDC_SAMPLE = 117, IDC_INSERT_LANGUAGE, IDC_INSERT_PATTERN };
// Alignment page: 101 General to 104 Right. Background page:
enum : int { IDC_PALETTE = 101, IDC_NONE = 102, IDC_COLOR_SAMPLE = 103 };

DlgTemplate NumberTemplate(bool dateTime)
{
    // UDS_AUTOBUDDY makes the up-down control take the control just before it as its buddy, so the
    // digits edit has to stay directly ahead of it in this list. With date/time support the page
    // is 170 high instead of 100, to fit the pattern controls added below.
    DlgTemplate t{dateTime ? IDD_NUMBER_FORMAT_DT : IDD_NUMBER_FORMAT,
                  u"Number",
                  230,
                  dateTime ? 170 : 100,
                  u"MS Shell Dlg",
                  8,
                  {{-1, DlgItemKind::GroupBox, u"Type", 7, 4, 70, dateTime ? 90 : 78},
                   {IDC_GENERAL, DlgItemKind::RadioButton, u"&General", 13, 16, 60, 10},
                   {IDC_FIXED, DlgItemKind::RadioButton, u"&Fixed", 13, 28, 60, 10},
                   {IDC_EXPONENTIAL, DlgItemKind::RadioButton, u"&Exponential", 13, 40, 60, 10},
                   {IDC_CURRENCY, DlgItemKind::RadioButton, u"&Currency", 13, 52, 60, 10},
                   {IDC_PERCENT, DlgItemKind::RadioButton, u"&Percent", 13, 64, 60, 10},
                   {IDC_DIGITS_LABEL, DlgItemKind::Text, u"Decimal &digits:", 86, 16, 60, 8},
                   {IDC_DIGITS, DlgItemKind::Edit, u"", 150, 14, 30, 12},
                   {IDC_DIGITS_SPIN, DlgItemKind::UpDown, nullptr, 180, 14, 10, 12,
                    UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_ALIGNRIGHT},
                   {IDC_THOUSANDS, DlgItemKind::CheckBox, u"&Thousands separator", 86, 32, 100, 10},
                   {-1, DlgItemKind::Text, u"Sample:", 86, 50, 40, 8},
                   {IDC_SAMPLE, DlgItemKind::Text, u"", 86, 62, 137, 10}}};
    if (dateTime) {
        t.items.push_back({IDC_DATETIME, DlgItemKind::RadioButton, u"&Date/Time", 13, 76, 60, 10});
        t.items.push_back({-1, DlgItemKind::Text, u"Date/time &pattern:", 7, 100, 80, 8});
        t.items.push_back({IDC_PATTERN, DlgItemKind::Edit, u"", 7, 110, 216, 12, ES_AUTOHSCROLL});
        t.items.push_back({-1, DlgItemKind::Text, u"&Language:", 7, 128, 40, 8});
        t.items.push_back({IDC_LANGUAGE, DlgItemKind::ComboBox, u"", 50, 126, 130, 100, CBS_DROPDOWNLIST});
        t.items.push_back({IDC_INSERT_LANGUAGE, DlgItemKind::PushButton, u"Insert", 185, 126, 38, 14});
        t.items.push_back({-1, DlgItemKind::Text, u"P&redefined:", 7, 148, 40, 8});
        t.items.push_back({IDC_PATTERNS, DlgItemKind::ComboBox, u"", 50, 146, 130, 100, CBS_DROPDOWNLIST});
        t.items.push_back({IDC_INSERT_PATTERN, DlgItemKind::PushButton, u"Insert", 185, 146, 38, 14});
    }
    return t;
}

const DlgTemplate& NumberPageTemplate(bool dateTime)
{
    // Both templates are built on the first call and last until the program ends, so the
    // references handed to the pages stay valid.
    static const DlgTemplate plain = NumberTemplate(false), withDates = NumberTemplate(true);
    return dateTime ? withDates : plain;
}

const DlgTemplate& AlignmentTemplate()
{
    static const DlgTemplate t{IDD_ALIGNMENT,
                               u"Alignment",
                               230,
                               100,
                               u"MS Shell Dlg",
                               8,
                               {{-1, DlgItemKind::GroupBox, u"Horizontal", 7, 4, 90, 66},
                                {101, DlgItemKind::RadioButton, u"&General", 13, 16, 70, 10},
                                {102, DlgItemKind::RadioButton, u"&Left", 13, 28, 70, 10},
                                {103, DlgItemKind::RadioButton, u"&Center", 13, 40, 70, 10},
                                {104, DlgItemKind::RadioButton, u"&Right", 13, 52, 70, 10}}};
    return t;
}

const DlgTemplate& BackgroundTemplate()
{
    static const DlgTemplate t{
        IDD_BACKGROUND,
        u"Background",
        230,
        100,
        u"MS Shell Dlg",
        8,
        {{IDC_NONE, DlgItemKind::OwnerDrawButton, u"_", 7, 7, 80, 14},
         {IDC_PALETTE, DlgItemKind::Custom, nullptr, 7, 25, 80, 70, WS_TABSTOP | LBS_WANTKEYBOARDINPUT, kPaletteClass},
         {-1, DlgItemKind::Text, u"Sample:", 100, 7, 40, 8},
         {IDC_COLOR_SAMPLE, DlgItemKind::Frame, nullptr, 100, 18, 120, 77, SS_SUNKEN}}};
    return t;
}

QLineEdit* LineEdit(CWnd* item)
{
    return item ? qobject_cast<QLineEdit*>(item->GetWidget()) : nullptr;
}

QCheckBox* CheckBoxOf(CWnd* item)
{
    return item ? qobject_cast<QCheckBox*>(item->GetWidget()) : nullptr;
}

// The "None" button of the Background page: owner-drawn, its state in its text.
class CNoneButton : public CButton {
public:
    void DrawItem(LPDRAWITEMSTRUCT item) override
    {
        CDC* dc = mfcwnd::DCFromHandle(item->hDC);
        if (!dc) return;
        // The window text is not the caption: it holds the state, "!" for on and "_" for off,
        // which SetNone writes and NoneOn reads. That is why the caption is drawn from a literal
        // below.
        CString state;
        GetWindowText(state);
        RECT r = item->rcItem;
        dc->FillSolidRect(r, mfcwnd::SystemColor(COLOR_BTNFACE));
        DrawEdge(dc, &r, state == u"!" ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(mfcwnd::SystemColor(COLOR_BTNTEXT));
        RECT text = item->rcItem;
        dc->DrawText(u"None", &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (item->itemState & ODS_FOCUS) {
            RECT focus{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
            DrawFocusRect(dc, &focus);
        }
    }

protected:
    // Down and Page Down go to the palette and select its caret cell.
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override
    {
        if (key == VK_DOWN || key == VK_NEXT) {
            if (CWnd* parent = GetParent())
                if (CWnd* palette = parent->GetDlgItem(IDC_PALETTE)) {
                    palette->SetFocus();
                    palette->SendMessage(LB_SETCURSEL, static_cast<WPARAM>(palette->SendMessage(LB_GETCARETINDEX)));
                }
            return;
        }
        CButton::OnKeyDown(key, repeat, flags);
    }
};

// The index is the number the sheet's constructor gives each page: 0 Number, 1 Alignment, 2
// Background. The handler lives for one message, and what has to last is kept in CellFormatData.
std::unique_ptr<CellFormatDlgHandler> MakeHandler(CFormatPage* page, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (page->Index()) {
    case 0: return std::make_unique<NumFormatDlgHandler>(page, message, wParam, lParam);
    case 1: return std::make_unique<AlignmentDlgHandler>(page, message, wParam, lParam);
    default: return std::make_unique<ColorDlgHandler>(page, message, wParam, lParam);
    }
}

// Runs one message of a page inside the page's exception guard.
template <typename Fn>
auto Guarded(Fn&& fn, decltype(fn()) failed) -> decltype(fn())
{
    // An exception is reported here and turned into the caller's failed value, so it doesn't
    // travel on through the message code. fn has to return a value, hence the ", true" that
    // callers put after a void call.
    try {
        return fn();
    } catch (...) {
        ReportCurrentException(kFormatDlgSource, __LINE__);
        return failed;
    }
}

}  // namespace

int& FormatSheetStartPage()
{
    // wlFormatCellsSheet stores the last active page here after an OK, and the next sheet opens on
    // it; a cancelled sheet leaves it as it was.
    static int page = 0;
    return page;
}

int TypeButton(int numberType)
{
    // Types and buttons are not in the same order: type 4 is Date/Time with button 106, while type
    // 5 is Percent with button 105. A fixed offset would therefore mix the two up, and ButtonType
    // has to stay the exact inverse of this table. Any other type throws.
    switch (numberType) {
    case 0: return IDC_GENERAL;
    case 1: return IDC_FIXED;
    case 2: return IDC_EXPONENTIAL;
    case 3: return IDC_CURRENCY;
    case 4: return IDC_DATETIME;
    case 5: return IDC_PERCENT;
    default: ThrowInternal(kFormatDlgSource, __LINE__);
    }
}

int ButtonType(int button)
{
    switch (button) {
    case IDC_GENERAL: return 0;
    case IDC_FIXED: return 1;
    case IDC_EXPONENTIAL: return 2;
    case IDC_CURRENCY: return 3;
    case IDC_DATETIME: return 4;
    case IDC_PERCENT: return 5;
    default: ThrowInternal(kFormatDlgSource, __LINE__);
    }
}

int AlignmentButton(int alignment)
{
    if (alignment < 0 || alignment > 3) ThrowInternal(kFormatDlgSource, __LINE__);
    // Alignments 0 to 3 are buttons 101 to 104, so 2 gives 103, Center.
    return 101 + alignment;
}

int ButtonAlignment(int button)
{
    if (button < 101 || button > 104) ThrowInternal(kFormatDlgSource, __LINE__);
    return button - 101;
}

// ---- pages and sheet ----

IMPLEMENT_DYNAMIC(CFormatPage, CPropertyPage)
IMPLEMENT_DYNAMIC(CFormatCellsSheet, CPropertySheet)

CFormatPage::CFormatPage(CFormatCellsSheet* sheet, int index, const DlgTemplate& dialogTemplate)
    : CPropertyPage(dialogTemplate), m_sheet(sheet), m_index(index)
{
}

CellFormatData& CFormatPage::Data() const
{
    return m_sheet->m_data;
}

bool CFormatPage::Save()
{
    // An exception counts as a refusal, which keeps the user on this page just as a rejected value
    // does.
    return Guarded([&] { return MakeHandler(this, WM_NOTIFY, 0, 0)->SavePage(); }, false);
}

BOOL CFormatPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    SetDlgCtrlID(static_cast<int>(GetTemplate().id));
    Guarded([&] { return MakeHandler(this, WM_INITDIALOG, 0, 0)->InitDialog(), true; }, false);
    return TRUE;
}

BOOL CFormatPage::OnSetActive()
{
    // the page being left keeps the sheet while it refuses its values
    if (m_sheet->m_refusing) return TRUE;  // back on the page that refused: it keeps what it shows
    // At this point m_current still names the page being left. It is saved before this page loads
    // because both work on the same data; a page without a window has no controls to read and is
    // passed over.
    if (m_sheet->m_current >= 0 && m_sheet->m_current != m_index) {
        CFormatPage* left = m_sheet->Page(m_sheet->m_current);
        if (left && left->GetSafeHwnd() && !left->Save()) {
            // The flag has to be up before SetActivePage, which comes back into OnSetActive for
            // the refusing page. Without it LoadPage would overwrite the rejected text with the
            // stored value. m_current isn't moved, so it still names that page.
            m_sheet->m_refusing = true;
            m_sheet->SetActivePage(m_sheet->m_current);
            m_sheet->m_refusing = false;
            return FALSE;
        }
    }
    m_sheet->m_current = m_index;
    Data().activePage = static_cast<std::uint32_t>(m_index);
    Guarded([&] { return MakeHandler(this, WM_NOTIFY, 0, 0)->LoadPage(); }, false);
    // Posted and not sent, so the focus moves after the activation in progress has finished.
    PostMessage(WM_FOCUS_TABS);
    return TRUE;
}

BOOL CFormatPage::OnKillActive()
{
    // OK asks every page; only the active one takes its values
    if (m_sheet->m_current != m_index) return TRUE;
    return Save();
}

BOOL CFormatPage::OnApply()
{
    // OnCancel of the sheet takes this mark back; wlFormatCellsSheet gives nothing out without it.
    Data().confirmed = 1;
    return TRUE;
}

BOOL CFormatPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    Guarded([&] { return MakeHandler(this, WM_COMMAND, wParam, lParam)->Command(id, code), true; }, false);
    return TRUE;
}

BOOL CFormatPage::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    switch (message) {
    case WM_DRAWITEM:
        if (m_index == 2 && lParam)
            Guarded([&] {
                ColorDlgHandler(this, message, wParam, lParam).DrawItem(*reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
                return true;
            }, false);
        if (result) *result = TRUE;
        return TRUE;
    case WM_VKEYTOITEM:
        // The low word of wParam is the key and the high word the caret cell. An answer of -1 asks
        // the list for its default action, so a failure gives that too; -2 says the key has been
        // dealt with.
        if (m_index != 2 || !result) break;
        *result = Guarded([&] {
            return ColorDlgHandler(this, message, wParam, lParam)
                .KeyToItem(LOWORD(static_cast<DWORD_PTR>(wParam)), HIWORD(static_cast<DWORD_PTR>(wParam)));
        }, static_cast<LRESULT>(-1));
        return TRUE;
    case WM_FOCUS_TABS:
        // The page lies somewhere below the tab widget, so the loop climbs the parents to the
        // nearest QTabWidget.
        for (QWidget* w = GetWidget(); w; w = w->parentWidget())
            if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
                if (QWidget* bar = tabs->findChild<QTabBar*>()) bar->setFocus();
                break;
            }
        return TRUE;
    case WM_HELP:
    case WM_CONTEXTMENU:
        if (!result) break;
        *result = Guarded([&] { return MakeHandler(this, message, wParam, lParam)->OnHelp(); }, static_cast<INT_PTR>(FALSE));
        return TRUE;
    default: break;
    }
    return CPropertyPage::OnWndMsg(message, wParam, lParam, result);
}

CFormatCellsSheet::CFormatCellsSheet(CWnd* owner, const CellFormatData& data)
    : CPropertySheet(u"Format Cells", owner, static_cast<UINT>(FormatSheetStartPage())), m_data(data)
{
    // The index given to a page, its place in m_pages and the AddPage order have to agree, since
    // handlers, the start page and m_current all go by that number. The template chosen here also
    // settles date/time support: the handlers tell it from the template's id afterwards.
    m_pages[0] = std::make_unique<CFormatPage>(this, 0, NumberPageTemplate(Wl().dateTimeSupport));
    m_pages[1] = std::make_unique<CFormatPage>(this, 1, AlignmentTemplate());
    m_pages[2] = std::make_unique<CFormatPage>(this, 2, BackgroundTemplate());
    for (auto& page : m_pages) AddPage(page.get());
}

CFormatCellsSheet::~CFormatCellsSheet() = default;

CFormatPage* CFormatCellsSheet::Page(int index) const
{
    return index >= 0 && index < 3 ? m_pages[index].get() : nullptr;
}

BOOL CFormatCellsSheet::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // Help asked of the sheet goes to the current page, whose handler has the topics; without a
    // page window the base class gets it.
    if (message == WM_HELP || message == WM_CONTEXTMENU)
        if (CFormatPage* page = Page(m_current); page && page->GetSafeHwnd()) {
            const LRESULT answer = page->SendMessage(message, wParam, lParam);
            if (result) *result = answer;
            return TRUE;
        }
    return CPropertySheet::OnWndMsg(message, wParam, lParam, result);
}

void CFormatCellsSheet::OnCancel()
{
    m_data.confirmed = 0;
    CPropertySheet::OnCancel();
}

bool wlFormatCellsSheet(CWnd* owner, wks2::WKSFORMAT& format, std::uint32_t& mixed, HWKS sample)
{
    // The sheet works on a copy, and format and mixed are written back just after a confirmed OK.
    // A bit still set in mixed on return means that attribute was left undecided, so its value in
    // format is not a choice of the user. The sample worksheet is not copied: the Number page
    // writes to its cell (0, 0) even if the sheet is cancelled later.
    CellFormatData data;
    data.format = format;
    data.mixed = mixed;
    data.sample = sample;
    CFormatCellsSheet sheet(owner, data);
    const INT_PTR result = sheet.DoModal();
    if (result == -1 || !sheet.m_data.confirmed) return false;
    FormatSheetStartPage() = static_cast<int>(sheet.m_data.activePage);
    format = sheet.m_data.format;
    mixed = sheet.m_data.mixed;
    return true;
}

// ---- handlers ----

CellFormatDlgHandler::CellFormatDlgHandler(CFormatPage* page, UINT message, WPARAM wParam, LPARAM lParam)
    : wlDlgHandler(page->GetSafeHwnd(), message, wParam, lParam), m_page(page), m_data(page->Data()),
      m_helpId(page->GetTemplate().id)
{
}

HWND CellFormatDlgHandler::Window() const
{
    CWnd* sheet = m_page->GetSheet();
    return sheet ? sheet->GetSafeHwnd() : m_dialog;
}

const wlDlgHandler::HelpPair* CellFormatDlgHandler::HelpTable() const
{
    // each control's help is its page's topic
    static const HelpPair number[] = {{IDC_GENERAL, IDD_NUMBER_FORMAT}, {IDC_DIGITS, IDD_NUMBER_FORMAT}, {0, 0}};
    static const HelpPair numberDates[] = {{IDC_GENERAL, IDD_NUMBER_FORMAT_DT}, {IDC_PATTERN, IDD_NUMBER_FORMAT_DT}, {0, 0}};
    static const HelpPair alignment[] = {{101, IDD_ALIGNMENT}, {104, IDD_ALIGNMENT}, {0, 0}};
    static const HelpPair background[] = {{IDC_PALETTE, IDD_BACKGROUND}, {IDC_NONE, IDD_BACKGROUND}, {0, 0}};
    switch (m_helpId) {
    case IDD_NUMBER_FORMAT: return number;
    case IDD_NUMBER_FORMAT_DT: return numberDates;
    case IDD_ALIGNMENT: return alignment;
    default: return background;
    }
}

CWnd* CellFormatDlgHandler::Item(int id) const
{
    // Throws for an id the page doesn't have, so callers use the result without a null test.
    // Controls that just the date/time form has need a DateTime() test first.
    CWnd* item = m_page->GetDlgItem(id);
    if (!item) ThrowInternal(kFormatDlgSource, __LINE__);
    return item;
}

// -- Number

bool NumFormatDlgHandler::DateTime() const
{
    return m_page->GetTemplate().id == IDD_NUMBER_FORMAT_DT;
}

void NumFormatDlgHandler::InitDialog()
{
    DlgItemAs<CSpinButtonCtrl> spin(m_page->GetSafeHwnd(), IDC_DIGITS_SPIN);
    // The arrows stay within 0 to 18, but the edit takes typed text as well, so SavePage checks
    // the same range again; change the two together.
    spin->SetRange32(0, 18);
    if (DateTime())
        if (QLineEdit* pattern = LineEdit(Item(IDC_PATTERN))) pattern->setMaxLength(kPatternLimit);
}

void NumFormatDlgHandler::SetEnabling(int type, bool thousands)
{
    // Types 1, 2, 3 and 5 use decimals; General (0) and Date/Time (4) don't. Date/Time opens the
    // pattern controls and shuts the thousands box. The thousands argument says whether that box
    // may be enabled again: Command passes true after a click, while LoadPage passes false and so
    // leaves it as it is for other types.
    const bool digits = type != 0 && type != 4, dates = type == 4;
    for (int id : {IDC_DIGITS_LABEL, IDC_DIGITS, IDC_DIGITS_SPIN}) Item(id)->EnableWindow(digits);
    if (DateTime())
        for (int id : {int{IDC_PATTERN}, int{IDC_LANGUAGE}, int{IDC_PATTERNS}, int{IDC_INSERT_LANGUAGE}, int{IDC_INSERT_PATTERN}})
            Item(id)->EnableWindow(dates);
    if (dates) Item(IDC_THOUSANDS)->EnableWindow(FALSE);
    else if (thousands) Item(IDC_THOUSANDS)->EnableWindow(TRUE);
}

bool NumFormatDlgHandler::LoadPage()
{
    const HWND page = m_page->GetSafeHwnd();
    const wks2::WKSFORMAT& f = m_data.format;
    // Without date/time support the page has no Date/Time button: such a
    // type stays undecided (the cells keep it) unless another is chosen.
    if (f.numberType == 4 && !DateTime()) m_data.mixed |= MIXED_TYPE;
    if (!(m_data.mixed & MIXED_TYPE)) {
        CheckRadioButton(page, IDC_GENERAL, DateTime() ? IDC_DATETIME : IDC_PERCENT, TypeButton(f.numberType));
        SetEnabling(f.numberType, false);
    } else {
        CheckRadioButton(page, IDC_GENERAL, IDC_DATETIME, 0);
    }
    // Setting the digits text can raise EN_CHANGE, which Command would take for typing: it would
    // clear MIXED_DIGITS and save a page that is half loaded. The flag holds that off, and has to
    // be cleared afterwards or real edits would be ignored.
    m_data.loading = 1;
    if (m_data.mixed & MIXED_DIGITS) Item(IDC_DIGITS)->SetWindowText(u"");
    else {
        shr::GString digits;
        digits.Format(u"%u", static_cast<unsigned>(f.decimals));
        Item(IDC_DIGITS)->SetWindowText(digits);
    }
    m_data.loading = 0;
    if (QCheckBox* box = CheckBoxOf(Item(IDC_THOUSANDS))) {
        // Qt turns tristate on by itself when a box is set to PartiallyChecked, so the other
        // branch has to switch it off again.
        if (m_data.mixed & MIXED_THOUSANDS) box->setCheckState(Qt::PartiallyChecked);
        else {
            box->setTristate(false);
            box->setChecked(f.flags & 1);
        }
    }
    if (DateTime()) {
        // The order matters: FillLanguages takes its choice from the format text, FillPatterns
        // reads the language chosen, and the pattern text goes in last.
        FillLanguages();
        FillPatterns();
        SetPatternText(f.text, 0, 0);
    }
    UpdateSample();
    return true;
}

bool NumFormatDlgHandler::SavePage()
{
    wks2::WKSFORMAT& f = m_data.format;
    if (!(m_data.mixed & MIXED_DIGITS)) {
        // an unsigned number, as the field holds it (no number: 0)
        shr::GString text;
        Item(IDC_DIGITS)->GetWindowText(text);
        text.Trim();
        // Digits are read up to the first other character, and the loop stops once value passes
        // 18, so a long number can't overflow. For "25" value goes 2, 25 and is refused; "12x"
        // gives 12 and an empty field 0.
        unsigned long value = 0;
        for (int i = 0; i < text.GetLength() && text[i] >= u'0' && text[i] <= u'9' && value <= 18; ++i)
            value = value * 10 + static_cast<unsigned long>(text[i] - u'0');
        if (value > 18)
            return ReportFieldWarning(kFormatDlgSource, __LINE__, m_page, IDC_DIGITS, RangeMessageInt(u"Value", 3, 0, 18));
        f.decimals = static_cast<std::uint8_t>(value);
    }
    if (!(m_data.mixed & MIXED_TYPE)) {
        // The old pattern is dropped here and read again at the end if the pattern edit is
        // enabled, as it is for Date/Time. Going from Date/Time to Fixed thus leaves no pattern
        // behind.
        f.text.Empty();
        const int button = GetCheckedRadio(m_page, IDC_GENERAL, DateTime() ? IDC_DATETIME : IDC_PERCENT);
        f.numberType = static_cast<std::uint8_t>(ButtonType(button));
    }
    if (!(m_data.mixed & MIXED_THOUSANDS)) {
        QCheckBox* box = CheckBoxOf(Item(IDC_THOUSANDS));
        // An undecided box contradicts the cleared mixed bit, so Command takes the box out of that
        // state before it saves.
        if (!box || box->checkState() == Qt::PartiallyChecked) ThrowInternal(kFormatDlgSource, __LINE__);
        f.flags = static_cast<std::uint16_t>((f.flags & ~1u) | (box->isChecked() ? 1u : 0u));
    }
    if (DateTime() && Item(IDC_PATTERN)->IsWindowEnabled()) Item(IDC_PATTERN)->GetWindowText(f.text);
    return true;
}

void NumFormatDlgHandler::UpdateSample()
{
    // SavePage brings the page's values into the shared data first, so this does more than refresh
    // the sample. If a value is refused there, the sample stays as it was.
    if (!m_data.sample || !SavePage()) return;
    wks2::WKSFORMAT sample;
    // The format of cell (0, 1) is the base and the result goes to cell (0, 0). So each update
    // starts afresh, and an attribute still undecided shows the base's value; written back to the
    // base, earlier choices would pile up.
    if (!wks2::wksGetCellFormat(m_data.sample, 0, 1, sample)) return;
    const wks2::WKSFORMAT& f = m_data.format;
    if (!(m_data.mixed & MIXED_DIGITS)) sample.decimals = f.decimals;
    if (!(m_data.mixed & MIXED_TYPE)) {
        sample.numberType = f.numberType;
        sample.text = f.text;
    }
    if (!(m_data.mixed & MIXED_THOUSANDS)) sample.flags = static_cast<std::uint16_t>((sample.flags & ~1u) | (f.flags & 1u));
    if (!(m_data.mixed & MIXED_FLAG1)) sample.flags = static_cast<std::uint16_t>((sample.flags & ~2u) | (f.flags & 2u));
    if (!wks2::wksSetCellFormat(m_data.sample, 0, 0, sample)) return;
    char16_t text[101] = {};
    wks2::wksGetFormattedCell(m_data.sample, 0, 0, text, 101);
    Item(IDC_SAMPLE)->SetWindowText(text);
}

void NumFormatDlgHandler::FillLanguages()
{
    DlgItemAs<CComboBox> combo(m_page->GetSafeHwnd(), IDC_LANGUAGE);
    const auto& locales = LocaleList();
    combo->ResetContent();
    for (const LocaleEntry& e : locales) {
        const int at = combo->AddString(e.name + u" - " + LocaleCode(e.lcid));
        combo->SetItemData(at, e.lcid);
    }
    // a code that names no known locale (format texts come from files) selects the application's
    std::uint32_t lcid = GetFirstEmbeddedLocale(m_data.format.text);
    if (lcid == 0 || FindLocale(lcid) < 0) lcid = AppLocaleId();
    // The position in the locale list is used as the position in the box, so the box has to be
    // filled in list order and stay unsorted. If the application's locale is not in the list
    // either, this throws.
    const int index = FindLocale(lcid);
    if (index < 0) ThrowInternal(kFormatDlgSource, __LINE__);
    combo->SetCurSel(index);
}

void NumFormatDlgHandler::FillPatterns()
{
    DlgItemAs<CComboBox> languages(m_page->GetSafeHwnd(), IDC_LANGUAGE);
    DlgItemAs<CComboBox> patterns(m_page->GetSafeHwnd(), IDC_PATTERNS);
    patterns->ResetContent();
    const int selected = languages->GetCurSel();
    if (selected < 0) return;
    for (const shr::GString& p : LocaleDateTimePatterns(static_cast<std::uint32_t>(languages->GetItemData(selected))))
        patterns->AddString(p);
    patterns->SetCurSel(0);
}

void NumFormatDlgHandler::SetPatternText(const shr::GString& text, int selectFrom, int selectTo)
{
    CWnd* edit = Item(IDC_PATTERN);
    edit->SetWindowText(text);
    // The new text makes the old position stale, so it goes to 0; Command sets it again when the
    // edit loses the focus.
    m_data.insertPosition = 0;
    DlgItemAs<CEdit>(m_page->GetSafeHwnd(), IDC_PATTERN)->SetSel(selectFrom, selectTo);
}

void NumFormatDlgHandler::InsertLanguageCode()
{
    DlgItemAs<CComboBox> languages(m_page->GetSafeHwnd(), IDC_LANGUAGE);
    const int selected = languages->GetCurSel();
    if (selected < 0) return;
    const shr::GString code = LocaleCode(static_cast<std::uint32_t>(languages->GetItemData(selected)));
    shr::GString text;
    Item(IDC_PATTERN)->GetWindowText(text);
    if (code.GetLength() + text.GetLength() > kPatternLimit) return QApplication::beep();
    // The code goes in front of the text, so it becomes the first one embedded, which is what
    // FillLanguages looks for when the page loads again.
    SetPatternText(code + text, 0, code.GetLength());
    Item(IDC_PATTERN)->SetFocus();
}

void NumFormatDlgHandler::InsertPattern()
{
    DlgItemAs<CComboBox> patterns(m_page->GetSafeHwnd(), IDC_PATTERNS);
    const int selected = patterns->GetCurSel();
    if (selected < 0) return;
    CString pattern;
    patterns->GetLBText(selected, pattern);
    if (pattern.IsEmpty()) return;
    shr::GString text;
    Item(IDC_PATTERN)->GetWindowText(text);
    // Clicking the button takes the focus from the edit, so the position saved at EN_KILLFOCUS is
    // used, cut to the length of the text.
    const int at = static_cast<int>(std::min<std::uint64_t>(m_data.insertPosition, static_cast<std::uint64_t>(text.GetLength())));
    shr::GString inserted = pattern;
    // Spaces part the new pattern from its neighbours. With "hh:mm" in the edit and "d/M" to
    // insert, position 0 gives "d/M hh:mm" and position 5 gives "hh:mm d/M"; in between, both
    // spaces are added.
    if (at > 0) inserted = u" " + inserted;
    if (at < text.GetLength()) inserted += u" ";
    std::u16string buffer = text.str();
    if (InsertText(buffer, inserted, at, kPatternLimit + 1) == 0) return QApplication::beep();
    SetPatternText(shr::GString(buffer), at, at + inserted.GetLength());
    Item(IDC_PATTERN)->SetFocus();
}

void NumFormatDlgHandler::Command(int id, UINT code)
{
    switch (id) {
    case IDC_GENERAL:
    case IDC_FIXED:
    case IDC_EXPONENTIAL:
    case IDC_CURRENCY:
    case IDC_PERCENT:
    case IDC_DATETIME:
        if (code != BN_CLICKED) return;
        // The bit goes before UpdateSample, whose SavePage would otherwise pass over the type just
        // clicked.
        m_data.mixed &= ~MIXED_TYPE;
        SetEnabling(ButtonType(id), true);
        UpdateSample();
        return;
    case IDC_THOUSANDS:
        if (code != BN_CLICKED) return;
        if (QCheckBox* box = CheckBoxOf(Item(IDC_THOUSANDS))) {
            // from the undecided state a click checks the box; then it toggles
            const bool checked = box->checkState() != Qt::Unchecked;
            box->setTristate(false);
            box->setChecked(checked);
        }
        m_data.mixed &= ~MIXED_THOUSANDS;
        UpdateSample();
        return;
    case IDC_DIGITS:
        if (code != EN_CHANGE || m_data.loading) return;
        m_data.mixed &= ~MIXED_DIGITS;
        UpdateSample();
        return;
    case IDC_PATTERN:
        if (code == EN_CHANGE) UpdateSample();
        // With a selection its start counts, so a pattern inserted next goes in front of the
        // selected text and doesn't replace it.
        if (code == EN_KILLFOCUS)
            if (QLineEdit* edit = LineEdit(Item(IDC_PATTERN)))
                m_data.insertPosition = static_cast<std::uint64_t>(edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition());
        return;
    case IDC_LANGUAGE:
        if (code == CBN_SELCHANGE) FillPatterns();
        return;
    case IDC_INSERT_LANGUAGE:
        InsertLanguageCode();
        UpdateSample();
        return;
    case IDC_INSERT_PATTERN:
        InsertPattern();
        UpdateSample();
        return;
    default:
        if (code == BN_CLICKED || code == EN_CHANGE) UpdateSample();
        return;
    }
}

// -- Alignment

bool AlignmentDlgHandler::LoadPage()
{
    const HWND page = m_page->GetSafeHwnd();
    // Cells that differ show no button checked, and SavePage leaves the alignment alone until a
    // click clears the bit.
    if (m_data.mixed & MIXED_ALIGNMENT) CheckRadioButton(page, 101, 104, 0);
    else CheckRadioButton(page, 101, 104, AlignmentButton(m_data.format.alignment));
    return true;
}

bool AlignmentDlgHandler::SavePage()
{
    if (!(m_data.mixed & MIXED_ALIGNMENT))
        m_data.format.alignment = static_cast<std::uint16_t>(ButtonAlignment(GetCheckedRadio(m_page, 101, 104)));
    return true;
}

void AlignmentDlgHandler::Command(int id, UINT code)
{
    if (id >= 101 && id <= 104 && code == BN_CLICKED) m_data.mixed &= ~MIXED_ALIGNMENT;
}

// -- Background

void ColorDlgHandler::InitDialog()
{
    CWnd* palette = Item(IDC_PALETTE);
    // KeyToItem takes cells 0 to 3 for the edge next to the None button, so a new layout here
    // affects that bound too.
    palette->SendMessage(PM_SETLAYOUT, 0, MAKELONG(5, 4));
    palette->SendMessage(PM_SETCOUNT, Wl().backgroundPalette.size());
    auto* none = new CNoneButton;
    // A failed attach leaves no widget whose end would delete the button, so it is deleted before
    // the throw.
    if (!none->SubclassDlgItem(IDC_NONE, m_page)) {
        delete none;
        ThrowInternal(kFormatDlgSource, __LINE__);
    }
    // the button lives as long as its widget
    QObject::connect(none->GetWidget(), &QObject::destroyed, [none] { delete none; });
    if (m_data.mixed & MIXED_BACKGROUND) {
        SetNone(false);
        palette->SendMessage(LB_SETCURSEL, static_cast<WPARAM>(-1));
    }
}

bool ColorDlgHandler::NoneOn() const
{
    CString state;
    Item(IDC_NONE)->GetWindowText(state);
    return state == u"!";
}

void ColorDlgHandler::SetNone(bool on)
{
    Item(IDC_NONE)->SetWindowText(on ? u"!" : u"_");
    Item(IDC_NONE)->Invalidate();
}

void ColorDlgHandler::ClickNone()
{
    // None and a palette cell exclude each other: the palette's selection is dropped here, and
    // Command turns None off when a cell is picked. LoadPage and KeyToItem come through here too,
    // so the state is the same whether None came from the data, a click or a key.
    SetNone(true);
    Item(IDC_PALETTE)->SendMessage(LB_SETCURSEL, static_cast<WPARAM>(-1));
    m_data.mixed &= ~MIXED_BACKGROUND;
    ShowSample();
}

COLORREF ColorDlgHandler::NoColor() const
{
    QWidget* page = m_page->GetWidget();
    return page ? mfcwnd::FromQColor(page->palette().color(QPalette::Window)) : mfcwnd::SystemColor(COLOR_WINDOW);
}

void ColorDlgHandler::ShowSample()
{
    const LRESULT selected = Item(IDC_PALETTE)->SendMessage(LB_GETCURSEL);
    const auto& colors = Wl().backgroundPalette;
    COLORREF color = NoColor();
    // None or no selection shows the page's own colour, and a cell past the end of the palette the
    // custom colour. With 20 palette colours, for example, cells 0 to 19 are the palette and 20 is
    // the custom one.
    if (!NoneOn() && selected >= 0)
        color = static_cast<std::size_t>(selected) < colors.size() ? colors[static_cast<std::size_t>(selected)] : m_data.customColor;
    if (QWidget* sample = Item(IDC_COLOR_SAMPLE)->GetWidget()) {
        QPalette p = sample->palette();
        p.setColor(QPalette::Window, mfcwnd::ToQColor(color));
        sample->setPalette(p);
        sample->setAutoFillBackground(true);
        sample->update();
    }
}

bool ColorDlgHandler::LoadPage()
{
    CWnd* palette = Item(IDC_PALETTE);
    const auto& colors = Wl().backgroundPalette;
    const std::uint32_t color = m_data.format.background;
    // The mixed case has to be tested first, since SavePage leaves kNoBackground in the format
    // while nothing is selected. Tested the other way round, ClickNone would clear the bit and
    // decide for None without the user.
    if (m_data.mixed & MIXED_BACKGROUND) {
        SetNone(false);
        palette->SendMessage(LB_SETCURSEL, static_cast<WPARAM>(-1));
    } else if (color == kNoBackground) {
        ClickNone();
    } else {
        const auto at = std::find(colors.begin(), colors.end(), color);
        std::size_t index = static_cast<std::size_t>(at - colors.begin());
        if (at == colors.end()) {
            // a colour of its own: one more cell shows it
            m_data.customColor = color;
            // The extra cell has to exist before LB_SETCURSEL can pick it; DrawItem paints it with
            // customColor.
            palette->SendMessage(PM_SETCOUNT, colors.size() + 1);
            index = colors.size();
        }
        SetNone(false);
        palette->SendMessage(LB_SETCURSEL, index);
    }
    ShowSample();
    return true;
}

bool ColorDlgHandler::SavePage()
{
    const LRESULT selected = Item(IDC_PALETTE)->SendMessage(LB_GETCURSEL);
    const auto& colors = Wl().backgroundPalette;
    if (NoneOn() || selected < 0) m_data.format.background = kNoBackground;
    else if (static_cast<std::size_t>(selected) >= colors.size()) m_data.format.background = m_data.customColor;
    else m_data.format.background = colors[static_cast<std::size_t>(selected)];
    return true;
}

void ColorDlgHandler::Command(int id, UINT code)
{
    if (id == IDC_PALETTE && code == LBN_SELCHANGE) {
        SetNone(false);
        m_data.mixed &= ~MIXED_BACKGROUND;
        ShowSample();
    } else if (id == IDC_NONE && code == BN_CLICKED) {
        ClickNone();
    }
}

void ColorDlgHandler::DrawItem(const DRAWITEMSTRUCT& item)
{
    if (item.CtlID != IDC_PALETTE) return;
    CDC* dc = mfcwnd::DCFromHandle(item.hDC);
    if (!dc) return;
    const auto& colors = Wl().backgroundPalette;
    const COLORREF color = item.itemID < colors.size() ? colors[item.itemID] : m_data.customColor;
    dc->FillSolidRect(item.rcItem, color);
}

LRESULT ColorDlgHandler::KeyToItem(UINT key, int caret)
{
    // From cells 0 to 3, Up or Page Up leaves the palette for the None button and switches it on,
    // the counterpart of the button's OnKeyDown. The answer -2 keeps the list from acting on the
    // key as well.
    if ((key == VK_UP || key == VK_PRIOR) && caret >= 0 && caret <= 3) {
        ClickNone();
        Item(IDC_NONE)->SetFocus();
        return -2;
    }
    return -1;
}

}  // namespace wkslib2
