// The Project Settings sheet as far as the tools fill it: its "Digitizing
// Settings" page, loaded from the values that the document's command
// gathered (the button map and the user's settings) and stored back into
// them after OK; the command writes them in its own order.
#pragma once

#include "TabletPref.h"

#include <memory>
#include <vector>

class CPlotixDoc;
struct ProjectSettingsValues;

// A page that an area above the tools adds to the sheet, after the tools'
// own: it takes the gathered values in (and what else it shows of the
// document) and, after OK, writes its values back into the record.
class IProjectSettingsPage {
public:
    virtual ~IProjectSettingsPage() = default;
    virtual CPropertyPage& Page() = 0;
    virtual void Load(const ProjectSettingsValues& values, const CPlotixDoc& doc) = 0;
    virtual void Store(ProjectSettingsValues& values) const = 0;
};
using ProjectSettingsPageFactory = std::unique_ptr<IProjectSettingsPage> (*)();
// Registers a page maker (once per process; the same maker is kept once).
void AddProjectSettingsPage(ProjectSettingsPageFactory factory);

class CPlotixSettings : public CPropertySheet {
public:
    explicit CPlotixSettings(CWnd* parent = nullptr, UINT selectPage = 0);

    CTabletPref m_TabletPref;
    std::vector<std::unique_ptr<IProjectSettingsPage>> m_ExtraPages;
};

// Fills the pages from the values that the document gathered.
void LoadProjectSettings(CPlotixSettings& sheet, const ProjectSettingsValues& values, const CPlotixDoc& doc);
// After OK: the values take the pages' values back.
void StoreProjectSettings(const CPlotixSettings& sheet, ProjectSettingsValues& values);
