// The list box's messages, notifications and owner-drawing constants beyond
// those of mfcwnd/WinDefs.h, for controls of our own that speak like a list
// box (a dialog then treats them as one).
#pragma once

#include <mfcwnd/WinDefs.h>

constexpr DWORD LBS_WANTKEYBOARDINPUT = 0x0400;
constexpr UINT LBN_SETFOCUS = 4;
constexpr UINT LBN_KILLFOCUS = 5;
constexpr UINT LB_SETCURSEL = 0x0186;
constexpr UINT LB_GETCURSEL = 0x0188;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr UINT LB_SETCARETINDEX = 0x019E;
constexpr UINT LB_GETCARETINDEX = 0x019F;
// An owner-drawn list box's item (DRAWITEMSTRUCT::CtlType).
constexpr UINT ODT_LISTBOX = 2;
// A list box with LBS_WANTKEYBOARDINPUT asks its parent about each key:
// wParam = MAKELONG(virtual key, caret index), lParam = the list box;
// -2 the key is handled, -1 default handling, an index: from there.
constexpr UINT WM_VKEYTOITEM = 0x002E;
constexpr UINT WM_SETFONT = 0x0030;
// What a control wants of the dialog's keys.
constexpr UINT WM_GETDLGCODE = 0x0087;
constexpr LRESULT DLGC_WANTARROWS = 0x0001;
