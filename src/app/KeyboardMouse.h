// The keyboard's stand-in for the mouse in the drawing view and in tools
// (Space is the left button, the arrow keys move the cursor with a growing
// step), and the look-up of the program's own files.
#pragma once

#include <mfc/CString.h>
#include <mfcwnd/WinDefs.h>
#include <winapi/VirtualKeys.h>
#include <winapi/wintypes.h>

// Acts on key-down and key-up messages only; `flags` are the key message's
// lParam (bit 30 set for an auto-repeat).
void EmulateMouseFromKeyboard(HWND hwnd, UINT message, UINT key, LPARAM flags);
// Posts the client mouse message for the cursor's position, or its
// non-client twin when the cursor is outside the client area.
void PostMouseMessageAtCursor(HWND hwnd, UINT message);

// Looks a plain file name up in the program's folder and then in the user's
// application-data folder (never the current folder); names with a folder
// part are refused.
bool FindFileOnSearchPath(const CString& name, CString& path);
