/*
 * Edits data field values and numbering settings in sections of the property inspector. One
 * section works on the selected objects and applies its edits under an undo step; the other two
 * work on the current document's CDigitObjSett and ignore the step passed to them. Each section
 * holds its own copy of the values: Create loads it and adds the rows, OnItemChanged moves one
 * edited row into it, and Apply writes it to the target.
 */
#include "DataAttrSections.h"

#include "PIHelpers.h"

#include "doc/DigitObjSett.h"
#include "doc/PlotixDoc.h"
#include "doc/undo/Undo.h"
#include "objects/DrawObject.h"

#include <plotix_err/ErrorReporter.h>

namespace {

int FieldCount()
{
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    return doc ? doc->GetFieldCount() : 0;
}

CString FieldName(int index)
{
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    return doc ? doc->GetFieldName(index) : CString();
}

// The control id carries the field index, which FieldIndex recovers by subtraction: field 3 gets
// IDC_PI_DATA_FIELD + 3.
void AddFieldRows(CPISection& s, const CStringArray& values)
{
    for (INT_PTR i = 0; i < values.GetSize(); ++i)
        s.AddEditItem(IDC_PI_DATA_FIELD + static_cast<UINT>(i), FieldName(static_cast<int>(i)), u"Field Setting",
                      values[i].GetString());
}

// The field index of a row, or -1 when it is none of the values'.
INT_PTR FieldIndex(vtpi::COptionTreeItem* item, const CStringArray& values)
{
    // The id is widened to a signed type first, so an id below the base gives a negative index and
    // is rejected.
    const INT_PTR i = static_cast<INT_PTR>(item->GetCtrlID()) - IDC_PI_DATA_FIELD;
    return i >= 0 && i < values.GetSize() ? i : -1;
}

CString Number(double value) { return mfc::Format(u"%lf", value); }

}  // namespace

// Needs a current document. The reference leads to that document's own settings, so a write
// through it takes effect there at once.
CDigitObjSett& CurrentDigitSettings()
{
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    CDigitObjSett* mCurRecord = doc ? &doc->GetDigitObjSett() : nullptr;
    Passert(mCurRecord);
    return *mCurRecord;
}

// ---------------------------------------------------------------------------
// the selection's values

CPIEditDataAttrs::CPIEditDataAttrs(vtpi::COptionTree* tree, CDisplayList* objects, const CString& title)
    : CPISection(title)
{
    Create(tree, objects);
}

// Loads the values of the first selected object, which must exist, although Apply writes to the
// whole selection. The list is as long as the document's field count: with five fields and an
// object holding three attributes, the last two values are empty.
void CPIEditDataAttrs::Reload()
{
    CDrawObject* pObj = m_pObjects ? m_pObjects->GetFirstSelected() : nullptr;
    Passert(pObj);
    const int n = FieldCount();
    m_Values.SetSize(n);
    for (int i = 0; i < n; ++i) m_Values[i] = i < pObj->GetAttribCount() ? pObj->GetAttribute(i) : CString();
}

void CPIEditDataAttrs::Create(vtpi::COptionTree* tree, CDisplayList* objects)
{
    CPISection::Create(tree, objects);
    Reload();
    // There is one flag per value, so the flags can be sized only after Reload has set the length.
    m_Changed.assign(static_cast<std::size_t>(m_Values.GetSize()), false);
    AddFieldRows(*this, m_Values);
}

void CPIEditDataAttrs::OnItemChanged(vtpi::COptionTreeItem* item)
{
    if (!item) return;
    const INT_PTR i = FieldIndex(item, m_Values);
    if (i < 0) return;
    PIGetEditText(item, m_Values[i]);
    // Apply writes only flagged fields. Without the flag, editing one field of several objects
    // would also overwrite their other fields with the first object's values.
    m_Changed[static_cast<std::size_t>(i)] = true;
    SetDirty();
    ApplyWithUndo(UNDO_PROPERTIES);
}

void CPIEditDataAttrs::Update()
{
    Reload();
    for (INT_PTR i = 0; i < m_Values.GetSize(); ++i)
        PISetEditText(GetPropItem(IDC_PI_DATA_FIELD + static_cast<UINT>(i)), m_Values[i]);
}

