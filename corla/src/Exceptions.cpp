/*
 * Raises the abort with an empty message and Corla as module.
 */
#include "Exceptions.h"

namespace corla {

void ThrowAbort(const char16_t* file, int line)
{
    shr::AbortException abort(shr::GString(), file, line);
    abort.module = u"Corla";
    throw abort;
}

}  // namespace corla
