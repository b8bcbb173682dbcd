// The document's set-up commands: Project Limits, Tablet Calibration,
// Change Projection and Project Settings. Each shows its dialog on copies
// of document values and, after OK, writes them back, records undo where
// it is undoable and keeps the objects in place through the transforms.
#include "PlotixDoc.h"

#include "DigitizeTools.h"
#include "DocDialogs.h"
#include "DocSettings.h"
#include "GlobalOptions.h"
#include "ProjectLimits.h"
#include "PropertyInspector.h"
#include "Tablet.h"

#include <mfcwnd/CmdUI.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_err/Messages.h>

#include <cmath>

namespace {

// Shared by the calibration command and its update handler, so that both apply the same test. A
// missing tablet object counts as unavailable.
bool IsTabletAvailable()
{
    Tablet* tablet = GetDocSettings().GetTablet();
    return tablet && tablet->IsAvailable();
}

// The document values that the tablet calibration wizard exchanges.
TabletCalibValues GatherCalibValues(CPlotixDoc& doc)
{
    // Used twice by the calibration command: to fill the wizard and, once the wizard has finished,
    // to keep the document's values for a later Cancel. The calibration itself is not copied here;
    // the caller sets v.calib when it needs it.
    TabletCalibValues v;
    v.vertexTol = doc.m_VertexTol;
    v.snapTol = doc.m_SnapTol;
    v.autoSnapNodes = doc.m_AutoSnapNodes;
    v.calibUnits = doc.m_CalibUnits;
    v.areaUnits = doc.m_AreaUnits;
    v.xmin = doc.m_Xmin;
    v.xmax = doc.m_Xmax;
    v.ymin = doc.m_Ymin;
    v.ymax = doc.m_Ymax;
    v.limitsFromBasis = doc.m_LimitsFromBasis;
    v.logPerInch = doc.m_LogPerInch;
    v.xunits = doc.m_XUnits;
    v.yunits = doc.m_YUnits;
    v.decimals = doc.m_Decimal;
    v.buttons = doc.m_WintabButton;
    return v;
}

// Everything of the exchange but the decimals and the calibration.
void TakeBackCalibValues(CPlotixDoc& doc, const TabletCalibValues& v)
{
    // Serves both the accepted values and the way back after a Cancel. It does not recompute the
    // transforms, so the caller must run RecalcTransforms afterwards.
    doc.m_VertexTol = v.vertexTol;
    doc.m_SnapTol = v.snapTol;
    doc.m_AutoSnapNodes = v.autoSnapNodes;
    doc.m_CalibUnits = v.calibUnits;
    doc.m_AreaUnits = v.areaUnits;
    doc.SetLimits(v.xmin, v.xmax, v.ymin, v.ymax);
    doc.m_LimitsFromBasis = v.limitsFromBasis;
    doc.SetLogPerInch(static_cast<int>(v.logPerInch));
    // The units are kept as magnitudes: an entry of -2.5 is stored as 2.5.
    doc.m_XUnits = std::fabs(v.xunits);
    doc.m_YUnits = std::fabs(v.yunits);
    doc.m_WintabButton = v.buttons;
}

}  // namespace

// ---------------------------------------------------------------------------
// Project Limits

void CPlotixDoc::OnProjectLimits()
{
    ICalibDialogs* dialogs = GetCalibDialogs();
    if (!dialogs) return;
    IDocSettings& s = GetDocSettings();
    LimitScaleValues v;
    v.xmin = m_Xmin;
    v.xmax = m_Xmax;
    v.ymin = m_Ymin;
    v.ymax = m_Ymax;
    v.xunits = m_XUnits;
    v.yunits = m_YUnits;
    // Unlike the other values here, this one lives in the user settings and not in the document;
    // it starts as 0 when nothing is stored.
    v.clipExport = s.GetSettingInt(u"Settings", u"ClipExport", 0);
    v.preserveOnImport = m_PreserveLimitsOnImport != 0;
    v.limitsFromBasis = m_LimitsFromBasis != 0;
    // The dialog works on v alone, so leaving here changes nothing. No undo step is open yet
    // either, which matters because opening one ends the redo history.
    if (!dialogs->RunLimitScale(*this, v)) return;

    // Opened while the members still hold the old limits; ApplyProjectLimits below brings in the
    // new ones.
    AddUndo(UNDO_PROJECT_LIMITS, nullptr, HookedView(), nullptr);
    ProjectLimits limits;
    limits.m_Xmin = v.xmin;
    limits.m_Xmax = v.xmax;
    limits.m_Ymin = v.ymin;
    limits.m_Ymax = v.ymax;
    limits.m_XUnits = v.xunits;
    limits.m_YUnits = v.yunits;
    s.SetSettingInt(u"Settings", u"ClipExport", v.clipExport);
    ApplyProjectLimits(*this, limits, v.limitsFromBasis ? 1 : 0, v.preserveOnImport ? 1 : 0);
}

