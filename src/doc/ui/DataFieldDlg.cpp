/*
 * Runs a modal editor for the list of data fields and for the four roles that point at fields by
 * name. OnInitDialog copies the names, export types and roles out of m_pEditList, which must be
 * set before the dialog opens. The handlers then change just that working copy, m_Fields and
 * m_Roles, and redraw from it with FillList and FillCombos. ApplyToDocument is a separate step
 * that carries the result into the document, using each field's oldIndex to find where its values
 * and labels used to be.
 */
#include "DataFieldDlg.h"

#include "doc/DocHooks.h"
#include "doc/PlotixDoc.h"
#include "doc/undo/UndoDocState.h"
#include "objects/DrawDataAttributes.h"
#include "objects/DrawLabel.h"

#include <mfc/Format.h>
#include <mfcwnd/Dialog.h>
#include <mfcwnd/FileDialog.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>

namespace {


// Each item ends with its x, y, width and height in dialog units. Each text item sits directly
// before its combo box because Windows sends a label's mnemonic to the next control that can take
// focus. A combo's height includes its dropped list.
const DlgTemplate kTemplate{341,
                            u"Data Attributes",
                            303,
                            188,
                            u"MS Shell Dlg",
                            8,
                            {{CDataFieldDlg::IDC_FIELD_LIST, DlgItemKind::ListView, u"", 4, 7, 294, 79},
                             {CDataFieldDlg::IDC_ADD_FIELD, DlgItemKind::PushButton, u"&Add Field", 4, 90, 68, 16},
                             {CDataFieldDlg::IDC_REMOVE_FIELD, DlgItemKind::PushButton, u"&Remove Field", 80, 90, 68, 16},
                             {CDataFieldDlg::IDC_LOAD_DEFS, DlgItemKind::PushButton, u"&Load Definitions", 156, 90, 68, 16},
                             {CDataFieldDlg::IDC_SAVE_DEFS, DlgItemKind::PushButton, u"&Save Definitions", 232, 90, 68, 16},
                             {-1, DlgItemKind::GroupBox, u"Specialty Fields", 4, 112, 294, 52},
                             {-1, DlgItemKind::Text, u"&Primary ID:", 12, 124, 37, 8},
                             {CDataFieldDlg::IDC_PRIMARY_ID, DlgItemKind::ComboBox, u"", 55, 122, 83, 59, CBS_DROPDOWNLIST},
                             {-1, DlgItemKind::Text, u"&Z-Level:", 19, 148, 30, 8},
                             {CDataFieldDlg::IDC_ZLEVEL, DlgItemKind::ComboBox, u"", 56, 146, 83, 54, CBS_DROPDOWNLIST},
                             {-1, DlgItemKind::Text, u"Polygon Le&ft:", 149, 124, 44, 8},
                             {CDataFieldDlg::IDC_POLY_LEFT, DlgItemKind::ComboBox, u"", 201, 122, 83, 59, CBS_DROPDOWNLIST},
                             {-1, DlgItemKind::Text, u"Polygon Ri&ght:", 150, 149, 48, 8},
                             {CDataFieldDlg::IDC_POLY_RIGHT, DlgItemKind::ComboBox, u"", 201, 146, 83, 59, CBS_DROPDOWNLIST},
                             {IDOK, DlgItemKind::DefPushButton, u"OK", 192, 167, 50, 14},
                             {IDCANCEL, DlgItemKind::PushButton, u"Cancel", 248, 167, 50, 14},
                             {CDataFieldDlg::IDC_REQUIRE_NUMERIC, DlgItemKind::CheckBox, u"Require Numeric Validation", 4,
                              167, 133, 12}}};

// Reduces every export type to the two words shown in the list, so distinct type values can look
// the same there.
const char16_t* TypeText(int exportType) { return IsNumberExportType(exportType) ? u"Number" : u"String"; }

void ReportFile(const char16_t* fmt, const CString& path)
{
    plotix_err::CErrorReporter::Instance().ErrorMsg(CString(mfc::Format(fmt, path.GetString())), nullptr,
                                                    plotix_err::SourceName(__FILE__), __LINE__);
}

// An edit that would leave more fields than a project may hold.
void ReportFieldCount(long long count)
{
    // Callers pass the count the edit would have produced and return or break before touching
    // m_Fields, which is what makes the added sentence true.
    plotix_err::CErrorReporter::Instance().ErrorMsg(CString(TooManyDataFieldsMessage(count)) +
                                                        u" The fields were not changed.",
                                                    nullptr, plotix_err::SourceName(__FILE__), __LINE__);
}

}  // namespace

