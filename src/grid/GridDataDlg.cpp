/*
 * Lets the user choose points, a gridding method and an output grid in a modal dialog, and hands
 * the choices to the contouring link. A change of source, layer, method or export unit ends in
 * RefreshData, which refills the caller's point collection, fits the geometry and rebuilds the
 * option tree from m_Options. Row edits travel the other way: OnNotify passes them to the owning
 * section, which writes m_Options. After OnOK has written the points, RunGridDataDialog copies the
 * results out for the link.
 */
#include "grid/GridDataDlg.h"

#include "grid/GridData.h"

#include "doc/DocDialogs.h"
#include "doc/PlotixDoc.h"
#include "grid/GridMethodSections.h"
#include "io/relievo/RelvGridData.h"
#include "objects/DrawObject.h"
#include "view/FileDialogs.h"
#include "view/ProgressGauge.h"

#include <mfcwnd/DialogProc.h>
#include <mfcwnd/WaitCursor.h>
#include <mfcwnd/WinApp.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/Messages.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

namespace plotix {

namespace {

// Built on the first call and shared by later ones, since a function-local static is initialised
// once. The layer box sorts its entries while the method box keeps the order of kMethods, and
// OnInitDialog depends on both. The frame just marks the place of the option tree, which is
// created at run time.
const DlgTemplate& GridDataTemplate()
{
    static const DlgTemplate t{
        IDD_GRID_DATA,
        u"Grid Data",
        330,
        250,
        u"MS Shell Dlg",
        8,
        {{-1, DlgItemKind::GroupBox, u"Source", 7, 7, 150, 66},
         {IDC_GRID_SELECTED, DlgItemKind::RadioButton, u"Selected &Objects", 14, 19, 130, 10, WS_GROUP},
         {IDC_GRID_ALL, DlgItemKind::RadioButton, u"&All Objects", 14, 31, 130, 10},
         {IDC_GRID_LAYER, DlgItemKind::RadioButton, u"&Layer", 14, 43, 40, 10},
         {IDC_GRID_LAYERS, DlgItemKind::ComboBox, u"", 56, 42, 95, 100, CBS_DROPDOWNLIST | CBS_SORT},
         {-1, DlgItemKind::Text, u"Gridding &Method:", 7, 80, 150, 8},
         {IDC_GRID_METHOD, DlgItemKind::ComboBox, u"", 7, 91, 150, 100, CBS_DROPDOWNLIST},
         {IDC_GRID_CREATE_MAP, DlgItemKind::CheckBox, u"&Create Relievo Map", 7, 112, 150, 10},
         {IDC_GRID_CONTOUR, DlgItemKind::RadioButton, u"Co&ntour Map", 17, 125, 130, 10, WS_GROUP},
         {IDC_GRID_IMAGE, DlgItemKind::RadioButton, u"&Image Map", 17, 137, 130, 10},
         {IDC_GRID_SHADED, DlgItemKind::RadioButton, u"&Shaded Relief Map", 17, 149, 130, 10},
         {IDC_GRID_TREE_FRAME, DlgItemKind::Frame, u"", 164, 7, 159, 200},
         {-1, DlgItemKind::Text, u"Output Grid &File:", 7, 196, 150, 8},
         {IDC_GRID_OUTPUT, DlgItemKind::Edit, u"", 7, 212, 316, 14, ES_READONLY},
         {IDOK, DlgItemKind::DefPushButton, u"OK", 219, 231, 50, 14},
         {IDCANCEL, DlgItemKind::PushButton, u"Cancel", 273, 231, 50, 14}},
        "plotix"};
    return t;
}

struct MethodEntry {
    const char16_t* name;
    int code;
};
// The code travels as item data of the box, so RebuildTree reads it without regard to position.
// OnInitDialog, however, passes a code to SetCurSel as a position, so an entry's place here has to
// equal its code.
constexpr MethodEntry kMethods[] = {{u"Inverse Distance to a Power", GM_INVERSE_DISTANCE},
                                    {u"Minimum Curvature", GM_MINIMUM_CURVATURE},
                                    {u"Nearest Neighbor", GM_NEAREST_NEIGHBOR},
                                    {u"Radial Basis Function", GM_RADIAL_BASIS},
                                    {u"Triangulation with Linear Interpolation", GM_TRIANGULATION}};

constexpr const char16_t* kColumnWidthKey = u"PI Col Width";

void Warn(const CString& text)
{
    plotix_err::CErrorReporter::Instance().ErrorMsg(text, nullptr, plotix_err::SourceName(__FILE__), __LINE__);
}

// The first entry, in the box's order, whose text begins with `prefix`
// (letter case aside); -1 for none.
int FindPrefix(const CComboBox& box, const CString& prefix)
{
    const QString p = QString::fromStdU16String(prefix.GetString());
    for (int i = 0; i < box.GetCount(); ++i) {
        CString text;
        box.GetLBText(i, text);
        if (QString::fromStdU16String(text.GetString()).startsWith(p, Qt::CaseInsensitive)) return i;
    }
    return -1;
}

bool AnySelected(CPlotixDoc& doc)
{
    const CDisplayList& list = doc.GetDisplayList();
    // GetNext returns the current entry and moves pos on; an empty list gives a null pos at once
    // and the answer false.
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        const CDrawObject* obj = list.GetNext(pos);
        if (obj && obj->IsSelected()) return true;
    }
    return false;
}

}  // namespace

