// The preview page's scripts and libraries, compiled into the program.
#pragma once

namespace corla {

// Registers them under qrc:/QtTest/html/ (needed once, since they live in a
// static library that nothing else refers to).
void InitPageResources();

}  // namespace corla
