/*
 * Turns clicks, drags, label edits and menu commands on the layer rows into changes of the
 * document's layers, then shows the result. Rows and layers are tied by the layer ID kept in the
 * item data, while the active, visible and locked flags live in the layers themselves. Most
 * commands change the layers first and let FillLayerList rebuild the rows from them. A drag runs
 * the other way: the rows are reordered first, and the document's layer list and objects follow.
 * The handlers share m_pDoc, which FillLayerList sets and which is null while no document is
 * listed.
 */
#include "DockLayerManager.h"

#include "PlotixStatusBar.h"
#include "PlotixView.h"
#include "ProgressGauge.h"
#include "ViewResources.h"
#include "doc/DocHooks.h"
#include "doc/DocLayerList.h"
#include "doc/DocSettings.h"
#include "doc/GlobalOptions.h"
#include "doc/PlotixDoc.h"
#include "doc/undo/Undo.h"
#include "doc/undo/UndoDocState.h"
#include "doc/undo/UndoRecords.h"
#include "objects/DrawObject.h"
#include "doc/ui/LayerFormatDlg.h"

#include <mfcwnd/CmdUI.h>
#include <mfcwnd/ResourceTables.h>
#include <mfcwnd/WaitCursor.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_err/Messages.h>

#include <QAbstractItemView>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <cstdlib>

IMPLEMENT_DYNAMIC(CDocLayerManager, CDockPane)

BEGIN_MESSAGE_MAP(CDocLayerManager, CDockPane)
ON_COMMAND(ID_ADD_LAYER, OnAddLayer)
ON_COMMAND(ID_DELETE_LAYER, OnDeleteLayer)
ON_COMMAND(ID_RENAME_LAYER, OnRenameLayer)
ON_COMMAND(ID_REPLICATE_LAYER, OnReplicateLayer)
ON_COMMAND(ID_SELECT_LAYER_OBJECTS, OnSelectLayerObjects)
ON_COMMAND(ID_SHOW_LAYER, OnShowLayer)
ON_COMMAND(ID_LOCK_LAYER, OnLockLayer)
ON_COMMAND(ID_HIDE_LAYER, OnHideLayer)
ON_COMMAND(ID_UNLOCK_LAYER, OnUnlockLayer)
ON_COMMAND(ID_FORMAT_LAYER_OBJECTS, OnFormatLayerObjects)
ON_UPDATE_COMMAND_UI(ID_ADD_LAYER, OnUpdateNeedDocument)
ON_UPDATE_COMMAND_UI(ID_DELETE_LAYER, OnUpdateNeedDocument)
ON_UPDATE_COMMAND_UI(ID_RENAME_LAYER, OnUpdateNeedDocument)
ON_UPDATE_COMMAND_UI(ID_REPLICATE_LAYER, OnUpdateNeedDocument)
ON_UPDATE_COMMAND_UI(ID_SELECT_LAYER_OBJECTS, OnUpdateSelectLayerObjects)
ON_UPDATE_COMMAND_UI(ID_SHOW_LAYER, OnUpdateShowLayer)
ON_UPDATE_COMMAND_UI(ID_LOCK_LAYER, OnUpdateLockLayer)
ON_UPDATE_COMMAND_UI(ID_FORMAT_LAYER_OBJECTS, OnUpdateNeedDocument)
END_MESSAGE_MAP()

namespace {

// The source name and line reported are those of this helper, so they are the same for every
// caller; the message id tells the cases apart.
void Warn(int messageId)
{
    plotix_err::CErrorReporter::Instance().WarnMsg(plotix_err::CErrorReporter::STYLE_WARNING,
                                                   plotix_err::FmtMsg(messageId), nullptr,
                                                   plotix_err::SourceName(__FILE__), __LINE__);
}

}  // namespace

// ---- the pictures

