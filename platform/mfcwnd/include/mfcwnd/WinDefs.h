// Window, message and drawing types and constants of the Windows API as the
// windowed code uses them. Handles are opaque pointers; this layer gives
// them meaning.
#pragma once

#include <winapi/wingdi.h>
#include <winapi/wintypes.h>
#include <winapi/winuser.h>

// Each handle name gets a struct of its own that is never defined, so the compiler refuses an
// HMENU where an HWND is wanted, and nobody can dereference a handle by mistake. For HWND it
// yields "struct HWND__; using HWND = HWND__*", without a final semicolon, which the use supplies.
#define PLX_DECLARE_HANDLE(name) \
    struct name##__;             \
    using name = name##__*

// The value is the address of the QWidget itself (HandleOf in CWnd.cpp). Go back to the widget
// through WidgetOf, which returns null for a handle it doesn't know, and not through a cast.
PLX_DECLARE_HANDLE(HWND);
PLX_DECLARE_HANDLE(HMENU);
PLX_DECLARE_HANDLE(HDC);
PLX_DECLARE_HANDLE(HBITMAP);
PLX_DECLARE_HANDLE(HPALETTE);
PLX_DECLARE_HANDLE(HBRUSH);
PLX_DECLARE_HANDLE(HPEN);
PLX_DECLARE_HANDLE(HFONT);
PLX_DECLARE_HANDLE(HICON);
PLX_DECLARE_HANDLE(HINSTANCE);
using HGDIOBJ = void*;
using HMODULE = HINSTANCE;
using HCURSOR = HICON;

// TranslateEvent in CWnd.cpp builds it from a Qt event and leaves time at 0. The meaning of wParam
// and lParam depends on the message; pt is in screen coordinates.
struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
using LPMSG = MSG*;

// --- window messages
constexpr UINT WM_NULL = 0x0000;
// lParam is the address of the CREATESTRUCT that CreateEx filled in. The answer -1 makes CreateEx
// destroy the window again and fail.
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
// lParam packs the client width in the low word and the height in the high word: 640 x 480 arrives
// as 0x01E00280.
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETREDRAW = 0x000B;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_CONTEXTMENU = 0x007B;
constexpr UINT WM_NCDESTROY = 0x0082;
// The non-client mouse messages carry screen coordinates in lParam, while the client ones from
// WM_MOUSEMOVE to WM_MBUTTONDBLCLK carry coordinates inside the window.
constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
constexpr UINT WM_NCLBUTTONUP = 0x00A2;
constexpr UINT WM_NCLBUTTONDBLCLK = 0x00A3;
constexpr UINT WM_NCRBUTTONDOWN = 0x00A4;
constexpr UINT WM_NCRBUTTONUP = 0x00A5;
constexpr UINT WM_NCRBUTTONDBLCLK = 0x00A6;
constexpr UINT WM_NCMBUTTONDOWN = 0x00A7;
constexpr UINT WM_NCMBUTTONUP = 0x00A8;
constexpr UINT WM_NCMBUTTONDBLCLK = 0x00A9;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
// Takes the place of WM_KEYDOWN while Alt is held, and for F10 and the Alt key itself, so a
// handler of WM_KEYDOWN alone does not see those presses.
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
// The seven colour queries must stay consecutive and in the order of the CTLCOLOR kinds, because
// CWnd::OnWndMsg gets the kind by subtraction: WM_CTLCOLORSTATIC gives 0x0138 - 0x0132 = 6, which
// is CTLCOLOR_STATIC.
constexpr UINT WM_CTLCOLORMSGBOX = 0x0132;
constexpr UINT WM_CTLCOLOREDIT = 0x0133;
constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;
constexpr UINT WM_CTLCOLORBTN = 0x0135;
constexpr UINT WM_CTLCOLORDLG = 0x0136;
constexpr UINT WM_CTLCOLORSCROLLBAR = 0x0137;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
// The high word of wParam is the signed wheel movement and the low word the MK_ state. Unlike the
// button messages, lParam holds a screen point.
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// CTLCOLOR kinds: the colour query of a control is WM_CTLCOLORMSGBOX + kind
constexpr UINT CTLCOLOR_MSGBOX = 0;
constexpr UINT CTLCOLOR_EDIT = 1;
constexpr UINT CTLCOLOR_LISTBOX = 2;
constexpr UINT CTLCOLOR_BTN = 3;
constexpr UINT CTLCOLOR_DLG = 4;
constexpr UINT CTLCOLOR_SCROLLBAR = 5;
constexpr UINT CTLCOLOR_STATIC = 6;

