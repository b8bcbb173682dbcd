// The document's simple project commands: Make Report, Show Image on
// Screen, the enabling of Import, Edit Attribute Fields, Warp Color and
// Grid Data, and the installed dialogs they open (DocDialogs.h).
#include "PlotixDoc.h"

#include "DocDialogs.h"
#include "DocImport.h"
#include "DocSettings.h"
#include "GlobalOptions.h"
#include "PropertyInspector.h"

#include "objects/DrawObject.h"

#include <mfcwnd/CmdUI.h>

#include <vector>

namespace {

// Borrowed pointers, null until the matching setter runs. Nothing here deletes them, so an
// installer must keep its object alive while it is installed, or set null first.
IDocOwnDialogs* g_ownDialogs = nullptr;
ICalibDialogs* g_calibDialogs = nullptr;
ITabletCalibWizard* g_tabletCalibWizard = nullptr;
IGridDataCommand* g_gridData = nullptr;
IColorPicker* g_colorPicker = nullptr;

}  // namespace

void SetDocOwnDialogs(IDocOwnDialogs* dialogs) { g_ownDialogs = dialogs; }
IDocOwnDialogs* GetDocOwnDialogs() { return g_ownDialogs; }
void SetCalibDialogs(ICalibDialogs* dialogs) { g_calibDialogs = dialogs; }
ICalibDialogs* GetCalibDialogs() { return g_calibDialogs; }
void SetTabletCalibWizard(ITabletCalibWizard* wizard) { g_tabletCalibWizard = wizard; }
ITabletCalibWizard* GetTabletCalibWizard() { return g_tabletCalibWizard; }
void SetGridDataCommand(IGridDataCommand* command) { g_gridData = command; }
IGridDataCommand* GetGridDataCommand() { return g_gridData; }
void SetColorPicker(IColorPicker* picker) { g_colorPicker = picker; }
IColorPicker* GetColorPicker() { return g_colorPicker; }

void CPlotixDoc::OnMakeReport()
{
    if (IDocOwnDialogs* dialogs = GetDocOwnDialogs()) dialogs->ShowProjectReport(*this);
}

void CPlotixDoc::OnUpdateMakeReport(CCmdUI* cmdUI) { cmdUI->Enable(GetDocOwnDialogs() != nullptr); }

void CPlotixDoc::OnShowImage()
{
    // The flag flips before any repaint, so the views draw with the new state.
    m_ShowImages = !m_ShowImages;
    CPlotixView* view = HookedView();
    if (IDocViewHooks* hooks = GetDocViewHooks(); hooks && view) hooks->InvalidateLogicalRect(view, nullptr, true, 0);
    // The hooked view was just invalidated whole, so it goes in as the sender and is skipped; when
    // there is no such view, null makes the update reach every view.
    UpdateAllViews(view, 0, nullptr);
}

void CPlotixDoc::OnUpdateFileImport(CCmdUI* cmdUI) { cmdUI->Enable(GetDocImport() != nullptr); }

void CPlotixDoc::OnEditAttributeFields()
{
    IDocOwnDialogs* dialogs = GetDocOwnDialogs();
    // Cancelling returns here, before the selection or the fields are touched.
    if (!dialogs || !dialogs->RunDataFieldDialog(*this)) return;
    // The selection is saved before DeselectAll, which would leave nothing to walk. These are
    // plain pointers, so the later loop looks each up in the list before using it.
    std::vector<CDrawObject*> selected;
    for (CDrawObject* obj = m_DispList.GetFirstSelected(); obj; obj = m_DispList.GetNextSelected(obj))
        selected.push_back(obj);
    m_DispList.DeselectAll();
    dialogs->ApplyDataFieldDialog(*this);
    // Applying the fields keeps the objects; one that went is not selected again.
    for (CDrawObject* obj : selected)
        if (m_DispList.Find(obj)) obj->Select(false);
    UpdateAllViews(nullptr, 0, &m_DataListMgr);
    // Comes after the reselection, so the inspector is filled from the restored selection.
    if (CPropertyInspector* inspector = GetPropertyInspector()) {
        inspector->Clear();
        inspector->ShowSelection(m_DispList, HookedView());
    }
}

void CPlotixDoc::OnUpdateEditAttributeFields(CCmdUI* cmdUI) { cmdUI->Enable(GetDocOwnDialogs() != nullptr); }

void CPlotixDoc::OnWarpColor()
{
    IColorPicker* picker = GetColorPicker();
    if (!picker) return;
    // The colour goes in as the preset and comes back as the choice; on cancel neither store below
    // is reached.
    COLORREF color = GetGlobalOptions().GetWarpColor();
    if (!picker->PickColor(color)) return;
    GetGlobalOptions().SetWarpColor(color);
    GetDocSettings().WriteWarpColor(color);
}

void CPlotixDoc::OnUpdateWarpColor(CCmdUI* cmdUI) { cmdUI->Enable(GetColorPicker() != nullptr); }

void CPlotixDoc::OnGridData()
{
    if (IGridDataCommand* grid = GetGridDataCommand()) grid->Run(*this);
}

void CPlotixDoc::OnUpdateGridData(CCmdUI* cmdUI)
{
    IGridDataCommand* grid = GetGridDataCommand();
    const CCalibrationObject& calib = GetTabCalib();
    // The tests run left to right: grid is checked for null before it is called, and an empty
    // document never queries the automation server. Both extents must be strictly positive, so
    // limits of 0 to 0 disable the command, as does a logarithmic axis in either direction.
    cmdUI->Enable(grid && m_DispList.GetCount() > 0 && grid->IsAutomationAvailable() && m_Xmax > m_Xmin &&
                  m_Ymax > m_Ymin && calib.m_XAxisType != AXIS_LOGARITHMIC && calib.m_YAxisType != AXIS_LOGARITHMIC);
}
