#include "ViewCommands.h"

#include "PlotixView.h"

#include "doc/Tool.h"

#include <mfcwnd/AfxRes.h>
#include <mfcwnd/CmdUI.h>

#include <map>
#include <utility>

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

// ---- tools and dialogs of the view's own commands

namespace {

PasteToolFactory g_pasteTool = nullptr;
SelectToolFactory g_selectTool = nullptr;
LayerChooser g_layerChooser = nullptr;
MarkerAttrEditor g_markerEditor = nullptr;

// Command ids of the view's table whose handlers other areas install.
constexpr std::pair<UINT, UINT> kDeferredRanges[] = {
    {9021, 9021}, {32782, 32782}, {33003, 33003}, {32836, 32836}, {32845, 32845}, {32847, 32858}, {32860, 32862}, {32864, 32865}, {32868, 32868},
    {32870, 32877}, {32884, 32884}, {32886, 32886}, {32934, 32934}, {32938, 32938}, {32958, 32960},
    {32970, 32970}, {32972, 32973}, {32996, 32997}, {33000, 33002}, {33023, 33024}, {33040, 33042},
    {33073, 33073}, {33076, 33076}, {33079, 33081}, {33083, 33083}, {33087, 33088},
    {33090, 33091}, {33103, 33104}, {33119, 33119},
};

}  // namespace

void SetPasteToolFactory(PasteToolFactory factory) { g_pasteTool = factory; }

CTool* CreatePasteTool()
{
    if (g_pasteTool) return g_pasteTool();
    return new CTool(ID_EDIT_PASTE);
}

void SetSelectToolFactory(SelectToolFactory factory) { g_selectTool = factory; }

CTool* CreateSelectTool()
{
    if (g_selectTool) return g_selectTool();
    return new CTool(ID_TOOL_SELECT);
}

void SetLayerChooser(LayerChooser chooser) { g_layerChooser = chooser; }
LayerChooser GetLayerChooser() { return g_layerChooser; }
void SetMarkerAttrEditor(MarkerAttrEditor editor) { g_markerEditor = editor; }
MarkerAttrEditor GetMarkerAttrEditor() { return g_markerEditor; }

bool IsDeferredViewCommand(UINT id)
{
    for (const auto& [first, last] : kDeferredRanges)
        if (first <= id && id <= last) return true;
    return false;
}
