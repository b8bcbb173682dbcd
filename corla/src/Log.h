// Corla's lines in commonlib's log (levels: 1 errors, 4 information, 8 detail).
#pragma once

#include "TextConversion.h"

#include <commonlib/Logger.h>

namespace corla {

inline void Log(unsigned level, const QString& text)
{
    if (shr::g_Logger.Wants(level)) shr::g_Logger.Send(level, QStringToGString(text));
}

}  // namespace corla
