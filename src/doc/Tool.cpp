#include "Tool.h"

#include "PlotixDoc.h"

void CTool::OnKeyDown(CPlotixView*, UINT nChar, UINT, UINT)
{
    constexpr UINT kEscape = 0x1B;
    if (nChar != kEscape) return;
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    if (!doc || doc->GetTool() != this) return;
    delete doc->PopTool();
}