void CPlotixDoc::OnUpdateProjectLimits(CCmdUI* cmdUI) { cmdUI->Enable(GetCalibDialogs() && m_RasterProject == 0); }

// ---------------------------------------------------------------------------
// Tablet Calibration

void CPlotixDoc::OnTabletCalibration()
{
    ITabletCalibWizard* wizard = GetTabletCalibWizard();
    if (!wizard || !IsTabletAvailable()) return;
    // GetTabCalib makes a default calibration when the stack is empty, so there is one to copy
    // even in a new project.
    CCalibrationObject& current = GetTabCalib();
    TabletCalibValues v = GatherCalibValues(*this);
    v.calib = current;
    v.calib.m_TabletCalib = 1;
    // The copy was taken with its markers, so both calibrations are cleared. Each way out below
    // the wizard call must therefore run CreateActivePointMarkers again, or the calibration points
    // would stay without markers.
    current.ClearPointMarkers();
    v.calib.ClearPointMarkers();

    // Any result but "finished" counts as a cancel. The document's values have not been touched by
    // this command so far, so only the markers and the views need restoring.
    if (wizard->RunTabletCalibration(*this, v) != CALIB_WIZARD_FINISHED) {
        GetTabCalib().CreateActivePointMarkers(this);
        UpdateAllViews(nullptr, 0, nullptr);
        return;
    }

    CPlotixView* view = HookedView();
    // What a cancelled removal of log-axis objects puts back.
    const TabletCalibValues before = GatherCalibValues(*this);
    // Kept on its own because GatherCalibValues does not include this flag.
    const int calibChangedBefore = m_CalibChanged;

    CUndo* step = AddUndo(UNDO_TABLET_CALIBRATION, nullptr, view, nullptr);
    // Runs with the old axis types, so it must come before the assignment to GetTabCalib() below
    // overwrites them. The last argument is false here and true in the matching call for the new
    // axes.
    if (current.HasLogAxis()) m_DispList.CopyRealToLogical(current.m_XAxisType == AXIS_LOGARITHMIC, current.m_YAxisType == AXIS_LOGARITHMIC, false);
    if (!v.calib.m_TabletCalib) Passert(false);
    // Overwrites the current calibration in place instead of pushing another one, so the depth of
    // the calibration stack stays the same.
    GetTabCalib() = v.calib;
    TakeBackCalibValues(*this, v);
    m_CalibChanged = 1;
    // Has to follow the new limits and units, and has to precede TransformAll, which places the
    // objects with m_WorldToLog.
    RecalcTransforms(*this);

    CCalibrationObject& calib = GetTabCalib();
    // Tried only when the new calibration has a logarithmic axis; with a logarithmic X and a
    // linear Y the flags are true, false. A false result means that some objects do not fit such
    // axes, and the user is asked before they are removed.
    if (calib.HasLogAxis() && !m_DispList.CopyRealToLogical(calib.m_XAxisType == AXIS_LOGARITHMIC, calib.m_YAxisType == AXIS_LOGARITHMIC, true)) {
        const int answer = plotix_err::CErrorReporter::Instance().WarnMsg(
            plotix_err::CErrorReporter::STYLE_OKCANCEL, plotix_err::FmtMsg(plotix_err::MSG_LOG_AXIS_OBJECTS_REMOVED), nullptr,
            plotix_err::SourceName(__FILE__), __LINE__);
        if (answer == IDCANCEL) {
            // The project goes back to how it was before the command.
            m_DispList.DeselectAll();
            if (step) RevertLastUndo(view);
            // Written after the step is reverted, so that the values gathered beforehand have the
            // last word. The transforms are then recomputed from them.
            TakeBackCalibValues(*this, before);
            m_CalibChanged = calibChangedBefore;
            RecalcTransforms(*this);
            GetTabCalib().CreateActivePointMarkers(this);
            UpdateAllViews(nullptr, 0, nullptr);
            return;
        }
        // Into the step, so that Undo brings the objects back.
        DeleteSelected(step);
    }
    // Comes after the removal, so that only the objects that stay are transformed.
    m_DispList.TransformAll(m_WorldToLog, true, true);
    calib.CreateActivePointMarkers(this);
    RefreshViews();
    EnsureTabletActive();
}