CString DefaultGridFolder()
{
    // mkpath also succeeds when the folder exists, so the home folder serves just when no data
    // folder is known or it cannot be made. The result ends in a separator because the constructor
    // appends the file name directly.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder)) folder = QDir::homePath();
    return CString(QDir::toNativeSeparators(folder + QLatin1Char('/')).toStdU16String().c_str());
}

BEGIN_MESSAGE_MAP(CGridDataDlg, shrgui::CDialogEx)
ON_CBN_SELCHANGE(IDC_GRID_METHOD, RefreshData)
ON_CBN_SELCHANGE(IDC_GRID_LAYERS, RefreshData)
ON_BN_CLICKED(IDC_GRID_SELECTED, OnSourceChange)
ON_BN_CLICKED(IDC_GRID_ALL, OnSourceChange)
ON_BN_CLICKED(IDC_GRID_LAYER, OnSourceChange)
ON_BN_CLICKED(IDC_GRID_CREATE_MAP, OnCreateMap)
ON_CONTROL(plotix_obsolete::CFileNameCtl::kBrowseNotification, IDC_GRID_OUTPUT, OnBrowse)
END_MESSAGE_MAP()

CGridDataDlg::CGridDataDlg(grd::CData* points, CPlotixDoc& doc, CWnd* parent)
    : shrgui::CDialogEx(GridDataTemplate(), parent),
      m_pPoints(points),
      m_OutputFile(DefaultGridFolder() + u"plotix.grd"),
      m_Doc(doc)
{
    // The collection stays the caller's and must outlive the dialog. Each refresh refills it, so
    // its former contents are gone even when the user cancels.
    Passert(m_pPoints);
}

void CGridDataDlg::DoDataExchange(CDataExchange* dx)
{
    shrgui::CDialogEx::DoDataExchange(dx);
    DDX_FileNameCtl(dx, IDC_GRID_OUTPUT, m_OutputBox, m_OutputFile, plotix_obsolete::CFileNameCtl::kBrowseButton);
    DDX_Control(dx, IDC_GRID_METHOD, m_MethodBox);
    DDX_Control(dx, IDC_GRID_LAYERS, m_LayerBox);
    // The flags pass through int copies for DDX_Check. When loading, the copies come back
    // unchanged; when saving, they bring the state of the buttons. Each map radio has a flag of
    // its own, so no radio index is exchanged.
    int contour = m_bContourMap, image = m_bImageMap, shaded = m_bShadedReliefMap, create = m_bCreateMap;
    DDX_Check(dx, IDC_GRID_CONTOUR, contour);
    DDX_Check(dx, IDC_GRID_IMAGE, image);
    DDX_Check(dx, IDC_GRID_SHADED, shaded);
    DDX_Check(dx, IDC_GRID_CREATE_MAP, create);
    m_bContourMap = contour, m_bImageMap = image, m_bShadedReliefMap = shaded, m_bCreateMap = create;
}

