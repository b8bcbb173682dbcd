// The paste tool: it holds the cross cursor while the view's Paste command
// waits for the click that places the pasted objects. It does nothing of
// its own; the view's pick loop takes the click.
#pragma once

#include "doc/Tool.h"

class CPasteTool : public CTool {
public:
    CPasteTool();
    ~CPasteTool() override;
};

namespace tools {
// Makes the view's Paste use this tool.
void InstallPasteTool();
}  // namespace tools