void CPlotixDoc::OnUpdateTabletCalibration(CCmdUI* cmdUI)
{
    // The raster project test is made here and not in the command itself.
    cmdUI->Enable(GetTabletCalibWizard() && IsTabletAvailable() && m_RasterProject == 0);
}

// ---------------------------------------------------------------------------
// Change Projection

void CPlotixDoc::OnChangeProjection()
{
    ICalibDialogs* dialogs = GetCalibDialogs();
    if (!dialogs) return;
    CCalibrationObject chosen;
    // The dialog gets the current calibration as its starting point and puts the answer in a
    // separate object, so a cancel leaves the project as it was.
    if (!dialogs->RunCoordinateSystem(GetTabCalib(), chosen)) return;
    // Without objects there is nothing to convert, and the choice just sets the project's
    // defaults. With objects the new projection goes through SetNewProjection.
    if (m_DispList.IsEmpty())
        SetDefaultProjectionLimits(*this, chosen);
    else
        SetNewProjection(*this, chosen.GetProjCalib(), chosen.GetProjCalib().GetKind(), false, false);
}

void CPlotixDoc::OnUpdateChangeProjection(CCmdUI* cmdUI)
{
    const bool empty = m_DispList.IsEmpty();
    // A project with objects but no projection has nothing to convert from, so the command is off.
    // An empty project can always choose one, and the menu text then says so.
    cmdUI->Enable(GetCalibDialogs() && (GetTabCalib().GetProjCalib().HasProjection() || empty));
    if (empty) cmdUI->SetText(u"Set Default Projection");
}

// ---------------------------------------------------------------------------
// Project Settings