std::vector<QImage> MakeLayerPaneImages()
{
    // The order of the push_back calls must match the Image enum, whose values are indexes into
    // this vector. Six pictures fill 0 to 5, so IMAGE_NONE (6) has no picture here.
    std::vector<QImage> images;
    auto image = [] {
        QImage i(16, 15, QImage::Format_ARGB32);
        // A QImage made from a size has uninitialised pixels, so it must be cleared before
        // anything is painted on it.
        i.fill(Qt::transparent);
        return i;
    };
    auto bulb = [&](QColor glass) {
        QImage i = image();
        QPainter p(&i);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor(60, 60, 60));
        p.setBrush(glass);
        p.drawEllipse(QRectF(3.5, 0.5, 9, 9));
        p.setBrush(QColor(150, 150, 150));
        p.drawRect(QRectF(5.5, 9.5, 5, 4));
        return i;
    };
    auto padlock = [&](bool closed) {
        QImage i = image();
        QPainter p(&i);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(90, 90, 90), 1.5));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree: 180 * 16 is a half turn, the upper half
        // of the ellipse. The closed shackle spans x 4.5 to 11.5, centred over the body; the open
        // one is shifted 3 pixels to the right.
        p.drawArc(QRectF(closed ? 4.5 : 7.5, 1.5, 7, 9), 0, 180 * 16);
        p.setPen(QColor(110, 80, 0));
        p.setBrush(QColor(220, 170, 30));
        p.drawRect(QRectF(3.5, 6.5, 9, 7));
        return i;
    };
    images.push_back(bulb(QColor(255, 230, 60)));
    images.push_back(bulb(QColor(170, 170, 170)));
    images.push_back(padlock(true));
    images.push_back(padlock(false));
    QImage stack = image();
    {
        // The block ends the painter before the image is copied into the vector.
        QPainter p(&stack);
        p.setPen(QColor(40, 40, 120));
        for (int k = 0; k < 3; ++k) {
            // Three sheets at y 2, 6 and 10, each one pixel further right and lighter: red goes
            // 120, 160, 200 and green 140, 170, 200.
            p.setBrush(QColor(120 + 40 * k, 140 + 30 * k, 220));
            p.drawRect(2 + k, 2 + 4 * k, 11, 4);
        }
    }
    images.push_back(stack);
    QImage arrow = image();
    {
        QPainter p(&arrow);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(220, 0, 0));
        const QPointF tip[3] = {{4, 2}, {13, 7.5}, {4, 13}};
        p.drawPolygon(tip, 3);
    }
    images.push_back(arrow);
    return images;
}

// ---- dragging a row

// Watches the list's rows for a drag: a left press on a row, then a move
// of a few pixels, starts it; the release ends it, and drops it when it
// falls on the list.
class CDocLayerManager::DragFilter : public QObject {
public:
    explicit DragFilter(CDocLayerManager& pane) : m_pane(pane) {}

    // Returning true swallows the event, false lets the list have it as well. Presses and short
    // moves pass through, so ordinary clicks and selection still work; once a drag is under way,
    // its moves and its release are kept from the list.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        auto* viewport = qobject_cast<QWidget*>(watched);
        if (!viewport) return false;
        switch (e->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() != Qt::LeftButton) return false;
            // Remembers where a drag would start. A press below the rows gives a negative row,
            // which the move branch refuses to drag.
            m_pressRow = m_pane.m_List.HitTest(CPoint(me->pos().x(), me->pos().y()));
            m_press = me->pos();
            return false;
        }
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(e);
            if (!(me->buttons() & Qt::LeftButton)) return false;
            if (!m_dragging) {
                // The distance is the sum of both axes: 2 across and 1 down (3) is still a click,
                // 2 and 2 (4) starts the drag.
                if (m_pressRow < 0 || (me->pos() - m_press).manhattanLength() < 4) return false;
                m_dragging = true;  // the list's own selection stays as it is
            }
            m_last = me->pos();
            ScrollWhileDragging();
            return true;
        }
        case QEvent::MouseButtonRelease: {
            if (!m_dragging) {
                // A plain click ends here; forgetting the row keeps a later move from starting a
                // drag with it.
                m_pressRow = -1;
                return false;
            }
            auto* me = static_cast<QMouseEvent*>(e);
            // The drag state is reset before the drop, which rebuilds rows and updates views, so
            // an event arriving meanwhile finds no drag in progress. The row is copied out first
            // for that reason.
            m_dragging = false;
            const int row = m_pressRow;
            m_pressRow = -1;
            // only a drop on the layer list itself moves the layer
            if (viewport->rect().contains(me->pos())) m_pane.DropDraggedLayer(row, CPoint(me->pos().x(), me->pos().y()));
            return true;
        }
        case QEvent::ContextMenu: {
            // Passed on in screen coordinates, because OnLayerContextMenu maps the point to the
            // viewport itself.
            const QPoint global = static_cast<QContextMenuEvent*>(e)->globalPos();
            m_pane.OnLayerContextMenu(CPoint(global.x(), global.y()));
            return true;
        }
        default: return false;
        }
    }

private:
    // Scrolls by one row when the pointer is over the first or last row in view. It runs on mouse
    // moves, not on a timer, so a pointer held still does not scroll.
    void ScrollWhileDragging()
    {
        CLayerListCtrl& list = m_pane.m_List;
        const int row = list.HitTest(CPoint(m_last.x(), m_last.y()));
        const int top = list.GetTopIndex();
        if (row >= 0 && row == top && row > 0) list.EnsureVisible(row - 1);
        // With top row 3 and 5 rows per page, the last row in view is 7; hovering over it brings
        // row 8 into view if there is one.
        const int last = top + list.GetCountPerPage() - 1;
        if (row >= 0 && row == last && row + 1 < list.GetItemCount()) list.EnsureVisible(row + 1);
    }

    // The pane owns the filter through m_pDragFilter, so this reference stays valid for as long as
    // the filter exists.
    CDocLayerManager& m_pane;
    // The row under the last left press, or -1 when no press is pending. It is an index, not a
    // layer ID, so it holds only while the rows keep their order.
    int m_pressRow = -1;
    QPoint m_press;
    QPoint m_last;
    bool m_dragging = false;
};

