/*
 * Colours a tab control's background from a solid button-face brush, handed to the Qt widget's
 * palette just before the base class finishes subclassing.
 */
#include "PlxTabCtrl.h"

#include <QPalette>
#include <QWidget>

IMPLEMENT_DYNAMIC(CPlxTabCtrl, CTabCtrl)

CPlxTabCtrl::CPlxTabCtrl() { m_Brush.CreateSolidBrush(GetSysColor(COLOR_BTNFACE)); }

CPlxTabCtrl::~CPlxTabCtrl() { m_Brush.DeleteObject(); }

void CPlxTabCtrl::DrawItem(void*) {}

COLORREF CPlxTabCtrl::GetBackgroundColor() const
{
    QColor c;
    if (mfcwnd::BrushColor(m_Brush.GetSafeHandle(), c)) return mfcwnd::FromQColor(c);
    return GetSysColor(COLOR_BTNFACE);
}

void CPlxTabCtrl::PreSubclassWindow()
{
    // the background behind the tabs: the button face, whatever the parent's
    if (QWidget* w = GetWidget()) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, mfcwnd::ToQColor(GetBackgroundColor()));
        w->setPalette(pal);
        // Without this Qt does not fill a child widget with its own Window colour.
        w->setAutoFillBackground(true);
    }
    CTabCtrl::PreSubclassWindow();
}
