// Corla's exceptions: commonlib exceptions with the module "Corla". How each
// class is reported to the operator is decided in ErrorReporting.cpp.
#pragma once

#include <commonlib/Exception.h>

namespace corla {

class Exception : public shr::Exception {
public:
    Exception(shr::GString file, int line, shr::GString message)
        : shr::Exception(u"Corla", std::move(file), line, std::move(message))
    {
    }
};

// A file the program needs is missing; the message is its path.
class FileNotFound : public Exception {
public:
    using Exception::Exception;
};

class ConversionError : public Exception {
public:
    using Exception::Exception;
};

class MissingRequirement : public Exception {
public:
    using Exception::Exception;
};

class QImageTooBig : public Exception {
public:
    using Exception::Exception;
};

// Raises an internal error of Corla through commonlib (the installed
// internal-error handler sees it first).
[[noreturn]] inline void ThrowInternal(const char16_t* file, int line, const shr::GString& message = {})
{
    shr::ThrowInternalError(u"Corla", file, line, message);
}

// An abort exception of Corla: unwinds a cancelled operation.
[[noreturn]] void ThrowAbort(const char16_t* file, int line);

}  // namespace corla
