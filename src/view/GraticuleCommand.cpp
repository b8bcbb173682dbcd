/*
 * Keeps a pointer to one designer, which it does not own, and runs it on the view's document.
 */
#include "GraticuleCommand.h"

#include "PlotixView.h"

namespace {
IGraticuleDesigner* g_designer = nullptr;
}

void SetGraticuleDesigner(IGraticuleDesigner* designer) { g_designer = designer; }

IGraticuleDesigner* GetGraticuleDesigner() { return g_designer; }

void CPlotixView::OnGraticuleGrid()
{
    if (CPlotixDoc* doc = GetDocument(); doc && g_designer) g_designer->RunDesigner(*doc);
}
