// The Project Settings sheet as far as the tools fill it: its "Digitizing
// Settings" page, loaded from the document's button map and the user's
// settings before it opens and stored back after OK.
#pragma once

#include "TabletPref.h"

#include <memory>
#include <vector>

class CPlotixDoc;

// A page that an area above the tools adds to the sheet, after the tools'
// own: it copies the document's values in and, after OK, out again.
class IProjectSettingsPage {
public:
    virtual ~IProjectSettingsPage() = default;
    virtual CPropertyPage& Page() = 0;
    virtual void Load(const CPlotixDoc& doc) = 0;
    virtual void Store(CPlotixDoc& doc) const = 0;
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

// Fills the pages from the document and the settings.
void LoadProjectSettings(CPlotixSettings& sheet, const CPlotixDoc& doc);
// After OK: the document's map and the user's settings take the pages' values.
void StoreProjectSettings(const CPlotixSettings& sheet, CPlotixDoc& doc);
