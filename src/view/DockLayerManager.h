// The "Layer Manager" pane: the document's layers in drawing order (row 0
// is the top layer) with the current-layer marker, the visibility bulb and
// the lock, switched by a click on their column. Its toolbar and context
// menu add, delete, rename and replicate layers, select the current
// layer's objects and open the Layer Formatter; a row dragged within the
// list moves its layer, objects and all, to its new place in the drawing
// order, as one undo step.
#pragma once

#include "DockPane.h"
#include "PlxToolBar.h"

#include "doc/ui/LayerListCtrl.h"

#include <QImage>

#include <memory>
#include <vector>

class CPlotixDoc;
class CLayer;
class QObject;

// Command ids of the pane (its toolbar 352 and context menu 304).
enum LayerPaneCommand : UINT {
    ID_ADD_LAYER = 32948,
    ID_DELETE_LAYER = 32949,
    ID_RENAME_LAYER = 32950,
    ID_REPLICATE_LAYER = 32952,
    ID_SELECT_LAYER_OBJECTS = 32953,
    ID_SHOW_LAYER = 33033,
    ID_LOCK_LAYER = 33034,
    ID_FORMAT_LAYER_OBJECTS = 33051,
    ID_HIDE_LAYER = 33055,
    ID_UNLOCK_LAYER = 33056,
};

class CDocLayerManager : public CDockPane, public ILayerActivation {
    DECLARE_DYNAMIC(CDocLayerManager)
    DECLARE_MESSAGE_MAP()
public:
    static constexpr UINT kListId = 570;
    static constexpr UINT kToolBarId = 352;
    static constexpr UINT kMenuId = 304;
    // The pictures of the list: lit and grey bulb, closed and open padlock,
    // layer stack (unused), current-layer arrow.
    enum Image { IMAGE_LIT = 0, IMAGE_DARK = 1, IMAGE_LOCKED = 2, IMAGE_UNLOCKED = 3, IMAGE_STACK = 4,
                 IMAGE_CURRENT = 5, IMAGE_NONE = 6 };

    CDocLayerManager();
    ~CDocLayerManager() override;

    // Lists the document's layers (none empties the list and the status
    // bar's layer pane); nothing while drawing is off.
    void FillLayerList(CPlotixDoc* doc);
    // Takes the layer's objects out of the document's list and puts them
    // back together at the layer's place in the drawing order, in their order.
    static void MoveLayerObjects(CPlotixDoc& doc, BYTE layerId);
    // ILayerActivation: the double-click on a row.
    void ActivateSelectedLayer() override;

    CLayerListCtrl& GetList() { return m_List; }
    CManagerToolBar& GetToolBar() { return m_wndToolBar; }
    CPlotixDoc* GetDocument() const { return m_pDoc; }

    // The steps of the pane's clicks, drags and menu (tests call them as
    // the events do).
    void OnListClick(int row, int column);
    // The right click at a screen point: the row under it becomes current;
    // then the menu, unless `showMenu` is off.
    void OnLayerContextMenu(CPoint screen, bool showMenu = true);
    // A drag of the row that ends at the point (list client pixels); false
    // when the drop is not on the list.
    void DropDraggedLayer(int draggedRow, CPoint at);

    // Commands.
    void OnAddLayer();
    void OnDeleteLayer();
    void OnRenameLayer();
    void OnReplicateLayer();
    void OnSelectLayerObjects();
    void OnShowLayer();
    void OnLockLayer();
    void OnHideLayer();
    void OnUnlockLayer();
    void OnFormatLayerObjects();
    void OnUpdateNeedDocument(CCmdUI* ui);
    void OnUpdateSelectLayerObjects(CCmdUI* ui);
    void OnUpdateShowLayer(CCmdUI* ui);
    void OnUpdateLockLayer(CCmdUI* ui);

    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

protected:
    int OnCreate(LPCREATESTRUCT createStruct) override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    class DragFilter;
    friend class DragFilter;

    void ActivateLayerAt(int row);
    void ClearActiveMarks();
    void RefreshAfterLayerChange();
    void ToggleLayerVisible(int row);
    void ToggleLayerLock(int row);
    void StoreColumnWidth();
    void ShowSelectionInInspector();
    void ApplyListOrder();
    void SetRowImages(int row, const CLayer& layer);

    CLayerListCtrl m_List;
    CManagerToolBar m_wndToolBar;
    CPlotixDoc* m_pDoc = nullptr;
    std::unique_ptr<DragFilter> m_pDragFilter;
};

// The pictures of the list, 16 x 15 pixels each.
std::vector<QImage> MakeLayerPaneImages();
