// The plot view's edit, arrange and view commands: undo and redo, cut,
// copy, paste and replicate, delete, selection, z-order and layer moves,
// alignment, the zoom and redraw commands, the plot colour, the
// calibration marker and the new window.
#include "PlotixView.h"
#include "ViewCommands.h"

#include "MainFrm.h"
#include "doc/AppRegistry.h"
#include "doc/ClipboardObjects.h"
#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"
#include "doc/undo/Undo.h"
#include "doc/undo/UndoDocRecords.h"
#include "doc/undo/UndoRecords.h"
#include "objects/DrawMText.h"

#include <commonlib/Logger.h>
#include <mfcwnd/AfxRes.h>
#include <mfcwnd/CmdUI.h>
#include <mfcwnd/DocTemplate.h>
#include <mfcwnd/WaitCursor.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_util/EditControl.h>
#include <plvc/ColorPicker.h>

#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <cstdlib>
#include <vector>

namespace {

using plotix_util::EditAction;

// The focused edit control takes the command: true when it did.
bool ToEditControl(EditAction action)
{
    // Edit, cut, copy, paste and undo commands ask this first, so a focused text box gets the
    // keystroke and the drawing stays as it is; without one the caller goes on with the document.
    QWidget* edit = plotix_util::FocusedEditControl();
    if (!edit) return false;
    plotix_util::RunEditAction(edit, action);
    return true;
}

// The update of a focused edit control: true when it decided the item.
bool UpdateFromEditControl(CCmdUI* ui, EditAction action)
{
    const QWidget* edit = plotix_util::FocusedEditControl();
    if (!edit) return false;
    // True is returned even when the control disables the item: the caller must then leave it
    // alone, whatever the drawing's selection would allow.
    ui->Enable(plotix_util::CanRunEditAction(edit, action));
    return true;
}

CRect SelectionExtents(CDisplayList& list)
{
    CRect r;
    list.GetSelectedExtents(r);
    return r;
}

// Repaints the logical rectangle with a tenth of its width as margin.
void RepaintExtents(CPlotixView& view, CRect r, BOOL erase)
{
    // r is a copy because InvalidateLogicalRect grows its argument in place. A width of 200 gives
    // a margin of 20; the integer division gives none for a width below 10.
    view.InvalidateLogicalRect(r, erase, r.Width() / 10);
}

// Null data counts as having no objects, so the result of ClipboardData can be passed on
// unchecked.
bool HasPlotixObjects(const QMimeData* data) { return data && data->hasFormat(kClipboardMimeType); }

const QMimeData* ClipboardData()
{
    // The data belongs to the clipboard and may change or go once events are processed, so fetch
    // it again after an event loop instead of keeping the pointer.
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->mimeData() : nullptr;
}

// Every plot view of the document.
template <class Fn>
void ForEachPlotView(CPlotixDoc& doc, Fn fn)
{
    // Views of another class are skipped by the cast.
    for (CView* v : doc.GetViews())
        if (auto* view = dynamic_cast<CPlotixView*>(v)) fn(*view);
}

}  // namespace

// --- undo and redo

void CPlotixView::OnEditUndo()
{
    if (ToEditControl(EditAction::Undo)) return;
    UndoLastStep();
}

void CPlotixView::UndoLastStep()
{
    CPlotixDoc* doc = GetDocument();
    CUndoList& list = doc->GetUndoList();
    if (list.IsEmpty()) return;
    // Recording stays off until the step has been performed and deleted, so that taking it back
    // does not itself count as a new edit. Each DisableUndo needs its EnableUndo, hence no return
    // in between.
    doc->DisableUndo();
    // The step leaves the list before it runs. From here on this method owns it and deletes it
    // after Perform.
    CUndo* step = list.RemoveHead();
    shr::g_Logger.SendVA(4, u"undo,type:%u,flags:%u", static_cast<unsigned>(step->GetCode()),
                         static_cast<unsigned>(step->GetFlags()));
    step->Perform(*doc, this, CUndo::PERFORM_UNDO);
    delete step;
    doc->EnableUndo();
}