// ---- creation and layout

CDocLayerManager::CDocLayerManager() = default;

// Takes the filter off the viewport while m_List is still alive, since members are destroyed after
// this body. If the list has no widget, the cast gives null and there is nothing to detach.
CDocLayerManager::~CDocLayerManager()
{
    if (m_pDragFilter)
        if (auto* view = qobject_cast<QAbstractItemView*>(m_List.GetWidget()))
            view->viewport()->removeEventFilter(m_pDragFilter.get());
}

// Returning -1 makes the window creation fail. The list is essential and does so; a toolbar that
// can't be created is tolerated, which is why OnSize checks its handle.
int CDocLayerManager::OnCreate(LPCREATESTRUCT createStruct)
{
    if (CDockPane::OnCreate(createStruct) == -1) return -1;
    // the pane's toolbar and context menu are rows of the view's command table
    RegisterViewResources();
    // Created with an empty rectangle; OnSize gives it its place.
    if (!m_List.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, RECT{0, 0, 0, 0}, this, kListId)) return -1;
    m_List.SetImageList(MakeLayerPaneImages());
    // The column numbers are a contract with SetRowImages and OnListClick: 0 holds the name and
    // the current-layer mark, 1 the bulb, 2 the padlock.
    m_List.InsertColumn(0, u"", LVCFMT_LEFT, GetLayerColumnWidthSetting());
    m_List.InsertColumn(1, u"", LVCFMT_LEFT, CLayerListCtrl::kIconColumnWidth);
    m_List.InsertColumn(2, u"", LVCFMT_LEFT, CLayerListCtrl::kIconColumnWidth);
    m_List.SetActivation(this);
    if (auto* view = qobject_cast<QAbstractItemView*>(m_List.GetWidget())) {
        // Mouse events of an item view arrive at its viewport, not at the view itself, so the
        // filter has to sit there. Their positions are then viewport coordinates, as HitTest is
        // given them.
        m_pDragFilter = std::make_unique<DragFilter>(*this);
        view->viewport()->installEventFilter(m_pDragFilter.get());
    }
    if (m_wndToolBar.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, RECT{1, 1, 1, 1}, kToolBarId))
        m_wndToolBar.LoadToolBar(kToolBarId);
    // the bar's commands come to the pane, not through the frame
    m_wndToolBar.SetOwner(this);
    return 0;
}

// Can be called before OnCreate has made the list, hence the handle check. A height of zero hides
// both children instead of laying them out.
void CDocLayerManager::OnSize(UINT type, int cx, int cy)
{
    CDockPane::OnSize(type, cx, cy);
    if (!m_List.GetSafeHwnd()) return;
    const bool shown = cy > 0;
    m_List.ShowWindow(shown ? SW_SHOW : SW_HIDE);
    if (m_wndToolBar.GetSafeHwnd()) m_wndToolBar.ShowWindow(shown ? SW_SHOW : SW_HIDE);
    if (!shown) return;
    if (m_wndToolBar.GetSafeHwnd()) m_wndToolBar.MoveWindow(0, 0, cx, 30);
    // Leaves 2 pixels around the list below the 30-pixel toolbar: a pane of 200 x 300 gives a list
    // of 196 x 266 at (2, 32). The max calls keep the size from going negative in a very small
    // pane.
    m_List.MoveWindow(2, 32, std::max(0, cx - 4), std::max(0, cy - 34));
    m_List.Invalidate();
}

// ---- the rows

void CDocLayerManager::SetRowImages(int row, const CLayer& layer)
{
    // The icons are derived entirely from the layer's flags, so code that changes a flag must also
    // call this, set the icon itself or refill the list.
    m_List.SetItemImage(row, 0, layer.m_Active ? IMAGE_CURRENT : IMAGE_NONE);
    m_List.SetItemImage(row, 1, layer.m_Visible ? IMAGE_LIT : IMAGE_DARK);
    m_List.SetItemImage(row, 2, layer.m_Locked ? IMAGE_LOCKED : IMAGE_UNLOCKED);
}