void CPIEditDataAttrs::Apply(CUndo* step)
{
    (void)step;  // the step recorded every selected object's values when it was opened
    if (!m_pObjects) return;
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    ForEachSelected([&](CDrawObject& selected) {
        CDrawObject* obj = &selected;
        for (std::size_t i = 0; i < m_Changed.size(); ++i)
            if (m_Changed[i]) obj->SetAttribute(static_cast<int>(i), m_Values[static_cast<INT_PTR>(i)]);
        // Runs once the new values are in the object, so a scheme that looks at them sees the
        // edited ones.
        if (doc) doc->ApplyLayerScheme(obj->GetLayer(), *obj);
    });
    // The edits are now in the objects; the next Apply writes only fields edited from here on.
    m_Changed.assign(m_Changed.size(), false);
}

// ---------------------------------------------------------------------------
// default values of new objects

CPINewDataEntryDlgSection::CPINewDataEntryDlgSection(vtpi::COptionTree* tree, const CString& title) : CPISection(title)
{
    // The length has to be set before Create, because UpdateSection fills the slots it finds and
    // does not resize the list.
    m_Values.SetSize(FieldCount());
    Create(tree, nullptr);
}

void CPINewDataEntryDlgSection::UpdateSection(LONGLONG)
{
    const CDigitObjSett& settings = CurrentDigitSettings();
    for (INT_PTR i = 0; i < m_Values.GetSize(); ++i) m_Values[i] = settings.GetDataValue(static_cast<int>(i));
}

void CPINewDataEntryDlgSection::Create(vtpi::COptionTree* tree, CDisplayList* objects)
{
    CPISection::Create(tree, objects);
    UpdateSection(0);
    AddFieldRows(*this, m_Values);
}

void CPINewDataEntryDlgSection::OnItemChanged(vtpi::COptionTreeItem* item)
{
    if (!item) return;
    const INT_PTR i = FieldIndex(item, m_Values);
    if (i < 0) return;
    PIGetEditText(item, m_Values[i]);
    SetDirty();
    // Without auto update the edit waits in m_Values, with the section marked dirty, until the
    // changes are applied.
    if (GetInspectorAutoUpdate()) ApplyChanges(nullptr);
}

void CPINewDataEntryDlgSection::Apply(CUndo*)
{
    CDigitObjSett& settings = CurrentDigitSettings();
    // Writing all values is harmless to unedited ones: there is a single target, and m_Values was
    // loaded from it.
    for (INT_PTR i = 0; i < m_Values.GetSize(); ++i) settings.SetDataValue(static_cast<int>(i), m_Values[i]);
}

// ---------------------------------------------------------------------------
// automatic numbering

CPINewAutoIncrDlgSection::CPINewAutoIncrDlgSection(vtpi::COptionTree* tree, const CString& title, bool noCreateSeveral)
    : CPISection(title), m_NoCreateSeveral(noCreateSeveral)
{
    Create(tree, nullptr);
}

void CPINewAutoIncrDlgSection::Reload()
{
    const CDigitObjSett& s = CurrentDigitSettings();
    m_Prefix = s.m_Prefix;
    m_Suffix = s.m_Suffix;
    m_Start = s.m_StartValue;
    m_End = s.m_EndValue;
    m_Increment = s.m_Increment;
    // The flags are held as int 0 or 1 because AddCheckboxItem is given their addresses.
    m_AutoIncrement = s.m_bAutoIncrement ? 1 : 0;
    m_EnterData = s.m_bEnterData ? 1 : 0;
    m_CreateSeveral = s.m_bCreateSeveral ? 1 : 0;
}

