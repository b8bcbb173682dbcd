/*
 * Holds the single installed import handler and passes the document's import command to it.
 */
#include "DocImport.h"

#include "PlotixDoc.h"

namespace {
IDocImport* g_import = nullptr;
}

// The caller keeps ownership; null switches the command off again.
void SetDocImport(IDocImport* import) { g_import = import; }

IDocImport* GetDocImport() { return g_import; }

void CPlotixDoc::OnFileImport()
{
    if (IDocImport* import = GetDocImport()) import->RunImport(*this);
}
