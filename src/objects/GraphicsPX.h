// The drawing context of every drawable object: a vtd::Graphics with pens
// and brushes made from the program's line and fill attributes, line-end
// caps, symbols, double-precision point arrays, a clip narrowed by polygon
// clipping, and the display settings the view hands to the objects.
#pragma once

#include <commonlib/Vec2d.h>
#include <plotix_geom/DPoint2.h>
#include <vtrender/Graphics.h>

#include <boost/noncopyable.hpp>

#include <cstddef>

class CDC;
struct HDC__;
using HDC = HDC__*;
struct HWND__;
using HWND = HWND__*;

class CLineAttr;
class CFillAttr;
class CMarkerAttr;
class CFontData;
class CMarkerData;

namespace plvc {
class MarkerGC;
}
namespace shr {
class IProgress;
enum class ColorFormat : int;
enum class ColorReductionMethod : int;
}  // namespace shr
namespace vtio {
class IoManager;
class TrBase;
struct TrInitGraphicsExp;
}  // namespace vtio

class GraphicsPX : public vtd::Graphics, private boost::noncopyable {
public:
    // The view's repaint and the attribute previews.
    explicit GraphicsPX(CDC* dc);
    // Tool feedback, owner-drawn items and printing (printing = true).
    GraphicsPX(HDC dc, bool printing);
    // The view's off-screen image.
    GraphicsPX(vtd::Image& image, HDC dc);
    // Measuring text for a window.
    explicit GraphicsPX(HWND wnd);
    // A metafile recording at the reference context's resolution.
    GraphicsPX(HDC referenceDC, vtd::EmfType type, const shr::Box2d* bounds = nullptr,
               const char16_t* description = nullptr);
    // Vector export into the exchange manager's open export.
    GraphicsPX(vtio::IoManager& io, const vtio::TrInitGraphicsExp& init);
    // Raster export into the exchange manager's open export.
    GraphicsPX(vtio::IoManager& io, unsigned width, unsigned height, shr::ColorFormat format, unsigned dpiX,
               unsigned dpiY, shr::ColorReductionMethod reduction, shr::IProgress* progress, unsigned bandBudget);
    ~GraphicsPX() override;

    // The pen of a line attribute; with caps, the attribute's caps are
    // drawn at the ends of the next polylines. The width times the drawing
    // library's line-width factor is the line's width in inches on the
    // device (plvc::LineWidthFactorFor), whatever transform draws it.
    void SetPenFromLineAttr(const CLineAttr& attr, bool withCaps);
    // The brush of a fill attribute; a gradient is placed over the bounds
    // of the shape (an empty box counts as none).
    void FillWithFillAttr(const CFillAttr& attr, const shr::Box2d* bounds = nullptr);
    // A font of the data and a solid brush in its colour.
    void SetFontFromFontData(const CFontData& data);
    // The pen and brush of a symbol; the symbol for DrawMarkers.
    plvc::MarkerGC SetMarker(const CMarkerData& data);
    plvc::MarkerGC SetMarker(const CMarkerAttr& attr);

    // The open polyline with the current pen, then its caps; the cap
    // matrix (the object's own) maps the cap's tip and direction.
    void DrawPolylineWithCaps(const DPoint2* points, int count, const shr::Mat3d* capMatrix = nullptr);
    void DrawPolygon(const DPoint2* points, int count);
    // Rings stored one after the other, drawn as one shape.
    void DrawPolyPolygon(const DPoint2* points, const unsigned* ringCounts, int ringCount, vtd::FillMode mode);
    void DrawMarkers(const vtd::Marker& marker, const DPoint2* points, int count);
    // Narrows the clip to the path (world units through the transform).
    void IntersectClip(const vtd::Path& path);

    bool PreferWorldCoordinates() const { return m_preferWorldCoordinates; }

