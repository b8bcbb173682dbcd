// The coordinate-system dialogs of calib/ui as the document's Project
// Limits and Change Projection commands reach them (doc/DocDialogs.h).
// The tablet calibration wizard is not among them: its command stays
// disabled until the wizard is installed on its own.
#pragma once

// Installs the dialogs for the document's commands; false removes them.
void InstallCalibDialogs(bool install);
