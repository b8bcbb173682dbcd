// The plot view's tool and print commands.
#include "PlotixView.h"

#include "Print.h"
#include "ZoomTool.h"
#include "doc/PlotixDoc.h"

#include <mfcwnd/CmdUI.h>

// The zoom commands put a newly allocated tool on the document's tool stack through PushTool; the
// view keeps no pointer to it.
void CPlotixView::OnZoomIn() { GetDocument()->PushTool(new CZoomInOutTool(ID_TOOL_ZOOM_IN)); }

void CPlotixView::OnZoomOut() { GetDocument()->PushTool(new CZoomInOutTool(ID_TOOL_ZOOM_OUT)); }

void CPlotixView::OnZoomRect() { GetDocument()->PushTool(new CZoomRectTool()); }

void CPlotixView::OnZoomRealtime() { GetDocument()->PushTool(new CZoomRealtimeTool()); }

void CPlotixView::OnUpdateToolCheck(CCmdUI* ui)
{
    const CTool* tool = GetDocument()->GetTool();
    // The command id doubles as the tool id, so the item is checked while the tool with that id is
    // current.
    ui->SetCheck(tool && tool->GetToolId() == ui->m_nID ? 1 : 0);
}

void CPlotixView::OnFilePrint() { RunPrintCommand(*this); }

void CPlotixView::OnUpdateFilePrint(CCmdUI* ui) { ui->Enable(!GetDocument()->m_DispList.IsEmpty()); }