// Rebuilds all rows from the document's layer list in its order. The selection is not carried
// over: it moves to the row of the active layer.
void CDocLayerManager::FillLayerList(CPlotixDoc* doc)
{
    if (!GetGlobalOptions().IsDrawingEnabled()) return;
    // Before the list window exists only the document can be remembered; the rows need a call
    // after creation.
    if (!m_List.GetSafeHwnd()) {
        m_pDoc = doc;
        return;
    }
    m_List.DeleteAllItems();
    m_pDoc = doc;
    CPlotixStatusBar* bar = GetPlotixStatusBar();
    if (!doc) {
        if (bar) bar->SetPaneTextIfCreated(2, u"");
        return;
    }
    int row = 0;
    for (const auto& layer : doc->GetLayerList()) {
        const int item = m_List.InsertItem(row, layer->GetName());
        // The item data holds the layer's ID rather than a pointer. Label edits and ApplyListOrder
        // find the layer again through it, so an inserted row must have it set.
        m_List.SetItemData(item, layer->GetID());
        SetRowImages(item, *layer);
        if (layer->m_Active) {
            m_List.EnsureVisible(item);
            m_List.SetItemState(item, LVIS_SELECTED, LVIS_SELECTED);
        }
        ++row;
    }
    // Without layers there is no current layer whose name could be shown.
    if (doc->GetLayerList().empty()) return;
    if (bar) bar->SetPaneTextIfCreated(2, doc->GetCurrentLayer()->GetName());
}

// Clears the mark both in the rows and in the layers, which leaves no layer active. The caller
// must make one active right afterwards, as ActivateLayerAt and DropDraggedLayer do.
void CDocLayerManager::ClearActiveMarks()
{
    for (int row = 0; row < m_List.GetItemCount(); ++row) m_List.SetItemImage(row, 0, IMAGE_NONE);
    if (m_pDoc)
        for (const auto& layer : m_pDoc->GetLayerList()) layer->m_Active = 0;
}

// Makes the row's layer the single active one and also visible, so the current layer does not
// start out hidden; its lock is left alone. The row must be valid. It patches the icons without
// refilling the list or redrawing the views, which callers do through RefreshAfterLayerChange when
// they need it.
void CDocLayerManager::ActivateLayerAt(int row)
{
    std::shared_ptr<CLayer> pLayer = m_List.GetLayerAt(row);
    Passert(pLayer != nullptr);
    ClearActiveMarks();
    pLayer->m_Active = 1;
    pLayer->m_Visible = 1;
    m_List.SetItemImage(row, 0, IMAGE_CURRENT);
    m_List.SetItemImage(row, 1, IMAGE_LIT);
    m_List.Invalidate();
    // the status bar names the current layer, a right click's too
    if (CPlotixStatusBar* bar = GetPlotixStatusBar()) bar->SetPaneTextIfCreated(2, pLayer->GetName());
}

void CDocLayerManager::ShowSelectionInInspector()
{
    // There may be no property pane, in which case nothing is shown.
    if (IPropertyPane* pane = objsvc::GetPropertyPane()) pane->ShowSelection();
}

// For changes that affect the drawing: rows, views and property pane are brought up to date in
// turn. As the list is refilled, callers must not count on the former row selection afterwards.
void CDocLayerManager::RefreshAfterLayerChange()
{
    FillLayerList(m_pDoc);
    if (m_pDoc) m_pDoc->UpdateAllViews(nullptr, 0, nullptr);
    ShowSelectionInInspector();
}

// Hiding the current layer leaves it current. The change is not recorded as an undo step.
void CDocLayerManager::ToggleLayerVisible(int row)
{
    std::shared_ptr<CLayer> layer = m_List.GetLayerAt(row);
    Passert(layer != nullptr);
    layer->m_Visible = layer->m_Visible ? 0 : 1;
    RefreshAfterLayerChange();
}

// Needs a document, which the callers check. Like visibility, the lock is switched without an undo
// step.
void CDocLayerManager::ToggleLayerLock(int row)
{
    std::shared_ptr<CLayer> layer = m_List.GetLayerAt(row);
    Passert(layer != nullptr);
    layer->m_Locked = layer->m_Locked ? 0 : 1;
    if (layer->m_Locked) {
        // Locking takes the layer's objects out of the selection, so later commands on the
        // selection don't reach them. Unlocking does not select them again.
        CDisplayList& list = m_pDoc->m_DispList;
        for (POSITION pos = list.GetHeadPosition(); pos;)
            if (CDrawObject* obj = list.GetNext(pos); obj->GetLayer() == layer->GetID()) obj->Deselect();
    }
    RefreshAfterLayerChange();
}

// Called when a layer is activated through ActivateSelectedLayer and after a reordering, so a
// changed width is saved with those actions.
void CDocLayerManager::StoreColumnWidth()
{
    GetDocSettings().SetSettingInt(u"Settings", u"LayerColWidth", m_List.GetColumnWidth(0));
}

