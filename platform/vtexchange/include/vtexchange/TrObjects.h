// The transfer objects of an import, in the order a reader typically sends
// them: the start of the drawing, layer marks, the coordinate system, the
// attribute catalog of a layer, pens, brushes and fonts, then the shapes,
// texts, symbols and images. Coordinates are the file's own world
// coordinates (y upward); shapes carry their feature's field values as
// their attribute list.
#pragma once

#include <vtexchange/TrBase.h>
#include <vtexchange/TrBrush.h>
#include <vtexchange/TrPen.h>

#include <commonlib/Color4b.h>
#include <commonlib/GString.h>
#include <commonlib/Vec2d.h>
#include <crskernel/GCSDef.h>
#include <rasterlib2/Bitmap.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vtio {

// The start of an imported drawing.
class TrInitGraphicsImp : public TrBase {
    VTIO_DECLARE_TRANSFER_TYPE()
};

// The coordinate system of the data that follows.
class TrCRS : public TrBase {
    VTIO_DECLARE_TRANSFER_TYPE()
public:
    TrCRS() = default;
    explicit TrCRS(std::shared_ptr<gcs::CSDef> def) : m_def(std::move(def)) {}
    const gcs::CSDef* GetCSDef() const { return m_def.get(); }

private:
    std::shared_ptr<gcs::CSDef> m_def;
};

// A box: x0, y0 one corner, x1, y1 the other.
class TrRectangle : public TrBase {
    VTIO_DECLARE_TRANSFER_TYPE()
public:
    shr::Box2d box;
};

// The ellipse inscribed in a box.
class TrEllipse : public TrBase {
    VTIO_DECLARE_TRANSFER_TYPE()
public:
    shr::Box2d box;
};

class TrPolyline : public TrBase {
    VTIO_DECLARE_TRANSFER_TYPE()
public:
    std::vector<shr::Vec2d> points;
};

// An area of one or more rings (the outer ring, then its holes) laid out one
// after the other in `points`; `ringSizes` gives each ring's point count.
// Without ring sizes all points form one ring.
class TrPolygon : public TrBase {
    VTIO_DECLARE_TRANSFER_TYPE()
public:
    std::vector<shr::Vec2d> points;
    std::vector<std::uint32_t> ringSizes;
};

// The font of the texts that follow.
class TrFont : public TrBase {
    VTIO_DECLARE_TRANSFER_TYPE()
public:
    // Style bits: the low four bits the weight (7 or more bold), 0x10
    // italic, 0x20 underline, 0x40 strikeout.
    enum : std::int32_t { WEIGHT_MASK = 0xF, WEIGHT_BOLD = 7, ITALIC = 0x10, UNDERLINE = 0x20, STRIKEOUT = 0x40 };

    std::int32_t style = 4;
    double size = 12.0;   // points, or map units when sizeOnGround
    // The size is the texts' height on the ground in the map's units (a
    // map's own lettering), not a size on the page.
    bool sizeOnGround = false;
    double angle = 0.0;   // degrees, counter-clockwise
    shr::GString face;
    shr::Color4b background = shr::Color4b::TransparentWhite();
};

class TrText : public TrBase {
    VTIO_DECLARE_TRANSFER_TYPE()
public:
    // Horizontal: 0 left, 1 centre, 2 right. Vertical: 0 top, 1 baseline,
    // 2 bottom, 3 centre.
    enum : std::int32_t { H_LEFT = 0, H_CENTER = 1, H_RIGHT = 2 };
    enum : std::int32_t { V_TOP = 0, V_BASELINE = 1, V_BOTTOM = 2, V_CENTER = 3 };

    TrText();
    // The rotation about the z axis (radians, counter-clockwise) and the
    // x scale of the matrix; the identity gives 0 and 1.
    void GetRotationAndScale(double& radians, double& scale) const;
    // Sets the matrix to a rotation and a uniform scale.
    void SetRotationAndScale(double radians, double scale);

    shr::GString text;
    std::int32_t hAlign = H_LEFT;
    std::int32_t vAlign = V_BASELINE;
    shr::Vec2d position;
    // Row-major 4 x 4: x' = m[0] x + m[1] y + m[3], y' = m[4] x + m[5] y + m[7].
    double matrix[16];
};

// The same symbol at several places.
class TrMarkerSet : public TrBase {
    VTIO_DECLARE_TRANSFER_TYPE()
public:
    std::int32_t symbol = 0;  // a symbol number from 1, or 0 for a character of the face
    double size = 0.0;        // points; 0 or less: the receiver's own size
    shr::GString face;
    std::int32_t character = 0;
    std::vector<shr::Vec2d> positions;
};

// A raster image with the box that it covers.
class TrImage : public TrBase {
    VTIO_DECLARE_TRANSFER_TYPE()
public:
    TrImage() = default;
    TrImage(std::unique_ptr<pxm::GCachedBitmap> bitmap, const shr::Box2d& box)
        : m_bitmap(std::move(bitmap)), m_box(box) {}

