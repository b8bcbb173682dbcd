// Free rotate: a press inside the selection's bounds starts turning a
// dotted outline of them about their centre with the mouse; the release
// rotates the selection by the angle shown, as one undo step "Rotate".
#pragma once

#include "doc/Tool.h"

#include "view/ToolOverlay.h"

#include <mfc/Geometry.h>

#include <array>
#include <optional>

class CPlotixView;

// Command "&Free Rotate".
constexpr UINT ID_FREE_ROTATE = 33041;

namespace rotate {

// The centre of a logical rectangle: ((l + r + 1) / 2, (t + b + 1) / 2),
// each quotient truncated toward zero.
CPoint RectCenter(const CRect& r);
// The direction of the point seen from the centre in degrees, [0, 360);
// the centre itself counts as a point one unit to its right.
double AngleOf(const CPoint& center, CPoint p);
// The rectangle's corners (left, top), (right, top), (right, bottom),
// (left, bottom) turned about the centre by the angle in degrees, rounded
// half away from zero, and the first corner again.
std::array<CPoint, 5> TurnedOutline(const CRect& r, const CPoint& center, double degrees);

}  // namespace rotate

class CRotateTool : public CTool {
public:
    CRotateTool();
    ~CRotateTool() override;

    void OnKeyDown(CPlotixView* view, UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnMouseMove(CPlotixView* view, UINT flags, const CPoint& point) override;
    void OnLButtonDown(CPlotixView* view, UINT flags, const CPoint& point) override;
    void OnLButtonUp(CPlotixView* view, UINT flags, const CPoint& point) override;
    bool OnCommand(CPlotixView* view, UINT id) override;

    bool IsRotating() const { return m_bRotating; }
    double GetAngle() const { return m_angle; }
    const CPoint& GetCenter() const { return m_center; }
    const std::array<CPoint, 5>& GetOutline() const { return m_outline; }

private:
    // Draws the outline in the view's overlay; a second call removes it.
    void DrawOutline();
    void EndRotation();

    CPlotixView* m_pView = nullptr;
    bool m_bRotating = false;
    CRect m_selRect;
    CPoint m_center;
    bool m_bOutlineShown = false;
    double m_startAngle = 0.0;
    double m_angle = 0.0;
    std::array<CPoint, 5> m_outline{};
};
