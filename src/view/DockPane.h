// The docking panes of the main frame whose content other areas fill.
#pragma once

#include <bcg/BCGPBars.h>

class CDockPane : public CBCGPDockingControlBar {
    DECLARE_DYNAMIC(CDockPane)
};