BOOL CGridDataDlg::OnInitDialog()
{
    // The base call comes first because it runs DoDataExchange, which binds the boxes filled below
    // to their controls.
    shrgui::CDialogEx::OnInitDialog();

    for (const MethodEntry& m : kMethods) m_MethodBox.SetItemData(m_MethodBox.AddString(m.name), m.code);
    m_MethodBox.SetCurSel(GM_NEAREST_NEIGHBOR);
    m_Options.method = GM_NEAREST_NEIGHBOR;

    grd::CData layerPoints;
    for (const auto& layer : m_Doc.GetLayerList()) {
        if (!layer) continue;
        const BYTE id = layer->GetID();
        // Unit 0 will do, as the points serve just to tell whether the layer has any; a layer
        // without usable points is not offered.
        CollectGridData(layerPoints, m_Doc, 0, [id](const CDrawObject& o) { return o.GetLayer() == id; });
        if (layerPoints.empty()) continue;
        // AddString returns the row the sorted box gave the entry, so the id lands on the right
        // row even when names arrive out of order.
        m_LayerBox.SetItemData(m_LayerBox.AddString(layer->GetName()), id);
        // Insertions shift rows, so the selection is found again by name. With Roads added first
        // and Lakes second, the box reads Lakes, Roads, and Lakes at row 0 ends up selected.
        m_LayerBox.SetCurSel(FindPrefix(m_LayerBox, layer->GetName()));
    }

    // the source radios and the map radios are two groups
    for (const auto& group : {std::initializer_list<UINT>{IDC_GRID_SELECTED, IDC_GRID_ALL, IDC_GRID_LAYER},
                              std::initializer_list<UINT>{IDC_GRID_CONTOUR, IDC_GRID_IMAGE, IDC_GRID_SHADED}}) {
        // Qt makes radio buttons under one parent exclusive together, so without two groups
        // picking a map type would clear the chosen source. The dialog's widget is the parent of
        // the groups and deletes them.
        auto* buttons = new QButtonGroup(GetWidget());
        for (UINT id : group)
            if (CWnd* radio = GetDlgItem(static_cast<int>(id)))
                if (auto* button = qobject_cast<QAbstractButton*>(radio->GetWidget())) buttons->addButton(button);
    }

    const bool selection = AnySelected(m_Doc);
    // With nothing selected the layer source is the default, even if no layer has points and its
    // button is disabled below. CollectData then finds no points, and OK stays off until a source
    // with points is chosen.
    CheckRadioButton(GetSafeHwnd(), IDC_GRID_SELECTED, IDC_GRID_LAYER, selection ? IDC_GRID_SELECTED : IDC_GRID_LAYER);
    EnableControl(IDC_GRID_LAYER, m_LayerBox.GetCount() > 0);
    EnableControl(IDC_GRID_SELECTED, selection);

    CheckDlgButton(GetSafeHwnd(), IDC_GRID_CREATE_MAP, BST_UNCHECKED);
    // Contour is tested before shaded and image is the fallback, so the initial flags check Image
    // Map. The id range 1300 to 1351 also holds 1350, the Create Map box, which is to be unchecked
    // here anyway.
    CheckRadioButton(GetSafeHwnd(), IDC_GRID_CONTOUR, IDC_GRID_SHADED,
                     m_bContourMap ? IDC_GRID_CONTOUR : m_bShadedReliefMap ? IDC_GRID_SHADED : IDC_GRID_IMAGE);
    OnCreateMap();

    CWnd* frame = GetDlgItem(IDC_GRID_TREE_FRAME);
    CRect rect;
    if (frame) {
        // GetWindowRect gives screen coordinates, while the tree is a child window and needs
        // client ones, hence the two converted corners.
        frame->GetWindowRect(&rect);
        CPoint corners[2] = {rect.TopLeft(), rect.BottomRight()};
        for (CPoint& p : corners) ScreenToClient(&p);
        rect = CRect(corners[0], corners[1]);
        frame->ShowWindow(SW_HIDE);
    }
    if (!frame || !m_OptionTree.Create(WS_CHILD | WS_VISIBLE, rect, this, 0x18, IDC_GRID_TREE)) return FALSE;
    m_OptionTree.SetNotify(TRUE, this);

    // Comes last because it reads the source buttons and both boxes, and fills the tree made
    // above.
    RefreshData();
    return TRUE;
}

void CGridDataDlg::EnableControl(UINT id, bool on)
{
    if (CWnd* control = GetDlgItem(static_cast<int>(id))) control->EnableWindow(on ? TRUE : FALSE);
}

void CGridDataDlg::CollectData()
{
    // With All Objects checked the filter stays an empty std::function, which here means no
    // restriction.
    std::function<bool(const CDrawObject&)> filter;
    if (IsDlgButtonChecked(GetSafeHwnd(), IDC_GRID_SELECTED)) {
        filter = [](const CDrawObject& o) { return o.IsSelected(); };
    } else if (IsDlgButtonChecked(GetSafeHwnd(), IDC_GRID_LAYER)) {
        const int sel = m_LayerBox.GetCurSel();
        // -1 lies outside the BYTE ids stored in the box (0 to 255), so having no layer chosen
        // yields no points.
        const long layer = sel < 0 ? -1 : static_cast<long>(m_LayerBox.GetItemData(sel));
        filter = [layer](const CDrawObject& o) { return o.GetLayer() == layer; };
    }
    CollectGridData(*m_pPoints, m_Doc, static_cast<int>(m_Options.exportUnits), filter);
}

