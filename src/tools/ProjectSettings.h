// The Project Settings sheet as far as the tools fill it: its "Digitizing
// Settings" page, loaded from the document's button map and the user's
// settings before it opens and stored back after OK.
#pragma once

#include "TabletPref.h"

class CPlotixDoc;

class CPlotixSettings : public CPropertySheet {
public:
    explicit CPlotixSettings(CWnd* parent = nullptr, UINT selectPage = 0);

    CTabletPref m_TabletPref;
};

// Fills the pages from the document and the settings.
void LoadProjectSettings(CPlotixSettings& sheet, const CPlotixDoc& doc);
// After OK: the document's map and the user's settings take the pages' values.
void StoreProjectSettings(const CPlotixSettings& sheet, CPlotixDoc& doc);
