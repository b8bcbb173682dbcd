// Helpers of the attribute and drawing tests: archives in memory and
// services whose answers a test sets.
#pragma once

#include "objects/AttrServices.h"

#include <commonlib/Dib.h>
#include <mfc/ArchiveBytes.h>
#include <mfc/CArchive.h>
#include <mfc/CFile.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace attr_test {

using Bytes = std::vector<BYTE>;

inline Bytes Store(const std::function<void(CArchive&)>& write) { return mfc::StoreToBytes(write); }

// Runs `read` over the bytes; the archive exception's cause, or -1 for none.
// `left` (when given) gets the bytes not read.
inline int Load(const Bytes& bytes, const std::function<void(CArchive&)>& read, ULONGLONG* left = nullptr)
{
    return mfc::LoadCause(bytes, read, left);
}

// Appends little-endian values and UTF-16 strings in the archive's form.
struct Writer {
    Bytes b;
    template <typename T>
    Writer& operator<<(T v)
    {
        const auto* p = reinterpret_cast<const BYTE*>(&v);
        b.insert(b.end(), p, p + sizeof v);
        return *this;
    }
    Writer& Wide(const std::u16string& s)
    {
        *this << BYTE{0xFF} << WORD{0xFFFE} << static_cast<BYTE>(s.size());
        for (char16_t c : s) *this << static_cast<WORD>(c);
        return *this;
    }
};

// Services with settable answers, installed for the life of the object.
class TestServices : public plotix::IAttrServices {
public:
    TestServices() { plotix::SetAttrServices(this); }
    ~TestServices() override { plotix::SetAttrServices(nullptr); }

    int GetCurrentFileVersion() const override { return version; }
    bool HasDocument() const override { return hasDocument; }
    int GetDocLogPerInch() const override { return logPerInch; }
    int GetProfileInt(const char16_t* section, const char16_t* key, int def) const override
    {
        const auto it = profile.find(std::u16string(section) + u"/" + key);
        return it == profile.end() ? def : it->second;
    }
    bool IsFaceAvailable(const CString& face) const override { return !missingFaces || face != u"VTI Default Symbols"; }

    int version = plotix::kCurrentFileVersion;
    bool hasDocument = true;
    int logPerInch = 1000000;
    bool missingFaces = false;
    std::map<std::u16string, int> profile;
};

// A 2 x 2 picture of 8 bits with a two-colour table.
inline shr::CDib SmallDib()
{
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = 2;
    h.biHeight = 2;
    h.biPlanes = 1;
    h.biBitCount = 8;
    h.biClrUsed = 2;
    const RGBQUAD colors[2] = {{0, 0, 255, 0}, {255, 0, 0, 0}};
    const BYTE bits[8] = {0, 1, 0, 0, 1, 0, 0, 0};
    return shr::CDib(&h, colors, bits);
}

}  // namespace attr_test
