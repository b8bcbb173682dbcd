// What every newly digitized object receives without further input: the
// default value of each data-attribute field, and an automatic ID written
// into the primary field and advanced after each object; and the two
// switches that say whether the operator enters the data after creation and
// whether a digitizing tool stays for the next object; and the label
// prototypes whose labels new symbols, polylines and polygons get. The
// document owns one; it is not stored in the project.
#pragma once

#include "objects/DisplayList.h"

#include <mfc/CObject.h>
#include <mfc/CString.h>

#include <vector>

class CDrawObject;
class IObjectDocument;

class CDigitObjSett : public CObject {
public:
    CDigitObjSett() = default;

    // Empties the values and sizes the list to the field count.
    void SetDataCount(int count);
    // Sizes the list, keeping the values that stay.
    void ResizeData(int count);
    int GetDataCount() const { return static_cast<int>(m_DataList.size()); }
    // Empty text for an index outside the list.
    CString GetDataValue(int index) const;
    // An index outside the list is ignored.
    void SetDataValue(int index, const CString& value);
    // The value of the primary field of the document's data fields.
    CString GetPrimaryValue() const;
    void ClearPrimaryValue();
    // The next automatic ID (the current one with `restart`): prefix, the
    // value as "%g", suffix. False, with the flag turned off and the
    // primary value emptied, once the ending value is passed.
    bool NextAutoID(bool restart);
    // Writes the default values into a new object and applies its layer's scheme.
    void ApplyDataToObject(CDrawObject& obj) const;
    // Attach to a new object a label after each prototype of its kind whose
    // field has a value in the object.
    void AddSymbolLabels(CDrawObject& symbol) const;
    void AddPolylineLabels(CDrawObject& polyline) const;
    void AddPolygonLabels(CDrawObject& polygon) const;

    bool m_bEnterData = false;
    bool m_bAutoIncrement = false;
    bool m_bCreateSeveral = true;
    double m_StartValue = 0.0;
    double m_EndValue = 10.0;
    double m_Increment = 1.0;
    CString m_Prefix = u"A";
    CString m_Suffix = u"Z";
    CDisplayList m_SymbolLabels;    // CDrawMarkLabel prototypes
    CDisplayList m_PolylineLabels;  // plotix_ui::CDrawPlineLabel prototypes
    CDisplayList m_PolygonLabels;   // CDrawPgonLabel prototypes
    double m_CurrentValue = 0.0;
    std::vector<CString> m_DataList;  // one default value per data field

private:
    int PrimaryIndex() const;
    static void AddLabels(const CDisplayList& prototypes, CDrawObject& obj);
};
