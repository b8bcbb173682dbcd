/*
 * Builds the project settings sheet and copies values between ProjectSettingsValues and its pages.
 * Other code registers page factories, and the sheet's constructor calls them, so a page must be
 * registered before the sheet is made in order to appear. LoadProjectSettings fills the pages
 * before the sheet is shown, and StoreProjectSettings writes them back, the attribute pages only
 * where they are marked as changed.
 */
#include "ProjectSettings.h"

#include "doc/DocDialogs.h"
#include "doc/PlotixDoc.h"
#include "objects/AttrConvert.h"
#include "objects/ui/AttrProps.h"

#include <algorithm>
#include <utility>

namespace {

// Created on the first call, so registration also works from static initializers in other source
// files, whatever order they run in.
std::vector<std::pair<ProjectSettingsPageFactory, int>>& PageFactories()
{
    static std::vector<std::pair<ProjectSettingsPageFactory, int>> factories;
    return factories;
}

}  // namespace

void AddProjectSettingsPage(ProjectSettingsPageFactory factory, int tab)
{
    auto& f = PageFactories();
    if (!factory) return;
    // A factory registered twice is ignored the second time, and its first tab number stays.
    if (std::any_of(f.begin(), f.end(), [factory](const auto& entry) { return entry.first == factory; })) return;
    f.emplace_back(factory, tab);
}

CPlotixSettings::CPlotixSettings(CWnd* parent, UINT selectPage) : CPropertySheet(u"Project Settings", parent, selectPage)
{
    std::vector<std::pair<int, CPropertyPage*>> tabs = {{SETTINGS_TAB_GENERAL, &m_GeneralPref},
                                                        {SETTINGS_TAB_DIGITIZING, &m_TabletPref},
                                                        {SETTINGS_TAB_LINE, &m_LinePage},
                                                        {SETTINGS_TAB_FILL, &m_FillPage},
                                                        {SETTINGS_TAB_TEXT, &m_FontPage},
                                                        {SETTINGS_TAB_SYMBOL, &m_MarkerPage}};
    for (const auto& [make, tab] : PageFactories()) {
        // The sheet keeps the made page in m_ExtraPages, because the tab list and AddPage take
        // only its address.
        m_ExtraPages.push_back(make());
        // A tab number of zero or less puts the page after the symbol tab.
        tabs.emplace_back(tab > 0 ? tab : SETTINGS_TAB_SYMBOL + 1, &m_ExtraPages.back()->Page());
    }
    // The sort must be stable: pages with equal numbers keep their order here, built-in ones first
    // and extra ones as registered. Two extra pages with tab 0 both get SETTINGS_TAB_SYMBOL + 1
    // and stay in registration order.
    std::stable_sort(tabs.begin(), tabs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& tab : tabs) AddPage(tab.second);
}

void LoadProjectSettings(CPlotixSettings& sheet, const ProjectSettingsValues& values, CPlotixDoc& doc)
{
    CGeneralPref& general = sheet.m_GeneralPref;
    general.m_PageUnits = values.pageUnits;
    general.m_Decimals = values.decimals;
    general.m_SampleText.Empty();
    general.m_VertexOffset = values.circleOffset;
    general.m_ThreePoint = values.circleThreePt;
    general.m_UndoLevels = values.undoLevels;
    general.m_LengthUnits = values.lengthUnits;
    general.m_AreaUnits = values.areaUnits;
    general.m_DisplayCoords = values.bitDispUnits;
    general.m_AllowUpdateCheck = values.allowUpdateCheck;
    general.m_AllowAnnouncements = values.allowAnnouncement;
    general.m_ProjectPath = values.projectPath;
    general.m_ImportPath = values.importPath;
    general.m_BitmapPath = values.bitmapPath;
    // the units can be chosen once the calibration knows where it is
    const CCalibrationObject& calib = doc.GetTabCalib();
    general.m_bUnitsKnown = calib.GetProjCalib().HasProjection() || calib.GetCalibUnits() != 0;

    CTabletPref& page = sheet.m_TabletPref;
    page.m_TabButtons = values.buttons;
    page.m_objectBeep = values.objBeep;
    page.m_vertexBeep = values.vertBeep;
    // Only the low 16 bits are kept, so -1 becomes 65535, and the store writes back that reduced
    // value.
    page.m_cursorId = static_cast<UINT>(values.digIcon) & 0xFFFF;

    PrepareAttributePages();
    // The attributes are converted to the pages' own data types; StoreProjectSettings converts
    // them back.
    sheet.m_LinePage.m_data = CLineDataPX(values.line);
    sheet.m_FillPage.m_data = CFillData(values.fill);
    sheet.m_FontPage.m_data = CFontData(values.text);
    sheet.m_MarkerPage.m_data = CMarkerData(values.marker);
    for (const auto& extra : sheet.m_ExtraPages) extra->Load(values, doc);
}

// General and digitizing values are written back on every call. An attribute whose page was not
// changed keeps its old value. The changed flags are set here but not cleared, so they must come
// in false if they are to tell of this sheet alone.
void StoreProjectSettings(const CPlotixSettings& sheet, ProjectSettingsValues& values)
{
    const CGeneralPref& general = sheet.m_GeneralPref;
    values.pageUnits = static_cast<WORD>(general.m_PageUnits);
    values.decimals = general.m_Decimals;
    values.circleOffset = general.m_VertexOffset;
    values.circleThreePt = general.m_ThreePoint;
    values.undoLevels = general.m_UndoLevels;
    values.lengthUnits = general.m_LengthUnits;
    values.areaUnits = general.m_AreaUnits;
    values.bitDispUnits = general.m_DisplayCoords;
    values.allowUpdateCheck = general.m_AllowUpdateCheck;
    values.allowAnnouncement = general.m_AllowAnnouncements;
    values.projectPath = general.m_ProjectPath;
    values.importPath = general.m_ImportPath;

    const CTabletPref& page = sheet.m_TabletPref;
    values.buttons = page.m_TabButtons;
    values.objBeep = page.m_objectBeep;
    values.vertBeep = page.m_vertexBeep;
    values.digIcon = static_cast<int>(page.m_cursorId);

    if (sheet.m_LinePage.m_changed) {
        values.line = CLineAttr(sheet.m_LinePage.m_data);
        values.lineChanged = true;
    }
    if (sheet.m_FillPage.m_changed) {
        values.fill = CFillAttr(sheet.m_FillPage.m_data);
        values.fillChanged = true;
    }
    if (sheet.m_FontPage.m_changed) {
        // Text and symbol attributes are updated in place, while line and fill are replaced whole.
        values.text.FromFontData(sheet.m_FontPage.m_data);
        values.textChanged = true;
    }
    if (sheet.m_MarkerPage.m_changed) {
        values.marker.FromMarkerData(sheet.m_MarkerPage.m_data);
        values.markerChanged = true;
    }
    // Extra pages store last, with no changed test here, so they see the values written above and
    // can override them.
    for (const auto& extra : sheet.m_ExtraPages) extra->Store(values);
}
