// The document's data-attribute fields: their names in value order, a
// preferred export type each, and the four roles (Z-Level, Primary ID,
// Polygon Left, Polygon Right) that name a field each.
#pragma once

#include <mfc/CArchive.h>
#include <mfc/CObject.h>
#include <mfc/CString.h>
#include <mfc/Collections.h>

#include <vector>

class CPlotixDoc;
class CUndo;

// Preferred export types of a field; the field dialog shows "Number" for
// the numeric ones, "String" for the others. An export types the values of
// a field of the first three by what they hold (whole numbers, decimals,
// else text); an imported field keeps the kind its source declared.
enum FieldExportType : int {
    FIELD_EXPORT_BY_VALUES = 0,  // new fields, data files
    FIELD_EXPORT_STRING = 1,     // imports that kept no kind; the dialog's "String"
    FIELD_EXPORT_NUMBER = 2,     // the dialog's "Number"; imported whole numbers
    FIELD_EXPORT_TEXT = 3,       // imported text: text whatever it holds
    FIELD_EXPORT_DECIMAL = 4,    // imported decimal numbers
    FIELD_EXPORT_DATE = 5,       // imported dates, times of day, dates with times:
    FIELD_EXPORT_TIME = 6,       // a date where every value is one, else
    FIELD_EXPORT_DATE_TIME = 7,  // text
    FIELD_EXPORT_TYPE_COUNT
};
inline bool IsNumberExportType(int type) { return type == FIELD_EXPORT_NUMBER || type == FIELD_EXPORT_DECIMAL; }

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
    // The index of the Primary ID field; 0 when its name names no field,
    // -1 when there are no fields.
    int GetPrimaryIdField() const;
    // The index of the Z-Level field, or -1.
    int GetZLevelField() const;

    // ---- field access, the project-file record and the import merges
    // (DataListRecord.cpp)
    // The record: count, the four role names, the flag, then the
    // definitions; a count that differs from the definitions fails the load.
    void Serialize(CArchive& ar) override;
    // n empty definitions.
    void SetFieldCount(int n);
    void AddField(const DATA_ATTR_DEF& def);
    // The new count; an index outside the fields is an invalid argument.
    int RemoveField(int index);
    DATA_ATTR_DEF GetField(int index) const;
    void SetField(int index, const DATA_ATTR_DEF& def);
    int GetPolygonLeftField() const { return FindField(m_PolygonLeftField); }
    int GetPolygonRightField() const { return FindField(m_PolygonRightField); }
    const CString& GetZLevelName() const { return m_ZLevelField; }
    const CString& GetPrimaryIdName() const { return m_PrimaryIdField; }
    const CString& GetPolygonLeftName() const { return m_PolygonLeftField; }
    const CString& GetPolygonRightName() const { return m_PolygonRightField; }
    void SetZLevelName(const CString& name) { m_ZLevelField = name; }
    void SetPrimaryIdName(const CString& name) { m_PrimaryIdField = name; }
    void SetPolygonLeftName(const CString& name) { m_PolygonLeftField = name; }
    void SetPolygonRightName(const CString& name) { m_PolygonRightField = name; }
    bool GetRequireNumeric() const { return m_RequireNumeric; }
    void SetRequireNumeric(bool on) { m_RequireNumeric = on; }
    // Field names of an import: replacing sets every object to the new
    // empty values; appending adds the names not yet present. A new field
    // takes types[i] for names[i] where given, else type 1.
    void MergeImportFields(const CStringList& names, bool replace, CPlotixDoc& doc, CUndo* undo,
                           const std::vector<int>& types = {});
    // The same for a data file: appending adds every name (type 0).
    void MergeDataFileFields(const CStringArray& names, bool replace, CPlotixDoc& doc, CUndo* undo);

    int m_DatFieldCount = 0;
    std::vector<DATA_ATTR_DEF> m_FieldArray;
    CString m_ZLevelField;
    CString m_PrimaryIdField;
    CString m_PolygonLeftField;
    CString m_PolygonRightField;
    bool m_RequireNumeric = false;
};

// The index of the entry whose name equals the role's, ignoring case; -1
// when none does (a mere prefix never counts): how the field dialog and the
// elevation dialog preselect a role's field in their lists.
int FindRoleEntry(const std::vector<CString>& names, const CString& role);
