#include "ProjectSettings.h"

#include "doc/DocDialogs.h"

#include <algorithm>

namespace {

std::vector<ProjectSettingsPageFactory>& PageFactories()
{
    static std::vector<ProjectSettingsPageFactory> factories;
    return factories;
}

}  // namespace

void AddProjectSettingsPage(ProjectSettingsPageFactory factory)
{
    auto& f = PageFactories();
    if (factory && std::find(f.begin(), f.end(), factory) == f.end()) f.push_back(factory);
}

CPlotixSettings::CPlotixSettings(CWnd* parent, UINT selectPage) : CPropertySheet(u"Project Settings", parent, selectPage)
{
    AddPage(&m_TabletPref);
    for (ProjectSettingsPageFactory make : PageFactories()) {
        m_ExtraPages.push_back(make());
        AddPage(&m_ExtraPages.back()->Page());
    }
}

void LoadProjectSettings(CPlotixSettings& sheet, const ProjectSettingsValues& values, const CPlotixDoc& doc)
{
    CTabletPref& page = sheet.m_TabletPref;
    page.m_TabButtons = values.buttons;
    page.m_objectBeep = values.objBeep;
    page.m_vertexBeep = values.vertBeep;
    page.m_cursorId = static_cast<UINT>(values.digIcon) & 0xFFFF;
    for (const auto& extra : sheet.m_ExtraPages) extra->Load(values, doc);
}

void StoreProjectSettings(const CPlotixSettings& sheet, ProjectSettingsValues& values)
{
    const CTabletPref& page = sheet.m_TabletPref;
    values.buttons = page.m_TabButtons;
    values.objBeep = page.m_objectBeep;
    values.vertBeep = page.m_vertexBeep;
    values.digIcon = static_cast<int>(page.m_cursorId);
    for (const auto& extra : sheet.m_ExtraPages) extra->Store(values);
}
