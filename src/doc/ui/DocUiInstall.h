// Installs the document's own dialogs into the document's commands.
#pragma once

namespace plotix {

// The data-attribute field dialog behind "Edit Attribute Fields...".
void InstallDocOwnDialogs();

}  // namespace plotix