BEGIN_MESSAGE_MAP(CDataFieldDlg, shrgui::CDialogEx)
ON_BN_CLICKED(CDataFieldDlg::IDC_ADD_FIELD, OnAddFieldCmd)
ON_BN_CLICKED(CDataFieldDlg::IDC_REMOVE_FIELD, OnRemoveFieldCmd)
ON_BN_CLICKED(CDataFieldDlg::IDC_LOAD_DEFS, OnLoadCmd)
ON_BN_CLICKED(CDataFieldDlg::IDC_SAVE_DEFS, OnSaveCmd)
ON_CBN_SELCHANGE(CDataFieldDlg::IDC_PRIMARY_ID, OnPrimaryChanged)
ON_CBN_SELCHANGE(CDataFieldDlg::IDC_ZLEVEL, OnZLevelChanged)
ON_CBN_SELCHANGE(CDataFieldDlg::IDC_POLY_LEFT, OnLeftChanged)
ON_CBN_SELCHANGE(CDataFieldDlg::IDC_POLY_RIGHT, OnRightChanged)
ON_NOTIFY(NM_DBLCLK, CDataFieldDlg::IDC_FIELD_LIST, OnDblClk)
ON_NOTIFY(LVN_ENDLABELEDIT, CDataFieldDlg::IDC_FIELD_LIST, OnEndLabel)
END_MESSAGE_MAP()

CDataFieldDlg::CDataFieldDlg(CWnd* parent) : shrgui::CDialogEx(kTemplate, parent) {}

void CDataFieldDlg::DoDataExchange(CDataExchange* dx)
{
    shrgui::CDialogEx::DoDataExchange(dx);
    DDX_Control(dx, IDC_FIELD_LIST, m_List);
    // Role numbers are fixed by position: 0 primary ID, 1 Z-level, 2 polygon left, 3 polygon
    // right. m_Roles, OnInitDialog and ApplyToDocument use the same order, so change them
    // together.
    DDX_Control(dx, IDC_PRIMARY_ID, m_RoleCombos[0]);
    DDX_Control(dx, IDC_ZLEVEL, m_RoleCombos[1]);
    DDX_Control(dx, IDC_POLY_LEFT, m_RoleCombos[2]);
    DDX_Control(dx, IDC_POLY_RIGHT, m_RoleCombos[3]);
    DDX_Check(dx, IDC_REQUIRE_NUMERIC, m_RequireNumeric);
}

BOOL CDataFieldDlg::OnInitDialog()
{
    Passert(m_pEditList);
    const int n = m_pEditList->GetFieldCount();
    m_Fields.assign(static_cast<std::size_t>(n), {});
    for (int i = 0; i < n; ++i) {
        const auto def = m_pEditList->GetField(i);
        // The last two values mark a field that exists in the document and its index there. Later
        // edits leave oldIndex alone: with A, B, C, removing B moves C to position 1 but its
        // oldIndex stays 2.
        m_Fields[i] = {def.name, def.exportType, true, i};
    }
    m_Roles[0] = m_pEditList->GetPrimaryIdName();
    m_Roles[1] = m_pEditList->GetZLevelName();
    m_Roles[2] = m_pEditList->GetPolygonLeftName();
    m_Roles[3] = m_pEditList->GetPolygonRightName();
    // Must be set before the base OnInitDialog, which moves it into the check box. The box is then
    // hidden but still exchanged, so the setting survives OK unchanged.
    m_RequireNumeric = m_pEditList->GetRequireNumeric() ? 1 : 0;
    shrgui::CDialogEx::OnInitDialog();  // exchanges the check box
    if (CWnd* check = GetDlgItem(IDC_REQUIRE_NUMERIC)) check->ShowWindow(SW_HIDE);
    m_List.InsertColumn(0, u"Field Name", LVCFMT_CENTER, 155);
    m_List.InsertColumn(1, u"Preferred Export Type", LVCFMT_CENTER, 145);
    m_List.InsertColumn(2, u"Current Field", LVCFMT_CENTER, 90);
    FillList(0);
    FillCombos();
    return TRUE;
}

