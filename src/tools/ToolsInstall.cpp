#include "ToolsInstall.h"

#include "CircleTool.h"
#include "DigitizeSupport.h"
#include "ProjectSettings.h"
#include "RectTool.h"
#include "WintabInfoDlg.h"
#include "WrapPolyPtTool.h"
#include "doc/DigitizeTools.h"
#include "doc/DocDialogs.h"

namespace {

class ToolsArea final : public IDigitizeTools {
public:
    CTool* CreateCircleTool(bool threePoint, float step) override
    {
        return new CCircleTool(threePoint ? CCircleTool::THREE_POINTS : CCircleTool::CENTER_RADIUS, step);
    }
    CTool* CreateRectangleTool() override { return new CRectTool(); }
    CTool* CreateWrappedPolylineTool(UINT toolId) override { return new CWrapPolyPtTool(toolId); }
    bool RunWrapDialog(CTool& tool, double minValue, double maxValue, double scale) override
    {
        auto* wrap = dynamic_cast<CWrapPolyPtTool*>(&tool);
        if (!wrap) return false;
        wrap->m_Dlg.m_minValue = minValue;
        wrap->m_Dlg.m_maxValue = maxValue;
        wrap->m_Dlg.m_wrapScale = scale;
        CPlotixView* view = digitize::CurrentView();
        return digitize::WithTabletOff(view, [&] { return wrap->m_Dlg.DoModal() == IDOK; });
    }
    bool RunProjectSettings(CPlotixDoc& doc, ProjectSettingsValues& values) override
    {
        CPlotixSettings sheet(nullptr, 0);
        LoadProjectSettings(sheet, values, doc);
        if (sheet.DoModal() != IDOK) return false;
        StoreProjectSettings(sheet, values);
        return true;
    }
    void ShowWintabInfo() override
    {
        CWintabInfoDlg dlg(AfxGetMainWnd());
        dlg.DoModal();
    }
};

}  // namespace

IDigitizeTools& GetToolsArea()
{
    static ToolsArea area;
    return area;
}
