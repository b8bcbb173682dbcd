// The Project Settings sheet: its seven tabs are General, Tolerance
// Settings, Digitizing Settings and the default line, fill, text and symbol
// attributes of new objects. The pages are loaded from the values that the
// document's command gathered (and what they show of the document) and
// stored back into them after OK; the command writes them in its own order.
// Pages of areas above the tools come through AddProjectSettingsPage.
#pragma once

#include "GeneralPref.h"
#include "TabletPref.h"

#include <plvc/FillPropPage.h>
#include <plvc/FontAttrib.h>
#include <plvc/LinePropPage.h>
#include <plvc/MarkerPicker.h>

#include <memory>
#include <vector>

class CPlotixDoc;
struct ProjectSettingsValues;

// A page that an area above the tools adds to the sheet: it takes the
// gathered values in (and what else it shows of the document) and, after
// OK, writes its values back into the record.
class IProjectSettingsPage {
public:
    virtual ~IProjectSettingsPage() = default;
    virtual CPropertyPage& Page() = 0;
    virtual void Load(const ProjectSettingsValues& values, const CPlotixDoc& doc) = 0;
    virtual void Store(ProjectSettingsValues& values) const = 0;
};
using ProjectSettingsPageFactory = std::unique_ptr<IProjectSettingsPage> (*)();
// The sheet's tabs, from 1.
enum ProjectSettingsTab : int {
    SETTINGS_TAB_GENERAL = 1,
    SETTINGS_TAB_TOLERANCE = 2,
    SETTINGS_TAB_DIGITIZING = 3,
    SETTINGS_TAB_LINE = 4,
    SETTINGS_TAB_FILL = 5,
    SETTINGS_TAB_TEXT = 6,
    SETTINGS_TAB_SYMBOL = 7,
};
// Registers a page maker for a tab (once per process; the same maker is
// kept once). Tab 0 puts the page after the sheet's own.
void AddProjectSettingsPage(ProjectSettingsPageFactory factory, int tab = 0);

class CPlotixSettings : public CPropertySheet {
public:
    explicit CPlotixSettings(CWnd* parent = nullptr, UINT selectPage = 0);

    CGeneralPref m_GeneralPref;
    CTabletPref m_TabletPref;
    plvc::CLinePropPage m_LinePage{true, -1, 30};
    plvc::CFillPropPage m_FillPage{2100};
    plvc::CFontPropPage m_FontPage{-1};
    plvc::CMarkerPropPage m_MarkerPage{-1};
    std::vector<std::unique_ptr<IProjectSettingsPage>> m_ExtraPages;
};

// Fills the pages from the values that the document gathered.
void LoadProjectSettings(CPlotixSettings& sheet, const ProjectSettingsValues& values, CPlotixDoc& doc);
// After OK: the values take the pages' values back; a default attribute
// only when its page was changed.
void StoreProjectSettings(const CPlotixSettings& sheet, ProjectSettingsValues& values);
