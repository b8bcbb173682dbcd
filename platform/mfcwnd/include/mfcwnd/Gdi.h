// Drawing objects and device contexts over Qt: bitmaps are QImages,
// a device context paints with a QPainter on a window or on the bitmap
// selected into it. Handles are checked against the live objects, so a
// stale or foreign handle is refused instead of followed.
#pragma once

#include <mfc/afx.h>
#include <mfcwnd/WinDefs.h>

#include <QColor>
#include <QImage>
#include <memory>
#include <vector>

class QPainter;
class QPaintDevice;
class QWidget;
class CWnd;
class CDC;

// --- handle access for the rest of the windowing layer
namespace mfcwnd {
// The image behind a live bitmap or icon handle, or null.
QImage* BitmapImage(HGDIOBJ handle);
// The colour of a live brush handle; false when it is none.
bool BrushColor(HGDIOBJ handle, QColor& color);
// The entries of a live palette handle, or null.
const std::vector<PALETTEENTRY>* PaletteEntries(HGDIOBJ handle);
// New handles over images and palettes.
HBITMAP NewBitmap(QImage image);
HICON NewIcon(QImage image);
HPALETTE NewPalette(std::vector<PALETTEENTRY> entries);
// The CDC behind a live device-context handle, or null.
CDC* DCFromHandle(HDC handle);
// The bits per pixel of the screen (32 when there is none).
int ScreenBitsPerPixel();
QColor ToQColor(COLORREF color);
COLORREF FromQColor(const QColor& color);
}  // namespace mfcwnd

BOOL DeleteObject(HGDIOBJ handle);
BOOL DestroyIcon(HICON icon);
// Copies the description of a bitmap (BITMAP or DIBSECTION), a brush colour
// or a palette's entry count into buffer; 0 for an invalid handle.
int GetObject(HGDIOBJ handle, int size, void* buffer);
DWORD GetSysColor(int index);
UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* colors);

class CGdiObject : public CObject {
    DECLARE_DYNAMIC(CGdiObject)
public:
    CGdiObject() = default;
    ~CGdiObject() override;
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    HGDIOBJ m_hObject = nullptr;
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    operator HGDIOBJ() const { return m_hObject; }
    BOOL Attach(HGDIOBJ handle);
    HGDIOBJ Detach();
    BOOL DeleteObject();
    int GetObject(int size, void* buffer) const { return ::GetObject(m_hObject, size, buffer); }
};

class CBitmap : public CGdiObject {
    DECLARE_DYNAMIC(CBitmap)
public:
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
    // A bitmap of the device context's colour depth; fails for an empty or
    // too large size.
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
    int GetBitmap(BITMAP* bitmap) const { return GetObject(sizeof(BITMAP), bitmap); }
    CSize GetBitmapDimension() const;
    // The image behind the bitmap, or null.
    QImage* GetImage() const { return mfcwnd::BitmapImage(m_hObject); }
};

class CPalette : public CGdiObject {
    DECLARE_DYNAMIC(CPalette)
public:
    operator HPALETTE() const { return static_cast<HPALETTE>(m_hObject); }
    // palette->palNumEntries entries must follow the header.
    BOOL CreatePalette(const LOGPALETTE* palette);
    // The standard 256-colour halftone palette (dc may be null).
    BOOL CreateHalftonePalette(CDC* dc);
    int GetEntryCount() const;
    UINT GetPaletteEntries(UINT start, UINT count, PALETTEENTRY* entries) const;
};

class CBrush : public CGdiObject {
    DECLARE_DYNAMIC(CBrush)
public:
    CBrush() = default;
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
    BOOL CreateSolidBrush(COLORREF color);
};

// A pen for the lines of a device context: style PS_SOLID, PS_DASH, PS_DOT
// or PS_NULL; width 0 is one pixel whatever the mapping.
class CPen : public CGdiObject {
    DECLARE_DYNAMIC(CPen)
public:
    CPen() = default;
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    operator HPEN() const { return static_cast<HPEN>(m_hObject); }
    BOOL CreatePen(int style, int width, COLORREF color);
};

