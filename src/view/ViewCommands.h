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

// ---- tools and dialogs of the view's own commands, installed from above

class CTool;
class CMarkerAttr;
class CString;

// The tool that holds the cursor while Paste waits for its point.
using PasteToolFactory = CTool* (*)();
void SetPasteToolFactory(PasteToolFactory factory);
// The installed paste tool; a plain tool of the Paste id without one.
CTool* CreatePasteTool();

// The select tool at the bottom of the tool stack (the standard tool of
// type 0); a plain tool of the Select id without one.
using SelectToolFactory = CTool* (*)();
void SetSelectToolFactory(SelectToolFactory factory);
CTool* CreateSelectTool();

// Asks for the target layer of Move to Another Layer over the view; false
// when the operator cancels.
using LayerChooser = bool (*)(CPlotixView& view, BYTE& layer);
void SetLayerChooser(LayerChooser chooser);
LayerChooser GetLayerChooser();

// Edits a symbol attribute on the attribute sheet's symbol page alone,
// titled with the caption; false when the operator cancels.
using MarkerAttrEditor = bool (*)(CMarkerAttr& attr, const CString& caption);
void SetMarkerAttrEditor(MarkerAttrEditor editor);
MarkerAttrEditor GetMarkerAttrEditor();

// Whether the id is a command whose work another area does in the view
// (the tools', spatial editing's and the io area's rows of the registered
// command tables that have a handler): such a command stays disabled until
// its area binds it.
bool IsDeferredViewCommand(UINT id);

// Commands of the view's own table (menu texts of the project menu).
enum ViewCommandId : UINT {
    ID_ZOOM_SELECTED = 32813,          // "&Selected\tCtrl+L"
    ID_ZOOM_FULL_EXTENTS = 32814,      // "Full E&xtents"
    ID_VIEW_REDRAW = 32816,            // "&Redraw\tF5"
    ID_VIEW_AUTO_REDRAW = 32817,       // no menu item
    ID_EDIT_DELETE = 32819,            // "&Delete\tDelete"
    ID_EDIT_SELECT_ALL_OBJECTS = 32820,  // "Select &All\t Ctrl+A"
    ID_EDIT_DESELECT_ALL = 32821,      // "D&eselect All\tCtrl+Shift+A"
    ID_CALIBRATION_MARKER = 32822,     // "Cal&ibration Marker..."
    ID_EDIT_PROPERTIES = 32827,        // "&Properties"
    ID_MOVE_TO_FRONT = 32829,          // "Move to &Front\tShift+PgUp"
    ID_MOVE_TO_BACK = 32830,           // "Move to &Back\tShift+PgDn"
    ID_MOVE_FORWARD = 32831,           // "Move For&ward\tCtrl+PgUp"
    ID_MOVE_BACKWARD = 32832,          // "Move Bac&kward\tCtrl+PgDn"
    ID_MOVE_TO_LAYER = 32833,          // "Move to &Another Layer\tCtrl+K"
    ID_REPLICATE = 32834,              // "Re&plicate"
    ID_INVERT_SELECTION = 32882,       // "&Invert Selection"
    ID_PLOT_COLOR = 32923,             // "&Change Plot Color..."
    ID_GRATICULE_GRID = 32954,         // "&Graticule and Grid..."
    ID_ALIGN_LEFT = 33010,             // "&Left" .. "&Bottom": 33010-33015
    ID_ALIGN_BOTTOM = 33015,
    ID_ALIGN_SPARE_FIRST = 33016,      // no menu items: 33016-33018 do nothing
    ID_ALIGN_SPARE_LAST = 33018,
    ID_ALIGN_TOP_OF_TWO = 33019,       // no menu item
    ID_ZOOM_TIMES_TWO = 33097,         // Ctrl with plus
    ID_ZOOM_HALF = 33099,              // Ctrl with minus
};