void CPlotixView::OnUpdateEditUndo(CCmdUI* ui)
{
    if (UpdateFromEditControl(ui, EditAction::Undo)) return;
    CPlotixDoc* doc = GetDocument();
    CUndoList& list = doc->GetUndoList();
    // GetHead is asked only when the list holds a step. An empty name stands for an empty list as
    // well as for a step without a menu name, and either disables the item.
    const CString name = list.IsEmpty() ? CString() : GetUndoName(list.GetHead()->GetCode());
    if (list.IsEmpty() || doc->GetUndoLevels() < 1 || name.IsEmpty()) {
        ui->SetText(u"&Undo\tCtrl+Z");
        ui->Enable(FALSE);
        return;
    }
    // For a step named Zoom the item reads "Undo Zoom", with the shortcut after the tab.
    ui->SetText(CString(u"&Undo ") + name + u"\tCtrl+Z");
    ui->Enable(TRUE);
}

void CPlotixView::OnEditRedo()
{
    CPlotixDoc* doc = GetDocument();
    CUndoList& list = doc->GetRedoList();
    if (list.IsEmpty()) return;
    doc->DisableUndo();
    CUndo* step = list.RemoveHead();
    shr::g_Logger.SendVA(4, u"redo,type:%u,flags:%u", static_cast<unsigned>(step->GetCode()),
                         static_cast<unsigned>(step->GetFlags()));
    // Redo is UndoLastStep on the other list: the same kind of step, taken off the head and owned
    // here, is told by the flag which way to run.
    step->Perform(*doc, this, CUndo::PERFORM_REDO);
    delete step;
    doc->EnableUndo();
}

void CPlotixView::OnUpdateEditRedo(CCmdUI* ui)
{
    CPlotixDoc* doc = GetDocument();
    CUndoList& list = doc->GetRedoList();
    const CString name = list.IsEmpty() ? CString() : GetUndoName(list.GetHead()->GetCode());
    if (list.IsEmpty() || doc->GetUndoLevels() == 0 || name.IsEmpty()) {
        ui->SetText(u"&Redo\tCtrl+Y");
        ui->Enable(FALSE);
        return;
    }
    ui->SetText(CString(u"&Redo ") + name + u"\tCtrl+Y");
    ui->Enable(TRUE);
}

// --- delete

int CPlotixView::DeleteSelected(CUndo* step)
{
    CPlotixDoc* doc = GetDocument();
    CDisplayList& list = doc->m_DispList;
    // Taken while the objects are still selected; after the removal the list could no longer tell
    // which area to repaint.
    CRect repaint = SelectionExtents(list);
    if (step) {
        // top-most first, each with the object below it: one walk down
        for (POSITION pos = list.GetTailPosition(); pos;) {
            CDrawObject* obj = list.GetPrev(pos);
            if (!obj->IsSelected()) continue;
            POSITION below = pos;
            // GetPrev has already moved pos to the next lower object; it is copied to below so
            // that reading the neighbour does not advance the walk. With A, B, C from bottom to
            // top and B and C selected, the records are (C, B) and (B, A). A selected bottom
            // object is recorded with null. This must happen before TakeOut, while the neighbours
            // are still in place.
            step->AddRecord(new CUndoDelete(obj, below ? list.GetPrev(below) : nullptr, &list));
        }
    } else {
        // The step records the selection itself. Without undo (no levels kept
        // or recording off) there is none, and the objects go at once.
        step = doc->AddUndo(UNDO_DELETION, &list, this, nullptr);
    }
    // Positions are collected first and taken out together, so the walk never stands on a removed
    // entry.
    std::vector<POSITION> places;
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        const POSITION at = pos;
        CDrawObject* obj = list.GetNext(pos);
        if (!obj->IsSelected()) continue;
        // Only objects with valid geometry have bounds worth adding to the repaint area.
        if (obj->IsGeometryValid()) repaint.UnionRect(repaint, obj->GetBounds());
        places.push_back(at);
    }
    const int count = static_cast<int>(places.size());
    // The flag decides ownership: with a step the removed objects live on, since its records refer
    // to them; without one they are deleted here and cannot come back.
    list.TakeOut(places, step == nullptr);
    m_Tracker.m_rect.SetRectEmpty();
    list.DeselectAll();
    m_Tracker.m_rect.SetRectEmpty();
    SetModifiedAndUpdate(&repaint, TRUE);
    // The repaint call grows its argument, so it gets a copy, with a tenth of the width as margin.
    CRect copy = repaint;
    InvalidateLogicalRect(copy, FALSE, repaint.Width() / 10);
    // Passing this as the sender leaves this view out of the update, which is why it was repainted
    // on its own above.
    doc->UpdateAllViews(this, 0, nullptr);
    UpdateSelectionStatus();
    // A step that recorded nothing would be an undo that does nothing, so it is dropped. This is
    // done only while it is the newest step of the list, as DiscardLastUndo removes just that one;
    // after it, step must not be used.
    if (step && step->IsEmpty() && !doc->GetUndoList().IsEmpty() && doc->GetUndoList().GetHead() == step)
        doc->DiscardLastUndo();
    return count;
}

