// The keyboard state of the system: whether a key is held at the moment.
// The window layer reports presses and releases (or installs a query of its
// toolkit); tools read the state through GetKeyState as on the original
// platform.
#pragma once

#include <winapi/VirtualKeys.h>
#include <winapi/wintypes.h>

#include <functional>

// The high bit (0x8000) is set while the key is held.
SHORT GetKeyState(int virtualKey);

namespace winapi {

// Records a press (down) or release of a key.
void SetKeyDown(int virtualKey, bool down);
// Replaces the recorded state by a query of the toolkit (empty restores it).
void SetKeyStateQuery(std::function<bool(int virtualKey)> query);

}  // namespace winapi
