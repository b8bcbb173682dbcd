// A help interface that shows nothing: for programs and tests without help.
#pragma once

#include <commonlib/IHelp.h>

namespace shr {

class NullHelp : public IHelp {
public:
    void ShowHelp(const GString&, const GString&) override {}
};

}  // namespace shr
