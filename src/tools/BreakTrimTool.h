// The break and trim tool: one click on the page cuts the selected
// polyline at the nearest segment point of the current layer, keeping both
// pieces (Break Polyline) or only the longer one (Trim Polyline).
#pragma once

#include "doc/Tool.h"
#include "objects/Services.h"  // ID_BREAK_POLYLINE, ID_TRIM_POLYLINE

#include <plotix_geom/DPoint2.h>

class CPlotixView;
class CDrawPolyline;

namespace tools {

// The cut itself belongs to the spatial-editing engine, which installs it.
class ILineBreaker {
public:
    virtual ~ILineBreaker() = default;
    // Opens the undo step of the code and cuts the polyline at the logical point.
    virtual void BreakPolyline(CPlotixView* view, CDrawPolyline* line, const DPoint2& at, int undoCode,
                               bool retainBoth) = 0;
};
void SetLineBreaker(ILineBreaker* breaker);
ILineBreaker* GetLineBreaker();

}  // namespace tools

class CBreakTrimTool : public CTool {
public:
    // `commandId` is ID_BREAK_POLYLINE or ID_TRIM_POLYLINE.
    explicit CBreakTrimTool(UINT commandId);

    void OnLButtonDown(CPlotixView* view, UINT flags, const CPoint& point) override;
    void OnLButtonUp(CPlotixView* view, UINT flags, const CPoint& point) override;
    bool OnCommand(CPlotixView* view, UINT id) override;
    void OnDocumentUpdated() override;

private:
    bool m_bCutting = false;
};
