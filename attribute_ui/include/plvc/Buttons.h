// The library's picker buttons: owner-drawn push buttons that show their
// value inside a 3-D frame. C3DButton draws the frame and hands the inner
// rectangle on; CDropButton adds a drop-down arrow and opens its drop-down
// on a click or the Space key, telling the parent (WM_NOTIFY code 1) after
// the drop-down closed with a change; CLineButton shows a line sample and
// CMarkerButton a symbol. All of them subclass a template's owner-drawn button.
#pragma once

#include <plvc/FontBundles.h>
#include <plvc/LineData.h>

#include <mfcwnd/Controls.h>
#include <mfcwnd/OwnerDraw.h>

namespace plvc {

class CLineStyleTable;

// The notification code of a changed value.
constexpr UINT BN_VALUECHANGED = 1;

class C3DButton : public CButton {
    DECLARE_DYNAMIC(C3DButton)
public:
    C3DButton() = default;
    ~C3DButton() override = default;
    // Draws the frame; the record's rectangle becomes the inner rectangle
    // (clipped to), where derived classes paint their value.
    void DrawItem(LPDRAWITEMSTRUCT drawItem) override;
};

class CDropButton : public C3DButton {
    DECLARE_DYNAMIC(CDropButton)
public:
    CDropButton() = default;
    ~CDropButton() override = default;
    void DrawItem(LPDRAWITEMSTRUCT drawItem) override;
    // Opens the drop-down; true when the value changed. The base opens nothing.
    virtual bool DoDropDown() { return false; }
    // Puts the drop-down's top-left corner at the button's lower-left one,
    // shifted left when it would reach past the virtual screen's width.
    void PositionDropDown(CWnd* dropDown);
    bool IsDropped() const { return m_dropped; }

protected:
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
    // Sends WM_NOTIFY with the code to the parent; returns when it was handled.
    void SendNotification(UINT code);

private:
    void Drop();
    bool m_dropped = false;
};

// The drop-down arrow in the inner rectangle (four rows of 7, 5, 3 and 1
// pixels ending 8 pixels left of its right edge).
void DrawDropArrow(CDC* dc, const RECT& inner);
// Where a drop-down of the given width goes below a button (screen coordinates).
CPoint DropDownPosition(const CRect& button, int dropDownWidth, int screenWidth);

class CLineButton : public C3DButton {
    DECLARE_DYNAMIC(CLineButton)
public:
    CLineButton() = default;
    ~CLineButton() override = default;
    void DrawItem(LPDRAWITEMSTRUCT drawItem) override;
    // The table draws dashed and complex styles; null: the library's global one.
    void SetLine(const CLineData& line, CLineStyleTable* table);
    // Redraws the button (the line keeps its colour).
    void SetColor(COLORREF color);
    const CLineData& GetLine() const { return m_line; }

private:
    CLineData m_line;
    CLineStyleTable* m_table = nullptr;
};

class CMarkerButton : public C3DButton {
    DECLARE_DYNAMIC(CMarkerButton)
public:
    CMarkerButton();
    ~CMarkerButton() override = default;
    void DrawItem(LPDRAWITEMSTRUCT drawItem) override;
    void SetMarker(const MARKERBUNDLE& bundle, const FONTITEM& face);

private:
    MARKERBUNDLE m_bundle;
    FONTITEM m_face;
};

// "Invisible", centred in the rectangle.
void DrawInvisibleText(CDC* dc, RECT rect);

}  // namespace plvc
