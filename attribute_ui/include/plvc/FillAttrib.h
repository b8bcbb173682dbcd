// Legacy fill descriptions: the pattern item (one entry of a legacy pattern
// table: a stock hatch, a vector pattern, a 16-byte bit pattern or a scaled
// bitmap) with its archive record, and the fill bundle.
#pragma once

#include <plvc/LegacyBitmaps.h>

#include <mfc/CArchive.h>
#include <winapi/wintypes.h>

namespace plvc {

// A vector pattern block: its first word is the block's size in bytes; the
// rest is carried as raw bytes.
struct IMAVECTORPATTERN {
    DWORD size;
};

// Kinds of pattern items.
enum PAT_TYPE { PAT_EMPTY = 0, PAT_STOCK = 1, PAT_BITS = 2, PAT_VECTOR = 3, PAT_BMPSCALE = 4 };

struct PATITEM {
    static constexpr int kNameCapacity = 30;  // characters, with the terminator
    static constexpr SHORT kEmpty = static_cast<SHORT>(0x8001);
    static constexpr SHORT kVector = -2000;
    static constexpr SHORT kBits = -3000;
    static constexpr SHORT kBmpScale = -4000;
    static constexpr SHORT kOldBits = -1000;  // older records of bit patterns

    char16_t name[kNameCapacity] = {};
    SHORT type = kEmpty;
    WORD imaStyle = 0;
    void* data = nullptr;

    PATITEM() = default;
    PATITEM(const PATITEM& other) { Copy(other); }
    PATITEM& operator=(const PATITEM& other);
    PATITEM(const char16_t* name, const IMAVECTORPATTERN* pattern);
    PATITEM(const char16_t* name, const CImaBmpScalePattern& pattern);
    // A stock hatch: code -8 to -1.
    PATITEM(const char16_t* name, SHORT stockCode);
    // A bit pattern of eight 16-bit rows.
    PATITEM(const char16_t* name, const WORD* rows);
    ~PATITEM() { EmptyObject(); }

    void Copy(const PATITEM& source);
    void FreeDataMemory();
    void EmptyObject();

    IMAVECTORPATTERN* GetVectorDataPtr() const;
    CImaBmpScalePattern* GetBmpScaleDataPtr() const;

    bool IsStdType() const { return IsTypeStd(type); }
    static bool IsTypeStd(SHORT code) { return static_cast<WORD>(code) >= 0xFFF8; }
    PAT_TYPE GetTypeCategory() const;
    const char16_t* GetNamePtr() const { return name; }
    SHORT GetType() const { return type; }
    WORD GetImaStyle() const { return imaStyle; }

    void Serialize(CArchive& ar);

private:
    void SetName(const char16_t* text, int line);
};

// The fill scale of a legacy pattern: 0.25 for a vector pattern, otherwise
// the display's logical pixels per inch over the logical units per inch.
double GetFillScale(const PATITEM& item, double unused);

struct FILLBUNDLE {
    COLORREF foreground = 0;
    COLORREF background = 0xFFFFFF;
    WORD transparency = 2;  // 1: transparent background
    SHORT pattern = -1;     // negative: a stock code; otherwise a legacy pattern number
    float scale = 1.0f;
    WORD cover = 2;  // 1 tiles the pattern, any other value stretches it
};

}  // namespace plvc