void CPINewAutoIncrDlgSection::Create(vtpi::COptionTree* tree, CDisplayList* objects)
{
    CPISection::Create(tree, objects);
    Reload();
    AddCheckboxItem(IDC_PI_INCR_ENTER_DATA, u"Enter Data After Creation", u"", &m_EnterData);
    AddCheckboxItem(IDC_PI_INCR_AUTO, u"Auto Increment", u"", &m_AutoIncrement);
    // Without its row the flag is forced to 0, and Apply then stores false even if the settings
    // held true. Initialize repeats this, since Reload brings the stored flag back.
    if (m_NoCreateSeveral)
        m_CreateSeveral = 0;
    else
        AddCheckboxItem(IDC_PI_INCR_SEVERAL, u"Create Several", u"", &m_CreateSeveral);
    AddEditItem(IDC_PI_INCR_START, u"Starting Increment Value", u"", Number(m_Start).GetString());
    AddEditItem(IDC_PI_INCR_END, u"Ending Increment Value", u"", Number(m_End).GetString());
    AddEditItem(IDC_PI_INCR_STEP, u"Increment Value", u"", Number(m_Increment).GetString());
    AddEditItem(IDC_PI_INCR_PREFIX, u"ID Prefix", u"Specify the primary id.", m_Prefix.GetString());
    AddEditItem(IDC_PI_INCR_SUFFIX, u"ID Suffix", u"Specify the primary id.", m_Suffix.GetString());
    // Comes last, as it sets the read-only state of rows that must already exist.
    Initialize();
}

void CPINewAutoIncrDlgSection::UpdateSection(LONGLONG)
{
    Reload();
    Initialize();
}

void CPINewAutoIncrDlgSection::Initialize()
{
    if (m_NoCreateSeveral) m_CreateSeveral = 0;
    // The loop relies on the ids from start to suffix being those of the numbering rows. They can
    // be edited only while Auto Increment is ticked.
    for (UINT id = IDC_PI_INCR_START; id <= IDC_PI_INCR_SUFFIX; ++id)
        if (vtpi::COptionTreeItem* row = GetPropItem(id)) row->ReadOnly(!m_AutoIncrement);
    if (m_NoCreateSeveral) return;
    // Auto Increment and Create Several exclude each other: ticking one makes the other read-only
    // until the first is cleared.
    if (vtpi::COptionTreeItem* row = GetPropItem(IDC_PI_INCR_SEVERAL)) row->ReadOnly(m_AutoIncrement != 0);
    if (vtpi::COptionTreeItem* row = GetPropItem(IDC_PI_INCR_AUTO)) row->ReadOnly(m_CreateSeveral != 0);
}

void CPINewAutoIncrDlgSection::OnItemChanged(vtpi::COptionTreeItem* item)
{
    if (!item) return;
    switch (item->GetCtrlID()) {
    case IDC_PI_INCR_ENTER_DATA: PIGetCheck(item, m_EnterData); break;
    case IDC_PI_INCR_AUTO: PIGetCheck(item, m_AutoIncrement); break;
    case IDC_PI_INCR_SEVERAL: PIGetCheck(item, m_CreateSeveral); break;
    case IDC_PI_INCR_START: PIGetEditDouble(this, item, m_Start); break;
    case IDC_PI_INCR_END: PIGetEditDouble(this, item, m_End); break;
    case IDC_PI_INCR_STEP: PIGetEditDouble(this, item, m_Increment); break;
    case IDC_PI_INCR_PREFIX: PIGetEditText(item, m_Prefix); break;
    case IDC_PI_INCR_SUFFIX: PIGetEditText(item, m_Suffix); break;
    default: break;
    }
    item->StoreOldValue();
    SetDirty();
    if (GetInspectorAutoUpdate()) ApplyChanges(nullptr);
    // The edit may have been a checkbox that decides which rows are read-only, so their state is
    // worked out again.
    Initialize();
}

void CPINewAutoIncrDlgSection::Apply(CUndo*)
{
    CDigitObjSett& s = CurrentDigitSettings();
    s.m_Suffix = m_Suffix;
    s.m_Prefix = m_Prefix;
    s.m_StartValue = m_Start;
    // Each Apply restarts the numbering at the start value, even when only the prefix was edited.
    s.m_CurrentValue = m_Start;
    s.m_Increment = m_Increment;
    s.m_EndValue = m_End;
    s.m_bAutoIncrement = m_AutoIncrement != 0;
    // This follows the assignments above, so NextAutoID finds the new prefix, suffix, range and
    // step in place. With numbering off, the primary value is cleared instead.
    if (s.m_bAutoIncrement)
        s.NextAutoID(true);
    else
        s.ClearPrimaryValue();
    s.m_bEnterData = m_EnterData != 0;
    s.m_bCreateSeveral = m_CreateSeveral != 0;
}
