// The resource tables of the main window: the menus of the frame (104) and
// of the project's windows (106), the toolbars, the accelerators (104),
// the strings the frame and bars show, and the icon theme names of the
// commands that have a picture.
#include "ViewResources.h"

#include "ViewExport.h"
#include "ViewCommands.h"
#include "ViewOnlineMaps.h"
#include "doc/DocImport.h"

#include <mfcwnd/ResourceTables.h>
#include <mfcwnd/AfxRes.h>

namespace {

std::vector<MenuTemplateItem> HelpMenu()
{
    return {MenuCommand(ID_HELP_INDEX, u"&Contents"),
            MenuCommand(32925, u"&Tutorial"),
            MenuSeparator(),
            MenuPopup(u"&Vantrel Software on the Web",
                      {MenuCommand(1111, u"Frequently Asked &Questions"),
                       MenuCommand(1109, u"&Vantrel Software Home Page"),
                       MenuCommand(32924, u"&Plotix Product Page"), MenuCommand(3750, u"&Knowledge Base")}),
            MenuPopup(u"&Feedback", {MenuCommand(32967, u"&Problem Report"), MenuCommand(32968, u"&Suggestions"),
                                     MenuCommand(32969, u"&Information Request")}),
            MenuCommand(32894, u"&Wintab Info"),
            MenuSeparator(),
            MenuCommand(ID_APP_ABOUT, u"&About Plotix...")};
}

std::vector<MenuTemplateItem> ViewMenu()
{
    return {MenuCommand(33305, u"&Toolbars"),
            MenuPopup(u"&Look", {MenuCommand(32979, u"Blue"), MenuCommand(32977, u"Black"),
                                 MenuCommand(32978, u"Silver")}),
            MenuSeparator(),
            MenuCommand(33062, u"&Data Manager\tAlt+F11"),
            MenuCommand(33063, u"&Property Manager\tAlt+Enter"),
            MenuCommand(33064, u"&Layer Manager\tAlt+F7"),
            MenuCommand(33065, u"&Coordinate Manager\tAlt+F9"),
            MenuSeparator(),
            MenuCommand(33101, u"Reset &Windows"),
            MenuSeparator(),
            MenuCommand(32782, u"Pa&n")};
}

std::vector<MenuTemplateItem> FileMenu(bool withProject)
{
    std::vector<MenuTemplateItem> items = {MenuCommand(ID_FILE_NEW, u"&New\tCtrl+N"), MenuCommand(ID_FILE_OPEN, u"&Open...\tCtrl+O")};
    if (withProject) {
        items.push_back(MenuCommand(ID_FILE_CLOSE, u"&Close"));
        items.push_back(MenuCommand(ID_FILE_SAVE, u"&Save\tCtrl+S"));
        items.push_back(MenuCommand(ID_FILE_SAVE_AS, u"Save &As..."));
        items.push_back(MenuSeparator());
        items.push_back(MenuCommand(ID_FILE_IMPORT, u"&Import...\tCtrl+I"));
        items.push_back(MenuCommand(ID_FILE_EXPORT, u"&Export...\tCtrl+E"));
        items.push_back(MenuCommand(ID_DOWNLOAD_ONLINE_MAPS, u"Download online maps"));
    }
    items.push_back(MenuSeparator());
    items.push_back(MenuCommand(ID_FILE_PRINT_SETUP, u"Print Set&up..."));
    items.push_back(MenuSeparator());
    items.push_back(MenuCommand(ID_FILE_MRU_FILE1, u"Recent File"));
    items.push_back(MenuSeparator());
    items.push_back(MenuCommand(ID_APP_EXIT, u"E&xit"));
    return items;
}

std::vector<MenuTemplateItem> ImageMenu()
{
    return {MenuCommand(32874, u"Adjust &Brightness..."),
            MenuCommand(32875, u"Adjust Co&ntrast..."),
            MenuCommand(32876, u"Adjust Sa&turation..."),
            MenuSeparator(),
            MenuCommand(32872, u"&Median Filter..."),
            MenuCommand(32871, u"&Sharpen..."),
            MenuCommand(32873, u"Spatial &Filters..."),
            MenuCommand(33090, u"Image &Erosion and Dilation..."),
            MenuCommand(33080, u"E&dge Detection..."),
            MenuCommand(33081, u"&Image Thinning..."),
            MenuSeparator(),
            MenuCommand(32870, u"Convert to &Grayscale"),
            MenuCommand(33083, u"Convert to &Black and White..."),
            MenuCommand(33088, u"Color Red&uction..."),
            MenuCommand(33119, u"C&hange Color Format..."),
            MenuCommand(32938, u"Modif&y Image Colors..."),
            MenuSeparator(),
            MenuCommand(33076, u"Resi&ze Image..."),
            MenuCommand(32877, u"&Crop Image"),
            MenuPopup(u"C&lip Image", {MenuCommand(32958, u"&Current Polygon"), MenuCommand(32959, u"&Map Collar"),
                                       MenuCommand(32960, u"&Remove Clipping"),
                                       MenuCommand(32970, u"Remove &All Clipping")}),
            MenuCommand(33073, u"&Mosaic"),
            MenuSeparator(),
            MenuCommand(32934, u"&Image Registration and Warping..."),
            MenuCommand(33087, u"&Vectorize Image...")};
}

}  // namespace

