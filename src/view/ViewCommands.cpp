#include "ViewCommands.h"

#include "PlotixView.h"

#include <mfcwnd/CmdUI.h>

#include <map>

namespace {

struct Binding {
    ViewCommandFn run = nullptr;
    ViewUpdateFn update = nullptr;
};

std::map<UINT, Binding>& Bindings()
{
    static std::map<UINT, Binding> table;
    return table;
}

}  // namespace

void SetViewCommand(UINT id, ViewCommandFn run, ViewUpdateFn update)
{
    if (!run)
        Bindings().erase(id);
    else
        Bindings()[id] = Binding{run, update};
}

BOOL RouteViewCommand(CPlotixView& view, UINT id, int code, void* extra, void* handlerInfo)
{
    const auto it = Bindings().find(id);
    if (it == Bindings().end()) return FALSE;
    if (code == CN_UPDATE_COMMAND_UI) {
        auto* ui = static_cast<CCmdUI*>(extra);
        if (!it->second.update || !ui) return FALSE;
        it->second.update(view, *ui);
        return TRUE;
    }
    if (code != CN_COMMAND) return FALSE;
    if (handlerInfo) {
        static_cast<AFX_CMDHANDLERINFO*>(handlerInfo)->pTarget = &view;
        return TRUE;
    }
    it->second.run(view);
    return TRUE;
}
