// The Project Settings sheet as far as the tools fill it: its "Digitizing
// Settings" page, loaded from the values that the document's command
// gathered (the button map and the user's settings) and stored back into
// them after OK; the command writes them in its own order.
#pragma once

#include "TabletPref.h"

struct ProjectSettingsValues;

class CPlotixSettings : public CPropertySheet {
public:
    explicit CPlotixSettings(CWnd* parent = nullptr, UINT selectPage = 0);

    CTabletPref m_TabletPref;
};

// Fills the pages from the values that the document gathered.
void LoadProjectSettings(CPlotixSettings& sheet, const ProjectSettingsValues& values);
// After OK: the values take the pages' values back.
void StoreProjectSettings(const CPlotixSettings& sheet, ProjectSettingsValues& values);
