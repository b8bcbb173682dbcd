#include "ShapeEditCommands.h"

#include "SelectDialog.h"

#include "doc/PlotixDoc.h"
#include "doc/undo/Undo.h"
#include "objects/DrawPolygon.h"
#include "objects/DrawPolyline.h"
#include "tools/RotateTool.h"
#include "view/PlotixView.h"
#include "view/ViewCommands.h"

#include <mfc/CString.h>

namespace spatial {

namespace {

// Repaints a logical rectangle with a tenth of its width as margin (the
// whole view when empty) and paints at once.
void RepaintNow(CPlotixView& view, CRect rect)
{
    view.InvalidateLogicalRect(rect, FALSE, rect.Width() / 10);
    view.UpdateWindow();
}


}  // namespace

void OnReshape(CPlotixView& view)
{
    CPlotixDoc* doc = view.GetDocument();
    CDisplayList& list = doc->m_DispList;
    CDrawObject* obj = list.GetFirstSelected();
    if (!obj) return;
    CRect rect;
    CUndo* step = doc->AddUndo(UNDO_RESHAPE, &list, &view, nullptr);
    if (obj->HasValidCoordinates()) rect = obj->GetBounds();
    // out of the list while it is edited, so that the view does not draw it
    CDrawObject* below = list.GetPrevObject(obj);
    list.RemoveObject(obj);
    RepaintNow(view, rect);

    // Whatever happens in the reshape, the object goes back to its place and
    // the current tool to the select tool's id.
    struct PutBack {
        CPlotixDoc* doc;
        CDisplayList& list;
        CDrawObject* obj;
        CDrawObject* below;
        ~PutBack()
        {
            if (CTool* tool = doc->GetTool()) tool->SetToolId(ID_TOOL_SELECT);
            if (below)
                list.InsertAfter(obj, below);
            else
                list.AddHead(obj);
        }
    } putBack{doc, list, obj, below};
    if (CTool* tool = doc->GetTool()) tool->SetToolId(ID_RESHAPE);

    const bool changed = obj->BakeMatrix(nullptr, step) != 0;
    if (changed) {
        view.SetModifiedAndUpdate();
    } else if (step && !doc->GetUndoList().IsEmpty() && doc->GetUndoList().GetHead() == step) {
        // nothing changed: the step goes, and the redo list stays empty
        delete doc->GetUndoList().RemoveHead();
    }
}

namespace {

// After the reshape: the object's bounds repainted, the views refreshed
// and the selection shown again.
void AfterReshape(CPlotixView& view, CDrawObject* obj)
{
    RepaintNow(view, obj->GetBounds());
    view.GetDocument()->UpdateAllViews(&view, 0, nullptr);
    view.UpdateSelectionStatus();
}

}  // namespace

void RunReshape(CPlotixView& view)
{
    CDrawObject* obj = view.GetDocument()->m_DispList.GetFirstSelected();
    if (!obj) return;
    OnReshape(view);
    AfterReshape(view, obj);
}

void OnFreeRotate(CPlotixView& view) { view.GetDocument()->PushTool(new CRotateTool()); }

void OnCriteriaSelect(CPlotixView& view)
{
    CSelectDialog dlg(view.GetDocument(), &view);
    dlg.DoModal();
}

}  // namespace spatial
