// Installs the document's own dialogs into the document's commands.
#pragma once

namespace plotix {

// The data-attribute field dialog behind "Edit Attribute Fields..." and
// the project report behind "Make Report...".
void InstallDocOwnDialogs();

}  // namespace plotix