    // Hands the pixels over to the caller (null once taken).
    std::unique_ptr<pxm::GCachedBitmap> TakeBitmap() { return std::move(m_bitmap); }
    const pxm::GCachedBitmap* GetBitmap() const { return m_bitmap.get(); }
    // The box in world units: x0, y0 the lower-left corner; all zero when
    // the image is not placed.
    const shr::Box2d& GetBBox() const { return m_box; }
    int GetWidth() const { return m_bitmap ? m_bitmap->GetWidth() : 0; }
    int GetHeight() const { return m_bitmap ? m_bitmap->GetHeight() : 0; }

private:
    std::unique_ptr<pxm::GCachedBitmap> m_bitmap;
    shr::Box2d m_box;
};

// What the values of a field are, as its source declares them: text (a
// code of digits stays text), whole or decimal numbers, dates, times of
// day or dates with their times; or not said, and then taken from the
// values.
enum FieldKind : std::int32_t {
    FIELD_BY_VALUES = 0,
    FIELD_TEXT = 1,
    FIELD_WHOLE = 2,
    FIELD_DECIMAL = 3,
    FIELD_DATE = 4,
    FIELD_TIME = 5,
    FIELD_DATE_TIME = 6,
};

// The names of the attribute values that the shapes of a layer carry, and
// the kind of each (types[i] for names[i]; a name without one is
// FIELD_BY_VALUES).
class TrNamedIds : public TrBase {
    VTIO_DECLARE_TRANSFER_TYPE()
public:
    std::vector<shr::GString> names;
    std::vector<std::int32_t> types;

    std::int32_t TypeOf(std::size_t i) const { return i < types.size() ? types[i] : FIELD_BY_VALUES; }
};

// The begin or end of a layer.
class TrLayer : public TrBase {
    VTIO_DECLARE_TRANSFER_TYPE()
public:
    enum : std::int32_t { BEGIN = 0, END = 1 };
    TrLayer() = default;
    TrLayer(std::int32_t event, const shr::GString& name) : event(event), name(name) {}

    std::int32_t event = BEGIN;
    shr::GString name;
};

// One named value of the object being exported: a field of its feature.
// Names match the attribute catalog without regard to case.
class TrMetadata : public TrBase {
    VTIO_DECLARE_TRANSFER_TYPE()
public:
    TrMetadata() = default;
    TrMetadata(const shr::GString& name, const shr::GString& value) : name(name), value(value) {}

    shr::GString name;
    shr::GString value;
};

// The start of the next exported object: the values of the one before no
// longer apply.
class TrObjectStart : public TrBase {
    VTIO_DECLARE_TRANSFER_TYPE()
};

// A grid of values and a scan of one; grids are read through the grid
// importer, never as transfer objects of a drawing. A grid file arrives as
// one TrUniformLattice (its header), then its rows as TrLatticeScan, then
// its fault lines (TrFaultInfo), then its coordinate system (TrCRS).
class TrLattice : public TrBase {
    VTIO_DECLARE_TRANSFER_TYPE()
};

// Sample types of lattice rows.
enum LatticeSample : std::int32_t {
    LS_INT8, LS_UINT8, LS_INT16, LS_UINT16, LS_INT32, LS_UINT32, LS_INT64, LS_FLOAT, LS_DOUBLE, LS_COUNT
};
// Bytes of one sample; 0 for a type that is not known.
std::size_t LatticeSampleSize(std::int32_t type);

// The header of a regular lattice: node counts, how its rows store the
// nodes, the sample type and blank value, the known Z range, and the origin
// and spacing of the nodes (node positions, not cell edges).
class TrUniformLattice : public TrLattice {
    VTIO_DECLARE_TRANSFER_TYPE()
public:
    enum : std::uint32_t { HAS_BLANK = 0x1 };
    enum : std::uint32_t { Y_HIGH_TO_LOW = 0x2, X_HIGH_TO_LOW = 0x4 };
    std::string info;               // the lattice's "LatticeInfo" text
    std::uint32_t flags = 0;
    std::int32_t nx = 0, ny = 0, nz = 1;
    std::int32_t nodeStride = 1;    // samples per node in a row
    std::uint32_t storage = 0;
    std::int32_t order = 0;         // which axis varies fastest: 0, 1, 2, 4, 5 or 6
    std::int32_t sampleType = LS_FLOAT;
    double blank = 0.0;
    std::vector<double> zMins, zMaxs;
    double x0 = 0, y0 = 0, z0 = 0, dx = 1, dy = 1, dz = 1;
};

// One row of raw samples of the lattice's sample type.
class TrLatticeScan : public TrBase {
    VTIO_DECLARE_TRANSFER_TYPE()
public:
    const void* samples = nullptr;
    std::size_t count = 0;  // samples in the row
};

// The fault lines of a grid: polylines across which the surface is not
// continuous.
class TrFaultInfo : public TrBase {
    VTIO_DECLARE_TRANSFER_TYPE()
public:
    std::vector<std::vector<shr::Vec2d>> lines;
};

// The importer: the library calls ReceiveObject for every transfer object
// of an import before ImportFromFile returns. Throwing shr::AbortException
// from it ends the import.
class IImport {
public:
    virtual ~IImport() = default;
    virtual void ReceiveObject(TrBase& object) = 0;
    virtual bool WantsOptions() { return false; }
    virtual bool WantsSummary() { return false; }
    virtual bool WantsMemoryImport() { return false; }
    // Raster files reach an importer that wants lattices as a lattice of
    // values (TrUniformLattice and its rows) instead of an image; files of
    // grid filters always do.
    virtual bool WantsLattice() { return false; }
};

}  // namespace vtio
