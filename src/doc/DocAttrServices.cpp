/*
 * Fetches the document anew through the virtual Document() on each call that needs one, so
 * overriding that method redirects these answers together, and each has a fallback for null.
 */
#include "DocAttrServices.h"

#include "GlobalOptions.h"
#include "PlotixDoc.h"

int CDocAttrServices::GetCurrentFileVersion() const
{
    const CPlotixDoc* doc = Document();
    return doc ? doc->GetFileVersion() : plotix::kCurrentFileVersion;
}

bool CDocAttrServices::HasDocument() const { return Document() != nullptr; }

int CDocAttrServices::GetDocLogPerInch() const
{
    const CPlotixDoc* doc = Document();
    return doc ? doc->m_LogPerInch : 1000000;
}

int CDocAttrServices::GetPageUnits() const { return GetGlobalOptions().GetPageUnits(); }

CSize CDocAttrServices::GetDisplayLogPerInch() const
{
    const CPlotixDoc* doc = Document();
    // The qualified name runs the base class's own answer, not this override again.
    return doc ? doc->GetDisplayLogPerInch() : plotix::IAttrServices::GetDisplayLogPerInch();
}

CPlotixDoc* CDocAttrServices::Document() const { return CPlotixDoc::GetCurrent(); }
