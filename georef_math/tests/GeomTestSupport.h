// Internal errors in tests: raised as commonlib's InternalErrorException,
// without the reporter's boxes and crash reports.
#pragma once

#include <commonlib/Exception.h>

#if __has_include(<plotix_err/ErrorReporter.h>)
#include <plotix_err/ErrorReporter.h>
#endif

namespace geomtest {

inline void QuietInternalErrors()
{
#if __has_include(<plotix_err/ErrorReporter.h>)
    plotix_err::CErrorReporter::Instance();  // installs its handler once; replaced below
#endif
    shr::CSystemInfo::Instance().InternalErrorHandler(nullptr);
}

}  // namespace geomtest
