// Small file and memory routines: a short text file shown in a window,
// copies of global memory blocks, and whole reads and writes on file
// handles.
#pragma once

#include <mfc/CString.h>
#include <winapi/Files.h>
#include <winapi/GlobalMemory.h>

class CWnd;

// Puts the 8-bit text of a file of at most 500 bytes into the window's
// text. A longer, missing or unreadable file is reported (MSG_TEXT_FILE_UNREADABLE with
// the path) and gives false; a window that refuses the text is reported too
// but still gives true.
bool LoadSmallTextFileIntoWindow(CWnd* window, const CString& path);

// A new movable block of the same size holding the same bytes; null for a
// null or unknown handle and when the memory cannot be had.
HGLOBAL CopyGlobalMemory(HGLOBAL block);

// True when exactly `count` bytes were read or written.
bool ReadExactly(HFILE file, void* buffer, UINT count);
bool WriteExactly(HFILE file, const void* buffer, UINT count);
