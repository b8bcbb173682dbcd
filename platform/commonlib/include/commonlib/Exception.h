// commonlib's exceptions and the internal-error hook.
#pragma once

#include <commonlib/GString.h>

#include <functional>

namespace shr {

// The base of the library's exceptions: where it was raised and why.
class Exception {
public:
    Exception(GString module, GString file, int line, GString message, bool flag = false)
        : module(std::move(module)), file(std::move(file)), line(line), message(std::move(message)), flag(flag) {}
    virtual ~Exception() = default;
    const GString& GetMessage() const { return message; }

    GString module;
    GString file;
    int line;
    GString message;
    bool flag;
};

// Raised for internal errors (broken invariants, impossible states).
class InternalErrorException : public Exception {
public:
    using Exception::Exception;
};

// Unwinds a cancelled or already-reported operation; catch-all handlers only log it.
class AbortException : public Exception {
public:
    AbortException(GString message, GString file, int line) : Exception(GString(), std::move(file), line, std::move(message)) {}
};

// Raises an internal error: the installed handler sees it first (it may
// report it and throw something else); without one, or when it returns,
// InternalErrorException is thrown.
[[noreturn]] void ThrowInternalError(const GString& module, const GString& file, int line, const GString& message = GString());
[[noreturn]] void ThrowAbortException(const GString& file, int line, const GString& message = GString());

using InternalErrorHandlerFn = std::function<void(const InternalErrorException&)>;

// Process-wide state of the library.
class CSystemInfo {
public:
    static CSystemInfo& Instance();
    // Installs the function called for every internal error; returns the previous one.
    InternalErrorHandlerFn InternalErrorHandler(InternalErrorHandlerFn handler);
    const InternalErrorHandlerFn& GetInternalErrorHandler() const { return m_handler; }

private:
    InternalErrorHandlerFn m_handler;
};

}  // namespace shr

// Source file name as the library's internal errors carry it.
#define SHR_FILE (::shr::GString(__FILE__))
