// Text between the class library's strings and Qt's, both UTF-16.
#pragma once

#include <mfc/CString.h>

#include <QString>

#include <string>

namespace mfc {

inline QString ToQ(const CString& s) { return QString::fromUtf16(s.GetString(), s.GetLength()); }

inline CString FromQ(const QString& s)
{
    return CString(std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<std::size_t>(s.size())));
}

}  // namespace mfc
