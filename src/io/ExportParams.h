// The coordinate set-up of an export: in world coordinates (the document's
// logical-to-world map) or in image coordinates (pixels of an image of the
// export box at a resolution), the sizes the bitmap page offers, the
// attribute catalog, the coordinate system that ties pixels to the world,
// and the reference side files written beside an exported file.
#pragma once

#include <commonlib/Vec2d.h>
#include <mfc/CString.h>
#include <plotix_geom/DPoint2.h>
#include <vtexchange/GraphicsExport.h>
#include <vtexchange/TrObjects.h>

#include <cstdint>
#include <memory>
#include <string>

class CPlotixDoc;
class GraphicsPX;
namespace gcs {
class GCSDef;
}

class ExportParams {
public:
    virtual ~ExportParams() = default;
    virtual vtio::TrInitGraphicsExp MakeInitRecord() const = 0;
    virtual void SetupTransform(GraphicsPX& g, bool flip) const = 0;
    // Drawing units per logical unit along x.
    virtual double GetXScale() const = 0;
    // Minus the lower-left corner of the drawing box.
    virtual shr::Vec2d GetOrigin() const = 0;
    // The drawing library's line-width factor for a drawing of `scale`
    // device units per logical unit at `resolution` dots per inch.
    virtual double GetLineFactor(double scale, double resolution) const = 0;

    // The transform, the attribute library's drawing scale, the smoothing
    // defaults and the attribute catalog of the document.
    void SetupGraphics(GraphicsPX& g, bool flip, CPlotixDoc& doc) const;
};

// The line-width factor of a drawing in world coordinates.
constexpr double kWorldLineFactor = 0.001;

// World coordinates: the export box (logical units) through the document's
// logical-to-world matrix.
class ExportParamsGeoCoords : public ExportParams {
public:
    ExportParamsGeoCoords(CPlotixDoc& doc, const DRect& box);
    vtio::TrInitGraphicsExp MakeInitRecord() const override;
    void SetupTransform(GraphicsPX& g, bool flip) const override;
    double GetXScale() const override;
    shr::Vec2d GetOrigin() const override;
    // Pens as wide in the drawing's units as their lines are on the page,
    // through the transform into those units: the styles of KML and DXF
    // say the width (the exchange library takes it back to the page by the
    // init record's resolution).
    double GetLineFactor(double, double) const override { return kWorldLineFactor; }

private:
    CPlotixDoc& m_doc;
    const DRect& m_box;
    shr::Box2d m_world;
};

// Image coordinates: pixels of the export box at 300 dpi by default. With
// the flip pixel row 0 is the box's top edge in the world, and rows run
// down; without it they run up. `logicalDown` tells that logical y runs
// down the world (the document's page, whose logical-to-world map turns y).
class ExportParamsImageCoords : public ExportParams {
public:
    static constexpr double kMaxSide = 65535.0;

    explicit ExportParamsImageCoords(const DRect& box, bool logicalDown = true);
    vtio::TrInitGraphicsExp MakeInitRecord() const override;
    void SetupTransform(GraphicsPX& g, bool flip) const override;
    double GetXScale() const override;
    shr::Vec2d GetOrigin() const override;
    double GetLineFactor(double scale, double resolution) const override;

    // Whole pixels of a length in inches at a resolution, 1 to 65535.
    static double PixelsFor(double inches, double dpi);

    double m_HDPI = 300.0;
    double m_VDPI = 300.0;
    double m_Width = 1.0;
    double m_Height = 1.0;

private:
    const DRect& m_box;
    bool m_logicalDown;
};

struct BitmapDefaults {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t dpi = 0;
    double docWidthInches = 0.0;
    double docHeightInches = 0.0;
};

// The sizes the bitmap page offers for the world extents at the resolution;
// a single image object offers its own pixels.
BitmapDefaults ComputeBitmapDefaults(CPlotixDoc& doc, int dpi, const DRect& worldExtents, bool selectedOnly);

namespace vtio {
class IoExportBitmapDlg;
}
// Hands the defaults to the bitmap page, whose stored resolution rescales
// the pixel size.
void ApplyBitmapDefaults(vtio::IoExportBitmapDlg& page, const BitmapDefaults& defaults);

// The names of the data fields (blanks as "_") with the kind of each, and
// "ZLevel" when an object has editable vertices.
vtio::TrNamedIds MakeExportAttributeIds(CPlotixDoc& doc);
// The preferred export type that an imported field of the kind takes, and
// the kind that an export gives a field of the type.
int ExportTypeOfKind(std::int32_t kind);
std::int32_t KindOfExportType(int type);

// The system that maps pixels of the rectangle (logical units) onto the
// world; with the flip pixel row 0 is the rectangle's top. A rectangle of
// 0 x 0 pixels (a drawing in world coordinates) gives the calibration's
// system without a pixel-to-world warp.
std::unique_ptr<gcs::GCSDef> MakeExportCRSForRect(CPlotixDoc& doc, const DRect& rect, unsigned width, unsigned height,
                                                  bool flip);
std::unique_ptr<gcs::GCSDef> MakeExportCRS(CPlotixDoc& doc, const shr::Box2d& pixels, const shr::Box2d& world);
void PassExportCRS(GraphicsPX& g, const gcs::GCSDef* system);

// Writes the kinds of reference file of the mask beside the path (the
// export's new file, in its own folder: the files go in place with it);
// nothing without a system or with an empty mask. The file that could not
// be written and why, else empty.
std::string WriteExportRefFiles(const CString& path, int kinds, const gcs::GCSDef* system);
