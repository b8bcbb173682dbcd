/*
 * Implements a named fill pattern that owns one data block, and the scale used to show it. The
 * pattern's type says what the block is, and copying, freeing, access and archiving all switch on
 * it, so type and data have to change together. Copies are deep. Reading from an archive first
 * empties the object, then accepts the current layouts and an older form of bit patterns; failures
 * leave by exception.
 */
#include <plvc/FillAttrib.h>
#include <plvc/LibraryState.h>

#include "LocalUtil.h"

#include <commonlib/Dib.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace plvc {

namespace {
constexpr UINT kOutOfMemoryMsg = 17830;
constexpr UINT kInternalErrorMsg = 17836;
constexpr DWORD kBitsBytes = 16;

// Asks for at least one byte, since malloc(0) may return null and would then look like a lack of
// memory.
void* AllocBlock(std::size_t bytes, UINT failMessage)
{
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p) ThrowMessage(failMessage);
    return p;
}

[[noreturn]] void Corrupt(CArchive& ar) { AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName); }
}  // namespace

void PATITEM::SetName(const char16_t* text, int line)
{
    // A null text is given the capacity as its length, so it fails the same check as a name that
    // is too long. One place always stays free for the closing zero.
    const std::size_t n = text ? std::char_traits<char16_t>::length(text) : kNameCapacity;
    if (n >= kNameCapacity) InternalError(u"FillAttrib", line);
    std::memset(name, 0, sizeof name);
    std::memcpy(name, text, n * sizeof(char16_t));
}

PATITEM& PATITEM::operator=(const PATITEM& other)
{
    // Assigning an object to itself would otherwise free the block before it could be copied.
    if (this != &other) {
        EmptyObject();
        Copy(other);
    }
    return *this;
}

PATITEM::PATITEM(const char16_t* text, SHORT stockCode)
{
    SetName(text, 36);
    // Stock patterns are the codes -8 to -1 and have no data block.
    if (stockCode < -8 || stockCode > -1) InternalError(u"FillAttrib", 37);
    type = stockCode;
}

PATITEM::PATITEM(const char16_t* text, const WORD* rows)
{
    SetName(text, 51);
    type = kBits;
    data = AllocBlock(kBitsBytes, kOutOfMemoryMsg);
    if (rows) std::memcpy(data, rows, kBitsBytes);
    else std::memset(data, 0, kBitsBytes);
}

PATITEM::PATITEM(const char16_t* text, const IMAVECTORPATTERN* pattern)
{
    SetName(text, 76);
    type = kVector;
    const DWORD size = pattern ? pattern->size : 0;
    data = AllocBlock(size, kOutOfMemoryMsg);
    // The size field counts the whole block including its header, so the copy starts at the
    // structure itself.
    if (size) std::memcpy(data, pattern, size);
}

PATITEM::PATITEM(const char16_t* text, const CImaBmpScalePattern& pattern)
{
    SetName(text, 93);
    type = kBmpScale;
    data = new CImaBmpScalePattern(pattern);
}

// Overwrites data without freeing it, so the object must not own a block at this point; operator=
// empties it first.
void PATITEM::Copy(const PATITEM& source)
{
    std::memcpy(name, source.name, sizeof name);
    type = source.type;
    imaStyle = source.imaStyle;
    // If an allocation below throws, the object is left with a null pointer and not with the
    // source's block.
    data = nullptr;
    switch (type) {
    case kBmpScale:
        if (source.data) data = new CImaBmpScalePattern(*static_cast<const CImaBmpScalePattern*>(source.data));
        break;
    case kBits:
        if (source.data) {
            data = AllocBlock(kBitsBytes, kOutOfMemoryMsg);
            std::memcpy(data, source.data, kBitsBytes);
        }
        break;
    case kVector:
        if (source.data) {
            const DWORD size = static_cast<const IMAVECTORPATTERN*>(source.data)->size;
            data = AllocBlock(size, kOutOfMemoryMsg);
            std::memcpy(data, source.data, size);
        }
        break;
    default:
        if (!IsTypeStd(type) && type != kEmpty) {
            // Made empty before the throw, so that a later FreeDataMemory does not meet an unknown
            // type.
            type = kEmpty;
            ThrowMessage(kInternalErrorMsg);
        }
    }
}

void PATITEM::FreeDataMemory()
{
    if (data) {
        switch (type) {
        // Each block goes back the way it was obtained: new for the scaled bitmap, malloc for the
        // other two.
        case kBmpScale: delete static_cast<CImaBmpScalePattern*>(data); break;
        case kBits:
        case kVector: std::free(data); break;
        default: data = nullptr; ThrowMessage(kInternalErrorMsg);
        }
    }
    data = nullptr;
}

void PATITEM::EmptyObject()
{
    // Has to run while type is still set, because the type decides how the block is released.
    FreeDataMemory();
    std::memset(name, 0, sizeof name);
    type = kEmpty;
    imaStyle = 0;
}

IMAVECTORPATTERN* PATITEM::GetVectorDataPtr() const
{
    if (type != kVector) InternalError(u"FillAttrib", 195);
    if (!data) InternalError(u"FillAttrib", 196);
    return static_cast<IMAVECTORPATTERN*>(data);
}

CImaBmpScalePattern* PATITEM::GetBmpScaleDataPtr() const
{
    if (type != kBmpScale) InternalError(u"FillAttrib", 208);
    if (!data) InternalError(u"FillAttrib", 209);
    return static_cast<CImaBmpScalePattern*>(data);
}

