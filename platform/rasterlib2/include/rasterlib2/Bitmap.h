// rasterlib2 (pxm): bitmaps whose pixels live in bands of full rows, their
// power-of-two reductions, and rectangles of pixels fetched from a bitmap
// in 32-bit blue-green-red-alpha form and written back.
//
// Rows run top-down: row 0 is the top of the image. Each pixel is stored in
// whole bytes (see BytesPerPixel): formats of fewer than 8 bits keep one
// value per byte.
#pragma once

#include <winapi/wingdi.h>
#include <winapi/wintypes.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace shr {
class IProgress;
}

namespace pxm {

// Colour formats.
enum ColorFormat : int {
    CF_Gray1 = 1,
    CF_Gray4 = 2,
    CF_Gray8 = 3,
    CF_Gray16 = 4,
    CF_Gray32 = 5,
    CF_Indexed1 = 6,
    CF_Indexed4 = 7,
    CF_Indexed8 = 8,
    CF_RGB24 = 9,    // blue, green, red
    CF_BGRA32 = 10,  // blue, green, red, alpha
    CF_BGRX32 = 11,  // blue, green, red, unused (read as opaque)
};

bool IsValidColorFormat(int cf);
bool IsIndexedFormat(int cf);
bool IsGrayFormat(int cf);
// Bytes one pixel takes in storage; 0 for an unknown format.
int BytesPerPixel(int cf);
// Largest colour-table size of an indexed format (2, 16, 256); 0 otherwise.
int MaxColorTableItems(int cf);

// One colour-table entry, in memory order.
struct ColorTableItem {
    BYTE blue = 0;
    BYTE green = 0;
    BYTE red = 0;
    BYTE alpha = 255;
    bool operator==(const ColorTableItem& o) const
    {
        return blue == o.blue && green == o.green && red == o.red && alpha == o.alpha;
    }
};

// The most bytes of pixels one bitmap may hold. The default is the
// machine's physical memory; 0 restores the default. The program sets it
// at start-up to the memory available then.
std::uint64_t GetMemoryLimit();
void SetMemoryLimit(std::uint64_t bytes);
// The bytes of memory available now (the system's estimate of what can be
// had without swapping); 0 when the system does not say.
std::uint64_t AvailablePhysicalMemory();
// The bytes an image read from a file may take before the user is asked:
// a quarter of the memory limit, at most 500,000,000.
std::uint64_t GetImageBudget();

class GBitmap {
public:
    GBitmap() = default;
    virtual ~GBitmap() = default;
    GBitmap(const GBitmap&) = delete;
    GBitmap& operator=(const GBitmap&) = delete;

    // An empty bitmap of the size and format, pixels zero; false (and the
    // bitmap unchanged) for an invalid size or format, a size beyond the
    // memory limit, or a failed allocation.
    bool Allocate(int width, int height, int cf);
    // A copy of another bitmap's pixels, format and colour table.
    bool CopyFrom(const GBitmap& src);
    void Clear();

