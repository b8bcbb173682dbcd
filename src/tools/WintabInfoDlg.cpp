/*
 * Shows the tablet's fixed data once, then follows its packets. OnInitDialog fills the list,
 * remembers the indexes of the three live rows and activates the tablet for this window. OnWndMsg
 * picks the packet messages out of the message stream, and OnWintabPacket writes their contents to
 * those rows. OnDestroy ends the flow.
 */
#include "WintabInfoDlg.h"

#include "ToolResources.h"
#include "doc/DocSettings.h"
#include "doc/Tablet.h"

#include <mfc/Format.h>

namespace {

// Looked up anew at each use and possibly null, so every caller tests it.
Tablet* AppTablet() { return GetDocSettings().GetTablet(); }

}  // namespace

CWintabInfoDlg::CWintabInfoDlg(CWnd* parent) : shrgui::CDialogEx(WintabInfoTemplate(), parent) {}

void CWintabInfoDlg::DoDataExchange(CDataExchange* dx)
{
    shrgui::CDialogEx::DoDataExchange(dx);
    DDX_Control(dx, IDC_WINTAB_ITEMS, m_List);
}

BOOL CWintabInfoDlg::OnInitDialog()
{
    shrgui::CDialogEx::OnInitDialog();
    m_List.SetExtendedStyle(m_List.GetExtendedStyle() | LVS_EX_GRIDLINES);
    m_List.InsertColumn(0, u"Wintab Item", LVCFMT_LEFT, 80);
    m_List.InsertColumn(1, u"Value", LVCFMT_LEFT, 200);

    Tablet* tablet = AppTablet();
    const CSize extents = tablet ? tablet->GetInputExtents() : CSize(0, 0);
    int row = m_List.InsertItem(0, u"Wintab Device");
    m_List.SetItemText(row, 1, tablet ? tablet->GetName() : CString());
    row = m_List.InsertItem(row + 1, u"X Extent");
    m_List.SetItemText(row, 1, CString(mfc::Format(u"%i", extents.cx)));
    row = m_List.InsertItem(row + 1, u"Y Extent");
    m_List.SetItemText(row, 1, CString(mfc::Format(u"%i", extents.cy)));
    row = m_List.InsertItem(row + 1, u"Button Count");
    m_List.SetItemText(row, 1, CString(mfc::Format(u"%u", tablet ? static_cast<unsigned>(tablet->GetButtonCount()) : 0u)));
    m_xRow = m_List.InsertItem(row + 1, u"Tablet X");
    m_yRow = m_List.InsertItem(m_xRow + 1, u"Tablet Y");
    m_buttonRow = m_List.InsertItem(m_yRow + 1, u"Tablet Button");

    // Comes last because packets are written to the row indexes saved just above.
    if (tablet) tablet->Activate(GetSafeHwnd());
    return TRUE;
}

LRESULT CWintabInfoDlg::OnWintabPacket(WPARAM serial, LPARAM context)
{
    Tablet* tablet = AppTablet();
    TabletPacket packet;
    if (tablet && tablet->GetPacket(context, static_cast<UINT>(serial), &packet)) {
        m_List.SetItemText(m_xRow, 1, CString(mfc::Format(u"%i", packet.pkX)));
        m_List.SetItemText(m_yRow, 1, CString(mfc::Format(u"%i", packet.pkY)));
        // With TBN_DOWN as 2, a value of 0x00020001 means that button 1 went down. A packet
        // without a button event leaves the cell alone, so a held button stays shown while the
        // pointer moves.
        const WORD event = HIWORD(packet.pkButtons);
        if (event == TBN_DOWN)
            m_List.SetItemText(m_buttonRow, 1, CString(mfc::Format(u"%li", static_cast<long>(LOWORD(packet.pkButtons)))));
        else if (event == TBN_UP)
            m_List.SetItemText(m_buttonRow, 1, u"None");
    }
    return 1;
}

BOOL CWintabInfoDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WT_PACKET) {
        const LRESULT r = OnWintabPacket(wParam, lParam);
        if (result) *result = r;
        return TRUE;
    }
    return shrgui::CDialogEx::OnWndMsg(message, wParam, lParam, result);
}

void CWintabInfoDlg::OnDestroy()
{
    // Done before the base class, while the window still exists, so that the driver stops sending
    // to it.
    if (Tablet* tablet = AppTablet()) tablet->Deactivate();
    shrgui::CDialogEx::OnDestroy();
}
