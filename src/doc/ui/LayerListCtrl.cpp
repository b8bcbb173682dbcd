/*
 * Ties the rows of the layer list to the document's layers through the id in the item data, and
 * handles header and double-click notifications. A double-click is passed to the pane, if one was
 * set.
 */
#include "LayerListCtrl.h"

#include "doc/DocSettings.h"
#include "objects/Services.h"

#include <plotix_err/ErrorReporter.h>

IMPLEMENT_DYNAMIC(CLayerListCtrl, CListCtrl)

BEGIN_MESSAGE_MAP(CLayerListCtrl, CListCtrl)
ON_NOTIFY_REFLECT(NM_DBLCLK, OnDblClk)
END_MESSAGE_MAP()

int GetLayerColumnWidthSetting()
{
    const int width = GetDocSettings().GetSettingInt(u"Settings", u"LayerColWidth", 105);
    // A stored width of 24 gives 105, while 25 is kept.
    return width < 25 ? 105 : width;
}

int CLayerListCtrl::GetSelectedItem() const { return GetNextItem(-1, LVNI_SELECTED); }

std::shared_ptr<CLayer> CLayerListCtrl::GetLayerAt(int itemIndex) const
{
    IObjectDocument* doc = GetDoc();  // raises its internal error without a document
    Passert(itemIndex >= 0);
    const int itemCount = GetItemCount();
    Passert(itemIndex < itemCount);
    // The id is masked out because only the low byte of the item data holds it.
    std::shared_ptr<CLayer> layer = doc->GetLayerById(static_cast<BYTE>(GetItemData(itemIndex) & 0xFF));
    Passert(layer);
    return layer;
}

void CLayerListCtrl::DeleteLayerRow(BYTE layerId)
{
    for (int row = 0; row < GetItemCount(); ++row) {
        if ((GetItemData(row) & 0xFF) == layerId) {
            // Deleting shifts the later rows up, so the loop ends here instead of going on with
            // outdated numbers.
            DeleteItem(row);
            return;
        }
    }
}

BOOL CLayerListCtrl::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const auto* header = reinterpret_cast<const NMHEADER*>(lParam);
    const UINT code = header->hdr.code;
    // The item number is read only after the code has matched, because other notifications need
    // not carry an NMHEADER. Returning TRUE with result 1 stops the drag.
    if ((code == HDN_BEGINTRACKW || code == HDN_BEGINTRACKA) && header->iItem >= 1) {
        // the icon columns keep their width
        if (result) *result = 1;
        return TRUE;
    }
    GetDocSettings().SetSettingInt(u"Settings", u"LayerColWidth", GetColumnWidth(0));
    return CListCtrl::OnNotify(wParam, lParam, result);
}

void CLayerListCtrl::OnDblClk(NMHDR*, LRESULT* result)
{
    if (m_pPane) m_pPane->ActivateSelectedLayer();
    if (result) *result = 0;
}