void CPlotixDoc::OnProjectSettings()
{
    IDigitizeTools* sheet = GetDigitizeTools();
    if (!sheet) return;
    IDocSettings& s = GetDocSettings();
    ProjectSettingsValues v;
    v.projectPath = s.GetSettingString(u"Settings", u"Project Path", u"");
    v.importPath = s.GetSettingString(u"Settings", u"Import Path", u"");
    v.bitmapPath = s.GetSettingString(u"Settings", u"Bitmap Path", u"");
    // Settings hold whole numbers, so the offset is stored in thousandths: the default 1000 is
    // shown as 1.0, and an entry of 1.25 is written back as 1250.
    v.circleOffset = s.GetSettingInt(u"Settings", u"Circle Offset", 1000) / 1000.0;
    v.circleThreePt = s.GetSettingInt(u"Settings", u"Circle ThreePt", 1);
    v.pageUnits = GetGlobalOptions().GetPageUnits();
    // The raw member, not GetUndoLevels(), which would turn a negative value into 0.
    v.undoLevels = m_UndoLevels;
    v.decimals = m_Decimal;
    v.lengthUnits = m_CalibUnits;
    v.areaUnits = m_AreaUnits;
    v.bitDispUnits = s.GetSettingInt(u"Settings", u"BitDispUnits", 1);
    v.allowUpdateCheck = s.GetSettingInt(u"Settings", u"AllowCheckForUpdatePeriodically", 1);
    v.allowAnnouncement = s.GetSettingInt(u"Settings", u"AllowAutoAnnouncement", 1);
    v.buttons = m_WintabButton;
    v.objBeep = s.GetSettingInt(u"Settings", u"ObjBeep", 1);
    v.vertBeep = s.GetSettingInt(u"Settings", u"VertBeep", 0);
    v.digIcon = s.GetSettingInt(u"Settings", u"DigIcon", 1034);
    v.autoSnapNodes = m_AutoSnapNodes;
    v.showLineNodes = m_ShowLineNodes;
    v.snapColor = m_SnapColor;
    v.snapTol = m_SnapTol;
    v.weedColor = m_WeedColor;
    v.vertexTol = m_VertexTol;
    v.showSnapCircles = m_ShowSnapCircles;
    v.showVertexCircles = m_ShowVertexCircles;
    v.line = m_DefLineAttr;
    v.fill = m_DefFillAttr;
    v.text = m_DefTextAttr;
    v.marker = m_DefMarkerAttr;

    // Everything up to here was copied into v, so a cancel has nothing to undo. The changes below
    // are made directly and open no undo step.
    if (!sheet->RunProjectSettings(*this, v)) return;

    // 1, 2: the folders ("Bitmap Path" is shown but not written back; the
    // bitmap library keeps no temporary folder of its own here)
    s.SetSettingString(u"Settings", u"Project Path", v.projectPath);
    s.SetSettingString(u"Settings", u"Import Path", v.importPath);
    // 3: the circle tool and the page units
    s.SetSettingInt(u"Settings", u"Circle Offset", static_cast<int>(v.circleOffset * 1000));
    s.SetSettingInt(u"Settings", u"Circle ThreePt", v.circleThreePt);
    // The page units belong to the global options and not to this document.
    GetGlobalOptions().SetPageUnits(v.pageUnits);
    // 4: undo levels, decimals, units and the tablet buttons
    m_UndoLevels = v.undoLevels;
    m_Decimal = v.decimals;
    m_CalibUnits = v.lengthUnits;
    // The projection calibration holds its own copy of the length unit; it must change together
    // with m_CalibUnits, or the two would disagree.
    GetTabCalib().GetProjCalib().SetDocUnits(v.lengthUnits);
    m_AreaUnits = v.areaUnits;
    m_WintabButton = v.buttons;
    // 5: the user's settings of the pages
    s.SetSettingInt(u"Settings", u"ObjBeep", v.objBeep);
    s.SetSettingInt(u"Settings", u"VertBeep", v.vertBeep);
    s.SetSettingInt(u"Settings", u"DigIcon", v.digIcon);
    s.SetSettingInt(u"Settings", u"BitDispUnits", v.bitDispUnits);
    s.SetSettingInt(u"Settings", u"AllowCheckForUpdatePeriodically", v.allowUpdateCheck);
    s.SetSettingInt(u"Settings", u"AllowAutoAnnouncement", v.allowAnnouncement);
    // 6: the tolerances, always
    m_AutoSnapNodes = v.autoSnapNodes;
    m_ShowLineNodes = v.showLineNodes;
    m_SnapColor = v.snapColor;
    m_SnapTol = v.snapTol;
    m_WeedColor = v.weedColor;
    m_VertexTol = v.vertexTol;
    m_ShowSnapCircles = v.showSnapCircles;
    m_ShowVertexCircles = v.showVertexCircles;
    // Takes only the document, so the new tolerances must already be in the members.
    UpdateTolerances(*this);
    // 7: the default attributes whose page was changed
    if (v.lineChanged) m_DefLineAttr = v.line;
    if (v.fillChanged) m_DefFillAttr = v.fill;
    if (v.textChanged) m_DefTextAttr = v.text;
    if (v.markerChanged) m_DefMarkerAttr = v.marker;
    // 8, 9: the registry copy, and the measures in the new units
    SaveSettings();
    m_DispList.RecalcAllMeasures();
    // 10 - 13: repaint, the property pane, modified, the data pane's columns
    CPlotixView* view = HookedView();
    // Needs both the hooks and a view; either can be absent, and the remaining steps still run.
    if (IDocViewHooks* hooks = GetDocViewHooks(); hooks && view) hooks->InvalidateLogicalRect(view, nullptr, true, 0);
    UpdateAllViews(view, 0, nullptr);
    if (CPropertyInspector* inspector = GetPropertyInspector()) {
        // Cleared first, so that the pane is filled afresh from the selection and does not keep
        // values shown in the old units.
        inspector->Clear();
        inspector->ShowSelection(m_DispList, view);
    }
    // Set after every OK, even when no value differs.
    SetModifiedFlag(TRUE);
    // Needs no view, unlike the repaint above, so it is tested separately.
    if (IDocViewHooks* hooks = GetDocViewHooks()) hooks->RefreshDataPane(this, true);
}

void CPlotixDoc::OnUpdateProjectSettings(CCmdUI* cmdUI) { cmdUI->Enable(GetDigitizeTools() != nullptr); }
