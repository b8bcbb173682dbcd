// The working image of the raster objects, the row-window pixel accessor
// through which pixels are read and written in bulk, and the helpers of
// the image commands.
#pragma once

#include <commonlib/IProgress.h>
#include <mfc/CArchive.h>
#include <mfc/CString.h>
#include <rasterlib2/Bitmap.h>
#include <vtrender/GBitmapImage.h>
#include <winapi/wintypes.h>

#include <cstdint>
#include <functional>
#include <memory>

class CDrawObject;
class CDrawBitmapBase;
class CBitmapBackdrop;

// One pixel: blue, green, red, alpha in memory order.
struct PixelBGRA {
    BYTE b = 0;
    BYTE g = 0;
    BYTE r = 0;
    BYTE a = 255;
    bool operator==(const PixelBGRA& o) const { return b == o.b && g == o.g && r == o.r && a == o.a; }
    bool operator!=(const PixelBGRA& o) const { return !(*this == o); }
};

// The alpha of a fully transparent pixel.
constexpr BYTE kMinAlpha = 0;

inline PixelBGRA PixelFromColorRef(COLORREF c, BYTE alpha)
{
    return PixelBGRA{GetBValue(c), GetGValue(c), GetRValue(c), alpha};
}

// The colour of pixels outside an image (the "Warp Color" setting).
COLORREF GetWarpColor();

class CPlotixCachedBitmap : public vtd::GBitmapImage {
public:
    // A 1 x 1 image of 32-bit pixels.
    CPlotixCachedBitmap();
    ~CPlotixCachedBitmap() override;

    // Takes over the other image's bitmap.
    void CopyFrom(vtd::GBitmapImage& g);
    // An image of b's size, format, palette and pixels.
    void AssignFrom(const vtd::BitmapImage& b);
    // One pixel through a small window; outside the image the background colour.
    PixelBGRA GetPixel(int x, int y);
    void SetPixel(int x, int y, PixelBGRA c);
    void SetPixel(int x, int y, COLORREF c);
    // Copies a w x h block of 24-bit pixels of src at (sx, sy) to (x, y);
    // false unless both blocks lie inside their images.
    bool CopyRect(const vtd::GBitmapImage& src, int sx, int sy, int x, int y, int w, int h);
};

// The bytes of memory available to one pixel window: a quarter of the
// available physical memory, at most 500,000,000.
std::uint64_t GetPixelWindowBudget();
// Replaces the probe of available physical memory (tests); null restores it.
void SetAvailableMemoryProbe(std::function<std::uint64_t()> probe);

class CBitmapPixelAccess {
public:
    CBitmapPixelAccess(pxm::GBitmap* bitmap, bool writable);
    ~CBitmapPixelAccess();
    CBitmapPixelAccess(const CBitmapPixelAccess&) = delete;
    CBitmapPixelAccess& operator=(const CBitmapPixelAccess&) = delete;

    // Sizes the window to a percentage of the image (1 to 100) and loads
    // it at the start row; false when no window fits or it cannot be loaded.
    bool SetCacheSize(double percent, int startRow);

    PixelBGRA GetPixel(int x, int y);
    COLORREF GetPixelRGB(int x, int y);
    void SetPixel(int x, int y, PixelBGRA c);
    // Red, green and blue; the alpha is kept.
    void SetPixelRGB(int x, int y, COLORREF c);
    void SetPixelRGB(int x, int y, COLORREF c, BYTE alpha);
    // Three bytes in memory order (blue, green, red).
    void SetPixelRGB(int x, int y, BYTE b0, BYTE b1, BYTE b2);
    // Every pixel of the loaded rows, opaque.
    void FillWindow(COLORREF c);
    // The row's pixels (blue, green, red, alpha), loading the window around
    // it; null when they cannot be had. Valid until the window moves.
    BYTE* GetRowPixels(int y) { return Locate(0, y); }
    // Writes the window back (writable accessors only).
    void Commit();

    bool IsFullHeight() const { return m_fullHeight; }
    int GetWindowRows() const { return m_windowRows; }
    int GetFirstRow() const { return m_firstRow; }
    int GetLastRow() const { return m_lastRow; }

private:
    bool LoadWindow(int row);
    // The pixel's bytes, loading the window around y; null when it cannot
    // be had (also for x outside the image).
    BYTE* Locate(int x, int y);

    bool m_fullHeight = true;
    pxm::GBitmap* m_bitmap;
    std::unique_ptr<pxm::GPixelRect> m_window;
    bool m_writable;
    int m_windowRows = 1;
    int m_firstRow = -1;
    int m_lastRow = -1;
};

// The window percentage for a single-pixel access: the given one, raised
// so that the window holds at least one row of the bitmap.
double AtLeastOneRow(double percent, const pxm::GBitmap& bitmap);

// ---- helpers of the image commands

// The writable bitmap of a backdrop (an internal error for any other object).
pxm::GCachedBitmap* GetBackdropWritableBitmap(CDrawObject* obj);
// The same through the object's image.
pxm::GCachedBitmap* GetBackdropWritableBitmap(CDrawBitmapBase& obj);
// Whether the image's power-of-two reductions exist.
bool IsBitmapOptimized(CDrawBitmapBase& obj);
// A copy of a backdrop's bitmap into the saved image (for undo), and back.
bool CreateSavedCopy(CDrawObject* obj, vtd::GBitmapImage& saved);
bool RestoreSavedCopy(vtd::GBitmapImage& saved, CDrawObject* obj);
// Every pixel of the bitmap in the colour; false when no window can be had.
bool FillBitmap(pxm::GBitmap* bitmap, COLORREF color, shr::IProgress* progress);
// Writes the image as "<name>-<temporary name>.png" in the temporary folder;
// returns the path, empty when it could not be written.
CString WriteSerializedBitmap(const vtd::GBitmapImage& image, const CString& name);
CString WriteSerializedBitmap(const pxm::GCachedBitmap& bitmap, const CString& name);
// A pixel of a raster object; outside it the background colour, opaque.
PixelBGRA GetObjectPixelColor(CDrawBitmapBase& obj, int x, int y);
// Stores or loads the image stream of a bitmap record. A stored image read
// to the end of its block that still cannot be decoded (more pixels than
// its data or the memory can hold, bands that do not decompress) leaves the
// image as it was; the answer then says why, as the words that follow the
// image's name in a message ("declares 96 x 16777264 pixels, more than its
// 300 stored bytes can hold"), and is empty once the image is read. A block
// that ends early raises CArchiveException (end of file); any other block
// that cannot be read to its end raises a PlotixWarning that names the
// image (`name`) and says why.
CString SerializeImage(CArchive& ar, vtd::GBitmapImage& image, shr::IProgress* progress, const CString& name);
// Swaps row i with row height - 1 - i for the upper half of the rows.
void FlipVertical(pxm::GBitmap& bitmap);
