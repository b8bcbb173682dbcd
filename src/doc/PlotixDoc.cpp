/*
 * Builds, refreshes and tears down one open project: its settings, tool stack, calibration stack,
 * undo history, layers and coordinate limits. Construction makes the document current, hands it to
 * the object and calibration services and loads the stored settings; destruction frees the
 * contents, writes the settings back and withdraws it from those services. The screen is reached
 * through GetDocViewHooks, which may give null, so its result is tested before use. New undo steps
 * pass through KeepNewUndo, which holds back what they displace in case the step is discarded.
 */
#include "PlotixDoc.h"

#include "DocSettings.h"
#include "PropertyInspector.h"
#include "calib/UnitConversions.h"
#include "doc/undo/UndoTracking.h"

#include "objects/DrawObject.h"

#include <commonlib/Logger.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_err/Messages.h>

#include <plvc/LibraryState.h>

#include <cmath>
#include <cstdlib>
#include <map>

IMPLEMENT_DYNCREATE(CPlotixDoc, COleDocument)

namespace {

// Points to the document constructed last. It becomes null when that one is destroyed, even if an
// older one is still open.
CPlotixDoc* g_currentDoc = nullptr;
UINT g_clipboardFormat = 0;

CTool* MakeStandardTool(int type)
{
    switch (type) {
    case CPlotixDoc::TOOL_SELECT: return new CTool(ID_TOOL_SELECT);
    case CPlotixDoc::TOOL_ZOOM_IN: return new CTool(ID_TOOL_ZOOM_IN);
    case CPlotixDoc::TOOL_ZOOM_OUT: return new CTool(ID_TOOL_ZOOM_OUT);
    default: return nullptr;
    }
}
// Never null: SetStandardToolFactory puts MakeStandardTool back when it is given null.
CPlotixDoc::StandardToolFactory g_toolFactory = &MakeStandardTool;

// The process's registered clipboard formats: names to numbers from 0xC000.
UINT RegisterClipboardFormatName(const CString& name)
{
    static std::map<CString, UINT> formats;
    auto it = formats.find(name);
    if (it != formats.end()) return it->second;
    // The number comes from the count before the insertion: the first name gets 0xC000, the second
    // 0xC001. Names are never removed, so no number is given twice.
    const UINT id = 0xC000 + static_cast<UINT>(formats.size());
    formats.emplace(name, id);
    return id;
}

}  // namespace

void CPlotixDoc::SetStandardToolFactory(StandardToolFactory factory)
{
    g_toolFactory = factory ? factory : &MakeStandardTool;
}

CPlotixDoc* CPlotixDoc::GetCurrent() { return g_currentDoc; }
UINT CPlotixDoc::GetClipboardFormat() { return g_clipboardFormat; }

// ---------------------------------------------------------------------------
// Construction and destruction

CPlotixDoc::CPlotixDoc()
{
    // Holds the application open while the document exists; the destructor releases it, so the two
    // calls must stay paired.
    AfxOleLockApp();
    g_currentDoc = this;
    // The services know the document before LoadSettings runs, which already pushes a tool and
    // sets limits.
    objsvc::SetDocument(this);
    calibsvc::SetDocument(this);
    LoadSettings();
    m_DataListMgr.ResetToDefaults();
    m_IsClosing = false;
    // The first document registers the format; later ones find the number set and reuse it.
    if (g_clipboardFormat == 0) g_clipboardFormat = RegisterClipboardFormatName(kClipboardFormatName);
    m_Opening = 0;
    m_LatLonConverted = 0;
    SetUndoTracking(true);
}

