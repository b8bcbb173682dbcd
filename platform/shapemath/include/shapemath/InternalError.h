// The library's internal error: a broken precondition of one of its
// routines, raised through commonlib's internal-error path (the installed
// handler reports it) with the source file and line of the check.
#pragma once

namespace geom {

// Never returns. `file` is the source path of the check (its name is
// reported), `message` the failed condition.
[[noreturn]] void ThrowInternalError(const char* file, int line, const char* message);

}  // namespace geom

// A check that stays in release builds and raises geom::ThrowInternalError.
#define GEOM_CHECK(expr)                                                          \
    do {                                                                          \
        if (!(expr)) ::geom::ThrowInternalError(__FILE__, __LINE__, "Passert failed: " #expr); \
    } while (0)