bool CGridDataDlg::CollectAndWriteData()
{
    // The points are collected anew, but the geometry is not fitted again, so limits the user
    // typed in the tree survive OK.
    CollectData();
    CString typed;
    if (m_OutputBox.GetSafeHwnd()) m_OutputBox.GetWindowText(typed);
    if (!typed.IsEmpty()) m_OutputFile = typed;
    // The suffix goes after the whole name: plotix.grd gives plotix.grd.dat in the same folder.
    m_DataFile = m_OutputFile + u".dat";
    std::string error;
    if (!WriteGridDataFile(*m_pPoints, m_DataFile.ToUtf8(), error)) {
        Warn(CString(error.c_str()));
        return false;
    }
    return true;
}

void CGridDataDlg::RefreshData()
{
    // Only OK writes the point file, once the user has agreed to replace an
    // existing grid: a refresh must not change files the user may keep.
    CollectData();
    EnableControl(IDOK, !m_pPoints->empty());
    // Without points there is nothing to fit, so the old options and rows stay, and the disabled
    // OK keeps them from being used.
    if (m_pPoints->empty()) return;
    // The fit precedes the rebuild because the rows take their values from m_Options when they are
    // created. A mere change of method comes through here too and fits the geometry again.
    FitOptionsToPoints(*m_pPoints, m_Options);
    RebuildTree();
}

void CGridDataDlg::RebuildTree()
{
    CWinApp* app = AfxGetApp();
    // The column is saved before the rows go and read back once the new ones exist, so a width the
    // user dragged outlasts the rebuild. The first build has nothing to save and takes the stored
    // width, or else the tree's own.
    if (m_OptionTree.GetSectionCount() > 0) {
        if (app) app->WriteProfileInt(u"Settings", kColumnWidthKey, m_OptionTree.GetColumn());
        m_OptionTree.DeleteAllItems();
    }
    const int sel = m_MethodBox.GetCurSel();
    if (sel >= 0) m_Options.method = static_cast<int>(m_MethodBox.GetItemData(sel));
    // Both sections attach themselves to the tree in their constructors, so the pointers are not
    // kept.
    CreateGridMethodSection(&m_OptionTree, &m_Options, m_Options.method);
    new CPIGridLineDlgSec(&m_OptionTree, &m_Options, u"Grid Line Geometry");
    const int width = m_OptionTree.GetColumn();
    m_OptionTree.SetColumn(app ? static_cast<int>(app->GetProfileInt(u"Settings", kColumnWidthKey, width)) : width);
    m_OptionTree.UpdatedItems();
}

void CGridDataDlg::OnSourceChange() { RefreshData(); }

void CGridDataDlg::OnCreateMap()
{
    // Disabled radios keep their checks, so a map type can be reported along with a false
    // m_CreateMap.
    const bool on = IsDlgButtonChecked(GetSafeHwnd(), IDC_GRID_CREATE_MAP) != 0;
    for (UINT id : {IDC_GRID_CONTOUR, IDC_GRID_IMAGE, IDC_GRID_SHADED}) EnableControl(id, on);
}

void CGridDataDlg::OnBrowse()
{
    CString current;
    m_OutputBox.GetWindowText(current);
    CPlxFileDialog dlg(FALSE, u"grd", current, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, u"Relievo Grid (*.grd)|*.grd;|",
                       this);
    // The flags request no overwrite prompt; OnOK asks that question for typed and browsed names
    // alike.
    if (dlg.DoModal() != IDOK) return;
    m_OutputFile = dlg.GetPathName();
    m_OutputBox.SetWindowText(m_OutputFile);
}

BOOL CGridDataDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header || header->idFrom != IDC_GRID_TREE || header->code != vtpi::OT_NOTIFY_ITEMCHANGED)
        return shrgui::CDialogEx::OnNotify(wParam, lParam, result);
    // The cast to NMOPTIONTREE relies on the id and code test above, as other notifications carry
    // other structures.
    vtpi::COptionTreeItem* item = reinterpret_cast<vtpi::NMOPTIONTREE*>(lParam)->otiItem;
    // The section stores the value first, so the refresh queued after an export-unit change
    // collects in the new unit. The dialog's widget is the timer's context, and Qt drops the call
    // if that widget is destroyed before it runs.
    if (vtpi::CPISection* section = item ? item->GetOwner() : nullptr) section->OnItemChanged(item);
    // the rows are rebuilt once the changed row is done with
    if (item && item->GetCtrlID() == GOI_EXPORT_UNITS)
        QTimer::singleShot(0, GetWidget(), [this] { RefreshData(); });
    if (result) *result = 0;
    return TRUE;
}

