// The undo records of images: a saved copy of an image's pixels and world
// rectangle, and the clip polygon of an image backdrop given or taken away.
#pragma once

#include "Undo.h"

#include <plotix_geom/DPoint2.h>

class CPlotixCachedBitmap;

// The pixels and world rectangle of an image object (nothing is kept for
// other objects). Undo rebuilds the pixels from the copy; a backdrop also
// gets its world rectangle back.
class CUndoModBitmap : public CUndoRecord {
public:
    explicit CUndoModBitmap(CDrawObject* obj);
    ~CUndoModBitmap() override;
    // False when the pixels cannot be rebuilt or their reductions built.
    bool Undo(CPlotixView* view, CUndo* redo) override;
    const char* GetRecordName() const override { return "CUndoModBitmap"; }

    // The saved copy; null when the object is no image.
    const CPlotixCachedBitmap* GetSavedBitmap() const { return m_UndoBitmap; }

private:
    CPlotixCachedBitmap* m_UndoBitmap = nullptr;  // owned and tracked
    bool m_bCopied = false;                       // the object's pixels are in the copy
    DRect m_rcWorld;
};

// A clip polygon that was given to an image; undo clears it.
class CUndoAddImageClip : public CUndoRecord {
public:
    explicit CUndoAddImageClip(CDrawObject* obj);
    bool Undo(CPlotixView* view, CUndo* redo) override;
    const char* GetRecordName() const override { return "CUndoAddImageClip"; }
};

// The clip polygon of an image before it was removed or replaced; undo sets
// it again (nothing happens when the image was not clipped).
class CUndoRemoveImageClip : public CUndoRecord {
public:
    explicit CUndoRemoveImageClip(CDrawObject* obj);
    ~CUndoRemoveImageClip() override;
    bool Undo(CPlotixView* view, CUndo* redo) override;
    const char* GetRecordName() const override { return "CUndoRemoveImageClip"; }

    int GetSavedPointCount() const { return m_pDrawPts ? m_nDrawPts : 0; }

private:
    DPoint2* m_pDrawPts = nullptr;  // owned and tracked
    int m_nDrawPts = 0;
};
