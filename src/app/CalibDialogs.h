// The coordinate-system dialogs of calib/ui as the document's Project
// Limits and Change Projection commands reach them (doc/DocDialogs.h).
// The tablet calibration wizard is not among them: its command stays
// disabled until the wizard is installed on its own.
#pragma once

// Installs the dialogs for the document's commands; false removes them.
void InstallCalibDialogs(bool install);

// Installs the tablet calibration wizard for the document's Tablet
// Calibration command, and the questions of the calibration's point files
// (save dialog, data files through a hidden worksheet, the columns); false
// removes them.
void InstallTabletCalibWizard(bool install);