CPlotixDoc::~CPlotixDoc()
{
    AfxOleUnlockApp();
    FreeContents();
    // The attributes and colours are plain members that FreeContents leaves alone, so they can
    // still be saved after it.
    SaveSettings();
    IDocViewHooks* hooks = GetDocViewHooks();
    if (hooks) hooks->UpdateStatusBar();
    // A newer document may have taken over the current pointer and the services, so each is
    // cleared only if it still names this one.
    if (g_currentDoc == this) g_currentDoc = nullptr;
    if (GetDoc(true) == this) objsvc::SetDocument(nullptr);
    if (calibsvc::GetDocument() == this) calibsvc::SetDocument(nullptr);
    if (hooks) {
        // The panes are emptied last so that they don't go on showing objects of a document that
        // is gone.
        hooks->FillLayerPane(nullptr);
        if (CPropertyInspector* inspector = GetPropertyInspector()) inspector->Clear();
        hooks->ShowObjectVertices(nullptr);
        hooks->RefreshDataPane(nullptr, false);
    }
}

void CPlotixDoc::LoadSettings()
{
    IDocSettings& s = GetDocSettings();
    m_RasterProject = 0;
    m_CalibChanged = 0;
    m_ViewExtent = m_ViewExtentX = 10000;
    m_PageRect = CRect(2500, 2500, 27500, 27500);
    // Goes through PushTool, so if the selection tool is already on the stack, no second one is
    // added and any tools above it are popped.
    PushStandardTool(TOOL_SELECT);
    s.LoadDefaultMarkerAttr(m_DefMarkerAttr);
    s.LoadDefaultCalibMarkerAttr(m_CalibMarkerAttr);
    s.LoadDefaultLineAttr(m_DefLineAttr);
    s.LoadDefaultTextAttr(m_DefTextAttr);
    s.LoadDefaultFillAttr(m_DefFillAttr);
    m_SnapColor = s.GetSnapColor();
    m_WeedColor = s.GetWeedColor();
    // Also hands the value to the common UI library, which a plain assignment to the member would
    // miss.
    SetLogPerInch(1000000);
    m_ShowLineNodes = m_ShowSnapCircles = m_ShowVertexCircles = 0;
    m_ShowImages = 1;
    m_VertexTol = m_SnapTol = m_VertexTolLog = m_SnapTolLog = 0;
    m_AutoSnapNodes = 1;
    m_CalibUnits = m_AreaUnits = 0;
    SetLimits(0, 1000, 0, 1000);
    m_LimitsFromBasis = 1;
    m_PreserveLimitsOnImport = 0;
    // A text that is no number gives 0 decimal places.
    m_Decimal = std::atoi(s.GetSettingString(u"Settings", u"Decimal", u"3").ToUtf8().c_str());
    m_UndoLevels = s.GetSettingInt(u"Settings", u"Undo levels", kDefaultUndoLevels);
    // Copies the stored colour into the process-wide options, where drawing reads it.
    s.SetGlobalWarpColor(s.GetWarpColor());
    m_WintabButton.LoadSettings();
    m_FrameState = 0;
    // Without view hooks the resolution keeps the value it had.
    if (IDocViewHooks* hooks = GetDocViewHooks()) m_DisplayRes = hooks->GetScreenPixelsPerInch();
}

// Runs from the destructor, so the attributes of a closing document become the defaults that
// LoadSettings gives to the next one.
void CPlotixDoc::SaveSettings()
{
    IDocSettings& s = GetDocSettings();
    s.SaveDefaultMarkerAttr(m_DefMarkerAttr);
    s.SaveDefaultLineAttr(m_DefLineAttr);
    s.SaveDefaultTextAttr(m_DefTextAttr);
    s.SaveDefaultFillAttr(m_DefFillAttr);
    s.SaveDefaultCalibMarkerAttr(m_CalibMarkerAttr);
    s.SetSnapColor(m_SnapColor);
    s.SetWeedColor(m_WeedColor);
    // The operator's own choices are written back as they stand.
    s.SetAliasLines(s.GetAliasLines());
    s.SetAliasText(s.GetAliasText());
    s.SetInterpolation(s.GetInterpolation());
    m_WintabButton.SaveSettings();
    s.WriteDefUnit(s.GetGlobalPageUnits());
    s.SetSettingInt(u"Settings", u"Undo levels", m_UndoLevels);
    // Written as text because LoadSettings reads this value with GetSettingString.
    s.SetSettingString(u"Settings", u"Decimal", mfc::Format(u"%i", m_Decimal).c_str());
}

