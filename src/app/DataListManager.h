// The document's data-attribute fields: their names in value order, a
// preferred export type each, and the four roles (Z-Level, Primary ID,
// Polygon Left, Polygon Right) that name a field each.
#pragma once

#include <mfc/CObject.h>
#include <mfc/CString.h>

#include <vector>

class CDataListManager : public CObject {
public:
    struct DATA_ATTR_DEF {
        CString name;
        int exportType = 0;
    };

    CDataListManager() = default;
    CDataListManager(const CDataListManager& other) : CObject() { *this = other; }
    CDataListManager& operator=(const CDataListManager& other);

    // "Primary", "Secondary", "Tertiary", "Quaternary"; Z-Level and Primary
    // ID "Primary", Polygon Left "Tertiary", Polygon Right "Quaternary".
    void ResetToDefaults();

    int GetFieldCount() const { return m_DatFieldCount; }
    // Empty for an index outside the fields.
    CString GetFieldName(int index) const;
    // The first field of that name (exact), or -1.
    int FindField(const CString& name) const;
    // The index of the Primary ID field; 0 when its name names no field.
    int GetPrimaryIdField() const;
    // The index of the Z-Level field, or -1.
    int GetZLevelField() const;

    int m_DatFieldCount = 0;
    std::vector<DATA_ATTR_DEF> m_FieldArray;
    CString m_ZLevelField;
    CString m_PrimaryIdField;
    CString m_PolygonLeftField;
    CString m_PolygonRightField;
    bool m_RequireNumeric = false;
};