// A device context. m_hDC is its handle; drawing goes through GetPainter().
class CDC : public CObject {
    DECLARE_DYNAMIC(CDC)
public:
    CDC();
    ~CDC() override;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC m_hDC = nullptr;
    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }

    // A memory context compatible with dc (or the screen when dc is null).
    BOOL CreateCompatibleDC(CDC* dc);
    BOOL DeleteDC();

    CBitmap* SelectObject(CBitmap* bitmap);
    CBrush* SelectObject(CBrush* brush);
    // The pen of the lines (null: the default black one-pixel pen); the
    // previous pen is returned.
    CPen* SelectObject(CPen* pen);
    CPalette* SelectPalette(CPalette* palette, BOOL forceBackground);
    UINT RealizePalette();

    BOOL BitBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, DWORD rop);
    void FillSolidRect(const RECT& rect, COLORREF color);
    void FillRect(const RECT& rect, CBrush* brush);
    BOOL TextOut(int x, int y, const CString& text);

    int GetDeviceCaps(int index) const;
    COLORREF SetTextColor(COLORREF color);
    COLORREF GetTextColor() const;
    COLORREF SetBkColor(COLORREF color);
    COLORREF GetBkColor() const;
    int SetBkMode(int mode);
    int GetBkMode() const;
    // How lines combine with what is there (R2_COPYPEN, R2_XORPEN,
    // R2_NOTXORPEN, R2_NOT); 0 for another value.
    int SetROP2(int mode);
    int GetROP2() const { return m_rop2; }

    // Mapping of logical to device coordinates: MM_TEXT (one to one from
    // the origins; setting it puts both extents back to 1) or
    // MM_ANISOTROPIC (scaled by viewport extent / window extent); 0 for
    // another mode. Extents are kept only in MM_ANISOTROPIC and never 0.
    int SetMapMode(int mode);
    int GetMapMode() const { return m_mapMode; }
    CPoint SetWindowOrg(int x, int y);
    CPoint GetWindowOrg() const { return m_windowOrg; }
    CPoint SetViewportOrg(int x, int y);
    CPoint GetViewportOrg() const { return m_viewportOrg; }
    CSize SetWindowExt(int cx, int cy);
    CSize GetWindowExt() const { return m_windowExt; }
    CSize SetViewportExt(int cx, int cy);
    CSize GetViewportExt() const { return m_viewportExt; }
    void LPtoDP(LPPOINT points, int count = 1) const;

    // Lines through the points (logical coordinates) with the selected pen
    // and raster operation.
    BOOL Polyline(const POINT* points, int count);
    // A rectangle outlined with the selected pen (the default: black, one
    // pixel) and filled with the selected brush (the default: white); the
    // right and bottom edges lie inside at right - 1 and bottom - 1.
    BOOL Rectangle(int left, int top, int right, int bottom);
    BOOL Rectangle(const RECT& rect) { return Rectangle(rect.left, rect.top, rect.right, rect.bottom); }
    // Text in the rectangle with the DT_ format, in the text colour (and
    // the background colour when the mode is OPAQUE); the text's height.
    // DT_CALCRECT only sets the rectangle to what the text needs.
    int DrawText(const CString& text, LPRECT rect, UINT format);

    // The painter of this context, opened on its target when first asked
    // for; null when the context has nothing to paint on.
    QPainter* GetPainter();
    // The bitmap selected into a memory context, or null.
    CBitmap* GetSelectedBitmap() const { return m_pBitmap; }

protected:
    // Contexts over a painter that is open elsewhere (not ended here).
    void InitPainterDC(QPainter* painter);
    // Contexts of windows: paintOn is the widget when it may be painted now.
    void InitWindowDC(QWidget* widget, bool paintOn);
    void EndPainting();

    friend UINT GetDIBColorTable(HDC, UINT, UINT, RGBQUAD*);
    friend class CWnd;

    bool m_isMemory = false;
    QWidget* m_widget = nullptr;
    QPaintDevice* m_paintTarget = nullptr;
    std::unique_ptr<QPainter> m_painter;
    QPainter* m_pExternal = nullptr;
    CBitmap* m_pBitmap = nullptr;
    CBrush* m_pBrush = nullptr;
    CPalette* m_pPalette = nullptr;
    int m_screenBits = 32;
    COLORREF m_textColor = 0;
    COLORREF m_bkColor = 0xFFFFFF;
    int m_bkMode = OPAQUE;
    CPen* m_pPen = nullptr;
    int m_rop2 = R2_COPYPEN;
    int m_mapMode = MM_TEXT;
    CPoint m_windowOrg{0, 0};
    CPoint m_viewportOrg{0, 0};
    CSize m_windowExt{1, 1};
    CSize m_viewportExt{1, 1};
};

// The context of a window's client area for drawing outside painting; with
// a null window, the screen.
class CClientDC : public CDC {
    DECLARE_DYNAMIC(CClientDC)
public:
    explicit CClientDC(CWnd* window);
};

// The context of a painter that someone else opened and ends: an item
// being drawn, a printed page. Its resolution is the painter's device's.
class CPainterDC : public CDC {
    DECLARE_DYNAMIC(CPainterDC)
public:
    explicit CPainterDC(QPainter* painter) { InitPainterDC(painter); }
};

// The context of a window while it paints (the WM_PAINT handler).
class CPaintDC : public CDC {
    DECLARE_DYNAMIC(CPaintDC)
public:
    explicit CPaintDC(CWnd* window);
};