void CPlotixView::OnEditDelete()
{
    if (ToEditControl(EditAction::Clear)) return;
    CPlotixDoc* doc = GetDocument();
    DeleteSelected(nullptr);
    // DeleteSelected empties the selection rectangle of its own view only. The other views of the
    // document keep one each, and it would still frame the removed objects.
    ForEachPlotView(*doc, [](CPlotixView& view) { view.m_Tracker.m_rect.SetRectEmpty(); });
}

void CPlotixView::OnUpdateEditDelete(CCmdUI* ui)
{
    if (UpdateFromEditControl(ui, EditAction::Clear)) return;
    ui->Enable(GetDocument()->m_DispList.GetSelCount() >= 1);
}

// --- cut, copy, paste

void CPlotixView::OnUpdateEditCopy(CCmdUI* ui)
{
    if (UpdateFromEditControl(ui, EditAction::Copy)) return;
    ui->Enable(GetDocument()->m_DispList.GetSelCount() >= 1);
}

void CPlotixView::OnEditCut()
{
    if (ToEditControl(EditAction::Cut)) return;
    // Without a selection nothing is copied or deleted, so the clipboard keeps what it had.
    if (GetDocument()->m_DispList.GetSelCount() == 0) return;
    // The copy reads the selection, so it has to come before the deletion.
    OnEditCopy();
    DeleteSelected(nullptr);
    // the selection rectangle goes with the objects in every view
    ForEachPlotView(*GetDocument(), [](CPlotixView& view) { view.m_Tracker.m_rect.SetRectEmpty(); });
}

void CPlotixView::OnUpdateEditCut(CCmdUI* ui)
{
    if (UpdateFromEditControl(ui, EditAction::Cut)) return;
    ui->Enable(GetDocument()->m_DispList.GetSelCount() >= 1);
}

void CPlotixView::OnUpdateEditPaste(CCmdUI* ui)
{
    if (UpdateFromEditControl(ui, EditAction::Paste)) return;
    const QMimeData* data = ClipboardData();
    // Either kind of content will do; OnEditPaste prefers the program's own objects and falls back
    // to text.
    ui->Enable(data && (data->hasText() || HasPlotixObjects(data)));
}

