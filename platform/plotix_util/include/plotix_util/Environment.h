// Whether the program runs in a developer's environment: the environment
// variable PLOTIX_PROGRAMMER_ENVIRONMENT is set to a value other than "0".
// There, data files next to the program win over the user's copies.
#pragma once

namespace plotix_util {

bool IsProgrammerEnvironment();

}  // namespace plotix_util
