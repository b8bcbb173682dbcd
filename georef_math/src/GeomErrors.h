// How the geometry library raises its internal errors: through the error
// reporter where the library is built with it, else through commonlib.
#pragma once

#include <mfc/CString.h>

#include <string>

#if __has_include(<plotix_err/ErrorReporter.h>)
#include <plotix_err/ErrorReporter.h>
#define PLOTIX_GEOM_HAS_REPORTER 1
#else
#include <commonlib/Exception.h>
#endif

namespace plotix_geom::detail {

// The source name of a file of this library as errors report it ("src/units").
inline CString SourceOf(const char* path)
{
#ifdef PLOTIX_GEOM_HAS_REPORTER
    return plotix_err::SourceName(path);
#else
    std::string p(path);
    const auto slash = p.find_last_of("/\\");
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    return CString::FromUtf8("src/" + name);
#endif
}

[[noreturn]] inline void RaiseInternalError(const CString& message, const char* file, int line)
{
#ifdef PLOTIX_GEOM_HAS_REPORTER
    plotix_err::CErrorReporter::Instance().Throw(message, nullptr, SourceOf(file), line);
#else
    shr::ThrowInternalError(CString(), SourceOf(file), line, message);
#endif
}

}  // namespace plotix_geom::detail

// A check that stays in release builds.
#define GEOM_PASSERT(expr)                                                                                       \
    do {                                                                                                         \
        if (!(expr))                                                                                             \
            ::plotix_geom::detail::RaiseInternalError(CString(u"Passert failed: ") + CString(#expr), __FILE__, __LINE__); \
    } while (0)