// The pointer lists own their elements but don't delete them when emptied, so each element is
// taken off and deleted here. The layers are shared pointers and only need clearing.
void CPlotixDoc::FreeContents()
{
    while (!m_AuxCalibList.IsEmpty()) delete m_AuxCalibList.RemoveHead();
    while (!m_TabCalibStack.IsEmpty()) delete m_TabCalibStack.RemoveHead();
    m_LayerList.clear();
    while (CTool* top = GetTool()) {
        top->CanPop();  // every tool is asked; it goes regardless
        delete PopTool();
    }
    DeleteSteps(m_UndoList);
    SetUndoTracking(false);
    DeleteSteps(m_RedoList);
    DropSetAsideRedo();
}

BOOL CPlotixDoc::OnNewDocument()
{
    if (!COleDocument::OnNewDocument()) return FALSE;
    // An empty stamp, since a new project has no file on disk yet.
    m_DiskStamp = DiskStamp();
    // Must come before the layer pane is filled, so that the pane has a layer to list.
    EnsureLayer();
    if (IDocViewHooks* hooks = GetDocViewHooks()) {
        hooks->RefreshDataPane(this, true);
        hooks->FillLayerPane(this);
    }
    // Cleared last, so that nothing done above leaves the new project marked as changed.
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CPlotixDoc::OnCloseDocument()
{
    // Set before the base call, which may delete the document; no member may be touched after it.
    m_IsClosing = true;
    COleDocument::OnCloseDocument();
}

void CPlotixDoc::OnDocumentEvent(DocumentEvent event)
{
    if (event != onAfterOpenDocument) return;
    ParseTestSwitches(*this, ProcessArguments());
    // Work queued up to this point has waited until the project was fully open.
    RunWorkItems();
    if (IDocViewHooks* hooks = GetDocViewHooks()) hooks->SetFocus(hooks->GetCurrentView());
}

// ---------------------------------------------------------------------------
// Refresh

void CPlotixDoc::UpdateAllViews(CPlotixView* sender, LPARAM hint, CObject* hintObject)
{
    // Brings the panes, the active tool, the property inspector and finally the views up to date.
    // The hint object also tells who caused the update: a docking pane or the inspector's own
    // option tree passed here is not rebuilt in the middle of its own change.
    IDocViewHooks* hooks = GetDocViewHooks();
    if (hooks) {
        if (!hooks->IsDockingPane(hintObject)) hooks->RefreshDataPane(this, hintObject != nullptr);
        if (hooks->IsCoordPaneOpen()) {
            // The pane is emptied first, so it shows no old vertices when nothing is selected.
            hooks->ShowObjectVertices(nullptr);
            hooks->ShowObjectVertices(m_DispList.GetFirstSelected());
        }
        // GetCurrentLayer would add a layer to an empty list; the test keeps a mere refresh from
        // changing the document.
        if (!m_LayerList.empty()) hooks->ShowLayerName(GetCurrentLayer()->GetName());
    }
    if (CTool* tool = GetTool()) tool->OnDocumentUpdated();
    CPropertyInspector* inspector = GetPropertyInspector();
    if (inspector && !inspector->IsOptionTree(hintObject)) {
        inspector->Clear();
        inspector->ShowSelection(m_DispList, hooks ? hooks->GetCurrentView() : nullptr);
    }
    if (hooks)
        hooks->UpdateViews(*this, sender, hint, hintObject);
    else
        COleDocument::UpdateAllViews(nullptr, hint, hintObject);
}

// The rectangle is ignored: everything is redrawn.
void CPlotixDoc::UpdateAllViews(const CRect*) { UpdateAllViews(nullptr, 0, nullptr); }

void CPlotixDoc::RefreshViews()
{
    if (IDocViewHooks* hooks = GetDocViewHooks()) hooks->RefreshViewsToFullExtent(*this);
    UpdateAllViews(nullptr, 0, nullptr);
    // Unlike ResetViewPageSizes, this marks the project as changed.
    SetModifiedFlag(TRUE);
}

void CPlotixDoc::ResetViewPageSizes()
{
    if (IDocViewHooks* hooks = GetDocViewHooks()) hooks->ResetViewPageSizes(*this);
    UpdateAllViews(nullptr, 0, nullptr);
}

// ---------------------------------------------------------------------------
// Work items

void CPlotixDoc::AddWorkItem(WorkItem item)
{
    // The set copies the name before the item is moved into the queue below. The insertion fails
    // for a name it already holds, and that item is dropped.
    if (!m_WorkItemNames.insert(item.name).second) {
        shr::g_Logger.Send(shr::LOG_INFO, CString(u"Skipping post load duplicate ") + item.name);
        return;
    }
    m_WorkItems.Push(std::move(item));
}

// A name once queued stays refused for the document's life.
void CPlotixDoc::RunWorkItems() { m_WorkItems.RunAll(); }

// ---------------------------------------------------------------------------
// Tool stack

CTool* CPlotixDoc::GetTool() const { return m_ToolStack.IsEmpty() ? nullptr : m_ToolStack.GetHead(); }

// Takes ownership of the tool. If one with the same id is already on the stack, the new one is
// deleted and the stack is unwound to the old one: with zoom above select, pushing select deletes
// both the new tool and zoom. False means that a tool refused to go; those above it are already
// gone, and so is the tool passed in, so the caller must not use it again.
bool CPlotixDoc::PushTool(CTool* tool)
{
    Passert(tool);
    IDocViewHooks* hooks = GetDocViewHooks();
    CPlotixView* view = hooks ? hooks->GetCurrentView() : nullptr;
    // Read now, because the tool may be deleted before the id is compared again.
    const UINT id = tool->GetToolId();

    bool onStack = false;
    for (POSITION pos = m_ToolStack.GetHeadPosition(); pos && !onStack;)
        onStack = m_ToolStack.GetNext(pos)->GetToolId() == id;

    if (onStack) {
        delete tool;
        // The search above found the id, so the loop stops before the stack runs empty.
        while (GetTool()->GetToolId() != id) {
            if (!GetTool()->CanPop()) return false;
            delete PopTool();
        }
    } else {
        m_ToolStack.AddHead(tool);
    }
    SetCursor(GetTool()->GetCursor());
    if (hooks && view) hooks->SetFocus(view);
    return true;
}

// The caller owns the tool returned and must delete it. An empty stack is an error. The tool below
// gets its cursor back, and the selection status is refreshed if there is a view.
CTool* CPlotixDoc::PopTool()
{
    CTool* pTool = m_ToolStack.IsEmpty() ? nullptr : m_ToolStack.RemoveHead();
    Passert(pTool);
    if (CTool* top = GetTool()) {
        SetCursor(top->GetCursor());
        if (IDocViewHooks* hooks = GetDocViewHooks())
            if (CPlotixView* view = hooks->GetCurrentView()) hooks->UpdateSelectionStatus(view);
    }
    return pTool;
}

void CPlotixDoc::PushStandardTool(int type)
{
    // The negated text is always false, so the assertion fails and shows the text as its message.
    if (type != TOOL_SELECT && type != TOOL_ZOOM_IN && type != TOOL_ZOOM_OUT) Passert(!"Unknown tool type!");
    CTool* tool = g_toolFactory(type);
    Passert(tool);
    PushTool(tool);
}

HCURSOR CPlotixDoc::SetCursor(HCURSOR cursor)
{
    HCURSOR previous = m_hCursor;
    // Remembered even without hooks; the caller gets the previous cursor and can restore it later.
    m_hCursor = cursor;
    if (IDocViewHooks* hooks = GetDocViewHooks()) hooks->ApplyCursor(cursor);
    return previous;
}

// ---------------------------------------------------------------------------
// Calibration stack

bool CPlotixDoc::HasView() const
{
    IDocViewHooks* hooks = GetDocViewHooks();
    return hooks && hooks->GetCurrentView() != nullptr;
}

CDrawObject* CPlotixDoc::GetFirstImage() { return m_BitmapList.GetFirstObject(); }

bool CPlotixDoc::HasBackdropImage() const { return m_DispList.GetCountOfType(VTOBJ_BACKDROP) > 0; }

// The head of the stack is the current calibration. An empty stack gets a new one first, so the
// reference is always valid and callers need no null test.
CCalibrationObject& CPlotixDoc::GetTabCalib()
{
    if (m_TabCalibStack.IsEmpty()) PushTabCalib(new CCalibrationObject);
    Passert(!m_TabCalibStack.IsEmpty());
    return *m_TabCalibStack.GetHead();
}

bool CPlotixDoc::PushTabCalib(CCalibrationObject* calib)
{
    Passert(calib);
    // The document now owns the object and deletes it in FreeContents. There is no failing path:
    // the result is always true.
    m_TabCalibStack.AddHead(calib);
    return true;
}

// ---------------------------------------------------------------------------
// Undo

void CPlotixDoc::DeleteSteps(CUndoList& list)
{
    while (!list.IsEmpty()) delete list.RemoveHead();
}

void CPlotixDoc::DropSetAsideRedo()
{
    DeleteSteps(m_SetAsideRedo);
    DeleteSteps(m_SetAsideOldest);
    m_SetAsideFor = 0;
}

// Gives null when undo is off or no levels are kept, so callers must test the step before adding
// records to it. The document owns the step returned. A zoom can be undone but doesn't mark the
// project as changed.
CUndo* CPlotixDoc::AddUndo(int code, CDisplayList* list, CPlotixView* view, CDrawObject* obj)
{
    if (!m_UndoEnabled) return nullptr;
    if (code != UNDO_ZOOM) SetModifiedFlag(TRUE);

    auto step = std::make_unique<CUndo>(code, list);
    // Built before it enters the history, so that the list never holds a half-filled step.
    step->Build(*this, view, obj);
    return KeepNewUndo(std::move(step));
}

CUndo* CPlotixDoc::AddDeletionUndo(CDisplayList* list, const std::vector<std::pair<CDrawObject*, CDrawObject*>>& topFirst)
{
    if (!m_UndoEnabled) return nullptr;
    SetModifiedFlag(TRUE);
    auto step = std::make_unique<CUndo>(UNDO_DELETION, list);
    step->BuildDeletion(topFirst);
    return KeepNewUndo(std::move(step));
}

// Puts the step at the head of the undo list and sets aside what it displaces: the redo steps and,
// when the list is over its limit, the oldest step. With a limit of 3 and 3 steps held, the new
// one makes 4 and the tail moves to m_SetAsideOldest; DiscardLastUndo can then bring the list back
// to the same 3.
CUndo* CPlotixDoc::KeepNewUndo(std::unique_ptr<CUndo> step)
{
    // Opening a step ends the redo history; the steps are set aside until
    // the step is kept or discarded.
    DropSetAsideRedo();
    while (!m_RedoList.IsEmpty()) m_SetAsideRedo.AddTail(m_RedoList.RemoveHead());

    if (GetUndoLevels() == 0) {
        // No step is kept at this setting.
        DropSetAsideRedo();
        return nullptr;
    }
    // From here on the list owns the step; until then an early return frees it.
    CUndo* added = step.release();
    m_UndoList.AddHead(added);
    if (m_UndoList.GetCount() > GetUndoLevels()) m_SetAsideOldest.AddTail(m_UndoList.RemoveTail());
    // The serial ties the set-aside steps to this one step, so that discarding another can't bring
    // them back. 0 means that nothing is set aside.
    m_SetAsideFor = m_SetAsideRedo.IsEmpty() && m_SetAsideOldest.IsEmpty() ? 0 : added->GetSerial();
    if (m_SetAsideFor == 0) DropSetAsideRedo();
    return added;
}

IUndoStep* CPlotixDoc::AddUndo(int code, CDisplayList* list, CDrawObject* obj)
{
    IDocViewHooks* hooks = GetDocViewHooks();
    return AddUndo(code, list, hooks ? hooks->GetCurrentView() : nullptr, obj);
}

// Removes the newest step without performing it, as if it had never been opened. Displaced steps
// return only if they were set aside for this very step and no redo step has been added since;
// otherwise they are deleted.
void CPlotixDoc::DiscardLastUndo()
{
    if (m_UndoList.IsEmpty()) {
        DropSetAsideRedo();
        return;
    }
    CUndo* head = m_UndoList.RemoveHead();
    // Worked out before the delete below, because it reads the step's serial.
    const bool restore = m_SetAsideFor != 0 && head->GetSerial() == m_SetAsideFor && m_RedoList.IsEmpty();
    delete head;
    if (restore) {
        while (!m_SetAsideRedo.IsEmpty()) m_RedoList.AddTail(m_SetAsideRedo.RemoveHead());
        while (!m_SetAsideOldest.IsEmpty()) m_UndoList.AddTail(m_SetAsideOldest.RemoveHead());
    }
    DropSetAsideRedo();
}

void CPlotixDoc::RevertLastUndo(CPlotixView* view)
{
    if (m_UndoList.IsEmpty()) return;
    // The count shows whether performing the step added an inverse. That one must go before
    // DiscardLastUndo, which gives the old redo steps back only to an empty redo list.
    const INT_PTR redoBefore = m_RedoList.GetCount();
    m_UndoList.GetHead()->Perform(*this, view, CUndo::PERFORM_UNDO);
    // The inverse step that the undo made is not kept.
    if (m_RedoList.GetCount() > redoBefore) delete m_RedoList.RemoveHead();
    DiscardLastUndo();
}

// ---------------------------------------------------------------------------
// Layers

void CPlotixDoc::EnsureLayer()
{
    if (!m_LayerList.empty()) return;
    auto layer = std::make_shared<CLayer>(BYTE{1});
    layer->m_Active = 1;
    m_LayerList.push_back(layer);
}

// Never null: EnsureLayer fills an empty list, and without a flagged layer the first one is
// returned. The flag itself is not set here.
std::shared_ptr<CLayer> CPlotixDoc::GetCurrentLayer()
{
    EnsureLayer();
    for (const auto& layer : m_LayerList)
        if (layer->m_Active) return layer;
    return m_LayerList.front();
}

int CPlotixDoc::GetCurrentLayerId() const
{
    for (const auto& layer : m_LayerList)
        if (layer->m_Active) return layer->GetID();
    // A const method can't add the missing layer, so it answers 1, the id that EnsureLayer would
    // give it.
    return m_LayerList.empty() ? 1 : m_LayerList.front()->GetID();
}

// Never null: an unknown id brings a warning and a new layer with that id at the back of the list.
// LayerExist asks without this side effect.
std::shared_ptr<CLayer> CPlotixDoc::GetLayerById(BYTE id)
{
    for (const auto& layer : m_LayerList)
        if (layer->GetID() == id) return layer;
    plotix_err::CErrorReporter::Instance().WarnMsg(plotix_err::CErrorReporter::STYLE_WARNING,
                                                   plotix_err::FmtMsg(plotix_err::MSG_LAYER_ACCESS_PROBLEM), nullptr,
                                                   plotix_err::SourceName(__FILE__), __LINE__);
    auto layer = std::make_shared<CLayer>(id);
    m_LayerList.push_back(layer);
    return layer;
}

bool CPlotixDoc::LayerExist(BYTE id) const
{
    for (const auto& layer : m_LayerList)
        if (layer->GetID() == id) return true;
    return false;
}

void CPlotixDoc::ApplyLayerScheme(BYTE layer, CDrawObject& obj)
{
    ApplySchemeToObject(m_SchemeList, m_LayerList, [this](const CString& name) { return m_DataListMgr.FindField(name); },
                        layer, obj);
}

// ---------------------------------------------------------------------------
// Limits and transforms

void CPlotixDoc::SetLimits(double xmin, double xmax, double ymin, double ymax)
{
    m_Xmin = xmin;
    m_Xmax = xmax;
    m_Ymin = ymin;
    m_Ymax = ymax;
}

ProjectLimitsState CPlotixDoc::GetLimitsState() const
{
    return ProjectLimitsState{m_Xmin, m_Xmax, m_Ymin, m_Ymax, m_XUnits, m_YUnits};
}

// Restores what GetLimitsState captured; the two must cover the same six values.
void CPlotixDoc::SetLimitsState(const ProjectLimitsState& state)
{
    SetLimits(state.xmin, state.xmax, state.ymin, state.ymax);
    m_XUnits = state.xunits;
    m_YUnits = state.yunits;
}

void CPlotixDoc::SetLogPerInch(int logPerInch)
{
    m_LogPerInch = logPerInch;
    plvc::SetLogPerInch(logPerInch);
}

void CPlotixDoc::SetAreaUnits(CALIB_UNITS units)
{
    m_CalibUnits = units;
    // Area units that are already set are kept; only 0, the value from LoadSettings, is replaced
    // by the default for the new unit.
    if (m_AreaUnits == 0) m_AreaUnits = GetDefaultAreaUnits(units);
}

// The absolute value lets limits run backwards: from 1000 to 0 the width is still 1000.
double CPlotixDoc::GetLimitsWidth() const { return std::fabs(m_Xmax - m_Xmin); }
double CPlotixDoc::GetLimitsHeight() const { return std::fabs(m_Ymax - m_Ymin); }
double CPlotixDoc::GetLimitsMaxExtent() const { return std::max(GetLimitsWidth(), GetLimitsHeight()); }

void CPlotixDoc::LogicalToWorld(DPoint2* pts, int count) const
{
    // Works in place; a null array or a count of 0 or less does nothing.
    if (pts && count > 0) m_LogToWorld.Transform(pts, pts, static_cast<unsigned>(count));
}

// Converts in place in two steps: to world coordinates, then through the current calibration. Even
// when the result is false, the points have been through the first step and are no longer logical
// ones.
bool CPlotixDoc::LogicalToMap(DPoint2* pts, int count)
{
    LogicalToWorld(pts, count);
    return GetTabCalib().ApplyAxesAndProjection(pts, count, false);
}

bool CPlotixDoc::LogicalToGeographic(DPoint2* pts, int count)
{
    LogicalToWorld(pts, count);
    // Differs from LogicalToMap only in the last argument, which asks for geographic coordinates.
    return GetTabCalib().ApplyAxesAndProjection(pts, count, true);
}

void CPlotixDoc::LoadDefaultLineAttr(CLineAttr& attr) const { GetDocSettings().LoadDefaultLineAttr(attr); }

void CPlotixDoc::DeleteSelected(IUndoStep* step)
{
    for (CDrawObject* obj = m_DispList.GetLastSelected(); obj;) {
        // Fetched before the deletion, after which the object can no longer be asked for its
        // neighbour.
        CDrawObject* next = m_DispList.GetPrevSelected(obj);
        m_DispList.DeleteObjectUndoable(obj, step);
        obj = next;
    }
}

// The leading :: in these three methods picks the free function of the same name; without it each
// would call itself without end.
void CPlotixDoc::ConvertPointsToMeters(CALIB_UNITS unit, DPoint2* pts, int count) const
{
    ::ConvertPointsToMeters(unit, pts, count);
}

void CPlotixDoc::ConvertPointsFromMeters(CALIB_UNITS unit, DPoint2* pts, int count) const
{
    ::ConvertPointsFromMeters(unit, pts, count);
}

double CPlotixDoc::ConvertAreaFromSquareMeters(AREA_UNITS unit, double area) const
{
    return ::ConvertAreaFromSquareMeters(unit, area);
}
