// Off-screen drawing, cached-bitmap checks, menu texts, preview sizes, and
// serializable objects to bytes and back.
#pragma once

#include <mfcwnd/afxwin.h>

#include <functional>
#include <memory>
#include <vector>

namespace plotix_ui {

// Makes a bitmap of size compatible with dc in bitmap and lets draw paint
// into it through a memory context. Failures are reported and draw nothing;
// an empty draw function throws std::bad_function_call.
void RenderIntoBitmap(CDC& dc, CBitmap& bitmap, const CSize& size, std::function<void(CDC&)> draw);
// Copies the whole bitmap to dc at (0, 0).
void BitBlt(CDC& dc, CBitmap& bitmap);
// True when the bitmap holds nothing or differs in width, height or bits per pixel.
bool IsCachedBitmapDirty(const CSize& size, int bitsPerPixel, CBitmap& bitmap);
// Deletes the bitmap when it no longer fits the window's client area or dc's depth.
void DeleteBitmapIfDirty(CWnd& window, CDC& dc, CBitmap& bitmap);
void SafeDelete(CGdiObject& object);
// The text of the item with commandId in menu (submenus searched); empty
// when there is none.
CString GetMenuText(HMENU menu, int commandId);
// width = 10 size; height = width scaled by the client area's height / width;
// both truncated toward zero (height 0 for a client area without width).
void GetClientLogSize(const CWnd& window, long& width, long& height, double size);

// The archive form of object: its class, then the object (a reference to
// that class and its own record).
std::vector<BYTE> SerializeToBytes(const CObject& object);
// Rebuilds an object of class expected (or a class derived from it) from
// such bytes; null for no bytes. Bytes naming any other class are refused
// before anything is made (CArchiveException badClass); damaged bytes end
// in a CArchiveException.
std::unique_ptr<CObject> SerializeFromBytes(const std::vector<BYTE>& bytes, const CRuntimeClass& expected);

}  // namespace plotix_ui