void CGridDataDlg::OnOK()
{
    CString typed;
    m_OutputBox.GetWindowText(typed);
    // An emptied box keeps the previous name, so there is still a file to write.
    if (!typed.IsEmpty()) m_OutputFile = typed;
    if (QFileInfo::exists(QString::fromStdU16String(m_OutputFile.GetString()))) {
        const int answer = plotix_err::CErrorReporter::Instance().WarnMsg(
            plotix_err::CErrorReporter::STYLE_YESNO, CString(u"Replace Existing File: ") + m_OutputFile + u"?", nullptr,
            plotix_err::SourceName(__FILE__), __LINE__);
        // Answering No returns to the open dialog before a file is touched. A failed write below
        // leaves it open as well, so another name can be tried.
        if (answer != IDYES) return;
    }
    if (!CollectAndWriteData()) return;
    // The base OnOK runs DoDataExchange in the saving direction, as in MFC, which moves the map
    // buttons into the flags that RunGridDataDialog reads.
    shrgui::CDialogEx::OnOK();
}

namespace {

// The dialog and the point collection as the Grid Data command of the
// contouring link reaches them.
class GridDataDialogLink : public plotix_com::IRelvGridDataDialog {
public:
    void CollectGridData(grd::CData& data, CPlotixDoc& doc, int unit,
                         const std::function<bool(const CDrawObject&)>& filter) override
    {
        // The qualifier is needed: the bare name would find this member and recurse without end.
        plotix::CollectGridData(data, doc, unit, filter);
    }

    bool RunGridDataDialog(grd::CData& data, CPlotixDoc& doc, plotix_com::RelvGridDataValues& v) override
    {
        CGridDataDlg dlg(&data, doc, AfxGetMainWnd());
        // On Cancel v is left untouched, although data has already been refilled.
        if (dlg.DoModal() != IDOK) return false;
        // o refers into dlg, so the values are copied while dlg still exists. The export unit is
        // not among them, since the points in data are already expressed in it.
        const GriddingOptions& o = dlg.m_Options;
        v.m_GridMethod = o.method;
        v.m_DataFile = dlg.m_DataFile;
        v.m_OutputGrid = dlg.m_OutputFile;
        v.m_xMin = o.xMin, v.m_xMax = o.xMax, v.m_yMin = o.yMin, v.m_yMax = o.yMax;
        v.m_numCols = o.cols, v.m_numRows = o.rows;
        v.m_anisoRatio = o.anisotropyRatio, v.m_anisoAngle = o.anisotropyAngle;
        v.m_idPower = o.power, v.m_idSmoothing = o.smoothing;
        v.m_mcMaxResidual = o.maxResidual, v.m_mcMaxIterations = o.maxIteration;
        v.m_mcRelaxation = o.relaxation, v.m_mcInternalTension = o.internalTension;
        v.m_mcBoundaryTension = o.boundaryTension;
        v.m_nnRange1 = o.searchRange1, v.m_nnRange2 = o.searchRange2, v.m_nnAngle = o.searchAngle;
        v.m_rbBasis = o.basisFunction, v.m_rbR2 = o.r2Factor;
        v.m_CreateMap = dlg.m_bCreateMap != FALSE;
        v.m_ContourMap = dlg.m_bContourMap != FALSE;
        v.m_ImageMap = dlg.m_bImageMap != FALSE;
        v.m_ShadedRelief = dlg.m_bShadedReliefMap != FALSE;
        return true;
    }
};

}  // namespace

void InstallGridDataCommand()
{
    // Both objects are static because their addresses are handed over here and used after this
    // function has returned.
    static GridDataDialogLink dialog;
    plotix_com::SetRelvGridDataDialog(&dialog);
    static class : public IGridDataCommand {
        bool IsAutomationAvailable() override { return plotix_com::IsRelievoAvailable(); }
        void Run(CPlotixDoc& doc) override { plotix_com::GridDataWithRelievo(doc); }
    } command;
    SetGridDataCommand(&command);
}

}  // namespace plotix