CPoint CPlotixView::PickPastePoint()
{
    // The method blocks until the user has chosen, but events go on being handled meanwhile, so
    // the window or the document may be gone when the loop ends. The checks after loop.exec are
    // there for that.
    CPlotixDoc* doc = GetDocument();
    QWidget* w = GetWidget();
    CPoint picked(-1, -1);
    if (!w) return picked;
    doc->PushTool(CreatePasteTool());

    // A nested loop over the view's window: moves are the view's own (so the
    // tool's feedback and the coordinates follow), a left press ends the pick
    // at its point, Escape ends it with nothing.
    class PickFilter : public QObject {
    public:
        PickFilter(CPlotixView& view, QEventLoop& loop, CPoint& picked) : m_view(view), m_loop(loop), m_picked(picked)
        {
        }
        bool eventFilter(QObject*, QEvent* e) override
        {
            // True consumes the event, so the window's normal handling, and with it the current
            // tool, does not see clicks and keys during the pick.
            switch (e->type()) {
            case QEvent::MouseMove: {
                const QPoint p = static_cast<QMouseEvent*>(e)->pos();
                m_view.OnMouseMove(0, CPoint(p.x(), p.y()));
                return true;
            }
            case QEvent::MouseButtonPress:
            // Qt reports the second press of a double click as this event instead of a press, so
            // both must be able to end the pick. Other buttons are swallowed.
            case QEvent::MouseButtonDblClick: {
                auto* me = static_cast<QMouseEvent*>(e);
                if (me->button() == Qt::LeftButton) {
                    m_picked = CPoint(me->pos().x(), me->pos().y());
                    m_loop.quit();
                }
                return true;
            }
            case QEvent::MouseButtonRelease: return true;
            case QEvent::KeyPress:
                if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
                    m_picked = CPoint(-1, -1);
                    m_loop.quit();
                }
                return true;
            case QEvent::KeyRelease: return true;
            case QEvent::Hide:
            case QEvent::Close:
                // A hidden or closing window gets no more clicks, and the loop would wait for
                // ever. False lets the window handle the event itself as well.
                m_picked = CPoint(-1, -1);
                m_loop.quit();
                return false;
            default: return false;
            }
        }

    private:
        // The references point to locals of PickPastePoint, so the filter must not outlive that
        // call.
        CPlotixView& m_view;
        QEventLoop& m_loop;
        CPoint& m_picked;
    };

    QEventLoop loop;
    PickFilter filter(*this, loop, picked);
    // The guard turns null if the window is destroyed during the loop; w would then dangle and
    // must not be used to remove the filter or release the mouse.
    QPointer<QWidget> guard(w);
    w->installEventFilter(&filter);
    // The grab sends presses outside the window here too, so the picked point can lie beyond the
    // client area.
    w->grabMouse();
    loop.exec();
    if (guard) {
        w->removeEventFilter(&filter);
        w->releaseMouse();
    }
    // Only the pointer is compared, without reading doc, since the document may have been closed
    // during the loop. If it is still current, the select tool replaces the paste tool.
    if (CPlotixDoc::GetCurrent() == doc) doc->PushStandardTool(CPlotixDoc::TOOL_SELECT);
    return guard ? picked : CPoint(-1, -1);
}

void CPlotixView::OnEditPaste()
{
    if (ToEditControl(EditAction::Paste)) return;
    const CPoint client = PickPastePoint();
    // One coordinate of -1 is enough to cancel, so a click just outside the left or top edge
    // counts as Escape.
    if (client.x == -1 || client.y == -1) return;
    CPlotixDoc* doc = GetDocument();
    CDisplayList& list = doc->m_DispList;
    // The old extents are needed to erase the selection's frame, and they cannot be had once
    // nothing is selected.
    const CRect old = SelectionExtents(list);
    list.DeselectAll();
    RepaintExtents(*this, old, FALSE);
    UpdateWindow();

    CPoint logical = client;
    ClientToLogical(&logical, 1);
    const CRect page = doc->GetPageRect();
    // Left and top belong to the page, right and bottom do not: on a page from 0 to 1000, 999 is
    // accepted and 1000 refused. A click outside pastes nothing, but the selection is already
    // cleared by then.
    if (!(page.left <= logical.x && logical.x < page.right && page.top <= logical.y && logical.y < page.bottom))
        return;
    // Read only after the pick, because the clipboard may have changed while its event loop ran.
    const QMimeData* data = ClipboardData();
    const DPoint2 at(logical.x, logical.y);
    if (HasPlotixObjects(data)) {
        PasteObjectsFromClipboard(data, at, false);
        SetModifiedAndUpdate(&page, TRUE);
        doc->UpdateAllViews(this, 0, nullptr);
        RepaintExtents(*this, SelectionExtents(list), FALSE);
        UpdateSelectionStatus();
    } else {
        PasteText(data, at);
    }
}

