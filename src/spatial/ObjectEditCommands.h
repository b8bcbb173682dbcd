// The view's own edits of the selection: Rotate (by the "Rotate" dialog),
// Reverse Direction, Points to Polyline and Polyline to Points.
#pragma once

#include <mfc/Geometry.h>

class CPlotixView;
class CDrawObject;
class CUndo;

namespace spatial {

// The centre Rotate turns about: the middle of the extents, in whole
// logical units.
CPoint RotationCentre(const CRect& extents);
// Turns the selection counter-clockwise about the centre of its extents
// (undo step 7301 "Rotate").
void RotateSelection(CPlotixView& view, double degrees);
void OnRotate(CPlotixView& view);
// Reverses the points of a polyline or single-ring polygon (type 1 or 2)
// with a record in the step; false for any other object.
bool ReverseObjectDirection(CUndo* undo, CDrawObject* obj);
void OnReverseDirection(CPlotixView& view);
void OnPointsToPolyline(CPlotixView& view);
void OnPolylineToPoints(CPlotixView& view);

}  // namespace spatial
