// The view's command table: the commands of the main frame (help, web
// pages, panes, looks), of the application base (new, open, print set-up,
// recent files) and of the plot view's own message map (edit, arrange,
// zoom, image and map commands), with the pop-ups of the program's menus
// and of the view's context menus, and the strings the frame shows.
#include "ViewResources.h"

#include "CommandResources.h"
#include "DockLayerManager.h"
#include "MainFrm.h"
#include "ViewCommands.h"
#include "ViewExport.h"
#include "ViewImageCommands.h"
#include "ViewOnlineMaps.h"
#include "ZoomTool.h"

#include "doc/Tablet.h"
#include "doc/Tool.h"

#include <mfcwnd/AfxRes.h>
#include <mfcwnd/ResourceTables.h>

namespace {

// The pop-ups of the menus. The frame's menu (no project) holds File, View
// and Help; the project's menu all of them.
std::vector<MenuPopupPlace> Popups()
{
    // Each entry gives a menu id, the path of the pop-up and its order number. A slash in the path
    // puts one pop-up inside another; here a parent is listed before its child. The numbers count
    // only within one parent: &View/&Zoom and &Draw both have 400 without a clash, since one lies
    // in View and the other on the menu bar. The rows below name their pop-up by the same text,
    // ampersands included, so a path changed here has to be changed in the rows that use it.
    std::vector<MenuPopupPlace> popups = {
        {MENU_PROJECT, u"&File", 100},
        {MENU_PROJECT, u"&Edit", 200},
        {MENU_PROJECT, u"&View", 300},
        {MENU_PROJECT, u"&View/&Zoom", 400},
        {MENU_PROJECT, u"&Draw", 400},
        {MENU_PROJECT, u"&Draw/Change Bo&undary Type", 450},
        {MENU_PROJECT, u"&Draw/E&dit Boundaries", 460},
        {MENU_PROJECT, u"&Arrange", 500},
        {MENU_PROJECT, u"&Arrange/&Align Objects", 200},
        {MENU_PROJECT, u"&Map", 600},
        {MENU_PROJECT, u"&Map/D&ata", 200},
        {MENU_PROJECT, u"&Map/&Relievo", 500},
        {MENU_PROJECT, u"&Image", 700},
        {MENU_PROJECT, u"&Image/C&lip Image", 510},
        {MENU_PROJECT, u"&Window", 800},
        {MENU_PROJECT, u"&Help", 900},
        {MENU_FRAME, u"&File", 100},
        {MENU_FRAME, u"&View", 300},
        {MENU_FRAME, u"&Help", 900},
        {MENU_VIEW_CONTEXT, u"View", 100},
        {MENU_SELECTION_CONTEXT, u"Selection", 100},
        {CDocLayerManager::kMenuId, u"Layer", 100},
    };
    // These three are wanted in both menus, so the loop adds six entries to the 22 above. Their
    // numbers share the scale of the items beside them: Look's 110 falls between Toolbars at 100
    // and Data Manager at 200, and the web and feedback pop-ups at 200 and 210 fall between
    // Tutorial at 110 and Wintab Info at 220.
    for (UINT menu : {MENU_PROJECT, MENU_FRAME}) {
        popups.push_back({menu, u"&View/&Look", 110});
        popups.push_back({menu, u"&Help/&Vantrel Software on the Web", 200});
        popups.push_back({menu, u"&Help/&Feedback", 210});
    }
    return popups;
}

// An item in the same place of both the frame's and the project's menu.
std::vector<MenuPlace> Both(const char16_t* popup, int order, const char16_t* text)
{
    // The two places differ only in the menu id, so an item keeps one text and one number whether
    // a project is open or not. The callers here pass string literals, which live as long as the
    // program, so the pointers stay valid however long the rows are kept.
    return {{MENU_FRAME, popup, order, text}, {MENU_PROJECT, popup, order, text}};
}

// Makes the one-place list for an item of the project's menu alone. Rows that also appear in a
// context menu write their list out instead, because each place there has its own order number.
std::vector<MenuPlace> Project(const char16_t* popup, int order, const char16_t* text)
{
    return {{MENU_PROJECT, popup, order, text}};
}

// Commands offered with or without an open project: the rows that have menu places take them from
// Both. The three without places still have a use: ID_HELP and ID_CONTEXT_HELP carry the F1 and
// Shift+F1 keys, and ID_TOOLBAR_CUSTOMIZE supplies its text.
std::vector<CommandRow> FrameRows()
{
    // Designated initializers have to follow the order in which CommandRow declares its fields.
    // The status text holds two parts split by a newline, the long one for the status bar and the
    // short one for the tooltip. What follows the tab in a menu text is only shown beside the
    // item; the shortcut itself comes from keys. For New, the label says Ctrl+N and {FCONTROL,
    // 'N'} binds it, so a change to one needs the same change to the other.
    return {
        // File (the application base; the document saves and closes)
        {.id = ID_FILE_NEW, .status = u"Create a new project\nNew", .menus = Both(u"&File", 100, u"&New\tCtrl+N"),
         .keys = {{FCONTROL, 'N'}}, .bar = {BAR_STANDARD, 100}, .picture = "document-new"},
        {.id = ID_FILE_OPEN, .status = u"Open an existing project\nOpen",
         .menus = Both(u"&File", 110, u"&Open...\tCtrl+O"), .keys = {{FCONTROL, 'O'}}, .bar = {BAR_STANDARD, 110},
         .picture = "document-open"},
        {.id = ID_FILE_PRINT_SETUP, .status = u"Change the printer and printing options\nPrint Setup",
         .menus = Both(u"&File", 310, u"Print Set&up..."), .picture = "document-page-setup"},
        {.id = ID_FILE_MRU_FILE1, .status = u"Open this project", .menus = Both(u"&File", 400, u"Recent File")},
        {.id = ID_APP_EXIT, .status = u"Quit the application; prompts to save projects\nExit",
         .menus = Both(u"&File", 500, u"E&xit"), .picture = "application-exit"},
        // View: the bars, looks and panes
        {.id = ID_VIEW_TOOLBARS, .status = u"Show or hide the toolbars\nToolbars",
         .menus = Both(u"&View", 100, u"&Toolbars")},
        {.id = ID_LOOK_BLUE, .status = u"Blue look\nBlue", .menus = Both(u"&View/&Look", 100, u"Blue")},
        {.id = ID_LOOK_BLACK, .status = u"Black look\nBlack", .menus = Both(u"&View/&Look", 110, u"Black")},
        {.id = ID_LOOK_SILVER, .status = u"Silver look\nSilver", .menus = Both(u"&View/&Look", 120, u"Silver")},
        {.id = ID_FOCUS_DATA_PANE, .status = u"Go to the Data Manager\nData Manager",
         .menus = Both(u"&View", 200, u"&Data Manager\tAlt+F11"), .keys = {{FALT, VK_F11}}},
        {.id = ID_FOCUS_PROPERTY_PANE, .status = u"Go to the Property Manager\nProperty Manager",
         .menus = Both(u"&View", 210, u"&Property Manager\tAlt+Enter"), .keys = {{FALT, VK_RETURN}}},
        {.id = ID_FOCUS_LAYER_PANE, .status = u"Go to the Layer Manager\nLayer Manager",
         .menus = Both(u"&View", 220, u"&Layer Manager\tAlt+F7"), .keys = {{FALT, VK_F7}}},
        {.id = ID_FOCUS_COORD_PANE, .status = u"Go to the Coordinate Manager\nCoordinate Manager",
         .menus = Both(u"&View", 230, u"&Coordinate Manager\tAlt+F9"), .keys = {{FALT, VK_F9}}},
        {.id = ID_RESET_WINDOWS, .status = u"Put the bars and panes back in their first places at the next start\nReset Windows",
         .menus = Both(u"&View", 300, u"Reset &Windows")},
        {.id = ID_TOOLBAR_CUSTOMIZE, .status = u"Customize the toolbars\nCustomize"},
        // Help
        {.id = ID_HELP_INDEX, .status = u"List Help topics\nHelp Topics", .menus = Both(u"&Help", 100, u"&Contents"),
         .picture = "help-contents"},
        {.id = ID_HELP_TUTORIAL, .status = u"Open the tutorial\nTutorial", .menus = Both(u"&Help", 110, u"&Tutorial")},
        {.id = ID_HELP, .status = u"Display help for current task or command\nHelp", .keys = {{0, VK_F1}},
         .picture = "help-browser"},
        {.id = ID_CONTEXT_HELP, .status = u"Display help for clicked on buttons, menus and windows\nHelp",
         .keys = {{FSHIFT, VK_F1}}},
        {.id = ID_WEB_FAQ, .status = u"Frequently asked questions on the web\nFAQ",
         .menus = Both(u"&Help/&Vantrel Software on the Web", 100, u"Frequently Asked &Questions")},
        {.id = ID_WEB_HOME_PAGE, .status = u"The maker's home page\nHome Page",
         .menus = Both(u"&Help/&Vantrel Software on the Web", 110, u"&Vantrel Software Home Page")},
        {.id = ID_WEB_PRODUCT_PAGE, .status = u"The product's page\nProduct Page",
         .menus = Both(u"&Help/&Vantrel Software on the Web", 120, u"&Plotix Product Page")},
        {.id = ID_WEB_KNOWLEDGE_BASE, .status = u"The knowledge base on the web\nKnowledge Base",
         .menus = Both(u"&Help/&Vantrel Software on the Web", 130, u"&Knowledge Base")},
        {.id = ID_FEEDBACK_PROBLEM, .status = u"Report a problem by e-mail\nProblem Report",
         .menus = Both(u"&Help/&Feedback", 100, u"&Problem Report")},
        {.id = ID_FEEDBACK_SUGGESTIONS, .status = u"Send suggestions by e-mail\nSuggestions",
         .menus = Both(u"&Help/&Feedback", 110, u"&Suggestions")},
        {.id = ID_FEEDBACK_INFORMATION, .status = u"Ask for information by e-mail\nInformation Request",
         .menus = Both(u"&Help/&Feedback", 120, u"&Information Request")},
        {.id = ID_WINTAB_INFO, .status = u"View Wintab Information\nWintab Info",
         .menus = Both(u"&Help", 220, u"&Wintab Info")},
    };
}

// Commands that work on an open project, so none of these rows has a place in the frame's menu.
// The order numbers interleave with those of FrameRows: the project's File menu gets New 100, Open
// 110, Export 210, Download 220, Print 300, Print Setup 310, the recent files 400 and Exit 500. A
// new item has to pick its number with both functions in view.
std::vector<CommandRow> ViewRows()
{
    // Menu and bar numbers are independent: Undo is 100 in the Edit menu but 300 on the standard
    // bar, behind Cut, Copy and Paste. Modifiers tell keys apart: plain Delete deletes while
    // Shift+Delete cuts. Ctrl with the numeric pad's plus or minus sends ID_ZOOM_TIMES_TWO or
    // ID_ZOOM_HALF, rows with no menu place, and not the ids of the Zoom In and Zoom Out items.
    // The align ids count up from ID_ALIGN_LEFT, +1 for centre to +4 for middle, so those values
    // must stay reserved for them.
    return {
        // File
        {.id = ID_FILE_PRINT, .status = u"Print the active document\nPrint",
         .menus = Project(u"&File", 300, u"&Print...\tCtrl+P"), .keys = {{FCONTROL, 'P'}}, .bar = {BAR_STANDARD, 400},
         .picture = "document-print"},
        {.id = ID_FILE_EXPORT, .status = u"Export\nExport", .menus = Project(u"&File", 210, u"&Export...\tCtrl+E"),
         .keys = {{FCONTROL, 'E'}}},
        {.id = ID_DOWNLOAD_ONLINE_MAPS, .status = u"Download online maps\nDownload online maps",
         .menus = Project(u"&File", 220, u"Download online maps")},
        // Edit
        {.id = ID_EDIT_UNDO, .status = u"Undo the last action\nUndo", .menus = Project(u"&Edit", 100, u"&Undo\tCtrl+Z"),
         .keys = {{FCONTROL, 'Z'}, {FALT, VK_BACK}}, .bar = {BAR_STANDARD, 300}, .picture = "edit-undo"},
        {.id = ID_EDIT_REDO, .status = u"Redo the previously undone action\nRedo",
         .menus = Project(u"&Edit", 110, u"&Redo\tCtrl+Y"), .keys = {{FCONTROL, 'Y'}}, .bar = {BAR_STANDARD, 310},
         .picture = "edit-redo"},
        {.id = ID_EDIT_CUT, .status = u"Cut the selection and put it on the Clipboard\nCut",
         .menus = {{MENU_PROJECT, u"&Edit", 200, u"Cu&t\tCtrl+X"}, {MENU_SELECTION_CONTEXT, u"Selection", 100, u"Cu&t\tCtrl+X"}},
         .keys = {{FCONTROL, 'X'}, {FSHIFT, VK_DELETE}}, .bar = {BAR_STANDARD, 200}, .picture = "edit-cut"},
        {.id = ID_EDIT_COPY, .status = u"Copy the selection and put it on the Clipboard\nCopy",
         .menus = {{MENU_PROJECT, u"&Edit", 210, u"&Copy\tCtrl+C"}, {MENU_SELECTION_CONTEXT, u"Selection", 110, u"&Copy\tCtrl+C"}},
         .keys = {{FCONTROL, 'C'}, {FCONTROL, VK_INSERT}}, .bar = {BAR_STANDARD, 210}, .picture = "edit-copy"},
        {.id = ID_EDIT_PASTE, .status = u"Insert Clipboard contents\nPaste",
         .menus = {{MENU_PROJECT, u"&Edit", 220, u"&Paste\tCtrl+V"}, {MENU_VIEW_CONTEXT, u"View", 100, u"&Paste\tCtrl+V"}},
         .keys = {{FCONTROL, 'V'}, {FSHIFT, VK_INSERT}}, .bar = {BAR_STANDARD, 220}, .picture = "edit-paste"},
        {.id = ID_EDIT_DELETE, .status = u"Delete the selected objects\nDelete",
         .menus = {{MENU_PROJECT, u"&Edit", 230, u"&Delete\tDelete"}, {MENU_SELECTION_CONTEXT, u"Selection", 120, u"&Delete\tDelete"}},
         .keys = {{0, VK_DELETE}}, .picture = "edit-delete"},
        {.id = ID_EDIT_SELECT_ALL_OBJECTS, .status = u"Select all objects\nSelect All",
         .menus = {{MENU_PROJECT, u"&Edit", 300, u"Select &All\t Ctrl+A"}, {MENU_VIEW_CONTEXT, u"View", 110, u"Select &All\t Ctrl+A"}},
         .keys = {{FCONTROL, 'A'}, {0, VK_F2}}, .bar = {BAR_IMAGE, 100}, .picture = "edit-select-all"},
        {.id = ID_EDIT_DESELECT_ALL, .status = u"Deselect all objects\nDeselect All",
         .menus = {{MENU_PROJECT, u"&Edit", 310, u"D&eselect All\tCtrl+Shift+A"},
                   {MENU_SELECTION_CONTEXT, u"Selection", 300, u"D&eselect All\tCtrl+Shift+A"}},
         .keys = {{FCONTROL | FSHIFT, 'A'}}, .bar = {BAR_IMAGE, 110}, .picture = ":/commands/deselect-all.svg"},
        {.id = ID_INVERT_SELECTION, .status = u"Select what is not selected\nInvert Selection",
         .menus = Project(u"&Edit", 320, u"&Invert Selection")},
        {.id = ID_REPLICATE, .status = u"Copy the selected objects in place\nReplicate",
         .menus = Project(u"&Edit", 400, u"Re&plicate")},
        {.id = ID_MOVE_TO_LAYER, .status = u"Move the selected objects to another layer\nMove to Layer",
         .menus = {{MENU_PROJECT, u"&Edit", 410, u"Move to &Another Layer\tCtrl+K"},
                   {MENU_SELECTION_CONTEXT, u"Selection", 220, u"Move to &Another Layer\tCtrl+K"}},
         .keys = {{FCONTROL, 'K'}}},
        {.id = ID_EDIT_PROPERTIES, .status = u"Show the properties of the selected objects\nProperties",
         .menus = {{MENU_SELECTION_CONTEXT, u"Selection", 310, u"&Properties"}}, .picture = "document-properties"},
        // View
        {.id = ID_TOOL_ZOOM_IN, .status = u"View drawing at twice the current scale\nZoom In",
         .menus = Project(u"&View/&Zoom", 100, u"&In\tCtrl++"), .bar = {BAR_VIEW, 100}, .picture = "zoom-in"},
        {.id = ID_TOOL_ZOOM_OUT, .status = u"View drawing at half the current scale\nZoom Out",
         .menus = Project(u"&View/&Zoom", 110, u"&Out\tCtrl+-"), .bar = {BAR_VIEW, 110}, .picture = "zoom-out"},
        {.id = ID_ZOOM_RECT, .status = u"Zoom to the user created rectangle\nZoom Rect",
         .menus = Project(u"&View/&Zoom", 120, u"&Rectangle"), .bar = {BAR_VIEW, 120},
         .picture = ":/commands/zoom-rect.svg"},
        {.id = ID_ZOOM_REALTIME, .status = u"Zoom in by dragging up, and zoom out by dragging down\nZoom Realtime",
         .menus = Project(u"&View/&Zoom", 130, u"Zoom Real&time"), .bar = {BAR_VIEW, 130},
         .picture = ":/commands/zoom-realtime.svg"},
        // Ctrl+L is the polyline tool's (the document's table comes first)
        {.id = ID_ZOOM_SELECTED, .status = u"Zoom to the selected objects\nZoom Selected",
         .menus = Project(u"&View/&Zoom", 200, u"&Selected"), .picture = ":/commands/zoom-selected.svg"},
        {.id = ID_ZOOM_TIMES_TWO, .status = u"View drawing at twice the current scale\nZoom x2", .keys = {{FCONTROL, VK_ADD}}},
        {.id = ID_ZOOM_HALF, .status = u"View drawing at half the current scale\nZoom /2", .keys = {{FCONTROL, VK_SUBTRACT}}},
        {.id = ID_ZOOM_FULL_EXTENTS, .status = u"Zoom to the whole drawing\nFull Extents",
         .menus = {{MENU_PROJECT, u"&View", 410, u"Full E&xtents"}, {MENU_VIEW_CONTEXT, u"View", 300, u"Full E&xtents"}},
         .picture = "zoom-fit-best"},
        {.id = ID_VIEW_REDRAW, .status = u"Redraw the view\nRedraw",
         .menus = {{MENU_PROJECT, u"&View", 430, u"&Redraw\tF5"}, {MENU_VIEW_CONTEXT, u"View", 310, u"&Redraw\tF5"}},
         .keys = {{0, VK_F5}}, .picture = "view-refresh"},
        {.id = ID_VIEW_AUTO_REDRAW, .status = u"Auto Redraw"},
        {.id = ID_PLOT_COLOR, .status = u"Change the background colour of the plot\nPlot Color",
         .menus = Project(u"&View", 500, u"&Change Plot Color...")},
        {.id = ID_TOOL_SELECT, .status = u"Select, move and size objects\nSelect", .bar = {BAR_DRAWING, 100},
         .picture = ":/commands/select.svg"},
        {.id = ID_ACTIVATE_TABLET, .status = u"Switch the digitizing tablet on or off\nActivate Tablet",
         .menus = Project(u"&Draw", 200, u"&Activate Tablet\tF9"), .keys = {{0, VK_F9}},
         .picture = ":/commands/tablet.svg"},
        // Arrange
        {.id = ID_MOVE_TO_FRONT, .status = u"Move the selected objects to the front\nMove to Front",
         .menus = {{MENU_PROJECT, u"&Arrange", 100, u"Move to &Front\tShift+PgUp"},
                   {MENU_SELECTION_CONTEXT, u"Selection", 200, u"Move to &Front\tShift+PgUp"}},
         .keys = {{FSHIFT, VK_PRIOR}}, .bar = {BAR_ARRANGE, 100}, .picture = "go-top"},
        {.id = ID_MOVE_TO_BACK, .status = u"Move the selected objects to the back\nMove to Back",
         .menus = {{MENU_PROJECT, u"&Arrange", 110, u"Move to &Back\tShift+PgDn"},
                   {MENU_SELECTION_CONTEXT, u"Selection", 210, u"Move to &Back\tShift+PgDn"}},
         .keys = {{FSHIFT, VK_NEXT}}, .bar = {BAR_ARRANGE, 110}, .picture = "go-bottom"},
        {.id = ID_MOVE_FORWARD, .status = u"Move the selected object one step forward\nMove Forward",
         .menus = Project(u"&Arrange", 120, u"Move For&ward\tCtrl+PgUp"), .keys = {{FCONTROL, VK_PRIOR}},
         .bar = {BAR_ARRANGE, 120}, .picture = "go-up"},
        {.id = ID_MOVE_BACKWARD, .status = u"Move the selected object one step backward\nMove Backward",
         .menus = Project(u"&Arrange", 130, u"Move Bac&kward\tCtrl+PgDn"), .keys = {{FCONTROL, VK_NEXT}},
         .bar = {BAR_ARRANGE, 130}, .picture = "go-down"},
        {.id = ID_ALIGN_LEFT, .status = u"Align the selected objects on their left edges\nAlign Left",
         .menus = Project(u"&Arrange/&Align Objects", 100, u"&Left"), .picture = "format-justify-left"},
        {.id = ID_ALIGN_LEFT + 1, .status = u"Align the selected objects on their centres\nAlign Center",
         .menus = Project(u"&Arrange/&Align Objects", 110, u"&Center"), .picture = "format-justify-center"},
        {.id = ID_ALIGN_LEFT + 2, .status = u"Align the selected objects on their right edges\nAlign Right",
         .menus = Project(u"&Arrange/&Align Objects", 120, u"&Right"), .picture = "format-justify-right"},
        {.id = ID_ALIGN_LEFT + 3, .status = u"Align the selected objects on their top edges\nAlign Top",
         .menus = Project(u"&Arrange/&Align Objects", 200, u"&Top")},
        {.id = ID_ALIGN_LEFT + 4, .status = u"Align the selected objects on their middles\nAlign Middle",
         .menus = Project(u"&Arrange/&Align Objects", 210, u"&Middle")},
        {.id = ID_ALIGN_BOTTOM, .status = u"Align the selected objects on their bottom edges\nAlign Bottom",
         .menus = Project(u"&Arrange/&Align Objects", 220, u"&Bottom")},
        // Map
        {.id = ID_GRATICULE_GRID, .status = u"Create Map Graticule or Grid\nCreate Graticule or Grid",
         .menus = {{MENU_PROJECT, u"&Map", 100, u"&Graticule and Grid..."},
                   {MENU_VIEW_CONTEXT, u"View", 400, u"&Graticule and Grid..."}}},
        {.id = ID_CALIBRATION_MARKER, .status = u"Change the symbol of the calibration markers\nCalibration Marker",
         .menus = Project(u"&Map", 340, u"Cal&ibration Marker..."), .bar = {BAR_IMAGE, 120},
         .picture = ":/commands/calibration-marker.svg"},
        // Window
        {.id = ID_WINDOW_NEW, .status = u"Open another window for the active project\nNew Window",
         .menus = Project(u"&Window", 100, u"&New Window"), .picture = "window-new"},
    };
}

// The Layer Manager pane's commands: its toolbar and its context menu.
std::vector<CommandRow> LayerPaneRows()
{
    // The pop-up list uses this same id for its Layer entry, and the rows must name the pop-up
    // exactly as it is written there. Taking the menu and bar ids from CDocLayerManager ties the
    // table to the pane's own constants.
    const UINT menu = CDocLayerManager::kMenuId;
    const UINT bar = CDocLayerManager::kToolBarId;
    // The context menu and the pane's toolbar are numbered separately. From Add Layer to Select
    // All Items on Layer the numbers agree, 100 to 140, but Format Active Layer Objects is 150 in
    // the menu and 200 on the bar, where 150 and 160 belong to Show Layer and Layer Locked. Hide
    // Layer and Layer Unlocked have neither place, so their rows supply only an id and its text.
    return {
        {.id = ID_ADD_LAYER, .status = u"Add Layer", .menus = {{menu, u"Layer", 100, u"&Add Layer"}}, .bar = {bar, 100},
         .picture = "list-add"},
        {.id = ID_DELETE_LAYER, .status = u"Delete Layer", .menus = {{menu, u"Layer", 110, u"&Delete Layer"}},
         .bar = {bar, 110}, .picture = "list-remove"},
        {.id = ID_RENAME_LAYER, .status = u"Rename Layer", .menus = {{menu, u"Layer", 120, u"&Rename Layer"}},
         .bar = {bar, 120}, .picture = "document-edit"},
        {.id = ID_REPLICATE_LAYER, .status = u"Replicate Layer", .menus = {{menu, u"Layer", 130, u"Re&plicate Layer"}},
         .bar = {bar, 130}, .picture = "edit-copy"},
        {.id = ID_SELECT_LAYER_OBJECTS, .status = u"Select All Items on Layer",
         .menus = {{menu, u"Layer", 140, u"&Select All Items on Layer"}}, .bar = {bar, 140},
         .picture = "edit-select-all"},
        {.id = ID_SHOW_LAYER, .status = u"Show Layer", .bar = {bar, 150}, .picture = "view-reveal"},
        {.id = ID_LOCK_LAYER, .status = u"Layer Locked", .bar = {bar, 160}, .picture = "changes-prevent"},
        {.id = ID_HIDE_LAYER, .status = u"Hide Layer"},
        {.id = ID_UNLOCK_LAYER, .status = u"Layer Unlocked"},
        {.id = ID_FORMAT_LAYER_OBJECTS, .status = u"Format Active Layer Objects",
         .menus = {{menu, u"Layer", 150, u"Format Active Layer Objects"}}, .bar = {bar, 200},
         .picture = "preferences-color"},
    };
}

}  // namespace