// hit-test codes (wParam of non-client mouse messages)
constexpr WPARAM HTMINBUTTON = 8;
constexpr WPARAM HTMAXBUTTON = 9;

// mouse key state (wParam of mouse messages)
constexpr UINT MK_LBUTTON = 0x0001;
constexpr UINT MK_RBUTTON = 0x0002;
constexpr UINT MK_SHIFT = 0x0004;
constexpr UINT MK_CONTROL = 0x0008;
constexpr UINT MK_MBUTTON = 0x0010;

// notification codes
constexpr UINT BN_CLICKED = 0;
constexpr UINT CBN_SELCHANGE = 1;
constexpr UINT CBN_DBLCLK = 2;
constexpr UINT CBN_SETFOCUS = 3;
constexpr UINT CBN_KILLFOCUS = 4;
constexpr UINT CBN_EDITCHANGE = 5;
constexpr UINT CBN_CLOSEUP = 8;
constexpr UINT CBN_SELENDOK = 9;
constexpr UINT EN_KILLFOCUS = 0x0200;
constexpr UINT EN_CHANGE = 0x0300;

// control messages
constexpr UINT EM_SETSEL = 0x00B1;
constexpr UINT STM_SETICON = 0x0170;
constexpr UINT STM_GETICON = 0x0171;
constexpr UINT CB_SETITEMHEIGHT = 0x0153;
constexpr UINT CB_GETITEMHEIGHT = 0x0154;

// --- window styles
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
// CWnd::CreateEx refuses this style without a parent that has a widget. It also wins over WS_POPUP
// when both are set.
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
// This is WS_BORDER and WS_DLGFRAME together. A plain "style & WS_CAPTION" is non-zero for a
// window with just a border, so compare the masked value with WS_CAPTION.
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;

// combo box styles
constexpr DWORD CBS_SIMPLE = 0x0001;
constexpr DWORD CBS_DROPDOWN = 0x0002;
// The three combo box kinds are numbers in the low two bits, not flags: 3 also contains the bits
// of CBS_SIMPLE and CBS_DROPDOWN. Compare (style & 3) with the kind.
constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
constexpr DWORD CBS_OWNERDRAWFIXED = 0x0010;
constexpr DWORD CBS_AUTOHSCROLL = 0x0040;
constexpr DWORD CBS_SORT = 0x0100;
constexpr DWORD CBS_HASSTRINGS = 0x0200;
constexpr DWORD CBS_NOINTEGRALHEIGHT = 0x0400;
constexpr int CB_ERR = -1;

// list box styles and notifications
constexpr DWORD LBS_NOTIFY = 0x0001;
constexpr DWORD LBS_SORT = 0x0002;
constexpr DWORD LBS_EXTENDEDSEL = 0x0800;
constexpr UINT LBN_SELCHANGE = 1;
constexpr UINT LBN_DBLCLK = 2;
constexpr int LB_ERR = -1;

// static control styles
constexpr DWORD SS_LEFT = 0x0000;
constexpr DWORD SS_CENTER = 0x0001;
constexpr DWORD SS_RIGHT = 0x0002;
// The values up to SS_GRAYRECT are kinds to be compared as numbers; 3 has the bits of both
// SS_CENTER and SS_RIGHT. SS_SUNKEN is a real flag that can be added to them.
constexpr DWORD SS_ICON = 0x0003;
constexpr DWORD SS_BLACKRECT = 0x0004;
constexpr DWORD SS_GRAYRECT = 0x0005;
constexpr DWORD SS_SUNKEN = 0x1000;

// button styles
constexpr DWORD BS_PUSHBUTTON = 0x0000;
constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
constexpr DWORD BS_CHECKBOX = 0x0002;
// Button kinds are numbers in the low four bits. BS_AUTOCHECKBOX (3) contains the bits of
// BS_DEFPUSHBUTTON (1) and BS_CHECKBOX (2), so testing single bits mixes the kinds up.
constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
constexpr DWORD BS_RADIOBUTTON = 0x0004;
constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;
constexpr DWORD BS_OWNERDRAW = 0x000B;
constexpr int BST_UNCHECKED = 0;
constexpr int BST_CHECKED = 1;

// edit styles
constexpr DWORD ES_LEFT = 0x0000;
constexpr DWORD ES_MULTILINE = 0x0004;
constexpr DWORD ES_PASSWORD = 0x0020;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_READONLY = 0x0800;

