#include "ShapeEditCommands.h"

#include "SelectDialog.h"

#include "doc/PlotixDoc.h"
#include "doc/undo/Undo.h"
#include "objects/DrawPolygon.h"
#include "objects/DrawPolyline.h"
#include "tools/RotateTool.h"
#include "view/PlotixView.h"
#include "view/ViewCommands.h"

#include <mfcwnd/CmdUI.h>
#include <mfc/CString.h>

namespace spatial {

namespace {

constexpr int kUndoReshape = 7303;
constexpr short kTypeBitmap = 5;

// Repaints a logical rectangle with a tenth of its width as margin (the
// whole view when empty) and paints at once.
void RepaintNow(CPlotixView& view, CRect rect)
{
    view.InvalidateLogicalRect(rect, FALSE, rect.Width() / 10);
    view.UpdateWindow();
}

void OnUpdateAlwaysEnabled(CPlotixView&, CCmdUI& ui) { ui.Enable(TRUE); }

}  // namespace

void OnReshape(CPlotixView& view)
{
    CPlotixDoc* doc = view.GetDocument();
    CDisplayList& list = doc->m_DispList;
    CDrawObject* obj = list.GetFirstSelected();
    if (!obj) return;
    CRect rect;
    CUndo* step = doc->AddUndo(kUndoReshape, &list, &view, nullptr);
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

void OnUpdateReshape(CPlotixView& view, CCmdUI& ui)
{
    const CDisplayList& list = view.GetDocument()->m_DispList;
    const CDrawObject* obj = list.GetSelCount() == 1 ? list.GetFirstSelected() : nullptr;
    ui.Enable(obj && obj->IsGeometryValid() &&
              (dynamic_cast<const CDrawPolyline*>(obj) || dynamic_cast<const CDrawPolygon*>(obj)));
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

void RunReshape(CPlotixView& view)
{
    CDrawObject* obj = view.GetDocument()->m_DispList.GetFirstSelected();
    if (!obj) return;
    OnReshape(view);
    AfterReshape(view, obj);
}

}  // namespace

void OnFreeRotate(CPlotixView& view) { view.GetDocument()->PushTool(new CRotateTool()); }

void OnUpdateFreeRotate(CPlotixView& view, CCmdUI& ui)
{
    const CPlotixDoc* doc = view.GetDocument();
    const CDisplayList& list = doc->m_DispList;
    // a selected image is never rotated by hand
    const CDrawObject* first = list.GetFirstSelected();
    ui.Enable(list.GetSelCountOfType(kTypeBitmap) == 0 && first && first->IsGeometryValid());
    const CTool* tool = doc->GetTool();
    ui.SetCheck(tool && tool->GetToolId() == ID_FREE_ROTATE ? 1 : 0);
}

void OnCriteriaSelect(CPlotixView& view)
{
    CSelectDialog dlg(view.GetDocument(), &view);
    dlg.DoModal();
}

void InstallShapeEditCommands()
{
    SetViewCommand(ID_RESHAPE, &RunReshape, &OnUpdateReshape);
    SetViewCommand(ID_FREE_ROTATE_COMMAND, &OnFreeRotate, &OnUpdateFreeRotate);
    SetViewCommand(ID_CRITERIA_SELECT, &OnCriteriaSelect, &OnUpdateAlwaysEnabled);
    AfxRegisterString(ID_RESHAPE, u"Reshape Polyline and Polygon objects\nReshape");
    AfxRegisterString(ID_FREE_ROTATE_COMMAND, u"Rotate selected objects with the mouse\nRotate");
}

}  // namespace spatial