// Rebuilds the list from m_Fields and selects the given row, falling back to row 0 if it is out of
// range. Does nothing before the window exists.
void CDataFieldDlg::FillList(int select)
{
    if (!m_List.GetSafeHwnd()) return;
    m_List.DeleteAllItems();
    for (std::size_t i = 0; i < m_Fields.size(); ++i) {
        const int row = m_List.InsertItem(static_cast<int>(i), m_Fields[i].name.GetString());
        m_List.SetItemText(row, 1, TypeText(m_Fields[i].exportType));
        m_List.SetItemText(row, 2, m_Fields[i].current ? u"Yes" : u"No");
        // Each row carries its index in m_Fields, and the handlers look the field up through this
        // value instead of trusting the row number. It goes stale once m_Fields changes size, so
        // those edits call FillList.
        m_List.SetItemData(row, i);
    }
    if (select < 0 || select >= m_List.GetItemCount()) select = 0;
    if (m_List.GetItemCount() > 0) m_List.SetItemState(select, LVIS_SELECTED, LVIS_SELECTED);
}

// Matches each role name against the current fields and refills the combos. It has to run after
// any change to names or to the set of fields, since roles are stored as text.
void CDataFieldDlg::FillCombos()
{
    std::vector<CString> names;
    for (const auto& f : m_Fields) names.push_back(f.name);
    for (int role = 0; role < 4; ++role) {
        const int found = FindRoleEntry(names, m_Roles[role]);
        // A role whose field is gone becomes empty and its combo shows no selection. This happens
        // even when the combo has no window yet.
        m_Roles[role] = found >= 0 ? names[found] : CString();
        CComboBox& combo = m_RoleCombos[role];
        if (!combo.GetSafeHwnd()) continue;
        combo.ResetContent();
        for (const CString& name : names) combo.AddString(name.GetString());
        combo.SetCurSel(found);
    }
}

void CDataFieldDlg::OnAddField()
{
    // Tests the size after the addition. A result equal to kMaxDataFields is already refused, so
    // the longest list allowed is one shorter.
    if (static_cast<long long>(m_Fields.size()) + 1 >= kMaxDataFields) {
        ReportFieldCount(static_cast<long long>(m_Fields.size()) + 1);
        return;
    }
    // Numbering starts at the new size and climbs past names in use. With three fields, one of
    // them named "New Field 4", k starts at 4 and the result is "New Field 5".
    int k = static_cast<int>(m_Fields.size()) + 1;
    const auto taken = [this](const CString& name) {
        for (const auto& f : m_Fields)
            if (f.name == name) return true;
        return false;
    };
    CString name(mfc::Format(u"New Field %i", k));
    while (taken(name)) name = CString(mfc::Format(u"New Field %i", ++k));
    // An oldIndex of -1 means there is no earlier column, so ApplyToDocument copies no values into
    // this field.
    m_Fields.push_back({name, 0, false, -1});
    FillList(static_cast<int>(m_Fields.size()) - 1);
    FillCombos();
}

void CDataFieldDlg::OnRemoveField()
{
    // The last remaining field can't be removed, so this command never empties the list.
    if (m_Fields.size() <= 1) return;
    const int row = m_List.GetSafeHwnd() ? m_List.GetNextItem(-1, LVNI_SELECTED) : -1;
    if (row < 0) return;
    const auto index = static_cast<std::size_t>(m_List.GetItemData(row));
    if (index >= m_Fields.size()) return;
    m_Fields.erase(m_Fields.begin() + static_cast<std::ptrdiff_t>(index));
    FillList(0);
    FillCombos();
}

