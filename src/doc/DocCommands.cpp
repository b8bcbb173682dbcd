#include "DocCommands.h"

#include "PlotixDoc.h"

#include <map>

namespace {

std::map<UINT, DocCommandHandler>& Handlers()
{
    static std::map<UINT, DocCommandHandler> handlers;
    return handlers;
}

}  // namespace

void SetDocCommandHandler(UINT id, DocCommandHandler handler)
{
    if (handler)
        Handlers()[id] = std::move(handler);
    else
        Handlers().erase(id);
}

bool RunDocCommandHandler(UINT id, CPlotixDoc& doc)
{
    const auto it = Handlers().find(id);
    if (it == Handlers().end()) return false;
    // A copy: the handler may replace itself while it runs.
    const DocCommandHandler handler = it->second;
    handler(doc);
    return true;
}

void CPlotixDoc::OnFileImport() { RunDocCommandHandler(ID_FILE_IMPORT, *this); }
