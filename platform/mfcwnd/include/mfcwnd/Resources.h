// Resources of our own, kept in code: every module (the program, each
// library) has an instance handle, and registers its images under the ids
// that its menus, dialogs and toolbars use. Lookups name the module, so two
// modules may use the same id.
#pragma once

#include <mfcwnd/WinDefs.h>

#include <QImage>
#include <functional>

using HANDLE = void*;

// The handle of the module with this name, made on first use. The program
// itself is the module "" (its handle is AfxGetInstanceHandle()).
HINSTANCE AfxRegisterModule(const char* name);
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE module);

// Makes the image of a resource at the size asked for (0 x 0: its own size).
using AfxImageFactory = std::function<QImage(int cx, int cy)>;
// type is IMAGE_BITMAP or IMAGE_ICON.
void AfxRegisterImage(HINSTANCE module, UINT id, UINT type, AfxImageFactory factory);

// A new bitmap (HBITMAP) or icon (HICON) from a registered image; null when
// the module has no such resource or the image cannot be made.
HANDLE LoadImageW(HINSTANCE module, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