void CDocLayerManager::ActivateSelectedLayer()
{
    const int row = m_List.GetSelectedItem();
    if (!m_pDoc || row < 0) return;
    ActivateLayerAt(row);
    RefreshAfterLayerChange();
    StoreColumnWidth();
}

// A click beside the rows arrives with a negative row and is ignored. The name shares column 0
// with the marker, so clicking the name also makes the layer current.
void CDocLayerManager::OnListClick(int row, int column)
{
    if (!m_pDoc || row < 0 || row >= m_List.GetItemCount()) return;
    switch (column) {
    case 0:
        ActivateLayerAt(row);
        RefreshAfterLayerChange();
        break;
    case 1: ToggleLayerVisible(row); break;
    case 2: ToggleLayerLock(row); break;
    default: break;
    }
}

// Handles two notifications of the list, the click and the end of a label edit; everything else
// goes to the base class. TRUE means handled, while the answer to the control travels in *result.
BOOL CDocLayerManager::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && hdr->idFrom == kListId) {
        if (hdr->code == NM_CLICK) {
            const auto* nm = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
            OnListClick(nm->iItem, nm->iSubItem);
            if (result) *result = 0;
            return TRUE;
        }
        if (hdr->code == LVN_ENDLABELEDIT) {
            const auto* nm = reinterpret_cast<const NMLVDISPINFO*>(lParam);
            LRESULT keep = FALSE;
            // A null text means the edit was cancelled. The result then stays FALSE; TRUE tells
            // the list to keep the typed text, so the rows need no refill after a rename.
            if (m_pDoc && nm->item.pszText && nm->item.iItem >= 0) {
                std::shared_ptr<CLayer> layer =
                    m_pDoc->GetLayerById(static_cast<BYTE>(m_List.GetItemData(nm->item.iItem) & 0xFF));
                Passert(layer != nullptr);
                layer->SetName(nm->item.pszText);
                m_pDoc->UpdateAllViews(nullptr, 0, nullptr);
                ShowSelectionInInspector();
                keep = TRUE;
            }
            if (result) *result = keep;
            return TRUE;
        }
    }
    return CDockPane::OnNotify(wParam, lParam, result);
}

void CDocLayerManager::OnLayerContextMenu(CPoint screen, bool showMenu)
{
    if (!m_pDoc) return;
    QWidget* w = m_List.GetWidget();
    auto* view = qobject_cast<QAbstractItemView*>(w);
    if (!view) return;
    const QPoint local = view->viewport()->mapFromGlobal(QPoint(screen.x, screen.y));
    // the row from the vertical position alone
    const int row = m_List.HitTest(CPoint(2, local.y()));
    // A right click below the rows leaves the current layer as it is, and the menu still opens.
    if (row >= 0) ActivateLayerAt(row);
    if (!showMenu) return;
    HMENU loaded = LoadMenuW(AfxGetInstanceHandle(), MAKEINTRESOURCE(kMenuId));
    if (!loaded) return;
    QMenu menu(w);
    mfcwnd::FillMenu(nullptr, &menu, GetSubMenu(loaded, 0), this);
    // the pane's update handlers enable the items
    for (QAction* action : menu.actions()) {
        // Entries without a command, such as separators, have id 0 and no update handler to ask.
        const UINT id = mfcwnd::ActionCommand(action);
        if (!id) continue;
        CCmdUI ui;
        ui.m_nID = id;
        ui.DoUpdate(this, TRUE);
        mfcwnd::ApplyCmdUI(action, ui);
    }
    // exec returns when the menu has closed. The loaded menu handle belongs to no window, so it
    // has to be destroyed here.
    menu.exec(QPoint(screen.x, screen.y));
    DestroyMenu(loaded);
}

// ---- commands

void CDocLayerManager::OnUpdateNeedDocument(CCmdUI* ui) { ui->Enable(m_pDoc != nullptr); }

// Selecting is refused while the current layer is locked. The item count is tested first, so an
// empty list does not ask for a current layer.
void CDocLayerManager::OnUpdateSelectLayerObjects(CCmdUI* ui)
{
    if (!m_pDoc) {
        ui->Enable(FALSE);
        return;
    }
    ui->Enable(m_List.GetItemCount() == 0 || !m_pDoc->GetCurrentLayer()->m_Locked);
}

// The tick follows the selected row's layer, the same one OnShowLayer switches.
void CDocLayerManager::OnUpdateShowLayer(CCmdUI* ui)
{
    ui->Enable(m_pDoc != nullptr);
    const int row = m_List.GetSelectedItem();
    if (m_pDoc && row >= 0) ui->SetCheck(m_List.GetLayerAt(row)->m_Visible ? 1 : 0);
}

void CDocLayerManager::OnUpdateLockLayer(CCmdUI* ui)
{
    ui->Enable(m_pDoc != nullptr);
    const int row = m_List.GetSelectedItem();
    if (m_pDoc && row >= 0) ui->SetCheck(m_List.GetLayerAt(row)->m_Locked ? 1 : 0);
}

