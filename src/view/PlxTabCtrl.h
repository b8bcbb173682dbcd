// A tab control that paints the button-face colour behind its tabs,
// whatever the parent's background.
#pragma once

#include <mfcwnd/Gdi.h>
#include <mfcwnd/TabCtrl.h>

class CPlxTabCtrl : public CTabCtrl {
    DECLARE_DYNAMIC(CPlxTabCtrl)
public:
    CPlxTabCtrl();
    ~CPlxTabCtrl() override;
    // Owner drawing of a tab: nothing.
    virtual void DrawItem(void* drawItemStruct);
    COLORREF GetBackgroundColor() const;

protected:
    void PreSubclassWindow() override;
    CBrush m_Brush;
};
