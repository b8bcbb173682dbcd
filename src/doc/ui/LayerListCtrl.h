// The list of the layer manager pane: one row per layer of the document,
// column 0 the name (its width remembered as "Settings"/"LayerColWidth"),
// columns 1 and 2 fixed icon columns for visibility and lock. The item
// data of a row holds the layer's id in its low byte.
//
// The pane creates the control, its columns and its rows; this class adds
// the row look-ups, the removal of a layer's row, the fixed icon columns,
// the remembered width and the double-click that activates a layer, which
// it passes to the pane through ILayerActivation.
#pragma once

#include "objects/Layer.h"

#include <mfcwnd/ListCtrl.h>

#include <memory>

// What the list asks of its pane.
class ILayerActivation {
public:
    virtual ~ILayerActivation() = default;
    // Makes the selected row's layer the active one (marks it active and
    // visible, refreshes the rows and views, stores "LayerColWidth").
    virtual void ActivateSelectedLayer() = 0;
};

// "LayerColWidth" as the pane reads it: 105 when unset or below 25.
int GetLayerColumnWidthSetting();

class CLayerListCtrl : public CListCtrl {
    DECLARE_DYNAMIC(CLayerListCtrl)
    DECLARE_MESSAGE_MAP()
public:
    static constexpr int kIconColumnWidth = 15;

    void SetActivation(ILayerActivation* pane) { m_pPane = pane; }

    // The first selected row, or -1.
    int GetSelectedItem() const;
    // The document's layer of the row (created with warning MSG_LAYER_ACCESS_PROBLEM when the
    // document has none of that id).
    std::shared_ptr<CLayer> GetLayerAt(int itemIndex) const;
    // Deletes the first row carrying the id; nothing when none does.
    void DeleteLayerRow(BYTE layerId);

    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

protected:
    void OnDblClk(NMHDR* header, LRESULT* result);

private:
    ILayerActivation* m_pPane = nullptr;
};
