// The document's display switches handed to a drawing context, for the
// screen (the plot view's rendering) and for paper (printing) alike: snap
// tolerance circles at line ends and vertex tolerance circles, each with its
// tolerance in logical units and its colour when the document shows them,
// and the line-node squares. The objects draw them (objects/DrawPolyline,
// objects/DrawPolygon); this only sets the context up.
#pragma once

class CPlotixDoc;
class GraphicsPX;

void SetupDisplayOptions(GraphicsPX& g, const CPlotixDoc& doc);
