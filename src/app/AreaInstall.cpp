#include "AreaInstall.h"

#include "CalibDialogs.h"
#include "Help.h"
#include "KeyboardMouse.h"
#include "MainLoop.h"
#include "doc/DocAttrServices.h"
#include "doc/DocDialogs.h"
#include "doc/DigitizeTools.h"
#include "doc/DocImageServices.h"
#include "doc/DocSettings.h"
#include "doc/ProjectFile.h"
#include "doc/ReportWindow.h"
#include "doc/ui/DocUiInstall.h"
#include "grid/DesignerPages.h"
#include "grid/GridDataDlg.h"
#include "inspector/PropertySections.h"
#include "inspector/StyleSections.h"
#include "io/Import.h"
#include "io/ImportImage.h"
#include "io/IoExport.h"
#include "io/IoManagerBase.h"
#include "io/corla/CorlaImport.h"
#include "io/relievo/RelvBaseMap.h"
#include "objects/AttrServices.h"
#include "objects/ui/AttrProps.h"
#include "objects/ui/ColorDialogs.h"
#include "raster/ImageCommands.h"
#include "spatial/SpatialCommands.h"
#include "tools/ExtractBitTool.h"
#include "tools/PasteTool.h"
#include "tools/ToolsInstall.h"
#include "view/CommandResources.h"
#include "view/RlvReport.h"
#include "view/ViewAppHooks.h"
#include "view/ViewCommands.h"
#include "view/ViewResources.h"
#include "worksheet/WksCommands.h"

#include <mfcwnd/AfxRes.h>
#include <plotix_err/Presenter.h>
#include <vtpi/OptionTree.h>

#include <memory>

namespace plotix_app {

namespace {

// The application's own command table.
CommandTable AppCommands()
{
    return {"app",
            {{.id = ID_APP_ABOUT, .status = u"Display program information, version number and copyright\nAbout",
              .menus = {{MENU_FRAME, u"&Help", 300, u"&About Plotix..."}, {MENU_PROJECT, u"&Help", 300, u"&About Plotix..."}},
              .picture = "help-about"}},
            {}};
}

}  // namespace

void InstallAreas(IDocSettings& settings, CDocAttrServices& attributes)
{
    // ---- services, each area's for the areas above it
    // The error reporter asks the main window to show a run of repeated errors.
    plotix_err::SetPostToMainWindowHook([](UINT message, WPARAM wParam, LPARAM lParam) {
        CWnd* main = AfxGetMainWnd();
        return main && main->PostMessage(message, wParam, lParam);
    });
    SetDocSettings(&settings);
    plotix::SetAttrServices(&attributes);
    // The formatted-text table's colour buttons; the images' warp colour, switch, page and projection.
    plotix::InstallColorDialogs();
    static CDocImageServices imageServices;
    objsvc::SetImageServices(&imageServices);
    InstallSchemeDefaultsSource();
    InstallToolsArea();
    InstallCalibDialogs(true);
    InstallTabletCalibWizard(true);
    // File Import, with the library's help requests shown by the program's help.
    static CHelp ioHelp;
    SetIoHelp(&ioHelp);
    InstallImportCommand();
    plotix_grid::InstallGraticuleCommand();
    plotix::InstallGridDataCommand();
    InstallExportCommand();
    plotix_com::InstallRelievoBaseMapCommand();
    plotix::InstallOnlineMapsCommand();
    spatial::InstallSpatialCommands();
    InstallImageCommands();
    tools::InstallPasteTool();
    // Crop Image: the tool of the view, the cut by the import.
    tools::InstallCropImageCommand();
    InstallImageCropper();
    InstallBackdropPlacement();
    InstallImageLimitsUpdate();
    InstallImageRegistrationDialog();
    plotix::InstallDocOwnDialogs();
    // The Layer Formatter edits an item's fill, line and symbol in the inspector's sections.
    InstallSchemeStyleSections();
    // The property pane's sections of the selection and of new objects.
    vtpi::InitVTPILib(nullptr, 1000000);
    InstallPropertySections();
    // The project and calibration reports write into the view's report window.
    SetReportWindowMaker([]() -> std::unique_ptr<CDocReportWindow> {
        return std::make_unique<CRlvReport>(CRect(100, 100, 500, 700), false);
    });
    // Calibration Marker edits the markers' symbol on the attribute sheet.
    SetMarkerAttrEditor(&EditMarkerAttr);
    // keys of the view and the status-bar gauges with their cancel question
    static const ViewAppHooks viewHooks{&EmulateMouseFromKeyboard, &CheckUserCancel};
    InstallViewAppHooks(&viewHooks);

    // ---- commands: each area's table, bottom area first (the spatial,
    // tools and io tables came with their installs above), then the menus,
    // accelerators and toolbars built from all of them
    static bool tablesBuilt = false;
    if (tablesBuilt) return;
    tablesBuilt = true;
    InstallDocCommandTable();
    InstallViewCommandTable();
    RegisterCommandTable(AppCommands());
    BuildRegisteredCommandResources();
    // the worksheet window's menu and keys, from the worksheet's own table
    wkslib2::InstallWksCommands();
}

void UninstallAreaServices()
{
    plotix_err::SetPostToMainWindowHook(nullptr);
    SetDocSettings(nullptr);
    plotix::SetAttrServices(nullptr);
    objsvc::SetImageServices(nullptr);
    SetDigitizeTools(nullptr);
    InstallCalibDialogs(false);
    InstallTabletCalibWizard(false);
    InstallViewAppHooks(nullptr);
}

}  // namespace plotix_app
