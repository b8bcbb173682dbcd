// The text of a boolean value as reports and grids show it.
#pragma once

#include <commonlib/GString.h>

namespace shr {

inline GString BoolToText(bool value)
{
    return GString(value ? u"True" : u"False");
}

}  // namespace shr
