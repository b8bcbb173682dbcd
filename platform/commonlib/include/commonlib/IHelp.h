// commonlib's help interface: shows a topic of a help file.
#pragma once

#include <commonlib/GString.h>

namespace shr {

class IHelp {
public:
    virtual ~IHelp() = default;
    // An empty help file means the application's own.
    virtual void ShowHelp(const GString& topic, const GString& helpFile) = 0;
};

}  // namespace shr
