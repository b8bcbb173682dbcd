// The "Layer Formatter": one keyword or range scheme for the active layer,
// edited by hand or created from the layer's data, read from and written
// to layer format files (.pfh, objects/LayerFormatFile.h), and applied to
// every object of the layer in one undo step "Properties".
//
// This class holds the dialog's state and does its work without windows:
// the shown scheme, its item list with the selection, the data field, the
// enabled state of "&Apply", "OK", "Remove Selected Item" and "Save List",
// and the changed flag. The dialog (LayerFormatDlg.h) shows that state in
// its controls and forwards their clicks here, so that tests drive the
// same paths as the user.
#pragma once

#include "objects/Schemes.h"

#include <mfc/CString.h>

#include <vector>

class CPlotixDoc;

class CLayerFormatter {
public:
    // Opening: the document's fields, and the layer's scheme when it has one.
    explicit CLayerFormatter(CPlotixDoc& doc);
    CLayerFormatter(const CLayerFormatter&) = delete;
    CLayerFormatter& operator=(const CLayerFormatter&) = delete;

    // ---- what the dialog shows
    // "Keyword" (34001) then "Range" (34000); the entry shown.
    int GetFormatTypeIndex() const { return m_SchemeType == SCHEME_RANGE ? 1 : 0; }
    const std::vector<CString>& GetFieldNames() const { return m_FieldNames; }
    // The data field chosen, -1 when the document has none.
    int GetFieldIndex() const { return m_FieldIndex; }
    void SetFieldIndex(int index) { m_FieldIndex = index >= 0 && index < static_cast<int>(m_FieldNames.size()) ? index : -1; }
    // The item list: one text per item of the shown scheme, in order.
    std::vector<CString> GetItemTexts() const;
    int GetSelectedItem() const { return m_Selected; }
    CSchemeItemsBase* GetSelectedItemObject() const { return m_pSchemeKeyItem; }

    bool m_ApplyEnabled = false;
    bool m_OkEnabled = false;
    bool m_RemoveEnabled = false;
    bool m_SaveEnabled = false;
    bool m_Changed = false;
    int m_SchemeType = SCHEME_KEYWORD;
    CSchemeKeyWord m_KeywordScheme;
    CSchemeRange m_RangeScheme;

    // ---- the user's actions
    // "New List", and what a format-type change does after switching.
    void ClearItems();
    // Selection change of "Format Type" (0 "Keyword", 1 "Range").
    void SetFormatType(int index);
    // "Auto Create Items": from the values of the chosen field on the layer.
    void AutoCreateItems();
    // "Insert New Item": appended, not selected.
    void InsertNewItem();
    // "Remove Selected Item": only while an item is selected.
    void RemoveSelectedItem();
    // Selection change of the item list (-1: none).
    void SelectItem(int index);
    // The option tree's "Keyword Properties" or "Range Properties" section
    // committed a value of the selected item; any other section committed
    // an attribute of it in place.
    void KeywordEdited(const CString& keyword);
    void RangeEdited(double lower, double upper);
    void AttributeEdited();
    // "&Apply" (and the first half of "OK"): formats the layer.
    void Apply();
    // "Save List" and "Open List" on a chosen path; false after a message.
    bool SaveList(const CString& path);
    bool OpenList(const CString& path);

    // The text of a range item in the list: "[%lf - %lf]".
    static CString RangeText(double lower, double upper);

private:
    void ListChanged();
    void EnableEdits(bool on);
    int ItemCount() const;

    CPlotixDoc& m_Doc;
    std::vector<CString> m_FieldNames;
    int m_FieldIndex = -1;
    int m_Selected = -1;
    CSchemeItemsBase* m_pSchemeKeyItem = nullptr;
};