void CDocLayerManager::OnAddLayer()
{
    if (!m_pDoc) return;
    // FindUnusedLayerId gives 0 when no ID is left, so 0 can't be used as the ID of a new layer.
    const BYTE id = FindUnusedLayerId(m_pDoc->m_LayerList);
    if (id == 0) {
        Warn(plotix_err::MSG_TOO_MANY_LAYERS);
        return;
    }
    // The step is opened before the layer list changes. It can be null; the layer is then added
    // without an undo record.
    CUndo* step = m_pDoc->AddUndo(UNDO_ADD_LAYER, &m_pDoc->m_DispList, nullptr, nullptr);
    auto layer = std::make_shared<CLayer>(id);
    if (step) step->AddRecord(new CUndoLayerAdd(layer));
    AddLayer(*m_pDoc, layer, true);
    SetCurrentLayer(*m_pDoc, id);
    // Refilled after SetCurrentLayer, so the new layer's row is the one selected and named in the
    // status bar.
    FillLayerList(m_pDoc);
    ShowSelectionInInspector();
}

// Deletes the layer of the selected row, which need not be the current one. Objects are collected
// first, recorded for undo while still in the list, and then taken out together before the layer
// itself goes.
void CDocLayerManager::OnDeleteLayer()
{
    if (!m_pDoc) return;
    // The document must keep at least one layer; the code below also relies on one remaining to
    // become current.
    if (m_List.GetItemCount() == 1) {
        Warn(plotix_err::MSG_DELETE_LAST_LAYER);
        return;
    }
    std::shared_ptr<CLayer> curLayer = m_pDoc->GetCurrentLayer();
    Passert(curLayer != nullptr);
    const int row = m_List.GetSelectedItem();
    if (row < 0) return;
    std::shared_ptr<CLayer> layer = m_List.GetLayerAt(row);
    Passert(layer != nullptr);
    CDisplayList& list = m_pDoc->m_DispList;
    list.DeselectAll();
    // top-most first, each with its place and the object below it
    std::vector<CDrawObject*> doomed;
    std::vector<POSITION> places;
    std::vector<CDrawObject*> belows;
    for (POSITION pos = list.GetTailPosition(); pos;) {
        // GetPrev moves pos on, so the object's own position has to be saved first.
        const POSITION at = pos;
        CDrawObject* obj = list.GetPrev(pos);
        if (obj->GetLayer() != layer->GetID()) continue;
        doomed.push_back(obj);
        places.push_back(at);
        // Works on a copy, because GetPrev would otherwise make the loop skip an object. With A,
        // B, C from bottom to top and B and C doomed, C is noted with B below it, then B with A.
        // The bottom-most object gets null.
        POSITION below = pos;
        belows.push_back(below ? list.GetPrev(below) : nullptr);
    }
    for (CDrawObject* obj : doomed) obj->Select(false);
    const int count = static_cast<int>(doomed.size());

    CUndo* step = m_pDoc->AddUndo(UNDO_DELETE_LAYER, &list, nullptr, nullptr);
    {
        CProgressGauge gauge(u"Deleting layers...", GAUGE_TIME_ESTIMATE, 100);
        // Taken out top-most first, each object's neighbour below is still
        // the one it had.
        for (int i = 0; i < count && step; ++i) {
            const auto at = static_cast<std::size_t>(i);
            step->AddRecord(new CUndoDelete(doomed[at], belows[at], &list));
            gauge.SetCount(i + 1, count);
        }
        // The second argument is true only when there is no undo step, that is, when no undo
        // record refers to the objects.
        list.TakeOut(places, step == nullptr);
        gauge.SetCount(count, count);
        if (step) step->AddRecord(new CUndoLayerDelete(layer));
        m_List.DeleteItem(row);
        RemoveLayer(*m_pDoc, layer);
        // If the current layer was deleted, the first one takes over and is made visible. Its
        // icons are in row 0, since the deleted row is already gone and rows follow the layer
        // list's order.
        if (layer == curLayer) {
            for (const auto& other : m_pDoc->GetLayerList()) other->m_Active = 0;
            const auto& first = m_pDoc->GetLayerList().front();
            first->m_Active = 1;
            first->m_Visible = 1;
            m_List.SetItemImage(0, 0, IMAGE_CURRENT);
            m_List.SetItemImage(0, 1, IMAGE_LIT);
        }
        m_List.Invalidate();
        m_pDoc->UpdateAllViews(nullptr, 0, nullptr);
    }
}

