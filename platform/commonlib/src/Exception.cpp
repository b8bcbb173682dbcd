/*
 * Raises the library's exceptions; an internal error is first passed to the handler kept in the
 * process-wide CSystemInfo, if one is set, and is thrown once that handler returns.
 */
#include <commonlib/Exception.h>

namespace shr {

CSystemInfo& CSystemInfo::Instance()
{
    static CSystemInfo info;
    return info;
}

InternalErrorHandlerFn CSystemInfo::InternalErrorHandler(InternalErrorHandlerFn handler)
{
    // Handed back so that a caller can restore it later.
    InternalErrorHandlerFn previous = std::move(m_handler);
    m_handler = std::move(handler);
    return previous;
}

void ThrowInternalError(const GString& module, const GString& file, int line, const GString& message)
{
    InternalErrorException error(module, file, line, message);
    if (const auto& handler = CSystemInfo::Instance().GetInternalErrorHandler()) handler(error);
    throw error;
}

void ThrowAbortException(const GString& file, int line, const GString& message) { throw AbortException(message, file, line); }

}  // namespace shr
