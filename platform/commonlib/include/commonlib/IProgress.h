// commonlib's progress interface: library operations report their progress
// through it, and a cancelled operation unwinds with shr::AbortException.
#pragma once

#include <commonlib/GString.h>

namespace shr {

class IProgress {
public:
    virtual ~IProgress() = default;
    // A new operation begins; the two integers are the caller's own.
    virtual void ProgressStart(const GString& message, int a, int b) = 0;
    virtual void ProgressStop() = 0;
    // The fraction done, 0 to 1.
    virtual void ProgressProportion(double fraction) = 0;
    // Work goes on without a known fraction.
    virtual void ProgressIndeterminate() = 0;
    virtual void ProgressMessage(const GString& text) = 0;
};

}  // namespace shr
