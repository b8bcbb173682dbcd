#include "ProjectSettings.h"

#include "doc/DocDialogs.h"

CPlotixSettings::CPlotixSettings(CWnd* parent, UINT selectPage) : CPropertySheet(u"Project Settings", parent, selectPage)
{
    AddPage(&m_TabletPref);
}

void LoadProjectSettings(CPlotixSettings& sheet, const ProjectSettingsValues& values)
{
    CTabletPref& page = sheet.m_TabletPref;
    page.m_TabButtons = values.buttons;
    page.m_objectBeep = values.objBeep;
    page.m_vertexBeep = values.vertBeep;
    page.m_cursorId = static_cast<UINT>(values.digIcon) & 0xFFFF;
}

void StoreProjectSettings(const CPlotixSettings& sheet, ProjectSettingsValues& values)
{
    const CTabletPref& page = sheet.m_TabletPref;
    values.buttons = page.m_TabButtons;
    values.objBeep = page.m_objectBeep;
    values.vertBeep = page.m_vertexBeep;
    values.digIcon = static_cast<int>(page.m_cursorId);
}
