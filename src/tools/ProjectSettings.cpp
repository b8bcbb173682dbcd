#include "ProjectSettings.h"

#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"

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

void LoadProjectSettings(CPlotixSettings& sheet, const CPlotixDoc& doc)
{
    IDocSettings& s = GetDocSettings();
    CTabletPref& page = sheet.m_TabletPref;
    page.m_TabButtons = doc.m_WintabButton;
    page.m_objectBeep = s.GetSettingInt(u"Settings", u"ObjBeep", 1);
    page.m_vertexBeep = s.GetSettingInt(u"Settings", u"VertBeep", 0);
    page.m_cursorId = static_cast<UINT>(s.GetSettingInt(u"Settings", u"DigIcon", 1034)) & 0xFFFF;
    for (const auto& extra : sheet.m_ExtraPages) extra->Load(doc);
}

void StoreProjectSettings(const CPlotixSettings& sheet, CPlotixDoc& doc)
{
    IDocSettings& s = GetDocSettings();
    const CTabletPref& page = sheet.m_TabletPref;
    doc.m_WintabButton = page.m_TabButtons;
    s.SetSettingInt(u"Settings", u"ObjBeep", page.m_objectBeep);
    s.SetSettingInt(u"Settings", u"VertBeep", page.m_vertexBeep);
    s.SetSettingInt(u"Settings", u"DigIcon", static_cast<int>(page.m_cursorId));
    for (const auto& extra : sheet.m_ExtraPages) extra->Store(doc);
}
