/*
 * Works out how a drawing is laid onto an export, either in world coordinates or in the pixels of
 * an image, along with the first values of the bitmap page, the attribute list and the coordinate
 * system. SetupGraphics is the common path; the two variants supply its transform, scale and
 * origin, and their init records give the extents and resolution. A coordinate system is built by
 * MakeExportCRS, directly or from a logical rectangle, and then either passed to the graphics or
 * written to reference files.
 */
#include "ExportParams.h"

#include "calib/CalibrationObject.h"
#include "calib/UnitConversions.h"
#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"
#include "doc/ProjectLimits.h"
#include "objects/DrawBitmapBase.h"
#include "objects/GraphicsPX.h"

#include <commonlib/Logger.h>
#include <commonlib/RectTransformer.h>
#include <crskernel/GCSDef.h>
#include <crsstorage/GCSFileWriter.h>
#include <vtexchange/ExportPages.h>
#include <plotix_err/ErrorReporter.h>
#include <plvc/LibraryState.h>

#include <algorithm>
#include <cmath>

namespace {

// Drawing coordinates are millionths of an inch: a width of 2500000 is 2.5 inches.
constexpr double kLogicalPerInch = 1000000.0;

// Rectangles may run either way along an axis, so sizes are taken without sign and the lower
// corner is looked for.
double Wide(const DRect& r) { return std::fabs(r.right - r.left); }
double High(const DRect& r) { return std::fabs(r.bottom - r.top); }
double MinX(const DRect& r) { return std::min(r.left, r.right); }
double MinY(const DRect& r) { return std::min(r.top, r.bottom); }

shr::Box2d WorldBox(const CPlotixDoc& doc, const DRect& r)
{
    const DMat2& m = doc.GetLogicalToWorldMatrix();
    const DPoint2 a = m.Transform(DPoint2(r.left, r.top)), b = m.Transform(DPoint2(r.right, r.bottom));
    shr::Box2d box(a.x, a.y, b.x, b.y);
    // The matrix may mirror an axis. After this the lower value comes first, which
    // MakeExportCRSForRect relies on when it swaps y.
    box.Normalize();
    return box;
}

}  // namespace

// ---- the common set-up

void ExportParams::SetupGraphics(GraphicsPX& g, bool flip, CPlotixDoc& doc) const
{
    SetupTransform(g, flip);
    const double r = g.GetXDPI(), s = GetXScale();
    // The scale is handed to the plvc library and not to g. It has to agree with the transform
    // just set, which is why both come from the same variant.
    plvc::SetDrawingScale(shr::Vec2d(s, r), GetOrigin(), GetLineFactor(s, r), true);
    g.SetSmoothMode(GetDocSettings().GetAliasLines() ? 1 : 0);
    g.SetTextRenderingHint(GetDocSettings().GetAliasText() ? 4 : 0);
    g.PassThrough(MakeExportAttributeIds(doc));
}

// ---- world coordinates

ExportParamsGeoCoords::ExportParamsGeoCoords(CPlotixDoc& doc, const DRect& box)
    : m_doc(doc), m_box(box), m_world(WorldBox(doc, box))
{
}

vtio::TrInitGraphicsExp ExportParamsGeoCoords::MakeInitRecord() const
{
    const ProjectLimits limits = GetProjectLimits(m_doc);
    vtio::TrInitGraphicsExp init;
    init.extents = m_world;
    // Resolution here means world units per inch of page: 5000 units across 10 inches give 500. A
    // page without a size gives 0 and avoids the division.
    init.dpiX = limits.widthInches_ != 0 ? m_world.Width() / limits.widthInches_ : 0.0;
    init.dpiY = limits.heightInches_ != 0 ? m_world.Height() / limits.heightInches_ : 0.0;
    init.limits = shr::Box2d(limits.m_Xmin, limits.m_Ymin, limits.m_Xmax, limits.m_Ymax);
    const int units = m_doc.GetTabCalib().GetCalibUnits();
    // Turns units per metre into metres per unit, about 3.28 feet giving about 0.305. Degrees and
    // uncalibrated drawings have no fixed length, so the record keeps its default.
    if (units != CALIB_NONE && units != CALIB_LATLONG) init.metresPerUnit = 1.0 / GetCalibUnitsPerMeter(units);
    return init;
}

// The flip is ignored, since the logical-to-world matrix already settles which way y runs.
void ExportParamsGeoCoords::SetupTransform(GraphicsPX& g, bool) const
{
    g.SetTransform(m_doc.GetLogicalToWorldMatrix().Mat3d());
}

