// The symbol tool (9024) places one symbol per click or tablet press; in
// polygon-marker mode (command 32863, the same tool id) its symbols carry
// the polygon-marker flag that the polygon locator looks for. The text
// tool (9021) opens the formatted-text editor at the clicked point and
// places the text it returns.
#pragma once

#include "doc/Tool.h"

class CMarkerTool : public CTool {
public:
    enum Mode { SYMBOLS = 0, POLYGON_MARKERS = 1 };
    explicit CMarkerTool(int mode);
    ~CMarkerTool() override;

    void OnKeyDown(CPlotixView* view, UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnLButtonDown(CPlotixView* view, UINT flags, const CPoint& point) override;
    bool OnCommand(CPlotixView* view, UINT id) override;
    void OnTabletPoint(CPlotixView* view, const DPoint2& point, int function) override;

    int GetMode() const { return m_nMode; }

private:
    // Places a symbol; the mouse's symbols are undoable and repainted at
    // once. The tool may be gone afterwards.
    void PlaceSymbol(CPlotixView* view, const CPoint& point, bool byMouse);

    int m_nMode;
};

class CLabelTool : public CTool {
public:
    CLabelTool();
    ~CLabelTool() override;

    void OnKeyDown(CPlotixView* view, UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnLButtonDown(CPlotixView* view, UINT flags, const CPoint& point) override;
    bool OnCommand(CPlotixView* view, UINT id) override;
};
