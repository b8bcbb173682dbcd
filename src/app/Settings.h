// The program's registry settings beyond the raw values of doc/AppRegistry.h:
// the one-time default folders, the migration of older values and the
// registration of the project file type.
#pragma once

#include "doc/AppRegistry.h"

// Removes the values of older versions: "Settings"/"Window Color" becomes
// "Settings"/"Window ColorRGBA" (red in the high byte, alpha 255).
void MigrateRegistrySettings();

// Registers the ".pjt" file type with the desktop: the program's entry and
// the file type; false (logged) on failure. A running program other than
// the application's own program file (m_pszExeName), such as a test
// program, registers nothing and gets false.
bool RegisterProjectFileType();
