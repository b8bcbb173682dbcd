// A rubber band dragged over the view from a client point until the left
// button goes up, for the tools that take a rectangle from the operator.
#pragma once

#include <mfc/Geometry.h>

class CPlotixView;

// Tracks the band from `start` (client pixels); true with the normalized
// client rectangle in `client` when the button went up somewhere else than
// where it went down, false without movement, on Esc or the right button.
bool TrackViewRubberBand(CPlotixView* view, const CPoint& start, CRect& client);
