/*
 * Ends interactive tools and decides which commands pass on to the view. Esc and the command
 * filters pop the tool from the current document's stack into a PoppedToolGuard, whose destructor
 * deletes it. After that pop, no code may touch the tool's members.
 */
#include "Tool.h"

#include "PlotixDoc.h"

#include <plotix_err/ErrorReporter.h>
#include <winapi/VirtualKeys.h>

void CTool::OnKeyDown(CPlotixView*, UINT nChar, UINT, UINT)
{
    if (nChar != VK_ESCAPE) return;
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    if (!doc || doc->GetTool() != this)
        plotix_err::CErrorReporter::Instance().Throw(CString(u"Passert failed: Plotix.GetPlotDoc()->GetTool() == this"),
                                                     nullptr, plotix_err::SourceName(__FILE__), __LINE__);
    PoppedToolGuard popped;
    popped.Hold(doc->PopTool());  // deletes this tool as the last step
}

bool CTool::EndingCommandFilter(UINT id, UINT passed)
{
    if (id == ID_TOOL_MAKE_STICKY) {
        m_bSticky = true;
        return true;
    }
    if (passed != 0 && id == passed) return true;
    // Read before EndTool, which may delete this object and m_ToolId with it.
    const bool own = id == m_ToolId;
    EndTool();
    return !own;
}

bool CTool::DrawingCommandFilter(UINT id, UINT ownCommand, UINT passed)
{
    if (id == ownCommand) return false;
    if (id == ID_TOOL_MAKE_STICKY) {
        m_bSticky = true;
        return true;
    }
    if (passed != 0 && id == passed) return true;
    EndTool();
    return true;
}

void CTool::EndTool()
{
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    // PopTool takes whatever is on top, so a tool lower down must not call it.
    if (!doc || doc->GetTool() != this) return;
    PoppedToolGuard popped;
    popped.Hold(doc->PopTool());
}

void PoppedToolGuard::Hold(CTool* tool)
{
    {
        const CTool* poppedTool = m_tool.get();
        Passert(poppedTool == nullptr);
    }
    m_tool.reset(tool);
}