// World units per logical unit: 5000 units over a box 10000000 wide give 0.0005. A box without
// width gives 1.
double ExportParamsGeoCoords::GetXScale() const { return Wide(m_box) != 0 ? m_world.Width() / Wide(m_box) : 1.0; }

shr::Vec2d ExportParamsGeoCoords::GetOrigin() const { return shr::Vec2d(-m_world.x0, -m_world.y0); }

// ---- image coordinates

double ExportParamsImageCoords::PixelsFor(double inches, double dpi)
{
    // Rounds up so that a partly covered pixel is kept: 0.5 inch at 75 dpi is 37.5 and becomes 38.
    // No size at all still gives one pixel.
    const double px = std::ceil(inches * dpi);
    // Must come before the clamp, which would let a NaN through; callers convert the result to
    // whole numbers.
    if (!std::isfinite(px)) return kMaxSide;
    return std::clamp(px, 1.0, kMaxSide);
}

ExportParamsImageCoords::ExportParamsImageCoords(const DRect& box, bool logicalDown)
    : m_box(box), m_logicalDown(logicalDown)
{
    m_Width = PixelsFor(Wide(box) / kLogicalPerInch, m_HDPI);
    m_Height = PixelsFor(High(box) / kLogicalPerInch, m_VDPI);
}

vtio::TrInitGraphicsExp ExportParamsImageCoords::MakeInitRecord() const
{
    vtio::TrInitGraphicsExp init;
    init.extents = shr::Box2d(0, 0, m_Width, m_Height);
    init.dpiX = m_HDPI;
    init.dpiY = m_VDPI;
    return init;
}

// The flip and m_logicalDown cancel each other out: y is turned when exactly one of them is set.
void ExportParamsImageCoords::SetupTransform(GraphicsPX& g, bool flip) const
{
    const double w = Wide(m_box), h = High(m_box);
    // Scaled to one less than the pixel count so that the far edge falls on the last pixel: 240
    // pixels cover 0 to 239.
    const double sx = w != 0 ? (m_Width - 1) / w : 1.0, sy = h != 0 ? (m_Height - 1) / h : 1.0;
    shr::Mat3d t;
    // Turned when the rows are to run against logical y.
    const bool turn = flip != m_logicalDown;
    t.Translate(shr::Vec2d(-MinX(m_box), -MinY(m_box)), 1);
    // For a turned image y has become 0 to h and now becomes -h to 0; the negative scale then
    // makes it m_Height - 1 down to 0. Without this step the picture would lie at negative rows.
    if (turn) t.Translate(shr::Vec2d(0, -h), 1);
    t.Scale(shr::Vec2d(sx, turn ? -sy : sy), 1);
    g.SetTransform(t);
}

// Has to use the same factor as SetupTransform, or line widths and geometry would be scaled
// differently.
double ExportParamsImageCoords::GetXScale() const { return Wide(m_box) != 0 ? (m_Width - 1) / Wide(m_box) : 1.0; }

shr::Vec2d ExportParamsImageCoords::GetOrigin() const { return shr::Vec2d(-MinX(m_box), -MinY(m_box)); }

double ExportParamsImageCoords::GetLineFactor(double scale, double resolution) const
{
    // Pixels per logical unit at the image's resolution: lines as wide in
    // the image as on paper, magnified as the page is.
    return plvc::LineWidthFactorFor(scale, kLogicalPerInch, resolution);
}

// ---- bitmap defaults

namespace {

// The bitmap that makes up the whole export, or null. With selectedOnly that is the single
// selected object; in other cases, also when the selection is not exactly one, it is the sole
// object of the drawing. An object of another kind gives null through the cast.
CDrawBitmapBase* GetSingleBitmapObject(CPlotixDoc& doc, bool selectedOnly)
{
    CDisplayList& list = doc.m_DispList;
    CDrawObject* only = nullptr;
    if (selectedOnly && list.GetSelCount() == 1) {
        for (POSITION pos = list.GetHeadPosition(); pos;) {
            CDrawObject* obj = list.GetNext(pos);
            if (obj->IsSelected()) only = obj;
        }
    } else if (list.GetCount() == 1) {
        POSITION pos = list.GetHeadPosition();
        only = list.GetNext(pos);
    }
    return dynamic_cast<CDrawBitmapBase*>(only);
}

}  // namespace