    // ---- exports
    // Hands a record to the open export (nothing for other graphics).
    void PassThrough(const vtio::TrBase& record);
    // A raster export's current band in pixel rows (empty once all rows
    // are drawn, and for other graphics).
    shr::Box2d GetBandBBox() const;
    // Hands the drawn band to the export and moves the drawing on to the
    // next rows: 0 or the export's error code.
    int ProcessBand();
    bool IsVectorExport() const { return m_export && m_vectorExport; }
    // Hands a text to a drawing's export whole, as one record at its own
    // point (current units, through the transform) with its alignment
    // (vtio::TrText's H_ and V_ values), rather than the runs of glyphs
    // that draw it: the face, the height in current units, vtd::FontStyle
    // bits and the colour.
    void PassText(const shr::GString& text, const DPoint2& at, const shr::GString& face, double height,
                  std::uint32_t style, const shr::Color4b& color, int hAlign, int vAlign);

    // The matrix that places a cap (code 1 to 4) drawn at the start (end 0)
    // or the end (end 1) of the points; false when no cap is drawn there.
    bool CapMatrix(const DPoint2* points, int count, int end, double scale, shr::Mat3d* out) const;
    // The gradient geometry of a fill over a box (Algorithms of the brush):
    // the device start and end of a linear gradient, or the device centre
    // and radius of a radial one.
    static void LinearGradientPoints(const shr::Box2d& box, bool horizontal, const shr::Mat3d& transform,
                                     shr::Vec2d* start, shr::Vec2d* end);
    static void RadialGradientGeometry(const shr::Box2d& box, bool largerSide, const shr::Mat3d& transform,
                                       shr::Vec2d* centre, double* radius);

    const shr::Vec2d& GetOffset() const { return m_offset; }
    void SetOffset(const shr::Vec2d& v) { m_offset = v; }
    const shr::Vec2d& GetScale() const { return m_scale; }
    void SetScale(const shr::Vec2d& v) { m_scale = v; }
    int GetStartCap() const { return m_startCap; }
    int GetEndCap() const { return m_endCap; }
    double GetCapScale() const { return m_capScale; }
    const shr::Mat3d& GetCapMatrix() const { return m_capMatrix; }
    bool IsPrinting() const { return m_printing; }
    double GetZoom() const { return m_zoom; }
    void SetZoom(double z) { m_zoom = z; }
    double GetVertexMarkSize() const { return m_vertexMarkSize; }
    void SetVertexMarkSize(double s) { m_vertexMarkSize = s; }
    double GetEndPointMarkSize() const { return m_endPointMarkSize; }
    void SetEndPointMarkSize(double s) { m_endPointMarkSize = s; }
    int GetShowVertices() const { return m_showVertices; }
    void SetShowVertices(int v) { m_showVertices = v; }
    int GetShowEndPoints() const { return m_showEndPoints; }
    void SetShowEndPoints(int v) { m_showEndPoints = v; }
    int GetMarkStartEnd() const { return m_markStartEnd; }
    void SetMarkStartEnd(int v) { m_markStartEnd = v; }
    COLORREF GetVertexMarkColor() const { return m_vertexMarkColor; }
    void SetVertexMarkColor(COLORREF c) { m_vertexMarkColor = c; }
    COLORREF GetEndPointMarkColor() const { return m_endPointMarkColor; }
    void SetEndPointMarkColor(COLORREF c) { m_endPointMarkColor = c; }

private:
    void Init();
    void DrawCap(const DPoint2* points, int count, int code, int end, double scale);

    // Lines, areas and symbols of a vector export go to it as records.
    void ExportStyle(bool withBrush);

    bool m_preferWorldCoordinates = false;
    vtio::IoManager* m_export = nullptr;
    bool m_vectorExport = false;
    shr::Vec2d m_offset{0.0, 0.0};
    shr::Vec2d m_scale{1.0, 1.0};
    int m_startCap = 0;
    int m_endCap = 0;
    double m_capScale = 1.0;
    shr::Mat3d m_capMatrix;
    bool m_printing = false;
    double m_zoom = 1.0;
    double m_vertexMarkSize = 0.0;
    double m_endPointMarkSize = 0.0;
    int m_showVertices = 0;
    int m_showEndPoints = 0;
    int m_markStartEnd = 0;
    COLORREF m_vertexMarkColor = 0xFFFFFF;
    COLORREF m_endPointMarkColor = 0xFFFFFF;
};