PAT_TYPE PATITEM::GetTypeCategory() const
{
    if (IsTypeStd(type)) return PAT_STOCK;
    switch (type) {
    case kVector: return PAT_VECTOR;
    case kBits: return PAT_BITS;
    case kBmpScale: return PAT_BMPSCALE;
    default: return PAT_EMPTY;
    }
}

// Stores the name, the type and then a size word followed by that many bytes. A scaled bitmap adds
// one more word after its bytes.
void PATITEM::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        WriteShortString(ar, name);
        ar << type;
        switch (type) {
        case kEmpty: ar << DWORD{0}; break;
        case kBmpScale: {
            const CImaBmpScalePattern* pattern = GetBmpScaleDataPtr();
            const GDib& dib = pattern->GetBitmapRef();
            const BITMAPINFOHEADER* h = dib.GetConstBIPtr();
            if (!h) ThrowMessage(kInternalErrorMsg);
            const std::size_t colors = shr::CDib::ColorTableEntries(*h);
            // biSizeImage may be 0 for an uncompressed bitmap, and the size is then computed. An 8
            // by 8 bitmap with two colours takes 40 + 8 + 32 = 80 bytes in all.
            const std::size_t image = h->biSizeImage ? h->biSizeImage : shr::CDib::PixelBytes(*h);
            // Never more than the block holds.
            const std::size_t s = std::min(h->biSize + 4 * colors + image, dib.GetBlockSize());
            ar << static_cast<DWORD>(s);
            ar.Write(h, static_cast<UINT>(s));
            // Cover mode in the high half, resolution in the low half: mode 1 at 100 DPI is stored
            // as 65636. Reading splits the word the same way.
            ar << static_cast<DWORD>((pattern->GetDesignerCoverMode() << 16) | (pattern->GetOutputDPI() & 0xFFFF));
            break;
        }
        case kBits:
            if (!data) ThrowMessage(kInternalErrorMsg);
            ar << kBitsBytes;
            ar.Write(data, kBitsBytes);
            break;
        case kVector: {
            const IMAVECTORPATTERN* block = GetVectorDataPtr();
            ar << block->size;
            ar.Write(block, block->size);
            break;
        }
        default: ThrowMessage(kInternalErrorMsg);
        }
        return;
    }

    EmptyObject();
    ReadShortString(ar, name, kNameCapacity);
    // Eight characters are the seven letters and the closing zero.
    if (name[0] == 0) std::char_traits<char16_t>::copy(name, u"Unnamed", 8);
    SHORT t = 0;
    ar >> t;
    switch (t) {
    case kOldBits: {
        BYTE* block = static_cast<BYTE*>(AllocBlock(kBitsBytes, kInternalErrorMsg));
        // Handed over before the reads, so that FreeDataMemory can release the block if the
        // archive throws.
        data = block;
        type = kBits;
        // Four bytes are read before the layout is known. If they hold 16 they were the size, and
        // the 16 pattern bytes overwrite them; otherwise they are the start of the pattern and 12
        // more follow.
        ar.EnsureAvailable(4);
        ar.Read(block, 4);
        DWORD first;
        std::memcpy(&first, block, 4);
        // Newer writers put a size word first; the oldest wrote the bytes alone.
        const UINT more = first == kBitsBytes ? kBitsBytes : kBitsBytes - 4;
        ar.EnsureAvailable(more);
        ar.Read(first == kBitsBytes ? block : block + 4, more);
        break;
    }
    case kEmpty: {
        DWORD skip;
        // The size word is read although it is not used, so that the archive stands at the next
        // item.
        ar >> skip;
        type = kEmpty;
        break;
    }
    case kBmpScale: {
        DWORD s = 0;
        ar >> s;
        // Comes before the allocation, so a damaged size fails here and does not request a huge
        // buffer.
        ar.EnsureAvailable(s);
        std::vector<BYTE> packed(s);
        ar.Read(packed.data(), s);
        if (!shr::CDib::IsValidPacked(packed.data(), packed.size())) Corrupt(ar);
        DWORD scale = 0;
        ar >> scale;
        data = new CImaBmpScalePattern(reinterpret_cast<const BITMAPINFOHEADER*>(packed.data()), scale & 0xFFFF, scale >> 16);
        // Set last: if anything above throws, the object is still a valid empty pattern.
        type = kBmpScale;
        break;
    }
    case kBits:
    case kVector: {
        DWORD s = 0;
        ar >> s;
        ar.EnsureAvailable(s);
        // A bit pattern is exactly 16 bytes; a vector block says its own size first.
        if (t == kBits && s != kBitsBytes) Corrupt(ar);
        if (t == kVector && s < sizeof(IMAVECTORPATTERN)) Corrupt(ar);
        void* block = AllocBlock(s, kOutOfMemoryMsg);
        // The size inside a vector block must match the archive's, because Copy and storing later
        // rely on it alone.
        if (ar.Read(block, s) != s || (t == kVector && static_cast<IMAVECTORPATTERN*>(block)->size != s)) {
            // The block does not belong to the object yet, so it has to be freed by hand before
            // the throw.
            std::free(block);
            Corrupt(ar);
        }
        data = block;
        type = t;
        break;
    }
    default: ThrowMessage(kInternalErrorMsg);
    }
}

double GetFillScale(const PATITEM& item, double)
{
    if (item.GetType() == PATITEM::kVector) return 0.25;
    const CLibraryState& state = GetLibraryState();
    // The cast keeps the fraction: 96 over 1000 gives 0.096. A logPerInch of 0 gives 0.0 instead
    // of a division by zero.
    return state.logPerInch ? static_cast<double>(state.displayLogPerInchX) / state.logPerInch : 0.0;
}

}  // namespace plvc
