/*
 * Builds an object's labels from a list of template labels. The object's type picks the label
 * class once; each usable template then yields a label that takes its text and layer from the
 * object, and its field, angle and placement from the template. Rebuilding empties the object's
 * list and then runs the same adding loop.
 */
#include "LabelRebuild.h"

#include "DisplayList.h"
#include "DrawMarkLabel.h"
#include "DrawPgonLabel.h"
#include "DrawPlineLabel.h"
#include "TextAttr.h"

#include <commonlib/Logger.h>
#include <plotix_err/ErrorReporter.h>

namespace {

// The drawing commands whose labels each object kind takes.
enum : int { ID_DRAW_POLYGON = 9022, ID_DRAW_POLYLINE = 9023, ID_DRAW_SYMBOL = 9024 };

// The result -1 marks a type without labels; AddLabelsAfterTemplates asserts against it before it
// builds one.
int LabelKindOf(short type)
{
    switch (type) {
    case VTOBJ_POLYLINE: return ID_DRAW_POLYLINE;
    case VTOBJ_POLYGON: return ID_DRAW_POLYGON;
    case VTOBJ_MARKER: return ID_DRAW_SYMBOL;
    default: return -1;
    }
}

// A new label of the kind after the template, showing the object's value.
CDrawLabel* NewLabel(int resId, CDrawLabel& old, const CTextAttr& attr, const CDrawObject& obj)
{
    // Both points start at (0, 0), since the caller's UpdateLabels places the labels once all are
    // in the list.
    const DPoint2 origin(0, 0);
    const int field = old.GetLabelField();
    const CString text = obj.GetAttribute(field);
    switch (resId) {
    case ID_DRAW_SYMBOL: {
        auto* oldMarkLabel = dynamic_cast<CDrawMarkLabel*>(&old);
        Passert(oldMarkLabel != nullptr);
        auto* label = new CDrawMarkLabel(origin, origin, attr, field, text, obj.GetLayer(), old.GetAngle());
        label->SetOffset(oldMarkLabel->GetOffset().x, oldMarkLabel->GetOffset().y);
        return label;
    }
    case ID_DRAW_POLYLINE: {
        auto* oldLineLabel = dynamic_cast<plotix_ui::CDrawPlineLabel*>(&old);
        Passert(oldLineLabel != nullptr);
        // The angle comes before the layer here, the reverse of the other two label constructors.
        auto* label = new plotix_ui::CDrawPlineLabel(origin, origin, attr, field, text, old.GetAngle(), obj.GetLayer());
        label->CopyPlacement(*oldLineLabel);
        return label;
    }
    default: {
        auto* oldPolyLabel = dynamic_cast<CDrawPgonLabel*>(&old);
        Passert(oldPolyLabel != nullptr);
        auto* label = new CDrawPgonLabel(origin, origin, attr, field, text, obj.GetLayer(), old.GetAngle());
        label->SetOffset(oldPolyLabel->GetOffset().x, oldPolyLabel->GetOffset().y);
        return label;
    }
    }
}

}  // namespace

// The templates must not be the object's own label list: it is emptied before the templates are
// read.
void RebuildObjectLabels(const CDisplayList& templates, CDrawObject& obj, IUndoStep* undo)
{
    obj.GetLabels().DeleteAllUndoable(undo);
    AddLabelsAfterTemplates(templates, obj, undo, false);
}

void AddLabelsAfterTemplates(const CDisplayList& templates, CDrawObject& obj, IUndoStep* undo, bool skipEmpty)
{
    CDisplayList& labels = obj.GetLabels();
    const int resId = LabelKindOf(obj.Type());
    Passert(resId != -1);

    for (POSITION pos = templates.GetHeadPosition(); pos;) {
        // GetNext moves pos on before the checks, so each continue goes on to the next template.
        auto* old = dynamic_cast<CDrawLabel*>(templates.GetNext(pos));
        if (!old) continue;
        const CTextAttr* attr = old->GetTextAttr();
        if (!attr) {
            shr::g_Logger.Send(shr::LOG_WARNING, u"Missing text attribute for drawobject that is supposed to have one!");
            continue;
        }
        if (skipEmpty && obj.GetAttribute(old->GetLabelField()).IsEmpty()) continue;
        CDrawLabel* label = NewLabel(resId, *old, *attr, obj);
        labels.AddTail(label);
        if (undo) undo->AddCreate(*label, labels);
    }
    obj.UpdateLabels();
}
