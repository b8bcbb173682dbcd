/*
 * Keeps a text object's content from before an edit and swaps it back on undo. Each Undo first
 * records the current content for redo, then sets the saved one and asks the view hooks, if there
 * are any, to repaint.
 */
#include "UndoMTextRecord.h"

#include "doc/DocHooks.h"

#include "objects/DrawMText.h"
#include "objects/DrawText.h"

#include <plotix_err/ErrorReporter.h>

CUndoMTTextEdit::CUndoMTTextEdit(CDrawMText* obj) : CUndoRecord(obj), m_pObj(obj)
{
    Passert(obj);
    m_Text = obj->GetTextArray();
}

bool CUndoMTTextEdit::Undo(CPlotixView* view, CUndo* redo)
{
    CheckLocation();
    if (redo) redo->AddRecord(new CUndoMTTextEdit(m_pObj));
    m_pObj->SetTextArray(m_Text);
    m_pObj->RecalcBounds();
    if (IDocViewHooks* hooks = GetDocViewHooks()) {
        const CRect bounds = m_pObj->GetBounds();
        hooks->InvalidateLogicalRect(view, &bounds, false, 1000);
    }
    return true;
}

void CUndo::AddMTextEdit(CDrawMText& text) { AddRecord(new CUndoMTTextEdit(&text)); }

CUndoTextString::CUndoTextString(CDrawText* obj) : CUndoRecord(obj), m_pObj(obj)
{
    Passert(obj);
    m_Text = obj->GetText();
}

bool CUndoTextString::Undo(CPlotixView* view, CUndo* redo)
{
    CheckLocation();
    if (redo) redo->AddRecord(new CUndoTextString(m_pObj));
    // Taken before the text changes, so the repaint also covers what the old text occupied: widths
    // of 80 before and 50 after, from the same left edge, repaint 80.
    const CRect before = m_pObj->GetBounds();
    m_pObj->SetText(m_Text);
    if (IDocViewHooks* hooks = GetDocViewHooks()) {
        CRect bounds = m_pObj->GetBounds();
        bounds.UnionRect(bounds, before);
        hooks->InvalidateLogicalRect(view, &bounds, false, 1000);
    }
    return true;
}
