/*
 * Routes the view's bound commands through a table from command id to handler, and holds the
 * replaceable tool factories and dialogs. SetViewCommand fills the table and RouteViewCommand
 * looks ids up in it, returning FALSE for whatever it does not handle. CreatePasteTool and
 * CreateSelectTool fall back to a plain CTool when no factory is installed.
 */
#include "ViewCommands.h"

#include "PlotixView.h"

#include "doc/CommandTable.h"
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

// The table is built on first use, so binding works even from a static initializer in another
// source file.
std::map<UINT, Binding>& Bindings()
{
    static std::map<UINT, Binding> table;
    return table;
}

}  // namespace

void SetViewCommand(UINT id, ViewCommandFn run, ViewUpdateFn update)
{
    // A null run drops the update handler too; binding an id again replaces both.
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
    // With handlerInfo the caller only asks who would handle the command, so the target is filled
    // in and nothing runs.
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
    // a row of an area that binds its handler into the view; the view's
    // own rows, the document's and the application's have message maps
    for (const CommandTable& table : GetCommandTables()) {
        if (table.area == "view" || table.area == "doc" || table.area == "app") continue;
        // The first row with the id decides, even if later tables have it too.
        for (const CommandRow& row : table.rows)
            if (row.id == id) return row.run != nullptr;
    }
    return false;
}
