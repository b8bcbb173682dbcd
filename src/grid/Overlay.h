// The pieces that the graticule and the grid are built from: default
// ranges, the overlay's layer, the line loop, end ticks, line labels, and
// the checks of an overlay's settings before anything is touched.
#pragma once

#include "doc/GridGratOpts.h"

#include <plotix_geom/DPoint2.h>

#include <functional>
#include <vector>

class CPlotixDoc;
class CUndo;
class CDrawPolyline;
class CLineAttr;

namespace plotix_grid {

enum class OverlayKind { Graticule, Grid };

struct Range {
    double start = 0.0;
    double end = 0.0;
    double step = 1.0;
};

// A start, an end and a step of 0.05, 0.1, 0.2, 0.4, 0.5 or 1 times a
// power of ten, giving fewer than 22 steps; the end lies one step beyond
// the last multiple at or below b.
Range NiceRange(double a, double b);

// The text with two spaces on each side.
CString PadLabelText(const CString& text);

// The values at which one axis's lines lie: from start while at most end,
// by the increment, with a last line on the end when the steps miss it
// (the graticule counts a value within 0.01 of the end as the end).
std::vector<double> LinePositions(double start, double end, double incr, OverlayKind kind);

// What is wrong with an overlay's settings, for the page to show: the
// message and the control to put the focus on; ok when nothing is.
struct OverlayCheck {
    bool ok = true;
    CString message;
    int control = 0;
};
// The smallest increment a page accepts.
double MinimumIncrement(OverlayKind kind);
// The most lines of one axis that a page builds.
constexpr int kMaxLinesPerAxis = 10000;
OverlayCheck CheckOverlayOptions(const CGridGratOpts& opts, OverlayKind kind);

// The overlay's layer, found or made at the back (the step records a made
// layer), emptied of its visible objects into the step. False when no
// layer can be made.
bool PrepareOverlayLayer(CPlotixDoc& doc, const CString& name, CUndo* undo, BYTE& layer);

// A two-point tick from p to p + (ox, oy), in logical units.
void AddTickLine(CPlotixDoc& doc, const DPoint2& p, CUndo* undo, double ox, double oy, BYTE layer,
                 const CLineAttr& style);
// A tick at each end: the first point offset by (-dx, +dy), the last by
// (+dx, -dy).
void AddLineEndTicks(CPlotixDoc& doc, const CDrawPolyline& line, const CLineAttr& style, CUndo* undo, double dx,
                     double dy, BYTE layer);
// Labels at the ends of the line from its value at the primary field;
// false only for a missing line.
bool AddLineLabels(CPlotixDoc& doc, CDrawPolyline* line, bool yLine, const CGridGratOpts& opts);

// Every line's vertices in one array: line i holds the `count[i]` points
// from `first[i]`.
struct OverlayPoints {
    std::vector<DPoint2> pts;
    std::vector<std::size_t> first;
    std::vector<int> count;
};

// Makes the world points of every line from its vertices in overlay units,
// all lines in one call; a line left with no points is left out.
using ToWorld = std::function<void(OverlayPoints& lines)>;

// The Y lines, then the X lines, of the switched-on axes on the layer,
// each line, tick and label recorded in the step. Returns the number of
// lines made.
int BuildOverlayLines(CPlotixDoc& doc, const CGridGratOpts& opts, OverlayKind kind, BYTE layer, CUndo* undo,
                      const ToWorld& toWorld);

}  // namespace plotix_grid