// Returns false on cancel and leaves path untouched. The same dialog serves for opening and
// saving.
bool CDataFieldDlg::AskDafPath(bool save, CString& path)
{
    CFileDialog dlg(save ? FALSE : TRUE, u"daf", nullptr,
                    OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST,
                    u"Plotix Data Attribute File (.daf)|*.daf;|", nullptr);
    if (dlg.DoModal() != IDOK) return false;
    path = dlg.GetPathName();
    return true;
}

void CDataFieldDlg::OnLoadDefinitions()
{
    CString path;
    if (AskDafPath(false, path)) {
        plotix::DafFields read;
        switch (plotix::ReadDafFile(path, read)) {
        case plotix::DafResult::CannotOpen:
            ReportFile(u"File %s could not be opened!", path);
            break;
        case plotix::DafResult::NoData:
            ReportFile(u"File %s contained no data to load!", path);
            break;
        case plotix::DafResult::Ok:
            if (static_cast<long long>(read.size()) >= kMaxDataFields) {
                ReportFieldCount(static_cast<long long>(read.size()));
                break;
            }
            // A successful load replaces the whole list, and every loaded field counts as new even
            // if its name matches an old one. Existing values are therefore not carried over by
            // ApplyToDocument.
            m_Fields.clear();
            for (auto& def : read) m_Fields.push_back({def.name, def.exportType, false, -1});
            break;
        }
    }
    // Also reached after a cancel or a failed read, where it redraws the unchanged fields and
    // moves the selection to the first row.
    FillList(0);
    FillCombos();
}

void CDataFieldDlg::OnSaveDefinitions()
{
    CString path;
    if (!AskDafPath(true, path)) return;
    plotix::DafFields fields;
    // Writes the working list, including edits not yet applied to the document. Only names and
    // export types go in; the roles do not.
    for (const auto& f : m_Fields) fields.push_back({f.name, f.exportType});
    if (!plotix::WriteDafFile(path, fields)) ReportFile(u"File %s could not be created!", path);
}

void CDataFieldDlg::OnRoleChanged(int role)
{
    if (role < 0 || role > 3) return;
    CComboBox& combo = m_RoleCombos[role];
    const int sel = combo.GetCurSel();
    CString text;
    // With no selection the text stays empty, and so does the role.
    if (sel >= 0) combo.GetLBText(sel, text);
    m_Roles[role] = text;
}

// A double click on the name starts an in-place edit, which ends in OnEndLabelEdit. On the type
// column it flips between number and string; the third column is read-only.
void CDataFieldDlg::OnListDoubleClick(int row, int column)
{
    if (row < 0 || row >= m_List.GetItemCount()) return;
    const auto index = static_cast<std::size_t>(m_List.GetItemData(row));
    if (index >= m_Fields.size()) return;
    if (column == 0) {
        // The list view needs the focus before it can open a label edit.
        m_List.SetFocus();
        m_List.EditLabel(row);
    } else if (column == 1) {
        int& type = m_Fields[index].exportType;
        type = IsNumberExportType(type) ? FIELD_EXPORT_STRING : FIELD_EXPORT_NUMBER;
        m_List.SetItemText(row, 1, TypeText(type));
    }
}

bool CDataFieldDlg::OnEndLabelEdit(int row, const char16_t* text)
{
    // Windows passes a null text when the user cancels the edit. Returning false makes the control
    // keep the old label, while true lets it show the new one, so no FillList is needed.
    if (!text || row < 0 || row >= m_List.GetItemCount()) return false;
    const auto index = static_cast<std::size_t>(m_List.GetItemData(row));
    if (index >= m_Fields.size()) return false;
    m_Fields[index].name = text;
    FillCombos();
    return true;
}

void CDataFieldDlg::OnDblClk(NMHDR* nm, LRESULT* result)
{
    const auto* act = reinterpret_cast<NMITEMACTIVATE*>(nm);
    OnListDoubleClick(act->iItem, act->iSubItem);
    *result = 0;
}

