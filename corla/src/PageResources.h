// The pages' scripts and libraries and the dialogs' icons, compiled into the program.
#pragma once

namespace corla {

// Registers them under qrc:/QtTest/ (needed once, since they live in a
// static library that nothing else refers to).
void InitPageResources();

}  // namespace corla