BitmapDefaults ComputeBitmapDefaults(CPlotixDoc& doc, int dpi, const DRect& worldExtents, bool selectedOnly)
{
    Passert(doc.m_DispList.GetCount() != 0);
    // The extents come in world coordinates, but page inches follow from logical units, so the
    // corners are taken back first.
    const DMat2 toLogical = doc.GetWorldToLogicalMatrix();
    const DPoint2 a = toLogical.Transform(DPoint2(worldExtents.left, worldExtents.top));
    const DPoint2 b = toLogical.Transform(DPoint2(worldExtents.right, worldExtents.bottom));
    const double wInches = std::fabs(b.x - a.x) / kLogicalPerInch, hInches = std::fabs(b.y - a.y) / kLogicalPerInch;
    BitmapDefaults d;
    d.dpi = static_cast<std::uint64_t>(dpi);
    d.width = static_cast<std::uint64_t>(ExportParamsImageCoords::PixelsFor(wInches, dpi));
    d.height = static_cast<std::uint64_t>(ExportParamsImageCoords::PixelsFor(hInches, dpi));
    d.docWidthInches = wInches;
    d.docHeightInches = hInches;
    if (CDrawBitmapBase* image = GetSingleBitmapObject(doc, selectedOnly)) {
        const CSize size = image->GetPixelSize();
        const CRect bounds = image->GetBounds();
        // A lone bitmap is offered at its own pixel size, which replaces the calculated one and is
        // not held to kMaxSide.
        d.width = static_cast<std::uint64_t>(std::max<LONG>(size.cx, 0));
        d.height = static_cast<std::uint64_t>(std::max<LONG>(size.cy, 0));
        d.docWidthInches = std::abs(bounds.Width()) / kLogicalPerInch;
        d.docHeightInches = std::abs(bounds.Height()) / kLogicalPerInch;
        // The resolution that reproduces the bitmap's pixels, with the fraction dropped: 1000
        // pixels over 3 inches give 333. Without a width the requested dpi stays.
        if (d.docWidthInches > 0) d.dpi = static_cast<std::uint64_t>(static_cast<double>(d.width) / d.docWidthInches);
    }
    return d;
}

// The order matters: defaults first, then the options the page loads, then the size and pixels
// fitted to the resolution it ended up with.
void ApplyBitmapDefaults(vtio::IoExportBitmapDlg& page, const BitmapDefaults& d)
{
    page.SetDPI(static_cast<double>(d.dpi));
    page.SetDefaultDPI(static_cast<double>(d.dpi));
    page.SetDefaultPixelResolution(static_cast<double>(d.width), static_cast<double>(d.height));
    page.SetDefaultDocumentSizeInches(d.docWidthInches, d.docHeightInches);
    page.LoadOptions(true);
    const double stored = page.GetDPI();
    page.SetDocumentSizeInches(d.docWidthInches, d.docHeightInches);
    // Keeps the document size and adapts the pixels: 1000 pixels at 300 dpi become 500 if the page
    // now says 150. A dpi of 0 would divide by zero.
    if (d.dpi > 0)
        page.SetPixelResolution(std::floor(static_cast<double>(d.width) * stored / static_cast<double>(d.dpi)),
                                std::floor(static_cast<double>(d.height) * stored / static_cast<double>(d.dpi)));
    // The manager runs with what the page shows.
    page.ApplyToManager();
}

// ---- catalog

vtio::TrNamedIds MakeExportAttributeIds(CPlotixDoc& doc)
{
    vtio::TrNamedIds ids;
    const CDataListManager& fields = doc.m_DataListMgr;
    for (int i = 0; i < doc.GetFieldCount(); ++i) {
        CString name = doc.GetFieldName(i);
        // Spaces become underscores: "Rock Type" is exported as "Rock_Type".
        name.Replace(u' ', u'_');
        ids.names.push_back(name);
        // The document may count more fields than the manager describes; those beyond get their
        // type from their values.
        ids.types.push_back(i < fields.GetFieldCount() ? KindOfExportType(fields.GetField(i).exportType)
                                                       : vtio::FIELD_BY_VALUES);
    }
    for (POSITION pos = doc.m_DispList.GetHeadPosition(); pos;)
        if (doc.m_DispList.GetNext(pos)->HasEditableVertices()) {
            // Added once, after the fields, as soon as one object has editable vertices. It gets a
            // name but no entry in types.
            ids.names.push_back(u"ZLevel");
            break;
        }
    return ids;
}

// The counterpart of KindOfExportType, and a new type needs a case in both. The defaults match as
// well: FIELD_BY_VALUES becomes FIELD_EXPORT_STRING and the other way round.
int ExportTypeOfKind(std::int32_t kind)
{
    switch (kind) {
    case vtio::FIELD_TEXT: return FIELD_EXPORT_TEXT;
    case vtio::FIELD_WHOLE: return FIELD_EXPORT_NUMBER;
    case vtio::FIELD_DECIMAL: return FIELD_EXPORT_DECIMAL;
    case vtio::FIELD_DATE: return FIELD_EXPORT_DATE;
    case vtio::FIELD_TIME: return FIELD_EXPORT_TIME;
    case vtio::FIELD_DATE_TIME: return FIELD_EXPORT_DATE_TIME;
    default: return FIELD_EXPORT_STRING;
    }
}

