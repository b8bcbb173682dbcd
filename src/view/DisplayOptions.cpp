/*
 * Copies three display switches from the document into the drawing context; size and colour are
 * set only for marks being shown, so otherwise the context's earlier values stay.
 */
#include "DisplayOptions.h"

#include "doc/PlotixDoc.h"
#include "objects/GraphicsPX.h"

void SetupDisplayOptions(GraphicsPX& g, const CPlotixDoc& doc)
{
    g.SetShowEndPoints(doc.m_ShowSnapCircles);
    if (doc.m_ShowSnapCircles) {
        g.SetEndPointMarkSize(doc.m_SnapTolLog);
        g.SetEndPointMarkColor(doc.m_SnapColor);
    }
    g.SetShowVertices(doc.m_ShowVertexCircles);
    if (doc.m_ShowVertexCircles) {
        g.SetVertexMarkSize(doc.m_VertexTolLog);
        g.SetVertexMarkColor(doc.m_WeedColor);
    }
    g.SetMarkStartEnd(doc.m_ShowLineNodes);
}
