// Commands of the drawing view that areas above the view handle: an area
// binds its command ids at start-up, and the view routes them after the
// current tool's filter and before its message map and the document.
#pragma once

#include <winapi/wintypes.h>

class CPlotixView;
class CCmdUI;

using ViewCommandFn = void (*)(CPlotixView& view);
using ViewUpdateFn = void (*)(CPlotixView& view, CCmdUI& ui);

// Binds the command id to its handler and (optionally) its update
// handler; a null handler removes the binding.
void SetViewCommand(UINT id, ViewCommandFn run, ViewUpdateFn update = nullptr);

// Routes a command or an update of the view through the bindings; false
// when the id is not bound (or, for an update, has no update handler).
BOOL RouteViewCommand(CPlotixView& view, UINT id, int code, void* extra, void* handlerInfo);
