// The data-attribute sections: "Data Attributes" of the selected objects
// (one edit row per data field, id 1700 + the field's index), the default
// values of newly digitized objects ("Digitize Data Attributes" or "New
// Data Attributes") and their automatic numbering ("Increment Settings").
//
// The selection's section writes only the fields edited since the last
// apply, as one "Properties" undo step; the two sections of new objects
// write the document's digitizing settings at once, without undo.
#pragma once

#include "doc/PropertyInspector.h"

#include <vector>

class CDigitObjSett;

enum : UINT {
    IDC_PI_DATA_FIELD = 1700,
    IDC_PI_INCR_ENTER_DATA = 704,
    IDC_PI_INCR_AUTO = 705,
    IDC_PI_INCR_SEVERAL = 706,
    IDC_PI_INCR_START = 707,
    IDC_PI_INCR_END = 708,
    IDC_PI_INCR_STEP = 709,
    IDC_PI_INCR_PREFIX = 710,
    IDC_PI_INCR_SUFFIX = 711,
};

class CPIEditDataAttrs : public CPISection {
public:
    CPIEditDataAttrs(vtpi::COptionTree* tree, CDisplayList* objects, const CString& title);

    void Create(vtpi::COptionTree* tree, CDisplayList* objects) override;
    void OnItemChanged(vtpi::COptionTreeItem* item) override;
    void Update() override;
    void Apply(CUndo* step) override;

    CStringArray m_Values;
    std::vector<bool> m_Changed;

private:
    void Reload();
};

class CPINewDataEntryDlgSection : public CPISection {
public:
    CPINewDataEntryDlgSection(vtpi::COptionTree* tree, const CString& title);

    void Create(vtpi::COptionTree* tree, CDisplayList* objects) override;
    void OnItemChanged(vtpi::COptionTreeItem* item) override;
    // The values again from the settings; the rows keep their texts.
    void UpdateSection(LONGLONG hint) override;
    void Apply(CUndo* step) override;

    CStringArray m_Values;
};

class CPINewAutoIncrDlgSection : public CPISection {
public:
    CPINewAutoIncrDlgSection(vtpi::COptionTree* tree, const CString& title, bool noCreateSeveral);

    void Create(vtpi::COptionTree* tree, CDisplayList* objects) override;
    void OnItemChanged(vtpi::COptionTreeItem* item) override;
    void Update() override { Initialize(); }
    void UpdateSection(LONGLONG hint) override;
    // The rows' read-only states: numbering rows only with auto increment,
    // which excludes creating several.
    void Initialize() override;
    void Apply(CUndo* step) override;

    double m_Start = 0;
    double m_End = 0;
    double m_Increment = 0;
    CString m_Prefix;
    CString m_Suffix;
    int m_AutoIncrement = 0;
    int m_EnterData = 0;
    int m_CreateSeveral = 0;
    bool m_NoCreateSeveral;

private:
    void Reload();
};

// The document's digitizing settings; "Passert failed: mCurRecord" without
// a document.
CDigitObjSett& CurrentDigitSettings();
