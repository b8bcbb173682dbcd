// Images with known pixels and the raster records of older project versions.
#pragma once

#include "AttrTestSupport.h"
#include "ObjectFakes.h"
#include "objects/DrawBitmap.h"

#include <functional>

namespace bmptest {

using ByteVec = attr_test::Bytes;
using attr_test::Store;

// Reads the bytes, which must load without an archive exception; other
// exceptions pass to the caller.
inline void LoadBytes(const ByteVec& bytes, const std::function<void(CArchive&)>& read)
{
    EXPECT_EQ(-1, attr_test::Load(bytes, read));
}

// Pixel (x, y) of the test pattern: blue x, green y, red x + y, opaque.
inline PixelBGRA Pattern(int x, int y)
{
    return PixelBGRA{static_cast<BYTE>(x), static_cast<BYTE>(y), static_cast<BYTE>(x + y), 255};
}

// Fills the object's image with w x h 32-bit pixels from `pixel`.
inline void Fill(CDrawBitmap& bmp, int w, int h, const std::function<PixelBGRA(int, int)>& pixel = Pattern)
{
    pxm::GCachedBitmap& bm = *bmp.GetWorkingImage().GetWritableBitmap();
    ASSERT_TRUE(bm.Create(w, h, pxm::CF_BGRA32));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const PixelBGRA p = pixel(x, y);
            const BYTE q[4] = {p.b, p.g, p.r, p.a};
            std::memcpy(bm.GetRow(y) + 4 * x, q, 4);
        }
    bmp.GetPixelSize();
}

// The common object record as the given project version stores it (no
// attributes, no labels).
inline void StoreCommonRecord(CArchive& ar, CDrawObject& o, int version)
{
    if (version < 267) {
        CStringArray legacy;
        legacy.Serialize(ar);
    }
    o.GetLabels().Serialize(ar);
    ar << static_cast<WORD>(0xABCD);
    ar << static_cast<DWORD>(o.GetSelectState()) << o.m_nLayer << o.m_nType << o.m_Matrix;
    ar.Write(static_cast<const RECT*>(&o.m_rcBounds.Get()), sizeof(RECT));
    ar << o.m_wAttrFlags << o.m_wStatus << static_cast<DWORD>(o.m_bRectSelectable);
    if (version >= 268) ar << static_cast<DWORD>(o.m_bVisible);
    if (version >= 267) o.GetDataAttributes().Serialize(ar);
    ar << static_cast<WORD>(0xABCD);
}

}  // namespace bmptest
