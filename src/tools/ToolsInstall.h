// The tools area's part of start-up: the digitizing tools and tablet
// dialogs that the document's and the frame's commands reach through
// doc/DigitizeTools.h.
#pragma once

class IDigitizeTools;

// The tools' implementation (one per process).
IDigitizeTools& GetToolsArea();
// Installs the tools area: the document's digitizing commands reach it,
// the view's Text (9021) and Pan (32782) commands push their tools, and the
// label layout edits the label prototypes of the digitizing settings.
void InstallToolsArea();
