/*
 * Saves an image's pixels or clip polygon when a record is built and puts them back when it is
 * undone. Given a redo step, an Undo that changes the object adds the reverse record before it
 * does so. The two clip records are each other's reverse, while the pixel record is reversed by
 * another of its own kind. The saved copies are raw pointers owned by their record: they are
 * registered with the undo tracking once filled, and unregistered just before they are freed.
 */
#include "UndoImageRecords.h"

#include "UndoTracking.h"
#include "doc/DocHooks.h"
#include "doc/PlotixDoc.h"

#include "objects/BitmapBackdrop.h"
#include "objects/CachedBitmap.h"
#include "objects/DrawBitmap.h"
#include "objects/PlxProgress.h"

#include <commonlib/Logger.h>
#include <plotix_err/ErrorReporter.h>

#include <algorithm>
#include <memory>

namespace {

CDrawBitmapBase* ImageAt(CDrawObject* obj) { return obj ? DYNAMIC_DOWNCAST(CDrawBitmapBase, obj) : nullptr; }

}  // namespace

// ---------------------------------------------------------------------------
// Pixels

CUndoModBitmap::CUndoModBitmap(CDrawObject* obj) : CUndoRecord(obj)
{
    CDrawBitmapBase* image = ImageAt(obj);
    // m_UndoBitmap stays null here, so Undo later restores nothing, only repaints, and still
    // returns true.
    if (!image) return;
    GPlxProgress progress(u"Creating Image...", GAUGE_TIME_ESTIMATE, 100);
    // The copy is made before it is registered, so a cancelled copy leaves
    // nothing behind.
    auto saved = std::make_unique<CPlotixCachedBitmap>();
    bool copied = false;
    if (auto* bitmap = DYNAMIC_DOWNCAST(CDrawBitmap, obj)) {
        const pxm::GCachedBitmap* pixels = bitmap->GetWorkingImage().GetBitmap();
        copied = pixels && pixels->IsValid() && saved->GetWritableBitmap()->Create(*pixels, &progress);
        if (!copied) shr::g_Logger.Send(shr::LOG_ERROR, u"The image could not be copied for undo.");
    }
    m_rcWorld = *image->GetWorldExtentsPtr();
    // A failed copy does not stop the record from being completed; for a CDrawBitmap this flag
    // then makes Undo return false before it touches the pixels.
    m_bCopied = copied;
    m_UndoBitmap = saved.release();
    TrackUndoAddress(m_UndoBitmap);
}

CUndoModBitmap::~CUndoModBitmap()
{
    Passert(m_UndoBitmap == nullptr || IsTrackedOk(m_UndoBitmap));
    UntrackUndoAddress(m_UndoBitmap);
    delete m_UndoBitmap;
}

bool CUndoModBitmap::Undo(CPlotixView* view, CUndo* redo)
{
    CheckLocation();
    CDrawObject* obj = LocatedObject();
    // Must come before any change, because the constructor copies the pixels and world rectangle
    // that the object has now.
    if (redo) redo->AddRecord(new CUndoModBitmap(obj));
    if (m_UndoBitmap) {
        GPlxProgress progress(u"Creating Image...", GAUGE_TIME_ESTIMATE, 100);
        if (auto* bitmap = DYNAMIC_DOWNCAST(CDrawBitmap, obj)) {
            // A copy that could not be made cannot be put back: the image
            // stays as it is rather than becoming the empty scratch image.
            CPlotixCachedBitmap& working = bitmap->GetWorkingImage();
            pxm::GCachedBitmap* target = working.GetWritableBitmap();
            if (!m_bCopied || !target || !target->Create(*m_UndoBitmap->GetBitmap(), &progress)) return false;
            if (!working.CommitAll(&progress)) return false;
        }
        if (auto* backdrop = DYNAMIC_DOWNCAST(CBitmapBackdrop, obj)) {
            // A saved copy of 640 by 480 pixels gives the rectangle 0, 0, 640, 480. The bounds are
            // recalculated below, once both rectangles are set.
            backdrop->m_rcImage = DRect(0, 0, m_UndoBitmap->GetWidth(), m_UndoBitmap->GetHeight());
            backdrop->SetWorldExtents(m_rcWorld);
        }
        if (CDrawBitmapBase* image = ImageAt(obj)) image->RecalcBounds();
    }
    if (view) {
        if (IDocViewHooks* hooks = GetDocViewHooks()) hooks->InvalidateLogicalRect(view, nullptr, true, 0);
        if (CPlotixDoc* doc = CPlotixDoc::GetCurrent()) doc->UpdateAllViews(view, 0, nullptr);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Clipping

CUndoAddImageClip::CUndoAddImageClip(CDrawObject* obj) : CUndoRecord(obj) {}

bool CUndoAddImageClip::Undo(CPlotixView*, CUndo* redo)
{
    CheckLocation();
    CDrawObject* obj = LocatedObject();
    if (obj) {
        // The clip as it is now, before it is cleared.
        if (redo) redo->AddRecord(new CUndoRemoveImageClip(obj));
        if (CDrawBitmapBase* image = ImageAt(obj)) image->RemoveClipping();
    }
    // The record no longer points at the object; a redo works through the record added above.
    m_pLoc = nullptr;
    return true;
}

CUndoRemoveImageClip::CUndoRemoveImageClip(CDrawObject* obj) : CUndoRecord(obj)
{
    CDrawBitmapBase* image = ImageAt(obj);
    // A clip counts only with the flag set and at least one point; otherwise the point array stays
    // null and Undo changes nothing.
    if (!image || !image->m_bClipped || !image->m_pDrawPts || image->m_nDrawPts <= 0) return;
    m_nDrawPts = image->m_nDrawPts;
    m_pDrawPts = new DPoint2[static_cast<std::size_t>(m_nDrawPts)];
    std::copy(image->m_pDrawPts.get(), image->m_pDrawPts.get() + m_nDrawPts, m_pDrawPts);
    TrackUndoAddress(m_pDrawPts);
}

CUndoRemoveImageClip::~CUndoRemoveImageClip()
{
    // clang-format off
    Passert(m_pDrawPts == nullptr ||IsTrackedOk(m_pDrawPts));
    // clang-format on
    UntrackUndoAddress(m_pDrawPts);
    delete[] m_pDrawPts;
}

bool CUndoRemoveImageClip::Undo(CPlotixView*, CUndo* redo)
{
    CheckLocation();
    CDrawBitmapBase* image = ImageAt(LocatedObject());
    if (image && m_pDrawPts) {
        if (redo) redo->AddRecord(new CUndoAddImageClip(image));
        image->SetClipPoints(m_pDrawPts, m_nDrawPts);
        // The constructor above tests this flag, so a later record can save the polygon only while
        // it is set.
        image->m_bClipped = true;
        image->RecalcBounds();
    }
    m_pLoc = nullptr;
    return true;
}

// ---------------------------------------------------------------------------
// The records that the drawable objects add to a step

void CUndo::AddModBitmap(CDrawObject& obj) { AddRecord(new CUndoModBitmap(&obj)); }

void CUndo::AddImageClip(CDrawObject& obj) { AddRecord(new CUndoAddImageClip(&obj)); }

// Call this while the old clip is still in place, since the constructor copies the polygon at
// once.
void CUndo::AddRemoveImageClip(CDrawObject& obj) { AddRecord(new CUndoRemoveImageClip(&obj)); }
