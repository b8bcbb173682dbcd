// Text between Qt and commonlib: both hold UTF-16, so the code units are
// copied unchanged. A Qt string is taken up to its first NUL character.
#pragma once

#include <commonlib/GString.h>

#include <QString>

namespace corla {

inline shr::GString QStringToGString(const QString& text)
{
    const int nul = text.indexOf(QChar(0));
    const int length = nul < 0 ? text.size() : nul;
    return shr::GString(reinterpret_cast<const char16_t*>(text.utf16()), length);
}

inline QString GStringToQString(const shr::GString& text)
{
    return QString::fromUtf16(text.GetString(), text.GetLength());
}

}  // namespace corla
