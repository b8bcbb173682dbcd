// The "Wintab Information" dialog: the device's name, input extents and
// button count, and the x, y and button of every packet as it arrives. It
// takes the tablet for its own window while it is open and leaves it
// inactive when it closes.
#pragma once

#include <shrgui/DialogEx.h>
#include <mfcwnd/ListCtrl.h>

class CWintabInfoDlg : public shrgui::CDialogEx {
public:
    explicit CWintabInfoDlg(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    // The packet message (serial, context); always handled.
    LRESULT OnWintabPacket(WPARAM serial, LPARAM context);

    CListCtrl m_List;
    int m_xRow = 0;
    int m_yRow = 0;
    int m_buttonRow = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnDestroy() override;
};
