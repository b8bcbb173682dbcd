/*
 * Answers questions about image display from the global options, the environment and the current
 * document, which is looked up again on each call that needs it.
 */
#include "DocImageServices.h"

#include "GlobalOptions.h"
#include "PlotixDoc.h"

#include "calib/CalibrationObject.h"

#include <plotix_util/Environment.h>

COLORREF CDocImageServices::GetWarpColor() const { return GetGlobalOptions().GetWarpColor(); }

bool CDocImageServices::ShowImagesOnScreen() const
{
    const CPlotixDoc* doc = Document();
    // Without a document images count as shown; otherwise the flag that OnShowImage flips decides.
    return !doc || doc->m_ShowImages != 0;
}

CRect CDocImageServices::GetPageRect() const
{
    const CPlotixDoc* doc = Document();
    return doc ? doc->GetPageRect() : CRect();
}

bool CDocImageServices::GeographicToProjected(DPoint2* pts, int count)
{
    CPlotixDoc* doc = Document();
    // With no document this answers false and leaves the points unconverted.
    return doc && doc->GetTabCalib().GetProjCalib().GeographicToProjected(pts, count);
}

bool CDocImageServices::IsProgrammerEnvironment() const { return plotix_util::IsProgrammerEnvironment(); }

CPlotixDoc* CDocImageServices::Document() const { return CPlotixDoc::GetCurrent(); }
