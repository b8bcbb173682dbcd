// Small routines over windows, menus, fonts and device contexts that the
// dialogs and the drawing view share.
#pragma once

#include <mfc/CString.h>
#include <mfcwnd/WinDefs.h>

class CComboBox;
class CDC;
class CMenu;
class CWnd;

// Opens the combo box's list `items` items tall; the width becomes the
// combo box's client width and the window keeps its place and z-order.
void SetComboDropDownHeight(CComboBox* combo, int items);
// Paints the window's background in the button-face colour (panes).
void FillWithButtonFace(CWnd& window);

// Whether a 12-point font of the face can be had.
bool IsFontAvailable(const CString& faceName);

// Turns the window's redrawing off for the lifetime of the guard and on
// again at its end; invalidates nothing.
class ScopedNoRedraw {
public:
    explicit ScopedNoRedraw(CWnd* window);
    ~ScopedNoRedraw();
    ScopedNoRedraw(const ScopedNoRedraw&) = delete;
    ScopedNoRedraw& operator=(const ScopedNoRedraw&) = delete;

private:
    CWnd* m_window;
};

// The position of the first item whose text (read with up to 80
// characters) equals `text`, case-sensitive; -1 when none does.
int FindMenuItemByText(CMenu* menu, const CString& text);

// The tooltip-text handler of the dialogs: the text is the string resource
// of the tool's control id (a tool given by window handle is asked for its
// id). FALSE when the id is 0 or has no string; else the text is copied
// into the notification's buffer, the tooltip window raised above its
// siblings, *result set to 0 and TRUE returned.
BOOL OnToolTipNeedText(NMHDR* header, LRESULT* result);

// Mapping mode MM_TEXT with both origins at (0, 0) and extents (1, 1).
void ResetDeviceMapping(CDC* dc);

// The select tool's rubber-band rectangle: a dotted dark-blue outline drawn
// with R2_NOTXORPEN, so that drawing the same rectangle again erases it.
// The background mode (transparent) and the raster operation stay set.
void DrawXorRect(CDC* dc, const RECT& rect);