// SetWindowPos and ShowWindow
constexpr UINT SWP_NOSIZE = 0x0001;
// The NO flags switch a step off, so with flags 0 SetWindowPos moves, resizes and restacks the
// window at once.
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
constexpr UINT SWP_NOOWNERZORDER = 0x0200;
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;

// --- drawing
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int RASTERCAPS = 38;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int RC_BITBLT = 0x0001;
constexpr int RC_PALETTE = 0x0100;
constexpr int RC_STRETCHBLT = 0x0800;
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// mapping modes
constexpr int MM_TEXT = 1;
constexpr int MM_ANISOTROPIC = 8;

// raster operations of lines (SetROP2)
constexpr int R2_NOT = 6;
// Drawing the same line twice in this mode brings the old pixels back, which lets a rubber-band
// line be removed without a repaint.
constexpr int R2_XORPEN = 7;
constexpr int R2_NOTXORPEN = 10;
constexpr int R2_COPYPEN = 13;

// pen styles
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_NULL = 5;

// system metrics
constexpr int SM_CXEDGE = 45;
constexpr int SM_CYEDGE = 46;

constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;

// DrawText formats
constexpr UINT DT_TOP = 0x0000;
// Zero like DT_TOP, so it can't be tested with a mask; left is what remains when neither DT_CENTER
// nor DT_RIGHT is set.
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;

// Owner-drawn controls: the record of one item to draw (WM_DRAWITEM to the
// parent, or the control's own DrawItem). hDC is a context for the item's
// painter; itemID is the item's index (-1 for an empty selection field).
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT ODT_COMBOBOX = 3;
constexpr UINT ODT_BUTTON = 4;
constexpr UINT ODA_DRAWENTIRE = 0x0001;
constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_DISABLED = 0x0004;
constexpr UINT ODS_FOCUS = 0x0010;
constexpr UINT ODS_COMBOBOXEDIT = 0x1000;
struct DRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    // Unsigned, so the index -1 of an empty selection field is stored as 0xFFFFFFFF. A test for
    // "less than 0" is never true; compare with static_cast<UINT>(-1).
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    ULONG_PTR itemData;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;

// LoadImage
constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;
constexpr UINT LR_DEFAULTCOLOR = 0x0000;
constexpr UINT LR_CREATEDIBSECTION = 0x2000;

// menus
constexpr UINT MF_STRING = 0x0000;
// Zero, so it can't be tested for: an item number means a command id whenever MF_BYPOSITION is
// absent.
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;

// The header of every WM_NOTIFY notification.
struct NMHDR {
    // CWnd::OnNotify looks up this handle to offer the notification to the sending control first;
    // idFrom and code then select the entry in the parent's message map.
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};
using LPNMHDR = NMHDR*;

// Tooltips: the notification that asks for a tool's text. With
// TTF_IDISHWND in the flags, idFrom is the tool's window handle.
constexpr UINT TTN_FIRST = static_cast<UINT>(-520);
// Notification codes of the common controls count down from the top of the unsigned range: -520 -
// 10 = -530, stored as 4294966766. The wrap is well defined for unsigned numbers.
constexpr UINT TTN_NEEDTEXTW = TTN_FIRST - 10;
constexpr UINT TTF_IDISHWND = 0x0001;
// The header must stay the first member: lParam of WM_NOTIFY points to an NMHDR, and a handler
// casts that pointer to this struct.
struct TOOLTIPTEXTW {
    NMHDR hdr;
    LPWSTR lpszText;
    // Room for 79 characters and the terminator; a longer text has to go through lpszText.
    WCHAR szText[80];
    HINSTANCE hinst;
    UINT uFlags;
    LPARAM lParam;
};

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
};

struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};

// A logical palette: the header and palNumEntries entries.
struct LOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    // The array really has palNumEntries elements and runs on behind the struct. Allocate the size
    // for it: 256 entries need 8 + 255 * 4 = 1028 bytes.
    PALETTEENTRY palPalEntry[1];
};

// CreateEx passes it to PreCreateWindow, which may change it, and then takes the styles, parent,
// place, size and title from here.
struct CREATESTRUCT {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    // Signed, so WS_POPUP makes it negative; cast it to DWORD before comparing or shifting.
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};
using LPCREATESTRUCT = CREATESTRUCT*;

// Puts a number into a pointer: 128 becomes the address 0x80, which must never be read as a
// string. The WORD cast drops higher bits, so 65537 would name resource 1.
#define MAKEINTRESOURCE(i) (reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
// Ask this before using the pointer as text. A null pointer also counts as a number, namely 0.
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)
