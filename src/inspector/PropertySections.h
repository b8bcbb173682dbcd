// The maker of the property pane's sections: the sections the objects ask
// for, and the settings of new objects of the digitizing commands.
#pragma once

// Installs the maker into the pane (once, at start).
void InstallPropertySections();
