// commonlib's packed device-independent bitmap: one block holding the
// bitmap info header, the colour table (and the three colour masks of a
// bit-field bitmap), then the pixel rows, bottom-up, each row padded to
// four bytes.
#pragma once

#include <commonlib/Memory.h>
#include <winapi/wingdi.h>

#include <cstddef>
#include <string>
#include <vector>

namespace shr {

class CDib {
public:
    CDib() = default;
    // Copies the header (as a 40-byte header), its colour table, the colour
    // masks of a bit-field bitmap and the pixel rows (without rows every
    // pixel byte is `fill`); the header must describe a valid bitmap (an
    // internal error otherwise).
    CDib(const BITMAPINFOHEADER* header, const void* colors, const void* bits, BYTE fill = 0);
    // Copies a packed block; it must be valid (an internal error otherwise).
    CDib(const void* packed, std::size_t size);

    // Colour-table entries: the used-colour count, or 2^bits when that is 0
    // and the bitmap has 8 bits per pixel or fewer, or none.
    static std::size_t ColorTableEntries(const BITMAPINFOHEADER& h);
    // Bytes per row: ((bits x width + 31) / 32) x 4.
    static std::size_t RowStride(LONG width, WORD bitCount);
    // Bytes of the colour masks that follow the colour table (12 for bit fields).
    static std::size_t MaskBytes(const BITMAPINFOHEADER& h);
    // Bytes of the pixel rows: stride x height.
    static std::size_t PixelBytes(const BITMAPINFOHEADER& h);
    // Checks that a packed block of size bytes holds a bitmap this class can
    // keep: a header of 40 bytes or more, positive width and height, one
    // plane, 1, 4, 8, 16, 24 or 32 bits, no compression (bit fields for 16
    // and 32 bits), a colour table of at most 2^bits entries, and all of it
    // within the size. On failure why (when given) says what is wrong.
    static bool IsValidPacked(const void* packed, std::size_t size, std::string* why = nullptr);

    bool IsEmpty() const { return m_data.empty(); }
    const BITMAPINFOHEADER* GetHeader() const;
    BITMAPINFOHEADER* GetHeader();
    const RGBQUAD* GetColors() const;
    RGBQUAD* GetColors();
    std::size_t GetColorCount() const;
    const BYTE* GetBits() const;
    BYTE* GetBits();
    LONG GetWidth() const;
    LONG GetHeight() const;
    WORD GetBitCount() const;
    std::size_t GetStride() const;
    // The whole packed block.
    std::size_t GetPackedSize() const { return m_data.size(); }
    const BYTE* GetPackedData() const { return m_data.data(); }

    bool operator==(const CDib& o) const { return m_data == o.m_data; }
    bool operator!=(const CDib& o) const { return !(*this == o); }

private:
    std::size_t BitsOffset() const;
    // Pictures run to tens of megabytes: their blocks come in huge pages.
    LargeVector<BYTE> m_data;
};

}  // namespace shr
