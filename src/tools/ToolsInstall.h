// The tools area's part of start-up: the digitizing tools and tablet
// dialogs that the document's and the frame's commands reach through
// doc/DigitizeTools.h.
#pragma once

class IDigitizeTools;

// The tools' implementation (one per process).
IDigitizeTools& GetToolsArea();
