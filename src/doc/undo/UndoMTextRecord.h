// The undo record of a multi-line text's formatted text.
#pragma once

#include "Undo.h"

#include "objects/MtxArrayLegacy.h"

class CDrawMText;
class CDrawText;

// A copy of the text; undo puts it back and repaints the object.
class CUndoMTTextEdit : public CUndoRecord {
public:
    explicit CUndoMTTextEdit(CDrawMText* obj);
    bool Undo(CPlotixView* view, CUndo* redo) override;
    const char* GetRecordName() const override { return "CUndoMTTextEdit"; }

private:
    CDrawMText* m_pObj;
    plotix::MtxArrayLegacy m_Text;
};

// A copy of a single-line text's string; undo puts it back.
class CUndoTextString : public CUndoRecord {
public:
    explicit CUndoTextString(CDrawText* obj);
    bool Undo(CPlotixView* view, CUndo* redo) override;
    const char* GetRecordName() const override { return "CUndoTextString"; }

private:
    CDrawText* m_pObj;
    CString m_Text;
};
