// The common object record and the symbol and text attributes as files of
// older versions hold them, for fixtures of object records at a version.
#pragma once

#include "AttrTestSupport.h"

#include <plotix_geom/DMat.h>

namespace objtest {

// Symbol attribute: style, code, size, fill colour, face, a 16-bit value,
// then flags, line colour and the two opacities from 277 on (a dropped
// 16-bit value before).
inline attr_test::Bytes OldMarkerAttrBytes(int version, LONG code = 65, LONG size = 6)
{
    attr_test::Writer w;
    w << LONG{0} << code << size << DWORD{0x0000FF};
    w.Wide(u"Default Symbols") << WORD{4};
    if (version >= 277)
        w << LONG{0} << DWORD{0} << BYTE{255} << BYTE{255};
    else
        w << WORD{0};
    return w.b;
}

// Text attribute: size, colour, alignment, size factor, face, style, then
// the background colour from 280 on (a dropped 16-bit value before, and an
// opacity byte from 277).
inline attr_test::Bytes OldTextAttrBytes(int version, float size, LONG align, double sizeFactor = 0.0)
{
    attr_test::Writer w;
    w << size << DWORD{0x0000FF} << align << sizeFactor;
    w.Wide(u"Arial") << WORD{4};
    if (version >= 280)
        w << DWORD{0xFFFFFF00};
    else {
        w << WORD{0};
        if (version >= 277) w << BYTE{255};
    }
    return w.b;
}

// The common record of an object without labels or values on layer 1.
inline attr_test::Bytes OldCommonRecord(int version, short type, WORD attrFlags, const attr_test::Bytes& attribute)
{
    attr_test::Writer w;
    if (version < 267) w << WORD{0};  // the values came first
    w << WORD{0} << WORD{0xABCD} << DWORD{0} << BYTE{1} << type;
    const DMat2 m;
    w << m.m00 << m.m01 << m.m10 << m.m11 << m.dx << m.dy;
    w << 0 << 0 << 0 << 0 << attrFlags << WORD{0} << DWORD{1};
    if (version >= 268) w << DWORD{1};
    for (BYTE b : attribute) w << b;
    if (version >= 267) w << WORD{0};
    w << WORD{0xABCD};
    return w.b;
}

}  // namespace objtest
