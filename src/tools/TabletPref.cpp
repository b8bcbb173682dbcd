/*
 * Runs the settings page for the tablet buttons, stream mode, the beeps and the digitizing cursor.
 * The base OnInitDialog attaches the controls through DoDataExchange, after which the lists are
 * filled from the members, so the owner must set those before the page opens. Selecting a button
 * row shows its function in the combo box, and choosing a function writes it to that row and to
 * the map. The map and the cursor id change at each choice, while the beeps reach their members
 * only in the data exchange.
 */
#include "TabletPref.h"

#include "ToolResources.h"

#include <mfc/Format.h>
#include <mfcwnd/DialogProc.h>

const CTabletPref::CursorEntry CTabletPref::kCursors[10] = {
    {u"Standard Cross Cursor", 1034},  {u"Standard Digitize Cursor", 156}, {u"Standard Pencil Cursor", 1035},
    {u"Standard Red Cursor", 360},     {u"Standard Blue Cursor", 1020},    {u"Standard Yellow Cursor", 1021},
    {u"Alternate Cursor", 1022},       {u"Alternate Multi-Color Cursor", 1025},
    {u"Alternate Red Cursor", 1023},   {u"Alternate Yellow Cursor", 1024}};

IMPLEMENT_DYNAMIC(CTabletPref, CPropertyPage)

BEGIN_MESSAGE_MAP(CTabletPref, CPropertyPage)
ON_CBN_SELCHANGE(IDC_BUTTON_FUNCTION, OnFunctionChosen)
ON_CBN_SELCHANGE(IDC_DIGITIZE_CURSOR, OnCursorChosen)
ON_BN_CLICKED(IDC_STREAM_MODE, OnStreamMode)
END_MESSAGE_MAP()

CTabletPref::CTabletPref() : CPropertyPage(TabletPrefTemplate()) {}

CTabletPref::~CTabletPref()
{
    if (m_hShownCursor) DestroyIcon(m_hShownCursor);
}

void CTabletPref::DoDataExchange(CDataExchange* dx)
{
    CPropertyPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_TABLET_BUTTONS, m_ButtonList);
    DDX_Control(dx, IDC_BUTTON_FUNCTION, m_FunctionList);
    DDX_Control(dx, IDC_DIGITIZE_CURSOR, m_CursorList);
    DDX_Check(dx, IDC_VERTEX_BEEP, m_vertexBeep);
    DDX_Check(dx, IDC_OBJECT_BEEP, m_objectBeep);
}

BOOL CTabletPref::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    for (int code = 0; code < kTabButtonFunctionCount; ++code) {
        const int index = m_FunctionList.AddString(GetTabButtonText(code));
        m_FunctionList.SetItemData(index, static_cast<DWORD_PTR>(code));
    }

    m_ButtonList.InsertColumn(0, u"Tablet Button", LVCFMT_LEFT, 80);
    m_ButtonList.InsertColumn(1, u"Button Function", LVCFMT_LEFT, 150);
    for (int button = 0; button < CWintabButton::kButtonCount; ++button) {
        const int row = m_ButtonList.InsertItem(button, CString(mfc::Format(u"Button %i", button + 1)));
        const TAB_BUTTON code = m_TabButtons.GetFunctionAt(button);
        m_ButtonList.SetItemText(row, 1, GetTabButtonText(code));
        // The code goes through DWORD so that OnButtonSelected can cast it back to the same int,
        // even a negative one: -1 is stored as 0xFFFFFFFF and reads as -1 again.
        m_ButtonList.SetItemData(row, static_cast<DWORD_PTR>(static_cast<DWORD>(code)));
    }
    m_FunctionList.SetCurSel(-1);

    CheckDlgButton(GetSafeHwnd(), IDC_STREAM_MODE, m_TabButtons.GetStreamMode() ? BST_CHECKED : BST_UNCHECKED);

    int selected = -1;
    for (const CursorEntry& entry : kCursors) {
        const int index = m_CursorList.AddString(entry.text);
        m_CursorList.SetItemData(index, entry.id);
        // The combo box is created without CBS_SORT, so entries are appended and an index noted
        // here stays right as more are added.
        if (entry.id == m_cursorId) selected = index;
    }
    m_CursorList.SetCurSel(selected);
    // An m_cursorId that is not in the list leaves the combo box and the picture empty, yet keeps
    // its value until the operator picks another.
    ShowCursor(selected >= 0 ? m_cursorId : 0);
    return TRUE;
}

BOOL CTabletPref::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_NOTIFY) {
        const auto* nm = reinterpret_cast<const NMLISTVIEW*>(lParam);
        if (nm && nm->hdr.idFrom == static_cast<UINT_PTR>(IDC_TABLET_BUTTONS) && nm->hdr.code == LVN_ITEMCHANGED) {
            // The row that loses the selection is reported too; only the row that gains it counts.
            if (nm->uNewState & LVIS_SELECTED) OnButtonSelected(nm->iItem);
            if (result) *result = 0;
            return TRUE;
        }
    }
    return CPropertyPage::OnWndMsg(message, wParam, lParam, result);
}

void CTabletPref::OnButtonSelected(int row)
{
    const auto code = static_cast<int>(static_cast<DWORD>(m_ButtonList.GetItemData(row)));
    // A code without an entry leaves -1, which clears the combo box rather than showing the
    // previous row's function.
    int index = -1;
    for (int i = 0; i < m_FunctionList.GetCount(); ++i)
        if (static_cast<int>(m_FunctionList.GetItemData(i)) == code) index = i;
    m_FunctionList.SetCurSel(index);
}

void CTabletPref::OnFunctionChosen()
{
    const int row = m_ButtonList.GetNextItem(-1, LVNI_SELECTED);
    const int index = m_FunctionList.GetCurSel();
    if (row < 0 || index < 0) return;
    const auto code = static_cast<TAB_BUTTON>(m_FunctionList.GetItemData(index));
    m_ButtonList.SetItemText(row, 1, GetTabButtonText(code));
    m_ButtonList.SetItemData(row, static_cast<DWORD_PTR>(static_cast<DWORD>(code)));
    m_TabButtons.SetFunctionAt(row, code);
}

void CTabletPref::OnStreamMode()
{
    if (GetDlgItem(IDC_STREAM_MODE))
        m_TabButtons.SetStreamMode(IsDlgButtonChecked(GetSafeHwnd(), IDC_STREAM_MODE) == BST_CHECKED ? 1 : 0);
}

void CTabletPref::OnCursorChosen()
{
    const int index = m_CursorList.GetCurSel();
    if (index < 0) return;
    m_cursorId = static_cast<UINT>(m_CursorList.GetItemData(index));
    ShowCursor(m_cursorId);
}

// The picture control gets the new handle before the old one is destroyed, so it is not left with
// a dead icon. The page owns the handle from LoadToolCursor and frees it here or in the
// destructor; id 0 clears the picture. The control is looked up first, so without it no handle is
// loaded and lost.
void CTabletPref::ShowCursor(UINT id)
{
    CWnd* picture = GetDlgItem(IDC_CURSOR_PICTURE);
    if (!picture) return;
    HCURSOR cursor = id ? LoadToolCursor(id) : nullptr;
    picture->SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(cursor), 0);
    if (m_hShownCursor) DestroyIcon(m_hShownCursor);
    m_hShownCursor = cursor;
}