    bool IsValid() const { return m_width > 0 && m_height > 0; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetColorFormat() const { return m_cf; }
    std::uint64_t GetRowBytes() const { return m_rowBytes; }
    std::uint64_t GetByteSize() const { return m_rowBytes * static_cast<std::uint64_t>(m_height); }
    // Whether all rows lie in one block (GetRow(0) then addresses them all).
    bool IsContiguous() const { return m_bands.size() == 1; }

    int GetNumColorTableItems() const { return static_cast<int>(m_table.size()); }
    const std::vector<ColorTableItem>& GetColorTable() const { return m_table; }
    // Replaces the colour table (at most 256 entries are kept).
    void FillColorTable(const ColorTableItem* items, int count);

    // A row in storage form; y must lie inside the bitmap.
    BYTE* GetRow(int y);
    const BYTE* GetRow(int y) const;

    // n pixels of row y from column x0 as blue, green, red, alpha.
    void ReadBGRA(int y, int x0, int n, BYTE* out) const;
    // Stores n blue-green-red-alpha pixels at row y from column x0. A pixel
    // the format cannot hold exactly first converts the whole bitmap to a
    // format that can (8-bit grey, 24-bit or 32-bit colour).
    void WriteBGRA(int y, int x0, int n, const BYTE* in);
    // Converts the pixels to another format; false when it cannot be allocated.
    bool ConvertTo(int cf);
    // Turns the pixels into 8-bit grey, 0.299 red + 0.587 green + 0.114
    // blue (rounded) of each pixel, reporting the rows done; false when the
    // memory cannot be had (the bitmap is then unchanged).
    bool ConvertToGray(shr::IProgress* progress);

    // Adjustments of blue, green and red (BitmapAdjust.cpp), each value
    // rounded and clamped to 0..255, alpha kept; an indexed bitmap has its
    // colour table adjusted. f runs from -1 to 1, 0 changing nothing. False,
    // the bitmap unchanged, for an argument out of range or when memory
    // fails; a cancel in the progress also leaves the bitmap unchanged.
    // Brightness: v + 255 f.
    bool ChangeBrightness(double f, shr::IProgress* progress);
    // Contrast: (v - 128)(1 + f) + 128.
    bool ChangeContrast(double f, shr::IProgress* progress);
    // Saturation: g + (v - g)(1 + f), g the pixel's luma 0.299 R + 0.587 G + 0.114 B.
    bool ChangeSaturation(double f, shr::IProgress* progress);
    // Each of blue, green and red becomes the median of its size x size
    // window (size odd, 3 to 11), edges replicated; alpha kept.
    bool MedianFilter(int size, shr::IProgress* progress);

    void Swap(GBitmap& other) noexcept;

    // ---- colour reduction and 3 x 3 filters (alpha is kept by all three)
    // Reduces the image to at most `count` colours (2 to 256) by method 1
    // (median cut over colours cut to 5 bits a channel, dithered), 2 (median
    // cut over the full 8 bits a channel) or 3 (popularity: the most frequent
    // colours); `palette` receives the colours used. An indexed image keeps
    // its pixels and gets its table entries reduced. False, the image
    // unchanged, for another method or count, or when memory fails.
    bool QuantizeColors(int method, int count, std::vector<RGBQUAD>& palette, shr::IProgress* progress);
    // Unsharp masking of strength -1 (a blur) to 1 (full sharpening); 0
    // leaves the pixels as they are.
    bool Sharpen(double strength, shr::IProgress* progress);
    // Convolves red, green and blue with the kernel of a Filter3x3 mode,
    // edges replicated, results clamped to 0..255; false for another mode.
    bool Convolute3x3(int mode, shr::IProgress* progress);

    // Called whenever pixels change.
    virtual void PixelsChanged() {}

protected:
    // The format that holds every pixel given, starting from the present one.
    int FormatFor(const BYTE* bgra, int n) const;

private:
    friend class GScanRectFileBitmap;
    // Allocate, with the pixels left as the allocator gives them unless
    // `cleared`: for a writer that fills every row.
    bool AllocateRows(int width, int height, int cf, bool cleared);
    // Stores pixels the format holds (others become its nearest value).
    void StoreBGRA(int y, int x0, int n, const BYTE* in);

    int m_width = 0;
    int m_height = 0;
    int m_cf = 0;
    std::uint64_t m_rowBytes = 0;
    int m_bandRows = 1;
    std::vector<std::unique_ptr<BYTE[]>> m_bands;
    std::vector<ColorTableItem> m_table;
};

// The named 3 x 3 filters of Convolute3x3.
enum Filter3x3 : int {
    F3_LaplacianOmni1 = 3,
    F3_LaplacianOmni2 = 4,
    F3_LaplacianOmni3 = 5,
    F3_LaplacianDiagonal = 6,
    F3_LaplacianHorizontal = 7,
    F3_LaplacianVertical = 8,
    F3_SobelHorizontal = 9,
    F3_SobelVertical = 10,
    F3_PrewittHorizontal = 11,
    F3_PrewittVertical = 12,
    F3_ShiftDiagonal = 13,
    F3_ShiftHorizontal = 14,
    F3_ShiftVertical = 15,
    F3_LineHorizontal = 16,
    F3_LineVertical = 17,
    F3_LineLeftRight = 18,
    F3_LineRightLeft = 19,
};
// The kernel of a mode, row by row (its response to a single bright
// pixel); null for a mode that is not a Filter3x3.
const int* GetFilter3x3Kernel(int mode);

// A bitmap with its power-of-two reductions: level k is the image reduced
// by 2^k in each direction (sizes rounded up), down to one pixel.
class GScanRectFileBitmap : public GBitmap {
public:
    // Level 0 is the bitmap itself; null when the level has not been built.
    const GBitmap* GetPtrToPOTReduction(int level) const;
    int GetReductionCount() const { return static_cast<int>(m_reductions.size()); }
    // Builds every reduction (at least level 1); false when memory fails.
    // Reductions of the right sizes are rewritten in their own storage.
    bool BuildReductions(shr::IProgress* progress);
    void DropReductions()
    {
        m_reductions.clear();
        m_reducedRows.clear();
    }
    void PixelsChanged() override { DropReductions(); }