// Only opens the label editor; the new name is stored when OnNotify receives the end of the edit.
void CDocLayerManager::OnRenameLayer()
{
    if (!m_pDoc) return;
    const int row = m_List.GetSelectedItem();
    if (row < 0) return;
    m_List.SetFocus();
    m_List.EditLabel(row);
}

// Copies the current layer by adding a layer named "Copy of ..." and sending the objects through
// the clipboard by copy and paste. An empty layer, or having no view, yields just the new layer.
void CDocLayerManager::OnReplicateLayer()
{
    if (!m_pDoc) return;
    const BYTE id = FindUnusedLayerId(m_pDoc->m_LayerList);
    if (id == 0) {
        Warn(plotix_err::MSG_TOO_MANY_LAYERS);
        return;
    }
    CDisplayList& list = m_pDoc->m_DispList;
    CUndo* step = m_pDoc->AddUndo(UNDO_ADD_LAYER, &list, nullptr, nullptr);
    std::shared_ptr<CLayer> pCurLayer = m_pDoc->GetCurrentLayer();
    Passert(pCurLayer != nullptr);
    auto layer = std::make_shared<CLayer>(id);
    layer->SetName((CString(u"Copy of ") + pCurLayer->GetName()).GetString());
    AddLayer(*m_pDoc, layer, true);
    if (step) step->AddRecord(new CUndoLayerAdd(layer));
    FillLayerList(m_pDoc);

    list.DeselectAll();
    for (POSITION pos = list.GetHeadPosition(); pos;)
        if (CDrawObject* obj = list.GetNext(pos); obj->GetLayer() == pCurLayer->GetID()) obj->Select(false);
    CPlotixView* view = HookedView();
    if (list.GetSelCount() > 0 && view) {
        view->OnEditCopy();
        list.DeselectAll();
        const QClipboard* clipboard = QGuiApplication::clipboard();
        if (const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr) {
            // The new layer is active during the paste so that the copies go to it rather than
            // back to the source.
            layer->m_Active = 1;
            pCurLayer->m_Active = 0;
            if (view->PasteObjectsFromClipboard(data, DPoint2(-1, -1), false)) {
                CRect extents;
                list.GetSelectedExtents(extents);
                CRect repaint = extents;
                // The margin is a tenth of the pasted width: objects 500 units wide repaint 50
                // units beyond their edges.
                view->InvalidateLogicalRect(repaint, FALSE, extents.Width() / 10);
                view->UpdateWindow();
                view->SetModifiedAndUpdate(&extents, TRUE);
                // This view has just repainted itself, so it is passed as the sender and the
                // others are updated.
                m_pDoc->UpdateAllViews(view, 0, nullptr);
                view->UpdateSelectionStatus();
                pCurLayer->m_Active = 1;
                layer->m_Active = 0;
            }
        }
    }
    FillLayerList(m_pDoc);
}

// Goes by the current layer, not by the selected row, and replaces the earlier selection. Objects
// that are not visible are left out.
void CDocLayerManager::OnSelectLayerObjects()
{
    if (!m_pDoc) return;
    CDisplayList& list = m_pDoc->m_DispList;
    list.DeselectAll();
    const BYTE current = m_pDoc->GetCurrentLayer()->GetID();
    for (POSITION pos = list.GetHeadPosition(); pos;)
        if (CDrawObject* obj = list.GetNext(pos); obj->GetLayer() == current && obj->IsVisible()) obj->Select(false);
    m_pDoc->UpdateAllViews(nullptr, 0, nullptr);
    ShowSelectionInInspector();
}

void CDocLayerManager::OnShowLayer()
{
    const int row = m_List.GetSelectedItem();
    if (m_pDoc && row >= 0) ToggleLayerVisible(row);
}

void CDocLayerManager::OnLockLayer()
{
    const int row = m_List.GetSelectedItem();
    if (m_pDoc && row >= 0) ToggleLayerLock(row);
}

void CDocLayerManager::OnHideLayer()
{
    const int row = m_List.GetSelectedItem();
    if (!m_pDoc || row < 0) return;
    std::shared_ptr<CLayer> layer = m_List.GetLayerAt(row);
    layer->m_Visible = layer->m_Visible ? 0 : 1;
    FillLayerList(m_pDoc);
}

// Clears the lock rather than switching it, so using it on an unlocked layer changes nothing.
void CDocLayerManager::OnUnlockLayer()
{
    const int row = m_List.GetSelectedItem();
    if (!m_pDoc || row < 0) return;
    m_List.GetLayerAt(row)->m_Locked = 0;
    FillLayerList(m_pDoc);
}

void CDocLayerManager::OnFormatLayerObjects()
{
    if (!m_pDoc) return;
    CLayerFormatDlg dlg(*m_pDoc, nullptr);
    dlg.DoModal();
}

// ---- moving a layer by drag