void RegisterViewResources()
{
    static bool done = false;
    if (done) return;
    done = true;
    HINSTANCE module = AfxGetInstanceHandle();

    AfxRegisterMenu(module, 104,
                    {MenuPopup(u"&File", FileMenu(false)), MenuPopup(u"&View", ViewMenu()),
                     MenuPopup(u"&Help", HelpMenu())});
    AfxRegisterMenu(module, 106,
                    {MenuPopup(u"&File", FileMenu(true)),
                     MenuPopup(u"&Edit", {MenuCommand(ID_EDIT_UNDO, u"&Undo\tCtrl+Z"), MenuCommand(ID_EDIT_REDO, u"&Redo\tCtrl+Y"),
                                          MenuSeparator(), MenuCommand(ID_EDIT_CUT, u"Cu&t\tCtrl+X"),
                                          MenuCommand(ID_EDIT_COPY, u"&Copy\tCtrl+C"), MenuCommand(ID_EDIT_PASTE, u"&Paste\tCtrl+V"),
                                          MenuCommand(ID_EDIT_DELETE, u"&Delete\tDelete"), MenuSeparator(),
                                          MenuCommand(ID_EDIT_SELECT_ALL_OBJECTS, u"Select &All\t Ctrl+A"),
                                          MenuCommand(ID_EDIT_DESELECT_ALL, u"D&eselect All\tCtrl+Shift+A"),
                                          MenuCommand(ID_INVERT_SELECTION, u"&Invert Selection"),
                                          MenuCommand(32868, u"Criteria &Select..."),
                                          MenuCommand(33003, u"Bloc&k Select\t Ctrl+B"), MenuSeparator(),
                                          MenuCommand(ID_REPLICATE, u"Re&plicate"),
                                          MenuCommand(ID_MOVE_TO_LAYER, u"Move to &Another Layer\tCtrl+K")}),
                     MenuPopup(u"&View", ViewMenu()),
                     MenuPopup(u"&Draw", {MenuCommand(9021, u"&Text"), MenuCommand(9024, u"&Symbol\tCtrl+T"),
                                          MenuCommand(32863, u"Polygon &Marker"), MenuCommand(9023, u"Po&lyline\tCtrl+L"),
                                          MenuCommand(9022, u"&Polygon\tCtrl+G"),
                                          MenuCommand(9027, u"&Circle"), MenuCommand(9025, u"&Rectangle"),
                                          MenuCommand(33007, u"&Wrapped Polyline..."),
                                          MenuCommand(32784, u"Spline Pol&yline"), MenuCommand(32785, u"Spline Poly&gon"),
                                          MenuSeparator(),
                                          MenuCommand(32806, u"&Activate Tablet\tF9"), MenuSeparator(),
                                          MenuCommand(32844, u"Pro&ject Settings..."), MenuSeparator(),
                                          MenuCommand(32850, u"Res&hape\tCtrl+R"),
                                          MenuCommand(32861, u"Thin &and Smooth..."),
                                          MenuCommand(32886, u"R&esample Polyline..."),
                                          MenuCommand(32856, u"Remo&ve Duplicate Objects"),
                                          MenuCommand(32857, u"Rem&ove Polyline by Length"),
                                          MenuPopup(u"Change Bo&undary Type",
                                                    {MenuCommand(32845, u"Pol&ygon to Polyline"),
                                                     MenuCommand(32847, u"Polyline to Poly&gon"),
                                                     MenuCommand(32996, u"Poin&ts to Polyline"),
                                                     MenuCommand(32997, u"P&olyline to Points")}),
                                          MenuPopup(u"E&dit Boundaries",
                                                    {MenuCommand(32848, u"Co&nnect Polylines"),
                                                     MenuCommand(32851, u"&Break Polyline"),
                                                     MenuCommand(32852, u"Tri&m Polyline"),
                                                     MenuCommand(32853, u"Create Line &Intersections"),
                                                     MenuCommand(32849, u"Snap All Polyline Segmen&ts"),
                                                     MenuCommand(32854, u"Snap Unders&hoot Polylines"),
                                                     MenuCommand(32855, u"Trim &Overshoot Polylines"),
                                                     MenuCommand(32862, u"Create &Polygons by Locator"),
                                                     MenuCommand(32864, u"Create Polygon&s by IDs"),
                                                     MenuCommand(33103, u"Polyline to Pol&ygon with Shared Border"),
                                                     MenuCommand(32972, u"&Union Polygons"),
                                                     MenuCommand(32973, u"Intersect Poly&gons"),
                                                     MenuCommand(33000, u"&Difference of Polygons"),
                                                     MenuCommand(33001, u"Di&vide Polygons"),
                                                     MenuCommand(33002, u"&Convex Hull"),
                                                     MenuCommand(33023, u"Cre&ate Intersection Points")}),
                                          MenuCommand(32858, u"Combine Islands/La&kes"),
                                          MenuCommand(32860, u"Split &Islands/Lakes"),
                                          MenuCommand(32865, u"Reverse Directio&n")}),
                     MenuPopup(u"&Arrange", {MenuCommand(33040, u"&Rotate..."), MenuCommand(33041, u"&Free Rotate")}),
                     MenuPopup(u"&Map", {MenuCommand(32954, u"&Graticule and Grid..."),
                                         MenuPopup(u"D&ata", {MenuCommand(33005, u"Edi&t Attribute Fields..."),
                                                              MenuCommand(33107, u"Assign &Attributes"),
                                                              MenuCommand(33108, u"Assign &Elevations...")}),
                                         MenuCommand(32836, u"&Coordinate Conversion"),
                                         MenuPopup(u"&Relievo", {MenuCommand(32884, u"Create Base &Map..."),
                                                                 MenuCommand(33038, u"&Grid Data")})}),
                     MenuPopup(u"&Image", ImageMenu()),
                     MenuPopup(u"&Window", {MenuCommand(ID_WINDOW_NEW, u"&New Window")}),
                     MenuPopup(u"&Help", HelpMenu())});

    AfxRegisterToolBar(module, 29185, {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, 0, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, 0, ID_EDIT_UNDO, ID_EDIT_REDO, 0, ID_FILE_PRINT});
    AfxRegisterToolBar(module, 29186, {9020, 9024, 9023, 9022, 33007, 9025});
    AfxRegisterToolBar(module, 406, {32820, 32821, 32822});
    AfxRegisterToolBar(module, 29188, {32790, 32791, 32792, 32793, 33041});
    // Boundary Tools
    AfxRegisterToolBar(module, 29189,
                       {32850, 32851, 32852, 0, 32973, 32972, 33000, 33001, 33023, 33002, 0, 32861, 0, 32884, 33038, 0, 32836});
    AfxRegisterToolBar(module, 404, {32777, 32776, 32778, 32779});

    // the frame's table and the project windows' table hold the same keys
    const std::vector<ACCEL> accelerators{{FVIRTKEY | FCONTROL, 'N', ID_FILE_NEW},
                             {FVIRTKEY | FCONTROL, 'O', ID_FILE_OPEN},
                             {FVIRTKEY | FCONTROL, 'S', ID_FILE_SAVE},
                             {FVIRTKEY | FCONTROL, 'I', ID_FILE_IMPORT},
                             {FVIRTKEY | FCONTROL, 'E', ID_FILE_EXPORT},
                             {FVIRTKEY, 0x70, ID_HELP},
                             {FVIRTKEY | FSHIFT, 0x70, ID_CONTEXT_HELP},
                             {FVIRTKEY | FALT, 0x7A, 33062},
                             {FVIRTKEY | FALT, 0x0D, 33063},
                             {FVIRTKEY | FALT, 0x76, 33064},
                             {FVIRTKEY | FALT, 0x78, 33065},
                             {FVIRTKEY, 0x78, 32806},
                             // the view's edit and view commands
                             {FVIRTKEY | FCONTROL, 'Z', ID_EDIT_UNDO},
                             {FVIRTKEY | FCONTROL, 'Y', ID_EDIT_REDO},
                             {FVIRTKEY | FCONTROL, 'X', ID_EDIT_CUT},
                             {FVIRTKEY | FCONTROL, 'C', ID_EDIT_COPY},
                             {FVIRTKEY | FCONTROL, 'V', ID_EDIT_PASTE},
                             {FVIRTKEY, 0x2E, ID_EDIT_DELETE},
                             {FVIRTKEY | FCONTROL, 'A', ID_EDIT_SELECT_ALL_OBJECTS},
                             {FVIRTKEY | FCONTROL | FSHIFT, 'A', ID_EDIT_DESELECT_ALL},
                             {FVIRTKEY | FCONTROL, 'K', ID_MOVE_TO_LAYER},
                             {FVIRTKEY, 0x74, ID_VIEW_REDRAW},
                             // the digitizing tools (Ctrl+L is the Polyline tool's, not Zoom Selected's)
                             {FVIRTKEY | FCONTROL, 'L', 9023},
                             {FVIRTKEY | FCONTROL, 'G', 9022},
                             {FVIRTKEY | FCONTROL, 'T', 9024},
                             // selecting and reshaping
                             {FVIRTKEY | FCONTROL, 'R', 32850},
                             {FVIRTKEY | FCONTROL, 'B', 33003}};
    AfxRegisterAccelerators(module, 104, accelerators);
    AfxRegisterAccelerators(module, 106, accelerators);

    AfxRegisterString(130, u"Window Settings");
    AfxRegisterString(57345, u"~");
    AfxRegisterString(104, u"Plotix");
    AfxRegisterString(ID_FILE_NEW, u"Create a new project\nNew");
    AfxRegisterString(ID_FILE_OPEN, u"Open an existing project\nOpen");
    AfxRegisterString(32884, u"Create Relievo Base Map\nRelievo Basemap");
    AfxRegisterString(33038, u"Create a Relievo Grid File from the point data\nGrid Data");
    AfxRegisterString(ID_FILE_SAVE, u"Save the active project\nSave");
    AfxRegisterString(ID_FILE_IMPORT, u"Import a file into the active project\nImport");
    AfxRegisterString(32954, u"Create Map Graticule or Grid\nCreate Graticule or Grid");
    AfxRegisterString(ID_FILE_EXPORT, u"Export\nExport");
    AfxRegisterString(ID_DOWNLOAD_ONLINE_MAPS, u"Download online maps\nDownload online maps");
    AfxRegisterString(ID_FILE_PRINT_SETUP, u"Change the printer and printing options\nPrint Setup");
    AfxRegisterString(ID_FILE_PRINT, u"Print the active project\nPrint");
    AfxRegisterString(ID_EDIT_CUT, u"Cut the selection and put it on the Clipboard\nCut");
    AfxRegisterString(ID_EDIT_COPY, u"Copy the selection and put it on the Clipboard\nCopy");
    AfxRegisterString(ID_EDIT_PASTE, u"Insert Clipboard contents\nPaste");
    AfxRegisterString(ID_EDIT_UNDO, u"Undo the last action\nUndo");
    AfxRegisterString(ID_EDIT_REDO, u"Redo the previously undone action\nRedo");
    AfxRegisterString(ID_APP_EXIT, u"Quit the application; prompts to save projects\nExit");
    AfxRegisterString(ID_HELP, u"Display help for current task or command\nHelp");
    AfxRegisterString(32777, u"Zoom in\nZoom In");
    AfxRegisterString(32776, u"Zoom out\nZoom Out");
    AfxRegisterString(9020, u"Select objects\nSelect");
    AfxRegisterString(32894, u"View Wintab Information\nWintab Info");
    AfxRegisterString(33005, u"Modify the object data attribute properties\nData Attributes");
    AfxRegisterString(33107, u"Assign data attribute information to objects\nAssign Attributes");
    AfxRegisterString(33108, u"Specify a start and end line to specify elevation data\nSet Elevations");

    AfxRegisterCommandIcon(ID_FILE_NEW, "document-new");
    AfxRegisterCommandIcon(ID_FILE_OPEN, "document-open");
    AfxRegisterCommandIcon(ID_FILE_SAVE, "document-save");
    AfxRegisterCommandIcon(ID_FILE_PRINT, "document-print");
    AfxRegisterCommandIcon(ID_EDIT_CUT, "edit-cut");
    AfxRegisterCommandIcon(ID_EDIT_COPY, "edit-copy");
    AfxRegisterCommandIcon(ID_EDIT_PASTE, "edit-paste");
    AfxRegisterCommandIcon(ID_EDIT_UNDO, "edit-undo");
    AfxRegisterCommandIcon(ID_EDIT_REDO, "edit-redo");
    AfxRegisterCommandIcon(ID_EDIT_DELETE, "edit-delete");
    AfxRegisterCommandIcon(ID_EDIT_SELECT_ALL_OBJECTS, "edit-select-all");
    AfxRegisterCommandIcon(32777, "zoom-in");
    AfxRegisterCommandIcon(32776, "zoom-out");
    AfxRegisterCommandIcon(32778, "zoom-fit-best");
    AfxRegisterCommandIcon(32779, "zoom-original");
    AfxRegisterCommandIcon(ID_HELP, "help-browser");
    AfxRegisterCommandIcon(9020, "edit-select");

    // the view's context menus (nothing selected; objects selected, where a
    // single object adds its own items before "&Properties")
    AfxRegisterMenu(module, IDR_VIEW_CONTEXT,
                    {MenuPopup(u"View", {MenuCommand(ID_EDIT_PASTE, u"&Paste\tCtrl+V"),
                                         MenuCommand(32820, u"Select &All\t Ctrl+A"), MenuSeparator(),
                                         MenuCommand(32868, u"Criteria &Select..."), MenuSeparator(),
                                         MenuCommand(32814, u"Full E&xtents"), MenuCommand(32816, u"&Redraw\tF5"),
                                         MenuSeparator(), MenuCommand(32954, u"&Graticule and Grid...")})});
    AfxRegisterMenu(module, IDR_VIEW_CONTEXT_SELECTION,
                    {MenuPopup(u"Selection",
                               {MenuCommand(ID_EDIT_CUT, u"Cu&t\tCtrl+X"), MenuCommand(ID_EDIT_COPY, u"&Copy\tCtrl+C"),
                                MenuCommand(32819, u"&Delete\tDelete"), MenuSeparator(),
                                MenuCommand(32829, u"Move to &Front\tShift+PgUp"),
                                MenuCommand(32830, u"Move to &Back\tShift+PgDn"),
                                MenuCommand(32833, u"Move to &Another Layer\tCtrl+K"), MenuSeparator(),
                                MenuCommand(32821, u"D&eselect All\tCtrl+Shift+A"),
                                MenuCommand(32827, u"&Properties")})});
}
