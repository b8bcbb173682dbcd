// Drawing of controls' own looks and the pieces owner-drawn controls and
// drop-down panels need: 3-D edges, focus rectangles, frames, stock brushes,
// more system colours and metrics, and the context-help caption button.
//
// Owner-drawn push buttons (BS_OWNERDRAW, or a template's OwnerDrawButton)
// paint through DRAWITEMSTRUCT: the CButton that subclassed the button gets
// DrawItem, a button nobody subclassed asks its parent (WM_DRAWITEM, the
// parent's OnDrawItem). The record's hDC is a CDC over the paint event's
// QPainter; its state has ODS_SELECTED while the button is down and
// ODS_FOCUS while it has the focus.
#pragma once

#include <mfcwnd/CWnd.h>

// DrawEdge: edges and border flags
constexpr UINT BDR_RAISEDOUTER = 0x0001;
constexpr UINT BDR_SUNKENOUTER = 0x0002;
constexpr UINT BDR_RAISEDINNER = 0x0004;
constexpr UINT BDR_SUNKENINNER = 0x0008;
constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
constexpr UINT EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
constexpr UINT BF_LEFT = 0x0001;
constexpr UINT BF_TOP = 0x0002;
constexpr UINT BF_RIGHT = 0x0004;
constexpr UINT BF_BOTTOM = 0x0008;
constexpr UINT BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;
constexpr UINT BF_MIDDLE = 0x0800;
constexpr UINT BF_SOFT = 0x1000;
constexpr UINT BF_ADJUST = 0x2000;
constexpr UINT BF_FLAT = 0x4000;

// stock objects
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;

// more system colours (COLOR_BTNSHADOW is in mfcwnd/View.h)
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
constexpr int COLOR_INACTIVEBORDER = 11;
constexpr int COLOR_APPWORKSPACE = 12;

// more system metrics
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_XVIRTUALSCREEN = 76;
constexpr int SM_YVIRTUALSCREEN = 77;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;

constexpr DWORD WS_EX_CONTEXTHELP = 0x00000400;

// A brush that lives as long as the program (never deleted by its users).
HGDIOBJ GetStockObject(int index);
// The stock brush as a CBrush, or null.
CBrush* GetStockBrush(int index);
// number * numerator / denominator, rounded half away from zero; -1 when
// the denominator is 0 or the result does not fit in an int.
int MulDiv(int number, int numerator, int denominator);

namespace mfcwnd {
// The colour of a system colour index from the application's palette
// (COLOR_BTNTEXT and the 3-D colours included).
COLORREF SystemColor(int index);
// Screen, virtual screen (all screens together) sizes.
int SystemMetric(int index);
}  // namespace mfcwnd

// The drawing the controls use, on any device context.
// Draws the edge inside the rectangle; BF_MIDDLE fills the inside with the
// button face, BF_ADJUST shrinks the rectangle to what the edge leaves.
BOOL DrawEdge(CDC* dc, LPRECT rect, UINT edge, UINT flags);
// The dotted focus frame inside the rectangle.
void DrawFocusRect(CDC* dc, LPCRECT rect);
// A one-pixel frame inside the rectangle in the brush's colour.
void FrameRect(CDC* dc, LPCRECT rect, CBrush* brush);
// Limits later drawing of the context to the rectangle (with the clip
// already there); the painter's state keeps it until it is restored.
void IntersectClipRect(CDC* dc, const RECT& rect);

// Adds (or removes) the context-help button of a dialog's caption.
void SetContextHelpButton(CWnd* window, bool on);
