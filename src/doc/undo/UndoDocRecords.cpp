/*
 * Saves and restores document and view state for undo: zoom, project limits, tablet calibration
 * and window colour. A record holds the state from before a change; Undo first gives the redo step
 * a record of the state at that moment, then writes the saved one back. The order matters, since
 * the restore overwrites what the inverse has to keep. These records are about no location, so the
 * base gets null.
 */
#include "UndoDocRecords.h"

#include "doc/AppRegistry.h"
#include "doc/DocHooks.h"
#include "doc/PlotixDoc.h"
#include "doc/ProjectLimits.h"

#include <plotix_err/ErrorReporter.h>

CUndoZoom::CUndoZoom(CPlotixView* view) : CUndoRecord(nullptr)
{
    // Without hooks the members keep their defaults, zoom 1.0 and origin 0, 0.
    if (IDocViewHooks* hooks = GetDocViewHooks()) hooks->GetZoomState(view, m_OriginX, m_OriginY, m_Zoom);
}

CUndoZoom::CUndoZoom(double zoom, int originX, int originY)
    : CUndoRecord(nullptr), m_Zoom(zoom), m_OriginX(originX), m_OriginY(originY)
{
}

bool CUndoZoom::Undo(CPlotixView* pView, CUndo* redo)
{
    Passert(pView);
    if (redo) redo->AddRecord(new CUndoZoom(pView));
    if (IDocViewHooks* hooks = GetDocViewHooks()) hooks->SetZoom(pView, m_OriginX, m_OriginY, m_Zoom);
    return true;
}

CUndoProjLimits::CUndoProjLimits(CPlotixDoc& doc) : CUndoRecord(nullptr), m_State(doc.GetLimitsState()), m_Doc(doc)
{
}

bool CUndoProjLimits::Undo(CPlotixView*, CUndo* redo)
{
    if (redo) redo->AddProjLimitsRecord(m_Doc);
    // Objects keep their world positions on the restored page.
    const DMat2 toWorld = m_Doc.GetLogicalToWorldMatrix();
    m_Doc.SetLimitsState(m_State);
    // The page, transforms and tolerances of the restored limits (the views
    // take the page's size from here).
    RecalcTransforms(m_Doc);
    // Points go from logical to world by the old matrix and back by the new one, so toWorld is
    // read before SetLimitsState and the second matrix only after RecalcTransforms.
    m_Doc.m_DispList.RetransformAll(toWorld, m_Doc.GetWorldToLogicalMatrix());
    m_Doc.SetModifiedFlag(TRUE);
    return true;
}

CUndoCalibration::CUndoCalibration(const CCalibrationObject& calib) : CUndoRecord(nullptr), m_Calib(calib) {}

bool CUndoCalibration::Undo(CPlotixView*, CUndo* redo)
{
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    Passert(doc);
    CCalibrationObject& active = doc->GetTabCalib();
    if (redo) redo->AddRecord(new CUndoCalibration(active));
    active = m_Calib;
    return true;
}

CUndoReProject::CUndoReProject(CPlotixDoc& doc)
    : CUndoRecord(nullptr), m_Calib(doc.GetTabCalib()), m_State(doc.GetLimitsState()), m_Doc(doc)
{
}

bool CUndoReProject::Undo(CPlotixView*, CUndo* redo)
{
    if (redo) redo->AddRecord(new CUndoReProject(m_Doc));
    // The objects are restored by the records between the two of these.
    m_Doc.SetLimitsState(m_State);
    m_Doc.GetTabCalib() = m_Calib;
    return true;
}

CUndoPlotColor::CUndoPlotColor(const shr::Color4b& color) : CUndoRecord(nullptr), m_Color(color) {}

bool CUndoPlotColor::Undo(CPlotixView*, CUndo* redo)
{
    DWORD current = 0;
    // The current colour comes from the stored setting, not from a view; when the read returns
    // false, the redo step gets no colour record.
    if (ReadRegistryValue(u"Settings", u"Window ColorRGBA", &current, sizeof current) && redo) {
        shr::Color4b now;
        now.SetRGBA(current);
        redo->AddRecord(new CUndoPlotColor(now));
    }
    const DWORD rgba = m_Color.GetRGBA();
    WriteRegistryValue(u"Settings", u"Window ColorRGBA", &rgba, sizeof rgba);
    CPlotixDoc* pDoc = CPlotixDoc::GetCurrent();
    // The setting is stored even without a document, and true lets the walk of the step go on.
    if (!pDoc) return true;
    if (IDocViewHooks* hooks = GetDocViewHooks())
        hooks->ForEachView(
            *pDoc,
            [](CPlotixView* v, void* ctx) {
                if (IDocViewHooks* h = GetDocViewHooks()) h->SetWindowColor(v, *static_cast<const shr::Color4b*>(ctx));
            },
            &m_Color);
    pDoc->UpdateAllViews(nullptr, 0, nullptr);
    return true;
}