bool CPlotixView::PasteObjectsFromClipboard(const QMimeData* data, const DPoint2& logical, bool replicate)
{
    // Callers clear the selection first: the move at the end shifts everything selected, so
    // objects still selected from before would be moved along with the pasted ones.
    if (!HasPlotixObjects(data)) return false;
    CPlotixDoc* doc = GetDocument();
    CDisplayList& list = doc->m_DispList;
    const QByteArray bytes = data->data(kClipboardMimeType);
    const BYTE layer = static_cast<BYTE>(doc->GetCurrentLayerId());
    // Objects are read into a list of their own, so damaged data is refused before an undo step is
    // added or the drawing's list gains anything.
    CDisplayList pasted;
    if (!ReadClipboardObjects(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                              static_cast<std::size_t>(bytes.size()), *doc, layer, pasted))
        return false;
    CUndo* step = doc->AddUndo(replicate ? UNDO_REPLICATE : UNDO_PASTE, &list, nullptr, nullptr);
    // The objects join their layer's group in their own order: the first
    // finds the layer's place, each further one follows the one before.
    std::vector<CDrawObject*> added;
    added.reserve(static_cast<std::size_t>(pasted.GetCount()));
    // Null means that nothing has been inserted yet; afterwards it is the position of the last
    // inserted object. For pasted A, B, C, A is placed by its layer and then looked up, B goes
    // after A and C after B, so their stacking order is kept.
    POSITION at = nullptr;
    while (!pasted.IsEmpty()) {
        CDrawObject* obj = pasted.GetFirstObject();
        pasted.RemoveObject(obj);  // found at once: the first
        if (at) {
            list.InsertAfter(obj, at);
            list.GetNext(at);  // now at the object just inserted
        } else {
            list.AddObjectToLayer(obj);
            at = list.Find(obj);
        }
        obj->Select(false);
        added.push_back(obj);
    }
    // The step records the new selection, top-most first, so that undo
    // takes the pasted objects away.
    if (step)
        for (auto it = added.rbegin(); it != added.rend(); ++it) step->AddRecord(new CUndoCreate(*it, &list));
    if (logical.x != -1 && logical.y != -1) {
        const CRect e = SelectionExtents(list);
        const CPoint centre(e.left + e.Width() / 2, e.top + e.Height() / 2);
        // The selection's centre goes to the paste point. Extents with left 100, top 200, width 50
        // and height 30 have the centre (125, 215); pasting at (300, 300) moves the objects by
        // (175, 85). All of them shift together, so their arrangement is kept.
        list.MoveSelected(CPoint(static_cast<int>(logical.x) - centre.x, static_cast<int>(logical.y) - centre.y));
    }
    return true;
}

bool CPlotixView::PasteText(const QMimeData* data, const DPoint2& logical)
{
    if (!data || !data->hasText()) return false;
    QString text = data->text();
    // The text ends at its first null character, as the platform's text
    // formats do: what follows cannot be pasted.
    if (const int end = text.indexOf(QChar(0)); end >= 0) {
        // With a null at index 3 the first three characters remain and are still pasted after the
        // warning.
        text.truncate(end);
        plotix_err::CErrorReporter::Instance().WarnMsg(plotix_err::CErrorReporter::STYLE_WARNING,
                                                       CString(u"Couldn't paste all of the text!"), nullptr,
                                                       plotix_err::SourceName(__FILE__), __LINE__);
    }
    // A text that a project could not hold is not pasted.
    if (static_cast<ULONGLONG>(text.size()) > tlx::CMTXArray::kMaxElements) {
        // The length is tested after the cut, so it counts only what would be pasted. A text of
        // exactly the limit passes; a longer one is reported and nothing is created.
        plotix_err::CErrorReporter::Instance().ErrorMsg(
            tlx::CMTXArray::TooLongMessage(static_cast<ULONGLONG>(text.size())) + u" It was not pasted.", nullptr,
            plotix_err::SourceName(__FILE__), __LINE__);
        return false;
    }
    CPlotixDoc* doc = GetDocument();
    // The text object is given both positions, the logical one and its place in world coordinates.
    const DPoint2 real = doc->GetLogicalToWorldMatrix().Transform(logical);
    const CTextAttr attr = doc->GetDefaultTextAttr();
    // This CString is built from a pointer without a length and ends at the first null, which
    // matches the cut made above.
    const plotix::MtxArrayLegacy array(CString(reinterpret_cast<const char16_t*>(text.utf16())), attr.m_face, attr.m_size, attr.m_color,
                                       attr.m_style, static_cast<int>(attr.m_align));
    CreateMTextObject(logical, real, array);
    return true;
}

void CPlotixView::OnReplicate()
{
    CPlotixDoc* doc = GetDocument();
    CDisplayList& list = doc->m_DispList;
    OnEditCopy();
    // The originals leave the selection so that only the copies are selected after the paste. The
    // point (-1, -1) skips the move and puts the copies exactly over the originals.
    list.DeselectAll();
    if (PasteObjectsFromClipboard(ClipboardData(), DPoint2(-1, -1), false)) {
        list.DeselectAll();
        const CRect none;
        SetModifiedAndUpdate(&none, TRUE);
        // A null sender includes this view in the update, so it needs no repaint of its own here.
        doc->UpdateAllViews(nullptr, 0, nullptr);
        UpdateSelectionStatus();
    }
}

