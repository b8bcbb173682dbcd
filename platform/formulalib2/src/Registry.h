// Functions registered at run time, looked up by name when a call is
// evaluated.
#pragma once

#include "Internal.h"

namespace vtexpr::detail {

constexpr int kMaxRegisteredArguments = 20;

struct RegisteredFunction {
    std::u16string name;
    int argCount = 0;
    int argTypes[kMaxRegisteredArguments] = {};
    int resultType = OPTYPE_NUMBER;
    ExprFunction callback = nullptr;
    void* context = nullptr;
};

// A copy of the function the call site names; the site remembers where it
// was found. False when no function of that name is registered.
bool FindRegistered(CallSite& site, RegisteredFunction& function);

}  // namespace vtexpr::detail
