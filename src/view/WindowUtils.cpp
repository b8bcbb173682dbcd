/*
 * Free helper functions and one scope guard that query or change a window, menu, font list or
 * device context handed in by the caller. They keep no state between calls and do not call each
 * other. Pointer arguments may be null: a helper then does nothing, or answers -1 or FALSE.
 */
#include "WindowUtils.h"

#include <mfcwnd/Controls.h>
#include <mfcwnd/Gdi.h>
#include <mfcwnd/Menu.h>

#include <QFontDatabase>
#include <QPalette>
#include <QWidget>
#include <QString>

#include <algorithm>
#include <iterator>

void FillWithButtonFace(CWnd& window)
{
    QWidget* w = window.GetWidget();
    if (!w) return;
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, mfcwnd::ToQColor(GetSysColor(COLOR_BTNFACE)));
    w->setPalette(palette);
    w->setAutoFillBackground(true);
}

void SetComboDropDownHeight(CComboBox* combo, int items)
{
    if (!combo || !combo->GetSafeHwnd()) return;
    // The height covers the closed field (item -1), the rows of the list and the borders: a field
    // of 16, 8 rows of 15 and an edge of 2 give 16 + 120 + 8 = 144.
    const int height = combo->GetItemHeight(-1) + items * combo->GetItemHeight(0) + 4 * GetSystemMetrics(SM_CYEDGE);
    RECT client{};
    combo->GetClientRect(&client);
    combo->SetWindowPos(nullptr, 0, 0, client.right - client.left, height, SWP_NOMOVE | SWP_NOZORDER);
}

bool IsFontAvailable(const CString& faceName)
{
    if (faceName.IsEmpty()) return false;
    const QString face = QString::fromUtf16(faceName.GetString(), faceName.GetLength());
    QFontDatabase fonts;
    // Faces offered by more than one foundry are listed as "Face [foundry]".
    for (const QString& family : fonts.families()) {
        // The space and bracket keep longer names out: "Sans" matches "Sans [x]" but not "Sans
        // Serif". A match without 12 points does not end the search, as another foundry's face may
        // have them.
        if (family.compare(face, Qt::CaseInsensitive) != 0 && !family.startsWith(face + QStringLiteral(" ["), Qt::CaseInsensitive))
            continue;
        // Every scalable face has 12 points; a bitmap face must offer them.
        if (fonts.isScalable(family) || fonts.pointSizes(family).contains(12)) return true;
    }
    return false;
}

ScopedNoRedraw::ScopedNoRedraw(CWnd* window) : m_window(window)
{
    if (m_window) m_window->SendMessage(WM_SETREDRAW, FALSE);
}

ScopedNoRedraw::~ScopedNoRedraw()
{
    if (m_window) m_window->SendMessage(WM_SETREDRAW, TRUE);
}

int FindMenuItemByText(CMenu* menu, const CString& text)
{
    if (!menu) return -1;
    const int count = GetMenuItemCount(menu->GetSafeHmenu());
    for (int i = 0; i < count; ++i) {
        WCHAR buffer[80] = {};
        // The 80 includes the closing null, so an item's text is cut to 79 characters and a longer
        // `text` is not found.
        const int n = GetMenuStringW(menu->GetSafeHmenu(), static_cast<UINT>(i), buffer, 80, MF_BYPOSITION);
        if (CString(std::u16string(buffer, static_cast<std::size_t>(std::max(n, 0)))) == text) return i;
    }
    return -1;
}

BOOL OnToolTipNeedText(NMHDR* header, LRESULT* result)
{
    if (!header || header->code != TTN_NEEDTEXTW) return FALSE;
    auto* tip = reinterpret_cast<TOOLTIPTEXTW*>(header);
    UINT_PTR id = header->idFrom;
    if (tip->uFlags & TTF_IDISHWND) id = static_cast<UINT_PTR>(GetDlgCtrlID(reinterpret_cast<HWND>(header->idFrom)));
    if (id == 0) return FALSE;
    CString text;
    if (!text.LoadString(static_cast<UINT>(id))) return FALSE;
    const auto n = std::min<std::size_t>(static_cast<std::size_t>(text.GetLength()), std::size(tip->szText) - 1);
    std::copy_n(text.GetString(), n, tip->szText);
    tip->szText[n] = 0;
    // `text` is local, so the tooltip is pointed at the copy in its own structure, which outlives
    // this call.
    tip->lpszText = tip->szText;
    if (result) *result = 0;
    SetWindowPos(header->hwndFrom, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    return TRUE;
}

void ResetDeviceMapping(CDC* dc)
{
    if (!dc) return;
    dc->SetMapMode(MM_TEXT);
    dc->SetWindowOrg(0, 0);
    dc->SetViewportOrg(0, 0);
    dc->SetWindowExt(1, 1);
    dc->SetViewportExt(1, 1);
}

void DrawXorRect(CDC* dc, const RECT& rect)
{
    if (!dc) return;
    dc->SetBkMode(TRANSPARENT);
    CPen dotted(PS_DOT, 0, 0x800000);
    CPen* old = dc->SelectObject(&dotted);
    dc->SetROP2(R2_NOTXORPEN);
    const POINT outline[5] = {{rect.left, rect.top},
                              {rect.right, rect.top},
                              {rect.right, rect.bottom},
                              {rect.left, rect.bottom},
                              {rect.left, rect.top}};
    dc->Polyline(outline, 5);
    // The pen is local and must leave the device context before it is destroyed.
    dc->SelectObject(old);
}