// --- selection

void CPlotixView::OnEditSelectAll()
{
    if (QWidget* edit = plotix_util::FocusedEditControl()) {
        plotix_util::RunEditAction(edit, EditAction::SelectAll);
        return;
    }
    GetDocument()->m_DispList.SelectAll(false);
    // The update below leaves out the sender, so this view redraws itself.
    Redraw();
    GetDocument()->UpdateAllViews(this, 0, nullptr);
    UpdateSelectionStatus();
}

void CPlotixView::OnUpdateEditSelectAll(CCmdUI* ui)
{
    if (UpdateFromEditControl(ui, EditAction::SelectAll)) return;
    ui->Enable(!GetDocument()->m_DispList.IsEmpty());
}

void CPlotixView::OnDeselectAll()
{
    GetDocument()->m_DispList.DeselectAll();
    Redraw();
    GetDocument()->UpdateAllViews(this, 0, nullptr);
    UpdateSelectionStatus();
}

void CPlotixView::OnInvertSelection()
{
    GetDocument()->m_DispList.InvertSelection();
    Redraw();
    GetDocument()->UpdateAllViews(this, 0, nullptr);
    UpdateSelectionStatus();
}

void CPlotixView::OnUpdateNeedSelection(CCmdUI* ui) { ui->Enable(GetDocument()->m_DispList.GetSelCount() > 0); }
void CPlotixView::OnUpdateNeedOneSelected(CCmdUI* ui) { ui->Enable(GetDocument()->m_DispList.GetSelCount() == 1); }
void CPlotixView::OnUpdateNeedTwoSelected(CCmdUI* ui) { ui->Enable(GetDocument()->m_DispList.GetSelCount() == 2); }
void CPlotixView::OnUpdateNeedSeveralSelected(CCmdUI* ui)
{
    ui->Enable(GetDocument()->m_DispList.GetSelCount() > 1);
}
void CPlotixView::OnUpdateNeedObjects(CCmdUI* ui) { ui->Enable(!GetDocument()->m_DispList.IsEmpty()); }
void CPlotixView::OnUpdateAlwaysEnabled(CCmdUI* ui) { ui->Enable(TRUE); }

void CPlotixView::OnProperties()
{
    if (CMainFrame* frame = GetMainFrame(this)) {
        CDockPane& pane = frame->GetPropertyPane();
        // A pane without a window can neither be shown nor take the focus, so the command then
        // does nothing.
        if (pane.GetSafeHwnd()) {
            frame->ShowControlBar(&pane, TRUE, FALSE, TRUE);
            pane.SetFocus();
        }
    }
}

// --- arrange

void CPlotixView::OnArrange(UINT id)
{
    CPlotixDoc* doc = GetDocument();
    CDisplayList& list = doc->m_DispList;
    // The step is added before the order changes, since it has to know the old one. The ids here
    // and in the switch below must stay matched, or undo would take back a different kind of move.
    // Any id other than the three named means backward. If no step can be had, the move still
    // takes place.
    doc->AddUndo(static_cast<int>(id == 32829   ? UNDO_MOVE_TO_FRONT
                                  : id == 32830 ? UNDO_MOVE_TO_BACK
                                  : id == 32831 ? UNDO_MOVE_FORWARD
                                                : UNDO_MOVE_BACKWARD),
                 &list, this, nullptr);
    switch (id) {
    case 32829: list.MoveSelectedToFront(); break;
    case 32830: list.MoveSelectedToBack(); break;
    case 32831: list.MoveSelectedForward(); break;
    default: list.MoveSelectedBackward(); break;
    }
    SetModifiedAndUpdate(nullptr, TRUE);
    Invalidate(FALSE);
}

