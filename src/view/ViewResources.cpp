// The resource tables of the main window: the menus of the frame (104) and
// of the project's windows (106), the toolbars, the accelerators (104),
// the strings the frame and bars show, and the icon theme names of the
// commands that have a picture.
#include "ViewResources.h"

#include <mfcwnd/ResourceTables.h>

namespace {

std::vector<MenuTemplateItem> HelpMenu()
{
    return {MenuCommand(57667, u"&Contents"),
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
            MenuCommand(57664, u"&About Plotix...")};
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
            MenuCommand(33101, u"Reset &Windows")};
}

std::vector<MenuTemplateItem> FileMenu(bool withProject)
{
    std::vector<MenuTemplateItem> items = {MenuCommand(57600, u"&New\tCtrl+N"), MenuCommand(57601, u"&Open...\tCtrl+O")};
    if (withProject) {
        items.push_back(MenuCommand(57602, u"&Close"));
        items.push_back(MenuCommand(57603, u"&Save\tCtrl+S"));
        items.push_back(MenuCommand(57604, u"Save &As..."));
    }
    items.push_back(MenuSeparator());
    items.push_back(MenuCommand(57606, u"Print Set&up..."));
    items.push_back(MenuSeparator());
    items.push_back(MenuCommand(57616, u"Recent File"));
    items.push_back(MenuSeparator());
    items.push_back(MenuCommand(57665, u"E&xit"));
    return items;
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
                     MenuPopup(u"&Edit", {MenuCommand(57643, u"&Undo\tCtrl+Z"), MenuCommand(57644, u"&Redo\tCtrl+Y"),
                                          MenuSeparator(), MenuCommand(57635, u"Cu&t\tCtrl+X"),
                                          MenuCommand(57634, u"&Copy\tCtrl+C"), MenuCommand(57637, u"&Paste\tCtrl+V"),
                                          MenuCommand(57632, u"&Delete\tDel"), MenuSeparator(),
                                          MenuCommand(57642, u"Select &All\tCtrl+A")}),
                     MenuPopup(u"&View", ViewMenu()),
                     MenuPopup(u"&Window", {MenuCommand(57648, u"&New Window")}),
                     MenuPopup(u"&Help", HelpMenu())});

    AfxRegisterToolBar(module, 29185, {57600, 57601, 57603, 0, 57635, 57634, 57637, 0, 57643, 57644, 0, 57607});
    AfxRegisterToolBar(module, 29186, {9020, 9024, 9023, 9022, 33007, 9025});
    AfxRegisterToolBar(module, 406, {32820, 32821, 32822});
    AfxRegisterToolBar(module, 29188, {32790, 32791, 32792, 32793});
    AfxRegisterToolBar(module, 29189, {32900, 32901});
    AfxRegisterToolBar(module, 404, {32777, 32776, 32778, 32779});

    AfxRegisterAccelerators(module, 104,
                            {{FVIRTKEY | FCONTROL, 'N', 57600},
                             {FVIRTKEY | FCONTROL, 'O', 57601},
                             {FVIRTKEY | FCONTROL, 'S', 57603},
                             {FVIRTKEY, 0x70, 57670},
                             {FVIRTKEY | FSHIFT, 0x70, 57669},
                             {FVIRTKEY | FALT, 0x7A, 33062},
                             {FVIRTKEY | FALT, 0x0D, 33063},
                             {FVIRTKEY | FALT, 0x76, 33064},
                             {FVIRTKEY | FALT, 0x78, 33065}});

    AfxRegisterString(130, u"Window Settings");
    AfxRegisterString(57345, u"~");
    AfxRegisterString(104, u"Plotix");
    AfxRegisterString(57600, u"Create a new project\nNew");
    AfxRegisterString(57601, u"Open an existing project\nOpen");
    AfxRegisterString(57603, u"Save the active project\nSave");
    AfxRegisterString(57606, u"Change the printer and printing options\nPrint Setup");
    AfxRegisterString(57607, u"Print the active project\nPrint");
    AfxRegisterString(57635, u"Cut the selection and put it on the Clipboard\nCut");
    AfxRegisterString(57634, u"Copy the selection and put it on the Clipboard\nCopy");
    AfxRegisterString(57637, u"Insert Clipboard contents\nPaste");
    AfxRegisterString(57643, u"Undo the last action\nUndo");
    AfxRegisterString(57644, u"Redo the previously undone action\nRedo");
    AfxRegisterString(57665, u"Quit the application; prompts to save projects\nExit");
    AfxRegisterString(57670, u"Display help for current task or command\nHelp");
    AfxRegisterString(32777, u"Zoom in\nZoom In");
    AfxRegisterString(32776, u"Zoom out\nZoom Out");
    AfxRegisterString(9020, u"Select objects\nSelect");

    AfxRegisterCommandIcon(57600, "document-new");
    AfxRegisterCommandIcon(57601, "document-open");
    AfxRegisterCommandIcon(57603, "document-save");
    AfxRegisterCommandIcon(57607, "document-print");
    AfxRegisterCommandIcon(57635, "edit-cut");
    AfxRegisterCommandIcon(57634, "edit-copy");
    AfxRegisterCommandIcon(57637, "edit-paste");
    AfxRegisterCommandIcon(57643, "edit-undo");
    AfxRegisterCommandIcon(57644, "edit-redo");
    AfxRegisterCommandIcon(57632, "edit-delete");
    AfxRegisterCommandIcon(57642, "edit-select-all");
    AfxRegisterCommandIcon(32777, "zoom-in");
    AfxRegisterCommandIcon(32776, "zoom-out");
    AfxRegisterCommandIcon(32778, "zoom-fit-best");
    AfxRegisterCommandIcon(32779, "zoom-original");
    AfxRegisterCommandIcon(57670, "help-browser");
    AfxRegisterCommandIcon(9020, "edit-select");
}
