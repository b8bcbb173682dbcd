/*
 * Runs a property sheet over four held attributes. DoModal converts them to the library's page
 * data and gives each page a copy; TakeChangedPages converts back those pages whose change mask is
 * set. Apply does this while the sheet is open, so a later Cancel leaves the attributes as last
 * applied. The Edit functions wrap one run: they copy the attribute in and copy it out after IDOK.
 */
#include "AttrProps.h"

#include "objects/AttrConvert.h"
#include "objects/AttrServices.h"

#include <plvc/LibraryState.h>

IMPLEMENT_DYNAMIC(CAttrProps, CPropertySheet)

BEGIN_MESSAGE_MAP(CAttrProps, CPropertySheet)
ON_COMMAND(ID_APPLY_NOW, OnApplyNow)
END_MESSAGE_MAP()

namespace {

CString CaptionOf(UINT id)
{
    CString caption;
    caption.LoadString(id);
    return caption;
}

}  // namespace

CAttrProps::CAttrProps(UINT captionId, CWnd* parent, UINT selectPage)
    : CPropertySheet(CaptionOf(captionId), parent, selectPage)
{
    m_bApplyButton = true;
}

CAttrProps::CAttrProps(LPCTSTR caption, UINT pages, bool noApply, CWnd* parent, UINT selectPage)
    : CPropertySheet(caption, parent, selectPage)
{
    m_bApplyButton = !noApply;
    // The order of these tests is the order of the tabs, however the flags are combined: 0x12 puts
    // the fill page at 0 and the combined page at 1. selectPage counts in that order.
    if (pages & PAGE_LINE) AddPage(&m_LinePage);
    if (pages & PAGE_FILL) AddPage(&m_FillPage);
    if (pages & PAGE_TEXT) AddPage(&m_FontPage);
    if (pages & PAGE_SYMBOL) AddPage(&m_MarkerPage);
    if (pages & PAGE_LINE_FILL) AddPage(&m_LineFillPage);
}

CAttrProps::~CAttrProps() = default;

INT_PTR CAttrProps::DoModal()
{
    const CLineDataPX line(m_LineAttr);
    const CFillData fill(m_FillAttr);
    const CFontData font(m_TextAttr);
    const CMarkerData marker(m_MarkerAttr);

    PrepareAttributePages();

    m_LinePage.m_data = line;
    m_LinePage.m_endStyles = m_bLineEndStyles;
    m_FillPage.m_data = fill;
    m_FontPage.m_data = font;
    m_FontPage.m_alignMask = m_bTextAlignment ? 3 : 0;
    m_LineFillPage.m_line = line;
    m_LineFillPage.m_endStyles = m_bLineEndStyles;
    m_LineFillPage.m_fill = fill;
    if (!m_strLineFillTitle.IsEmpty()) m_LineFillPage.SetTitle(m_strLineFillTitle);
    m_MarkerPage.m_data = marker;
    m_MarkerPage.m_enableSize = m_bSymbolSize;
    m_MarkerPage.m_enableColor = m_bSymbolColour;

    const INT_PTR result = CPropertySheet::DoModal();
    if (result != IDOK && !m_bApplyOnCancel) return IDCANCEL;
    // The masks are left set, so the caller can still see after OK which pages were changed.
    TakeChangedPages(false);
    return IDOK;
}

BOOL CAttrProps::OnInitDialog()
{
    CPropertySheet::OnInitDialog();
    // Comes after the base call, so the position asked for is set last. The test looks at x alone:
    // with -999 there, y is ignored.
    if (m_nPosX != -999) SetWindowPos(nullptr, m_nPosX, m_nPosY, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    return TRUE;
}

void CAttrProps::OnApplyNow()
{
    CPropertyPage* active = GetPage(GetActiveIndex());
    // A refused value ends Apply before anything is taken over. A page without a window has no
    // controls to read, so it is passed by.
    if (active && active->GetSafeHwnd() && !active->UpdateData(TRUE)) return;
    CPropertySheet::OnApplyNow();
    TakeChangedPages(true);
}

// An unchanged page must not be written back: the fill pages hold no gradient, so that would drop
// the one in the held fill. The combined page comes last, so its line and fill win over those of
// the single pages when both changed.
void CAttrProps::TakeChangedPages(bool clear)
{
    if (m_LinePage.m_changed) {
        m_LineAttr = CLineAttr(m_LinePage.m_data);
        if (clear) m_LinePage.m_changed = 0;
    }
    if (m_FillPage.m_changed) {
        m_FillAttr = CFillAttr(m_FillPage.m_data);
        if (clear) m_FillPage.m_changed = 0;
    }
    if (m_FontPage.m_changed) {
        m_TextAttr.FromFontData(m_FontPage.m_data);
        if (clear) m_FontPage.m_changed = 0;
    }
    if (m_MarkerPage.m_changed) {
        m_MarkerAttr.FromMarkerData(m_MarkerPage.m_data);
        if (clear) m_MarkerPage.m_changed = 0;
    }
    if (m_LineFillPage.m_lineChanged) {
        m_LineAttr = CLineAttr(m_LineFillPage.m_line);
        if (clear) m_LineFillPage.m_lineChanged = 0;
    }
    if (m_LineFillPage.m_fillChanged) {
        m_FillAttr = CFillAttr(m_LineFillPage.m_fill);
        if (clear) m_LineFillPage.m_fillChanged = 0;
    }
}

void PrepareAttributePages()
{
    plotix::IAttrServices& services = plotix::AttrServices();
    plvc::SetLogPerInch(1000000);
    plvc::SetPageUnits(services.GetPageUnits());
    plvc::SetDisplayLogPerInch(services.GetDisplayLogPerInch());
}

bool EditLineAttr(CLineAttr& attr, CWnd* parent, bool endStyles)
{
    CAttrProps sheet(u"Line Properties", CAttrProps::PAGE_LINE, true, parent);
    sheet.m_LineAttr = attr;
    sheet.m_bLineEndStyles = endStyles;
    // The sheet worked on its own copy, so attr is untouched up to here. It has no Apply button,
    // so OK is the one way to take changes over.
    if (sheet.DoModal() != IDOK) return false;
    attr = sheet.m_LineAttr;
    return true;
}

bool EditFillAttr(CFillAttr& attr, CWnd* parent)
{
    CAttrProps sheet(u"Fill Properties", CAttrProps::PAGE_FILL, true, parent);
    sheet.m_FillAttr = attr;
    if (sheet.DoModal() != IDOK) return false;
    attr = sheet.m_FillAttr;
    return true;
}

bool EditTextAttr(CTextAttr& attr, CWnd* parent, bool alignment, const CString& caption)
{
    CAttrProps sheet(caption, CAttrProps::PAGE_TEXT, true, parent);
    sheet.m_TextAttr = attr;
    sheet.m_bTextAlignment = alignment;
    if (sheet.DoModal() != IDOK) return false;
    attr = sheet.m_TextAttr;
    return true;
}

bool EditMarkerAttr(CMarkerAttr& attr, const CString& caption)
{
    CAttrProps sheet(caption, CAttrProps::PAGE_SYMBOL, true);
    sheet.m_MarkerAttr = attr;
    if (sheet.DoModal() != IDOK) return false;
    attr = sheet.m_MarkerAttr;
    return true;
}
