/*
 * Tells whether PLOTIX_PROGRAMMER_ENVIRONMENT is set to anything but an empty string or 0.
 */
#include <plotix_util/Environment.h>

#include <cstdlib>
#include <cstring>

namespace plotix_util {

bool IsProgrammerEnvironment()
{
    const char* v = std::getenv("PLOTIX_PROGRAMMER_ENVIRONMENT");
    return v && *v && std::strcmp(v, "0") != 0;
}

}  // namespace plotix_util
