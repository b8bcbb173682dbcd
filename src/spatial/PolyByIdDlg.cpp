/*
 * Builds polygons for listed IDs one at a time and stays open between them. Choosing an entry
 * copies it into the primary field, where it can be changed; Create passes the selected ID and the
 * texts of the four fields to the edit engine, then clears the selection and refreshes the views.
 * The view, the ID list, the undo step and the engine are held as plain pointers and never freed
 * here, so they must outlive the dialog.
 */
#include "PolyByIdDlg.h"

#include "SpatEditFunc.h"

#include "doc/PlotixDoc.h"
#include "view/PlotixView.h"

#include <plotix_err/ErrorReporter.h>

namespace {

const DlgTemplate& PolyByIdTemplate()
{
    static const DlgTemplate t{219,
                               u"Create Polygons by ID's",
                               230,
                               130,
                               u"Sans",
                               9,
                               {{-1, DlgItemKind::Text, u"&Select Left/Right ID:", 6, 6, 100, 10},
                                {IDC_POLYID_LIST, DlgItemKind::ListBox, u"", 6, 18, 100, 86, LBS_NOTIFY | LBS_SORT},
                                {-1, DlgItemKind::GroupBox, u"New Object ID's", 114, 6, 110, 98},
                                {-1, DlgItemKind::Text, u"&Primary:", 120, 20, 40, 10},
                                {IDC_POLYID_PRIMARY, DlgItemKind::Edit, u"", 162, 18, 56, 12},
                                {-1, DlgItemKind::Text, u"S&econdary:", 120, 40, 40, 10},
                                {IDC_POLYID_SECONDARY, DlgItemKind::Edit, u"", 162, 38, 56, 12},
                                {-1, DlgItemKind::Text, u"&Third:", 120, 60, 40, 10},
                                {IDC_POLYID_THIRD, DlgItemKind::Edit, u"", 162, 58, 56, 12},
                                {-1, DlgItemKind::Text, u"&Fourth:", 120, 80, 40, 10},
                                {IDC_POLYID_FOURTH, DlgItemKind::Edit, u"", 162, 78, 56, 12},
                                {IDC_POLYID_CREATE, DlgItemKind::DefPushButton, u"&Create", 50, 110, 50, 14},
                                {IDC_POLYID_CLOSE, DlgItemKind::PushButton, u"C&lose", 130, 110, 50, 14}},
                               "plotix_spatial"};
    return t;
}

}  // namespace

BEGIN_MESSAGE_MAP(CPolyByIdDlg, shrgui::CDialogEx)
ON_BN_CLICKED(IDC_POLYID_CREATE, OnCreate)
ON_BN_CLICKED(IDC_POLYID_CLOSE, OnClose)
ON_CONTROL(LBN_SELCHANGE, IDC_POLYID_LIST, OnSelectId)
END_MESSAGE_MAP()

CPolyByIdDlg::CPolyByIdDlg(CWnd* pParent, const std::vector<CString>* pString, CUndo* undo, CSpatEditFunc* eFunc)
    : shrgui::CDialogEx(PolyByIdTemplate(), pParent), m_pIds(pString), m_pUndo(undo), m_pEditFunc(eFunc)
{
    Passert(pParent);
    Passert(pString);
    Passert(eFunc);
    // The parent arrives as a plain window; the cast gives null for anything but the view, which
    // the next check catches. The undo step is not checked and is passed on as given.
    m_pView = dynamic_cast<CPlotixView*>(pParent);
    Passert(m_pView);
}

void CPolyByIdDlg::DoDataExchange(CDataExchange* dx)
{
    shrgui::CDialogEx::DoDataExchange(dx);
    DDX_Control(dx, IDC_POLYID_LIST, m_IdList);
}

BOOL CPolyByIdDlg::OnInitDialog()
{
    shrgui::CDialogEx::OnInitDialog();
    // The list box sorts its entries, so a row number is no index into m_pIds; the handlers
    // therefore read the ID back as text.
    for (const CString& id : *m_pIds) m_IdList.AddString(id);
    return TRUE;
}

void CPolyByIdDlg::OnSelectId()
{
    if (m_IdList.GetCurSel() < 0) return;
    CString id;
    m_IdList.GetText(m_IdList.GetCurSel(), id);
    GetDlgItem(IDC_POLYID_PRIMARY)->SetWindowText(id);
}

void CPolyByIdDlg::OnCreate()
{
    CString id;
    if (m_IdList.GetCurSel() >= 0) m_IdList.GetText(m_IdList.GetCurSel(), id);
    std::vector<CString> values;
    // The order of the items fixes the order of the values. An empty field still adds an empty
    // string, so there are four entries and the position tells the field.
    for (int item : {IDC_POLYID_PRIMARY, IDC_POLYID_SECONDARY, IDC_POLYID_THIRD, IDC_POLYID_FOURTH}) {
        CString text;
        GetDlgItem(item)->GetWindowText(text);
        values.push_back(text);
    }
    // The ID looked for comes from the list, not from the primary field: with "12" selected and
    // the field changed to "90", id is "12" and values[0] is "90". With nothing selected no
    // polygon is made, but the views are still refreshed.
    if (!id.IsEmpty()) m_pEditFunc->CreatePolygonById(id, values, m_pUndo);
    CPlotixDoc* doc = m_pView->GetDocument();
    doc->m_DispList.DeselectAll();
    m_pView->Redraw();
    m_pView->SetModifiedAndUpdate();
    doc->UpdateAllViews(m_pView, 0, nullptr);
}

// DoModal returns the id of the Close button, not IDOK or IDCANCEL; polygons already created stay.
void CPolyByIdDlg::OnClose() { EndDialog(IDC_POLYID_CLOSE); }
