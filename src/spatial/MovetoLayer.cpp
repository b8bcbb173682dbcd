/*
 * Lets the user pick one layer of the current document in a modal list and hands its id back to
 * the view. InstallLayerChooser registers ChooseLayer, which runs the dialog and copies the id out
 * only after OK. The rows carry layer ids as item data, so the choice travels as an id and not as
 * a row position, and m_nLayer takes it from the dialog to ChooseLayer.
 */
#include "MovetoLayer.h"

#include "doc/PlotixDoc.h"
#include "view/DockLayerManager.h"
#include "view/PlotixView.h"
#include "view/ViewCommands.h"

#include <plotix_err/ErrorReporter.h>

namespace {

constexpr int kCentred = 2;  // the column's text centred
// The layer picture of the layer pictures' strip.
constexpr int kLayerPicture = 4;

const DlgTemplate& MovetoLayerTemplate()
{
    static const DlgTemplate t{199,
                               u"Select Layer",
                               200,
                               150,
                               u"Sans",
                               9,
                               {{IDC_MOVETO_LAYERS, DlgItemKind::ListView, u"", 6, 6, 188, 112},
                                {IDOK, DlgItemKind::DefPushButton, u"&OK", 40, 128, 50, 14},
                                {IDCANCEL, DlgItemKind::PushButton, u"&Cancel", 110, 128, 50, 14}},
                               "plotix_spatial"};
    return t;
}

bool ChooseLayer(CPlotixView& view, BYTE& layer)
{
    CMovetoLayer dlg(&view);
    // On any other answer `layer` keeps the caller's value, so the result must be tested before
    // the layer is used.
    if (dlg.DoModal() != IDOK) return false;
    layer = static_cast<BYTE>(dlg.m_nLayer);
    return true;
}

}  // namespace

CMovetoLayer::CMovetoLayer(CWnd* parent) : shrgui::CDialogEx(MovetoLayerTemplate(), parent) {}

void CMovetoLayer::DoDataExchange(CDataExchange* dx)
{
    shrgui::CDialogEx::DoDataExchange(dx);
    DDX_Control(dx, IDC_MOVETO_LAYERS, m_List);
}

BOOL CMovetoLayer::OnInitDialog()
{
    shrgui::CDialogEx::OnInitDialog();
    m_nLayer = 1;
    CPlotixDoc* pDoc = CPlotixDoc::GetCurrent();
    Passert(pDoc);
    const CLayerList& layerList = pDoc->GetLayerList();
    Passert(!layerList.empty());
    m_List.SetImageList(MakeLayerPaneImages());
    m_List.InsertColumn(0, u"Layer Name", kCentred, 175);
    int row = 0;
    for (const auto& layer : layerList) {
        const int item = m_List.InsertItem(row++, layer->GetName());
        m_List.SetItemImage(item, 0, kLayerPicture);
        m_List.SetItemData(item, layer->GetID());
    }
    // Rows go in by list order, so row 0 is the front layer; with it selected and its id in
    // m_nLayer, OK without a click gives that layer.
    m_List.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    m_nLayer = layerList.front()->GetID();
    return TRUE;
}

void CMovetoLayer::OnOK()
{
    const int selected = m_List.GetNextItem(-1, LVNI_SELECTED);
    // With no row selected GetNextItem gives -1 and m_nLayer keeps the id set in OnInitDialog.
    if (selected >= 0) m_nLayer = static_cast<int>(m_List.GetItemData(selected));
    shrgui::CDialogEx::OnOK();
}

namespace spatial {
void InstallLayerChooser() { SetLayerChooser(&ChooseLayer); }
}  // namespace spatial
