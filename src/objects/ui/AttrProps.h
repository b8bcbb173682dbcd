// The attribute property sheet: a line, a fill, a text and a symbol
// attribute edited on the common library's pages. The caller fills the
// held attributes, runs the sheet and reads them back; OK, Apply (and
// Cancel when asked) take over every page the operator changed.
#pragma once

#include "objects/FillAttr.h"
#include "objects/LineAttr.h"
#include "objects/MarkerAttr.h"
#include "objects/TextAttr.h"

#include <plvc/FillPropPage.h>
#include <plvc/FontAttrib.h>
#include <plvc/LineFillPage.h>
#include <plvc/LinePropPage.h>
#include <plvc/MarkerPicker.h>

#include <mfcwnd/PropertySheet.h>

class CAttrProps : public CPropertySheet {
    DECLARE_DYNAMIC(CAttrProps)
    DECLARE_MESSAGE_MAP()
public:
    // Which pages the second constructor adds, in this order.
    enum : UINT {
        PAGE_LINE = 0x01,
        PAGE_FILL = 0x02,
        PAGE_TEXT = 0x04,
        PAGE_SYMBOL = 0x08,
        PAGE_LINE_FILL = 0x10,
    };
    // No page is added; the caller adds those it wants.
    CAttrProps(UINT captionId, CWnd* parent = nullptr, UINT selectPage = 0);
    CAttrProps(LPCTSTR caption, UINT pages, bool noApply = false, CWnd* parent = nullptr, UINT selectPage = 0);
    ~CAttrProps() override;

    // IDOK, or IDCANCEL with the held attributes as they were (IDOK when
    // cancelled with m_bApplyOnCancel).
    INT_PTR DoModal();

    CLineAttr m_LineAttr;
    CFillAttr m_FillAttr;
    CTextAttr m_TextAttr;
    CMarkerAttr m_MarkerAttr;
    // Where the sheet opens on the screen; -999 in x: centred.
    int m_nPosX = -999;
    int m_nPosY = -999;
    bool m_bLineEndStyles = true;
    bool m_bTextAlignment = true;
    bool m_bSymbolSize = true;
    bool m_bSymbolColour = true;
    bool m_bApplyOnCancel = false;

    plvc::CLinePropPage m_LinePage{true, -1, 30};
    plvc::CFillPropPage m_FillPage{2100};
    plvc::CFontPropPage m_FontPage{-1};
    plvc::CMarkerPropPage m_MarkerPage{-1};
    plvc::CLineFillPage m_LineFillPage{-1, 30};
    // The combined page's tab title; empty: its own.
    CString m_strLineFillTitle;

protected:
    BOOL OnInitDialog() override;
    void OnApplyNow();

private:
    // Every page with changes into the held attributes; `clear` empties their masks.
    void TakeChangedPages(bool clear);
};

// Gives the attribute library the program's logical units per inch, page
// units and display resolution, which its pages measure with; before any
// of its pages opens.
void PrepareAttributePages();

// One attribute edited on its page of the sheet; true, with the attribute
// changed when the operator changed it, after OK.
bool EditLineAttr(CLineAttr& attr, CWnd* parent = nullptr, bool endStyles = true);
bool EditFillAttr(CFillAttr& attr, CWnd* parent = nullptr);
bool EditTextAttr(CTextAttr& attr, CWnd* parent = nullptr, bool alignment = true,
                  const CString& caption = CString(u"Text Properties"));
// A symbol attribute on the symbol page, under the given caption.
bool EditMarkerAttr(CMarkerAttr& attr, const CString& caption);
