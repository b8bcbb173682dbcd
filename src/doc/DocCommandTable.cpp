// The document's command table: the commands of its message map (saving,
// import, the digitizing tools, the project and calibration commands, the
// data commands and Grid Data).
#include "CommandTable.h"
#include "DocDialogs.h"
#include "DocImport.h"
#include "Tool.h"

#include <mfcwnd/AfxRes.h>

namespace {

// Wraps one menu position in the one-element list that a row's menus field takes, fixed to
// MENU_PROJECT. A slash in popup names a nested popup: "&Map/D&ata" puts the entry under Data
// inside Map. In text, the ampersand marks the mnemonic letter and the part after the tab is only
// the shortcut's label. Callers pass string literals, which live for the whole run.
std::vector<MenuPlace> Project(const char16_t* popup, int order, const char16_t* text)
{
    return {{MENU_PROJECT, popup, order, text}};
}

// Builds the rows that describe how each command is presented. A row holds no handler and no
// enabling rule: its id is the only link to the document's methods, such as OnUpdateGridData for
// ID_GRID_DATA, so changing an id here without the message map cuts the command off. A shortcut
// stands in two places that must agree: Save shows "Ctrl+S" through its menu text, while the key
// itself comes from keys with FCONTROL and 'S'.
std::vector<CommandRow> DocCommands()
{
    // Designated initializers must follow the declaration order of CommandRow, here id, status,
    // menus, keys, bar, picture; a field left out takes its default, so ID_SHOW_IMAGE, with only
    // id and status, gets no menu place, key or bar from this table. In status, the text before
    // the newline is the prompt and the text after it the short tip. Mnemonics must differ within
    // a popup, which is why Polyline uses l and Spline Polygon g while Polygon keeps P. Menu and
    // bar numbers are separate: Wrapped Polyline is 170 in Draw but 150 on the bar.
    return {
        // File
        {.id = ID_FILE_CLOSE, .status = u"Close the active project\nClose", .menus = Project(u"&File", 120, u"&Close")},
        {.id = ID_FILE_SAVE, .status = u"Save the active project\nSave", .menus = Project(u"&File", 130, u"&Save\tCtrl+S"),
         .keys = {{FCONTROL, 'S'}}, .bar = {BAR_STANDARD, 120}, .picture = "document-save"},
        {.id = ID_FILE_SAVE_AS, .status = u"Save the active project with a new name\nSave As",
         .menus = Project(u"&File", 140, u"Save &As..."), .picture = "document-save-as"},
        {.id = ID_FILE_IMPORT, .status = u"Import a file into the active project\nImport",
         .menus = Project(u"&File", 200, u"&Import...\tCtrl+I"), .keys = {{FCONTROL, 'I'}}},
        {.id = ID_FILE_SEND_MAIL, .status = u"Send the active document through electronic mail\nSend Mail",
         .menus = Project(u"&File", 320, u"Sen&d...")},
        // Draw: the digitizing tools
        {.id = ID_TOOL_SYMBOL, .status = u"Place point symbols\nSymbol", .menus = Project(u"&Draw", 110, u"&Symbol\tCtrl+T"),
         .keys = {{FCONTROL, 'T'}}, .bar = {BAR_DRAWING, 120}, .picture = ":/commands/symbol.svg"},
        {.id = ID_POLYGON_MARKER, .status = u"Place polygon markers\nPolygon Marker",
         .menus = Project(u"&Draw", 120, u"Polygon &Marker"), .picture = ":/commands/polygon-marker.svg"},
        {.id = ID_TOOL_POLYLINE, .status = u"Digitize a polyline\nPolyline",
         .menus = Project(u"&Draw", 130, u"Po&lyline\tCtrl+L"), .keys = {{FCONTROL, 'L'}}, .bar = {BAR_DRAWING, 130},
         .picture = ":/commands/polyline.svg"},
        {.id = ID_TOOL_POLYGON, .status = u"Digitize a polygon\nPolygon", .menus = Project(u"&Draw", 140, u"&Polygon\tCtrl+G"),
         .keys = {{FCONTROL, 'G'}}, .bar = {BAR_DRAWING, 140}, .picture = ":/commands/polygon.svg"},
        {.id = ID_TOOL_CIRCLE, .status = u"Draw a circle\nCircle", .menus = Project(u"&Draw", 150, u"&Circle"),
         .picture = ":/commands/circle.svg"},
        {.id = ID_TOOL_RECTANGLE, .status = u"Draw a rectangle\nRectangle", .menus = Project(u"&Draw", 160, u"&Rectangle"),
         .bar = {BAR_DRAWING, 160}, .picture = ":/commands/rectangle.svg"},
        {.id = ID_WRAPPED_POLYLINE, .status = u"Digitize a polyline that wraps at a range of values\nWrapped Polyline",
         .menus = Project(u"&Draw", 170, u"&Wrapped Polyline..."), .bar = {BAR_DRAWING, 150},
         .picture = ":/commands/wrapped-polyline.svg"},
        {.id = ID_SPLINE_POLYLINE, .status = u"Draw Spline Polyline\nSpline Polyline",
         .menus = Project(u"&Draw", 180, u"Spline Pol&yline"), .picture = ":/commands/spline-polyline.svg"},
        {.id = ID_SPLINE_POLYGON, .status = u"Draw Spline Polygon\nSpline Polygon",
         .menus = Project(u"&Draw", 190, u"Spline Poly&gon"), .picture = ":/commands/spline-polygon.svg"},
        {.id = ID_PROJECT_SETTINGS, .status = u"Change the settings of the project\nProject Settings",
         .menus = Project(u"&Draw", 300, u"Pro&ject Settings..."), .picture = "document-properties"},
        // Map: data, project and calibration
        {.id = ID_EDIT_ATTRIBUTE_FIELDS, .status = u"Modify the object data attribute properties\nData Attributes",
         .menus = Project(u"&Map/D&ata", 100, u"Edi&t Attribute Fields...")},
        {.id = ID_ASSIGN_ATTRIBUTES, .status = u"Assign data attribute information to objects\nAssign Attributes",
         .menus = Project(u"&Map/D&ata", 110, u"Assign &Attributes")},
        {.id = ID_ASSIGN_ELEVATIONS, .status = u"Specify a start and end line to specify elevation data\nSet Elevations",
         .menus = Project(u"&Map/D&ata", 120, u"Assign &Elevations...")},
        {.id = ID_PROJECT_LIMITS, .status = u"Change the limits and scale of the project\nProject Limits",
         .menus = Project(u"&Map", 310, u"Pro&ject Limits...")},
        {.id = ID_TABLET_CALIBRATION, .status = u"Calibrate the map on the digitizing tablet\nTablet Calibration",
         .menus = Project(u"&Map", 320, u"&Tablet Calibration...")},
        {.id = ID_CHANGE_PROJECTION, .status = u"Change the coordinate system of the project\nChange Projection",
         .menus = Project(u"&Map", 330, u"Change &Projection...")},
        {.id = ID_MAKE_REPORT, .status = u"Report on the project\nMake Report", .menus = Project(u"&Map", 400, u"&Make Report...")},
        {.id = ID_WARP_COLOR, .status = u"Change the default warping background color\nWarp Color",
         .menus = Project(u"&Map", 410, u"&Warp Color...")},
        {.id = ID_SHOW_IMAGE, .status = u"Show Image on Screen\nShow Image"},
        {.id = ID_GRID_DATA, .status = u"Create a Relievo Grid File from the point data\nGrid Data",
         .menus = Project(u"&Map/&Relievo", 110, u"&Grid Data"), .bar = {BAR_BOUNDARY, 410},
         .picture = ":/commands/grid-data.svg"},
    };
}

}  // namespace

// Nothing in the table is registered until this is called. Each call builds the rows afresh and
// hands them over under the name "doc", with the table's third member left empty.
void InstallDocCommandTable() { RegisterCommandTable(CommandTable{"doc", DocCommands(), {}}); }
