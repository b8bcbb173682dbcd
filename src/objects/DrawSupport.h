// Small drawing helpers of the drawable objects over the drawing adapter.
#pragma once

#include <plotix_geom/DPoint2.h>

#include <commonlib/MathConst.h>
#include <commonlib/Vec2d.h>
#include <winapi/wintypes.h>

class GraphicsPX;
class IObjectCalibration;
namespace PositionLib {
class CoordinateSystemTransformer;
}

// Pushes a matrix onto the context for its lifetime. Combine mode 1 puts
// the matrix before the context's transform (the points pass through the
// matrix first), mode 0 replaces the transform.
namespace objdraw {

class ScopedTransform {
public:
    ScopedTransform(GraphicsPX& g, const shr::Mat3d& m, int combineMode = 1);
    ~ScopedTransform();
    ScopedTransform(const ScopedTransform&) = delete;
    ScopedTransform& operator=(const ScopedTransform&) = delete;

private:
    GraphicsPX& m_g;
    shr::Mat3d m_saved;
};

}  // namespace objdraw
// The object drawing code uses it unqualified; the namespace keeps it apart
// from the view's transform guard of the same name.
using objdraw::ScopedTransform;

// A pen of the colour and width (world units) and a solid brush of the
// same colour when `filled`, else the null brush.
void SetPenAndBrush(GraphicsPX& g, COLORREF color, double width, bool filled);
// An ellipse of half width rx and half height ry centred on c, drawn with
// the current pen and brush.
void DrawEllipse(GraphicsPX& g, const DPoint2& c, double rx, double ry);

// Radians to degrees.
inline double RadToDeg(double angle) { return angle * shr::RAD_TO_DEG; }

// One-point objects: the real point projected and taken as the logical
// point too, status 0; status 3 (and the points kept) when it fails.
void ProjectOnePoint(const PositionLib::CoordinateSystemTransformer& transformer, DPoint2& real, DPoint2& logical,
                     WORD& status);
// The real point converted from the logical one through the calibration;
// 0 with status 3 when it cannot be, else 1.
int OnePointToReal(IObjectCalibration& calib, const DPoint2& logical, DPoint2& real, WORD& status);