    // The reductions built alongside a pass that finishes the rows from the
    // top down, each row reduced while it is still in the processor's cache:
    // StartReductions readies the levels (false when memory fails, the
    // reductions then dropped), and ReduceFinishedRows(n) brings every level
    // up to date with rows 0 .. n-1. Once n is the height they are those
    // that BuildReductions makes.
    bool StartReductions();
    void ReduceFinishedRows(int rows);

protected:
    // Exchanges pixels and reductions with the other bitmap.
    void SwapAll(GScanRectFileBitmap& other) noexcept
    {
        Swap(other);
        std::swap(m_reductions, other.m_reductions);
        std::swap(m_reducedRows, other.m_reducedRows);
    }

private:
    std::vector<std::unique_ptr<GBitmap>> m_reductions;  // level 1 first
    std::vector<int> m_reducedRows;                      // rows of each level brought up to date
};

// Resampling methods of GCachedBitmap::Create with a new size.
enum ResizeMethod : int {
    RM_Nearest = 1,         // the source pixel under the target pixel's centre
    RM_Bilinear = 2,        // pixel centres, OpenCV's linear interpolation
    RM_CardinalCubic = 3,   // OpenCV's cubic convolution
    RM_CubicBSpline = 4,    // GDAL's "cubicspline" resampling
    RM_BCSpline = 5,        // Mitchell-Netravali, B = C = 1/3
};

// The BC-spline kernel (B = C = 1/3) at distance x; 0 from |x| = 2 on.
double BCSplineKernel(double x);

class GCachedBitmap : public GScanRectFileBitmap {
public:
    bool Create(int width, int height, int cf) { return Allocate(width, height, cf); }
    // From a packed device-independent bitmap of `size` bytes (header,
    // colour table, rows); false when the block is not a valid bitmap.
    bool Create(const BITMAPINFO* info, std::size_t size, shr::IProgress* progress);
    // A copy of another bitmap.
    bool Create(const GBitmap& src, shr::IProgress* progress);
    // The part of another bitmap inside the rectangle (clipped to it);
    // method 2 copies pixels one to one, the only method offered.
    bool Create(const GBitmap& src, const RECT& rect, int method, shr::IProgress* progress);
    // A copy of another bitmap in the colour format. An indexed format gets
    // the source's colours as its table when they fit, else their median cut.
    bool Create(int cf, const GBitmap& src, shr::IProgress* progress);
    // The part of another bitmap inside the rectangle (clipped to it)
    // resampled to width x height by a ResizeMethod (BitmapResize.cpp).
    // Nearest keeps the format; the others give 8-bit grey for grey
    // sources, 24-bit colour for 24-bit sources and 32-bit colour with
    // alpha otherwise. False, this bitmap unchanged, for an empty
    // rectangle, a bad size or method, or a size beyond the memory limit.
    bool Create(const GBitmap& src, const RECT& rect, int width, int height, int method,
                shr::IProgress* progress);
    // Takes over the other bitmap's pixels, format, table and reductions.
    void ChangeFrom(GCachedBitmap& other);
    // Builds the reductions.
    bool CommitAll(shr::IProgress* progress) { return BuildReductions(progress); }
};

// Rows of a bitmap, full width, fetched in 32-bit blue-green-red-alpha form.
class GPixelRect {
public:
    // Over rows first..last of the bitmap (clipped to it); null when the
    // rows are outside the bitmap or the memory cannot be had.
    static std::unique_ptr<GPixelRect> Create(GBitmap& bitmap, int firstRow, int lastRow,
                                              shr::IProgress* progress = nullptr);
    // Refills with rows first..last, growing the buffer when needed.
    bool Fetch(int firstRow, int lastRow, shr::IProgress* progress = nullptr);
    // Writes the rows back into the bitmap.
    void CommitPixels(shr::IProgress* progress = nullptr);

    int GetFirstRow() const { return m_first; }
    int GetLastRow() const { return m_last; }
    int GetWidth() const { return m_width; }
    // Row y of the bitmap (first <= y <= last).
    BYTE* GetRow(int y) { return m_pixels.get() + static_cast<std::size_t>(y - m_first) * m_stride; }
    const BYTE* GetRow(int y) const { return m_pixels.get() + static_cast<std::size_t>(y - m_first) * m_stride; }

private:
    GPixelRect() = default;
    GBitmap* m_bitmap = nullptr;
    int m_width = 0;
    int m_first = -1;
    int m_last = -1;
    std::size_t m_stride = 0;
    std::size_t m_capacityRows = 0;
    std::unique_ptr<BYTE[]> m_pixels;
};

}  // namespace pxm
