// Lets test failures show CString values as text.
#pragma once

#include <mfc/CString.h>

#include <ostream>

inline void PrintTo(const CString& s, std::ostream* os) { *os << '"' << s.ToUtf8() << '"'; }