void CDataFieldDlg::OnEndLabel(NMHDR* nm, LRESULT* result)
{
    const auto* info = reinterpret_cast<NMLVDISPINFO*>(nm);
    *result = OnEndLabelEdit(info->item.iItem, info->item.pszText) ? TRUE : FALSE;
}

void CDataFieldDlg::OnOK()
{
    // FillCombos can empty this role after a removal, rename or load, so it is checked here.
    // Returning without the base call keeps the dialog open.
    if (m_Roles[0].IsEmpty()) {
        plotix_err::CErrorReporter::Instance().WarnMsg(plotix_err::CErrorReporter::STYLE_WARNING,
                                                       plotix_err::FmtMsg(plotix_err::MSG_SELECT_PRIMARY_ID), nullptr,
                                                       plotix_err::SourceName(__FILE__), __LINE__);
        return;
    }
    shrgui::CDialogEx::OnOK();
}

// Rewrites every object's attribute values and labels to fit the new field order, then updates the
// document's field list, roles and data count.
void CDataFieldDlg::ApplyToDocument(CPlotixDoc& doc)
{
    const int n = static_cast<int>(m_Fields.size());
    IDocViewHooks* hooks = GetDocViewHooks();
    CUndo* undo = doc.AddUndo(UNDO_DATA_ATTRIBUTES, &doc.m_DispList, hooks ? hooks->GetCurrentView() : nullptr,
                              nullptr);
    // The record is created before the setters below change the list manager, so it is built from
    // the old state.
    if (undo) undo->AddRecord(new CUndoDataListManager(doc.m_DataListMgr));
    for (POSITION pos = doc.m_DispList.GetHeadPosition(); pos;) {
        CDrawObject* obj = doc.m_DispList.GetNext(pos);
        CStringArray old;
        // Values are read before the count changes, because fields may have moved. With old values
        // a, b, c and the second field removed, position 1 has oldIndex 2 and receives c.
        obj->GetAttributes(old);
        obj->SetAttributeCount(n, undo);
        for (int j = 0; j < n; ++j) {
            const auto& f = m_Fields[static_cast<std::size_t>(j)];
            // A value missing from a short list counts as empty.
            if (f.current && f.oldIndex >= 0 && f.oldIndex < old.GetSize()) obj->SetAttribute(j, old[f.oldIndex]);
        }
        CDisplayList& labels = obj->GetLabels();
        for (POSITION lp = labels.GetHeadPosition(); lp;) {
            // GetNext moves lp on before the label can be deleted below, so the loop never steps
            // from a removed entry.
            CDrawObject* item = labels.GetNext(lp);
            auto* label = dynamic_cast<CDrawLabel*>(item);
            if (!label) continue;
            int to = -1;
            // Finds the new position of the field this label shows. After removing field 1 of
            // three, a label on field 2 moves to 1, and a label on field 1 finds no match and is
            // deleted.
            for (int j = 0; j < n && to < 0; ++j)
                if (m_Fields[static_cast<std::size_t>(j)].oldIndex == label->GetLabelField()) to = j;
            if (to >= 0) {
                if (to != label->GetLabelField()) label->SetLabelField(to, undo);
            } else {
                labels.DeleteObjectUndoable(label, undo);
            }
        }
    }
    CDataListManager& list = doc.m_DataListMgr;
    list.SetPrimaryIdName(m_Roles[0]);
    list.SetZLevelName(m_Roles[1]);
    list.SetPolygonLeftName(m_Roles[2]);
    list.SetPolygonRightName(m_Roles[3]);
    list.SetRequireNumeric(m_RequireNumeric != 0);
    // The count is set before the entries so that each SetField index falls inside the list.
    list.SetFieldCount(n);
    for (int j = 0; j < n; ++j) list.SetField(j, {m_Fields[j].name, m_Fields[j].exportType});
    doc.GetDigitObjSett().SetDataCount(n);
}