std::int32_t KindOfExportType(int type)
{
    switch (type) {
    case FIELD_EXPORT_TEXT: return vtio::FIELD_TEXT;
    case FIELD_EXPORT_NUMBER: return vtio::FIELD_WHOLE;
    case FIELD_EXPORT_DECIMAL: return vtio::FIELD_DECIMAL;
    case FIELD_EXPORT_DATE: return vtio::FIELD_DATE;
    case FIELD_EXPORT_TIME: return vtio::FIELD_TIME;
    case FIELD_EXPORT_DATE_TIME: return vtio::FIELD_DATE_TIME;
    default: return vtio::FIELD_BY_VALUES;
    }
}

// ---- export coordinate system

std::unique_ptr<gcs::GCSDef> MakeExportCRSForRect(CPlotixDoc& doc, const DRect& rect, unsigned width,
                                                  unsigned height, bool flip)
{
    shr::Box2d world = WorldBox(doc, rect);
    // The box has its lower y first; swapped, pixel row 0 maps to the upper world edge.
    if (flip) std::swap(world.y0, world.y1);
    return MakeExportCRS(doc, shr::Box2d(0, 0, width, height), world);
}

std::unique_ptr<gcs::GCSDef> MakeExportCRS(CPlotixDoc& doc, const shr::Box2d& pixels, const shr::Box2d& worldBox)
{
    CCalibrationObject& calib = doc.GetTabCalib();
    const int calibUnits = calib.GetCalibUnits();
    const int docUnits = calib.GetProjCalib().GetDocUnits();
    // Document units come into play when they differ from the calibration's, are not 6, and the
    // setting BitDispUnits is 1.
    const bool useDocUnits = calibUnits != docUnits && docUnits != 6 &&
                             GetDocSettings().GetSettingInt(u"Settings", u"BitDispUnits", 0) == 1;
    shr::Box2d world = worldBox;
    if (useDocUnits) {
        // Normalize below puts the lower y first and would lose a flip made by the caller, so the
        // direction is noted here and restored afterwards.
        const bool flipped = world.y0 > world.y1;
        DPoint2 a(world.x0, world.y0), b(world.x1, world.y1);
        calib.ToDocUnits(a);
        calib.ToDocUnits(b);
        world = shr::Box2d(a.x, a.y, b.x, b.y);
        world.Normalize();
        if (flipped) std::swap(world.y0, world.y1);
    }
    // A copy, so the calibration's own system is not touched by the changes below.
    auto system = std::make_unique<gcs::GCSDef>(calib.GetProjCalib().GetGCSDef());
    // A drawing in world coordinates has no pixels to map: its system is
    // the calibration's alone.
    if (pixels.Width() > 0 && pixels.Height() > 0) {
        const shr::Mat3d m = shr::CRectTransformer(pixels, world).GetMatrix();
        gcs::WarpDef warp(gcs::WARP_COEFFICIENTS);
        // The matrix has its shift in the third row, so world x = c[0] * px + c[1] * py + c[2],
        // and y likewise from the last three. For 100 pixels across world x 500 to 700, c[0] is 2
        // and c[2] is 500.
        const double c[6] = {m.m[0][0], m.m[1][0], m.m[2][0], m.m[0][1], m.m[1][1], m.m[2][1]};
        warp.SetCoefficients(c);
        system->SetWarp(&warp);
    } else {
        // Also removes a warp that came along with the calibration's system.
        system->SetWarp(nullptr);
    }
    if (useDocUnits && system->GetProjection()) {
        gcs::ProjectionDef projection = *system->GetProjection();
        // The world box was converted to document units above, so the projection has to be given
        // the same unit.
        projection.SetParameter(3, GetCalibUnitsPerMeter(docUnits));
        system->SetProjection(&projection);
    }
    return system;
}

void PassExportCRS(GraphicsPX& g, const gcs::GCSDef* system)
{
    if (!system) return;
    // The record gets its own clone, so the caller's system may go before the graphics does.
    g.PassThrough(vtio::TrCRS(std::shared_ptr<gcs::CSDef>(system->Clone())));
}

// An empty result means success and also that there was nothing to write; otherwise it is the
// writer's error text in UTF-8.
std::string WriteExportRefFiles(const CString& path, int kinds, const gcs::GCSDef* system)
{
    if (!system || kinds == 0) return {};
    gcs::GCSFileWriter writer(path);
    writer.SetSystem(*system);
    if (writer.WriteReferenceFiles(kinds)) return {};
    return writer.GetLastError().ToUtf8();
}