void CDocLayerManager::DropDraggedLayer(int draggedRow, CPoint at)
{
    if (!m_pDoc || draggedRow < 0 || draggedRow >= m_List.GetItemCount()) return;
    CWaitCursor wait;
    // The point is tested 10 pixels below the release, so a drop in the lower part of a row counts
    // for the next one. With 20-pixel rows from y 0, a release at 45 gives row 2 and one at 52
    // gives row 3.
    int target = m_List.HitTest(CPoint(at.x, at.y + 10));
    if (target < 0) target = m_List.GetItemCount();  // below the last row
    if (target == draggedRow) return;

    // The row is inserted at its new place before the old one is deleted. Dragging row 0 of A, B,
    // C, D to target 2 gives A, B, A, C, D and then B, A, C, D.
    const CString name = m_List.GetItemText(draggedRow, 0);
    const DWORD_PTR data = m_List.GetItemData(draggedRow);
    ClearActiveMarks();
    const int inserted = m_List.InsertItem(target, name);
    m_List.SetItemData(inserted, data);
    std::shared_ptr<CLayer> moved = m_List.GetLayerAt(inserted);
    Passert(moved != nullptr);
    moved->m_Active = 1;
    SetRowImages(inserted, *moved);
    // Inserting above the old row pushes it down by one. Dragging D from row 3 to target 1 gives
    // A, D, B, C, D, so row 4 is the one to delete.
    if (target < draggedRow) ++draggedRow;

    // Recorded before ApplyListOrder, while the document's layer list still has the old order. The
    // step is made only if fewer objects are selected than GetUndoObjCount() allows.
    if (m_pDoc->m_DispList.GetSelCount() < GetUndoObjCount())
        if (CUndo* step = m_pDoc->AddUndo(UNDO_MOVE_LAYER, &m_pDoc->m_DispList, nullptr, nullptr))
            step->AddRecord(new CUndoLayerManager(m_pDoc->GetLayerList()));
    // The duplicate row has to go first: ApplyListOrder expects one row per layer and asserts it.
    // The objects are moved last, when the layer list already has its new order.
    m_List.DeleteItem(draggedRow);
    ApplyListOrder();
    MoveLayerObjects(*m_pDoc, moved->GetID());
    // Looked up by ID, because deleting the old row may have shifted the inserted one.
    for (int row = 0; row < m_List.GetItemCount(); ++row)
        if ((m_List.GetItemData(row) & 0xFF) == moved->GetID()) m_List.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    m_List.Invalidate();
    m_pDoc->UpdateAllViews(nullptr, 0, nullptr);
}

// Rebuilds the document's layer list from the rows, matching them by ID.
void CDocLayerManager::ApplyListOrder()
{
    // The copy keeps the layers alive while the document's list is empty. Matched entries are
    // erased from it, so whatever remains is a layer without a row, which the assertion below
    // catches.
    CLayerList oldLayerList = m_pDoc->m_LayerList;
    m_pDoc->m_LayerList.clear();
    const int itemCount = m_List.GetItemCount();
    for (int row = 0; row < itemCount; ++row) {
        const BYTE id = static_cast<BYTE>(m_List.GetItemData(row) & 0xFF);
        auto it = std::find_if(oldLayerList.begin(), oldLayerList.end(),
                               [id](const auto& layer) { return layer && layer->GetID() == id; });
        if (it == oldLayerList.end()) continue;
        m_pDoc->m_LayerList.push_back(*it);
        oldLayerList.erase(it);
    }
    const auto docLayers = m_pDoc->m_LayerList.size();
    Passert(oldLayerList.empty());
    Passert(static_cast<int>(docLayers) == itemCount);
    StoreColumnWidth();
}

void CDocLayerManager::MoveLayerObjects(CPlotixDoc& doc, BYTE layerId)
{
    CDisplayList& list = doc.m_DispList;
    // The objects are gathered before any is removed, so the walk does not lose its position. They
    // stay in use after RemoveObject, which therefore must not delete them.
    std::vector<CDrawObject*> gathered;  // bottom-most first
    for (POSITION pos = list.GetHeadPosition(); pos;)
        if (CDrawObject* obj = list.GetNext(pos); obj->GetLayer() == layerId) gathered.push_back(obj);
    if (gathered.empty()) return;
    for (CDrawObject* obj : gathered) list.RemoveObject(obj);
    // The first object is placed by its layer and the others are chained behind it. For X, Y, Z
    // this puts Y after X and Z after Y, keeping their order among themselves.
    list.AddObjectToLayer(gathered.front());
    POSITION at = list.Find(gathered.front());
    for (std::size_t i = 1; i < gathered.size(); ++i) {
        list.InsertAfter(gathered[i], at);
        // Used just to step onto the object inserted a moment ago, so the next one goes above it;
        // without this step the order would be reversed.
        list.GetNext(at);
    }
}
