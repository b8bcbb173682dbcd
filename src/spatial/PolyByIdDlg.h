// "Create Polygons by ID's": builds one polygon after another for the IDs
// that the boundary polylines carry; every polygon it makes goes into the
// one undo step its caller opened.
#pragma once

#include <mfc/CString.h>
#include <mfcwnd/Controls.h>
#include <shrgui/DialogEx.h>

#include <vector>

class CPlotixView;
class CSpatEditFunc;
class CUndo;

enum : int {
    IDC_POLYID_LIST = 1169,
    IDC_POLYID_CREATE = 1170,
    IDC_POLYID_PRIMARY = 1014,
    IDC_POLYID_SECONDARY = 1015,
    IDC_POLYID_THIRD = 1016,
    IDC_POLYID_FOURTH = 1017,
    IDC_POLYID_CLOSE = 8,
};

class CPolyByIdDlg : public shrgui::CDialogEx {
    DECLARE_MESSAGE_MAP()
public:
    // The parent must be the view; the IDs and the engine must be given.
    CPolyByIdDlg(CWnd* pParent, const std::vector<CString>* pString, CUndo* undo, CSpatEditFunc* eFunc);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnCreate();
    void OnSelectId();
    void OnClose();

    CListBox m_IdList;

protected:
    CPlotixView* m_pView = nullptr;
    const std::vector<CString>* m_pIds;
    CUndo* m_pUndo;
    CSpatEditFunc* m_pEditFunc;
};
