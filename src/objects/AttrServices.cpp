/*
 * Holds the one pointer through which attribute code reaches the application's services. It starts
 * at a built-in default object, and SetAttrServices swaps it, so the free functions here follow
 * whichever services are installed at the time of the call.
 */
#include "AttrServices.h"

#include "TextAttr.h"

#include <commonlib/Logger.h>
#include <fontfaces/Faces.h>
#include <vtrender/Marker.h>

#include <algorithm>
#include <cstdint>

namespace plotix {

namespace {
IAttrServices g_defaultServices;
IAttrServices* g_services = &g_defaultServices;
}  // namespace

int IAttrServices::GetProfileInt(const char16_t*, const char16_t*, int defaultValue) const { return defaultValue; }

CTextAttr IAttrServices::GetDefaultTextAttr() const { return CTextAttr(); }

bool IAttrServices::IsFaceAvailable(const CString& face) const
{
    if (face.IsEmpty()) return false;
    if (face == vtd::Marker::kDefaultFace) return true;  // the drawing library's built-in symbols
    const typo::CSystemFaceInfo& faces = typo::CSystemFaceInfo::Instance();
    for (std::size_t i = 0; i < faces.GetNumItems(); ++i)
        if (faces.GetFaceInfo(i)->GetFamilyName() == face) return true;
    return false;
}

IAttrServices& AttrServices() { return *g_services; }

// Only the pointer is kept, so installed services must outlive their use; pass null before
// destroying them.
void SetAttrServices(IAttrServices* services) { g_services = services ? services : &g_defaultServices; }

}  // namespace plotix

int GetCurrentFileVersion() { return plotix::AttrServices().GetCurrentFileVersion(); }

LONG HoldStyleSize(LONG value, LONG limit)
{
    const std::int64_t perInch = plotix::AttrServices().GetDocLogPerInch();
    // Multiplied in 64 bits, as the product can exceed 32. A limit of 2000000 at 1000 units per
    // inch gives 2000, and a value of -5000 is then held to -2000.
    const std::int64_t scaled = perInch > 0 ? static_cast<std::int64_t>(limit) * perInch / 1000000 : limit;
    // At least 1, so a coarse density cannot reduce the bound to 0.
    const std::int64_t bound = std::clamp<std::int64_t>(scaled, 1, INT32_MAX);
    const auto held = static_cast<LONG>(std::clamp<std::int64_t>(value, -bound, bound));
    if (held != value)
        shr::g_Logger.SendVA(shr::LOG_WARNING,
                             u"A stored width or size of %d is beyond what can be drawn; it is held to %d.",
                             static_cast<int>(value), static_cast<int>(held));
    return held;
}