// Joins the four row lists into one table and registers it under the name "view".
// RegisterViewResources looks for that very name to learn whether the table is there, so the two
// must stay the same. This function makes no such check itself; a caller that cannot be sure has
// to look first.
void InstallViewCommandTable()
{
    std::vector<CommandRow> rows = FrameRows();
    // The temporary vector lives until its loop ends, so its rows can be taken by reference and
    // moved out instead of copied.
    for (CommandRow& row : ViewRows()) rows.push_back(std::move(row));
    // Unlike the rows written out in this file, which fill in only text, places, keys and picture,
    // these come with a handler and an enable rule set by the function that makes them.
    for (CommandRow& row : ViewImageCommandRows()) rows.push_back(std::move(row));
    for (CommandRow& row : LayerPaneRows()) rows.push_back(std::move(row));
    // The row list is moved into the table and must not be used after this. The pop-ups travel in
    // the same table as the rows that name them.
    RegisterCommandTable(CommandTable{"view", std::move(rows), Popups()});
}

// Makes sure the command tables, the menus and bars built from them and the frame's strings are
// there. Only the first call does the work, so it may be called before each frame is made.
void RegisterViewResources()
{
    // The flag lives for the whole process and is set before the work starts, so a call made from
    // inside the registration returns at once instead of starting over. There is no lock, so calls
    // have to come from one thread.
    static bool done = false;
    if (done) return;
    done = true;
    // a frame made without the program's start-up (tests) builds its menus
    // and bars from the document's and the view's tables and what else is
    // registered by then
    const auto registered = [](const char* area) {
        // The list is fetched anew at each question, so the answer covers tables registered in the
        // meantime.
        for (const CommandTable& table : GetCommandTables())
            if (table.area == area) return true;
        return false;
    };
    // With a view table already present the whole block is passed over, the build included. With
    // only the document's table present, the view's is added and the build runs; with neither,
    // both are added and then built.
    if (!registered("view")) {
        // The note on Ctrl+L in ViewRows relies on the document's table coming first, so it goes
        // in ahead of the view's. The check keeps a document table that is already there from
        // being registered a second time.
        if (!registered("doc")) InstallDocCommandTable();
        InstallViewCommandTable();
        // Runs last because it works from the tables registered up to this point; one added later
        // is not part of this build.
        BuildRegisteredCommandResources();
    }
    // The strings are registered outside the block above, so they are set even when the start-up
    // has already installed the tables.
    AfxRegisterString(IDS_WINDOW_SETTINGS, u"Window Settings");
    AfxRegisterString(AFX_IDS_IDLEMESSAGE, u"~");
    // MENU_FRAME does double duty: Popups uses it as the id of a menu, and here it is the id of a
    // string. MFC frames by convention take their menu and title from one shared resource id, so
    // the two uses belong together.
    AfxRegisterString(MENU_FRAME, u"Plotix");
}