void CPlotixView::OnMoveToLayer()
{
    LayerChooser choose = GetLayerChooser();
    BYTE layer = 0;
    // The chooser can be unset, and it answers false when no layer was chosen; in both cases
    // nothing has changed yet.
    if (!choose || !choose(*this, layer)) return;
    CPlotixDoc* doc = GetDocument();
    CDisplayList& list = doc->m_DispList;
    // A step is kept only for selections smaller than the limit: with a limit of 100, moving 99
    // objects can be undone and moving 100 cannot.
    if (list.GetSelCount() < GetUndoObjCount()) doc->AddUndo(UNDO_MOVE_TO_LAYER, &list, this, nullptr);
    list.ReassignSelectedLayer(layer);
    m_Tracker.m_rect.SetRectEmpty();
    RepaintExtents(*this, SelectionExtents(list), TRUE);
    SetModifiedAndUpdate(nullptr, TRUE);
    doc->UpdateAllViews(this, 0, nullptr);
}

void CPlotixView::OnAlign(UINT id)
{
    // Each row is a pair of horizontal and vertical codes for TransformSelected, with 0 for the
    // direction left alone. Ids 33010 to 33015 index the rows, so 33012 gives h 3 and v 0; 33019
    // lies outside the table and is mapped to h 0 and v 1. No other id may be routed here, as the
    // index is not checked.
    static constexpr int kCodes[][2] = {{1, 0}, {2, 0}, {3, 0}, {0, 1}, {0, 2}, {0, 3}};
    const int h = id == 33019 ? 0 : kCodes[id - 33010][0];
    const int v = id == 33019 ? 1 : kCodes[id - 33010][1];
    CPlotixDoc* doc = GetDocument();
    CDisplayList& list = doc->m_DispList;
    // The old place is repainted before the objects move and the new one afterwards; with one of
    // them missing, stale images would remain.
    RepaintExtents(*this, SelectionExtents(list), TRUE);
    list.TransformSelected(h, v);
    const CRect extents = SelectionExtents(list);
    list.RecalcAllMeasures();
    SetModifiedAndUpdate(&extents, TRUE);
    doc->SetModifiedFlag(TRUE);
    doc->UpdateAllViews(this, 0, nullptr);
    RepaintExtents(*this, extents, TRUE);
    UpdateSelectionStatus();
}

void CPlotixView::OnAlignNothing(UINT) {}

// --- zoom and redraw

void CPlotixView::OnZoomSelected()
{
    CPlotixDoc* doc = GetDocument();
    CRect r = SelectionExtents(doc->m_DispList);
    // Five percent is added on every side: a width of 1000 grows by 50 left and right to 1100.
    // Below a width of 20 the cast cuts the margin to zero.
    r.InflateRect(static_cast<int>(r.Width() * 0.05), static_cast<int>(r.Height() * 0.05));
    CPlotixView* current = this;
    if (IDocViewHooks* hooks = GetDocViewHooks())
        if (CPlotixView* v = hooks->GetCurrentView()) current = v;
    // The step is given the view that will really zoom, which need not be this one, and is added
    // before the zoom changes.
    doc->AddUndo(UNDO_ZOOM, nullptr, current, nullptr);
    current->ZoomToRect(&r, false);
}

void CPlotixView::OnZoomFullExtents()
{
    CPlotixView* current = this;
    if (IDocViewHooks* hooks = GetDocViewHooks())
        if (CPlotixView* v = hooks->GetCurrentView()) current = v;
    GetDocument()->AddUndo(UNDO_ZOOM, nullptr, current, nullptr);
    current->ZoomFullExtents();
}

void CPlotixView::OnZoomTimesTwo() { ZoomAboutCentre(2.0); }
void CPlotixView::OnZoomHalf() { ZoomAboutCentre(0.5); }

void CPlotixView::ZoomAboutCentre(double factor)
{
    const double zoom = GetZoom() * factor;
    // The visible area is measured at the old zoom, before anything changes, so its middle stays
    // in the middle. From left 100 and width 400 the centre is x = 300; a zoom of 1.5 with factor
    // 2 becomes 3.0.
    const CRect r = ClientRectToLogical(GetClientArea());
    GetDocument()->AddUndo(UNDO_ZOOM, nullptr, this, nullptr);
    CenterAndZoom(CPoint(r.left + r.Width() / 2, r.top + r.Height() / 2), zoom);
}

void CPlotixView::OnRedraw()
{
    m_bDrawEnabled = true;
    m_bAutoRedraw = true;
    Invalidate(TRUE);
    // Painting happens inside this call. The flags are set before it so that drawing is on, and
    // again after it so that they hold whatever the painting did to them.
    UpdateWindow();
    m_bDrawEnabled = true;
    m_bAutoRedraw = true;
}

