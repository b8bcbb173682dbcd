// Global memory blocks, as the clipboard and the old data-exchange calls
// hand them around: a block is reached through a handle and locked to get
// its address. Handles are checked, so a freed or foreign handle is no
// block.
#pragma once

#include <winapi/wintypes.h>

struct HGLOBAL__;
using HGLOBAL = HGLOBAL__*;

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// A new block of `bytes` bytes (zeroed with GMEM_ZEROINIT); null when the
// memory cannot be had.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// Null once freed; the handle itself when it is no block.
HGLOBAL GlobalFree(HGLOBAL block);
// The block's size; 0 for a handle that is no block.
SIZE_T GlobalSize(HGLOBAL block);
// The block's address (counting one more lock); null for a handle that is
// no block.
LPVOID GlobalLock(HGLOBAL block);
// TRUE while the block stays locked by earlier locks.
BOOL GlobalUnlock(HGLOBAL block);