void CPlotixView::OnAutoRedraw()
{
    m_bAutoRedraw = true;
    OnRedraw();
}

void CPlotixView::OnUpdateAutoRedraw(CCmdUI* ui) { ui->SetCheck(m_bAutoRedraw ? 1 : 0); }

// --- plot colour, calibration marker, new window

void CPlotixView::OnPlotColor()
{
    // The dialog gets a copy, so Cancel leaves the view's colour untouched.
    shr::Color4b color = m_WindowColor;
    plvc::CColorSelectDlg dlg(color, this);
    if (dlg.DoModal() != IDOK) return;
    CPlotixDoc* doc = GetDocument();
    CPlotixView* current = this;
    if (IDocViewHooks* hooks = GetDocViewHooks())
        if (CPlotixView* v = hooks->GetCurrentView()) current = v;
    // The record must take the old colour, so it is made before m_WindowColor is overwritten.
    // Without a step the colour still changes, but cannot be undone.
    if (CUndo* step = doc->AddUndo(UNDO_PLOT_COLOR, nullptr, current, nullptr)) step->AddRecord(new CUndoPlotColor(m_WindowColor));
    m_WindowColor = color;
    const DWORD rgba = color.GetRGBA();
    // The colour is also stored in the settings as one 32-bit value, apart from the document.
    WriteRegistryValue(u"Settings", u"Window ColorRGBA", &rgba, sizeof rgba);
    ForEachPlotView(*doc, [&color](CPlotixView& view) { view.SetWindowColor(color); });
    doc->UpdateAllViews(nullptr, 0, nullptr);
}

void CPlotixView::OnCalibrationMarker()
{
    MarkerAttrEditor edit = GetMarkerAttrEditor();
    // The editor can be unset; OnUpdateCalibrationMarker disables the command in that case.
    if (!edit) return;
    CPlotixDoc* doc = GetDocument();
    // Edited as a copy and written back through the reference only when the editor confirms.
    CMarkerAttr attr = doc->GetCalibMarkerAttr();
    if (!edit(attr, CString(u"Calibration Marker"))) return;
    doc->GetCalibMarkerAttr() = attr;
    const CDisplayList& markers = doc->GetTabCalib().GetPointMarkers();
    // Markers already placed carry their own attributes, so changing the document's setting alone
    // would not alter them.
    for (POSITION pos = markers.GetHeadPosition(); pos;) markers.GetNext(pos)->SetMarkerAttr(attr, nullptr);
    Invalidate(TRUE);
    doc->UpdateAllViews(nullptr, 0, nullptr);
}

void CPlotixView::OnUpdateCalibrationMarker(CCmdUI* ui) { ui->Enable(GetMarkerAttrEditor() != nullptr); }

void CPlotixView::OnNewWindow()
{
    int originX = 0, originY = 0;
    double zoom = 1.0;
    // Read before the new frame exists, so the values are surely those of this view.
    GetZoomState(&originX, &originY, &zoom);
    CPlotixDoc* doc = GetDocument();
    CDocTemplate* docTemplate = doc->GetDocTemplate();
    CMainFrame* main = GetMainFrame(this);
    if (!docTemplate || !main) return;
    CFrameWnd* frame = docTemplate->CreateNewFrame(doc, AfxGetParentFrame(this));
    if (!frame) return;
    docTemplate->InitialUpdateFrame(frame, doc, TRUE);
    // The new view takes this one's zoom after its own first zoom, through
    // the main frame, in this process only.
    QWidget* mainWidget = main->GetWidget();
    if (!mainWidget) return;
    // The queued call runs later from the event loop, when the main window may have been
    // destroyed. The guard is tested before main is used, and the zoom values are captured by copy
    // because the locals are gone by then.
    QPointer<QWidget> guard(mainWidget);
    QMetaObject::invokeMethod(
        mainWidget,
        [guard, main, originX, originY, zoom] {
            if (guard) main->ApplyViewState(originX, originY, zoom);
        },
        Qt::QueuedConnection);
}

// --- tools

void CPlotixView::OnSelectTool() { GetDocument()->PushStandardTool(CPlotixDoc::TOOL_SELECT); }

// Commands whose work another area does stay disabled until it binds them.
void CPlotixView::OnUpdateDeferred(CCmdUI* ui) { ui->Enable(FALSE); }
