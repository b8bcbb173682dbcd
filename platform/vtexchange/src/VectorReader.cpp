// Vector files through OGR: per layer a begin mark, its coordinate system
// and field catalog, then for every feature its style as pens, brushes and
// fonts and its geometry as shapes carrying the feature's field values,
// and an end mark.
#include "Readers.h"

#include "GdalSupport.h"

#include <vtexchange/IoManager.h>

#include <commonlib/Logger.h>
#include <rasterlib2/Bitmap.h>

#include <ogr_featurestyle.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vtio::detail {
namespace {

constexpr double kPointsPerMillimetre = 72.0 / 25.4;

// A text of the file as GDAL gives it: UTF-8 where GDAL knew the file's
// code page, else the file's own bytes, which files without a code page
// (a .dbf of language driver 0 without a .cpg) hold in the legacy code page
// of their kind, Windows-1252: bytes that are not UTF-8 are read as that.
shr::GString Utf8(const char* s) { return s ? shr::GString(mfc::FromUtf8Or1252(s)) : shr::GString(); }

shr::Color4b ColorOf(OGRStyleTool& tool, const char* text, bool& ok)
{
    int r = 0, g = 0, b = 0, a = 255;
    ok = text && tool.GetRGBFromString(text, r, g, b, a);
    return shr::Color4b(static_cast<BYTE>(r), static_cast<BYTE>(g), static_cast<BYTE>(b), static_cast<BYTE>(a));
}

// A label's size when the style gives it in ground units (the map's
// units), else 0. GDAL turns a size into the unit asked for and keeps one
// already in it: only a ground size reads the same at two ground scales.
// The label is left asking for points.
double GroundSizeOf(OGRStyleLabel& label)
{
    auto read = [&label](double scale) {
        label.SetUnit(OGRSTUGround, scale);
        GBool unset = TRUE;
        const double size = label.Size(unset);
        return unset ? 0.0 : size;
    };
    const double one = read(1.0), two = read(2.0);
    label.SetUnit(OGRSTUPoints);
    return std::isfinite(one) && one > 0 && one == two ? one : 0.0;
}

// Points of a geometry, counting every part (curves by their linear form).
std::uint64_t CountPoints(const OGRGeometry& g)
{
    switch (wkbFlatten(g.getGeometryType())) {
    case wkbPoint: return 1;
    case wkbLineString:
    case wkbLinearRing: return static_cast<std::uint64_t>(g.toLineString()->getNumPoints());
    case wkbPolygon: {
        const OGRPolygon* p = g.toPolygon();
        std::uint64_t n = 0;
        for (const OGRLinearRing* ring : *p) n += static_cast<std::uint64_t>(ring->getNumPoints());
        return n;
    }
    default:
        if (const OGRGeometryCollection* c = dynamic_cast<const OGRGeometryCollection*>(&g)) {
            std::uint64_t n = 0;
            for (const OGRGeometry* part : *c) n += CountPoints(*part);
            return n;
        }
        return 0;
    }
}

// A field's value as text; a decimal number in its shortest form (a
// shapefile's "12.500000000000000" is 12.5), so that it reads as the
// number it is.
shr::GString FieldText(OGRFeature& feature, const OGRFeatureDefn& defn, int i)
{
    if (defn.GetFieldDefn(i)->GetType() == OFTReal) {
        const double v = feature.GetFieldAsDouble(i);
        char buf[32];
        if (std::isfinite(v)) {
            const auto r = std::to_chars(buf, buf + sizeof buf, v);
            if (r.ec == std::errc()) return shr::GString::FromUtf8(std::string(buf, r.ptr));
        }
    }
    return Utf8(feature.GetFieldAsString(i));
}

// What a field's values are: numbers of either kind, dates, times and
// dates with times (their values the text GDAL gives them, "2008/11/15
// 10:09:34+00"), else text (lists come as their text too).
FieldKind KindOf(const OGRFieldDefn& field)
{
    switch (field.GetType()) {
    case OFTInteger:
    case OFTInteger64: return FIELD_WHOLE;
    case OFTReal: return FIELD_DECIMAL;
    case OFTDate: return FIELD_DATE;
    case OFTTime: return FIELD_TIME;
    case OFTDateTime: return FIELD_DATE_TIME;
    default: return FIELD_TEXT;
    }
}

class VectorReader {
public:
    VectorReader(IoManager& io, IImport& importer, const shr::GString& path) : m_io(io), m_importer(importer), m_path(path) {}

    bool Read(GDALDataset& ds);

private:
    bool ReadLayer(OGRLayer& layer);
    bool ReadFeature(OGRFeature& feature, const OGRFeatureDefn& defn);
    // A style that names a style of the layer's or the file's table ("@name",
    // a KML line's shared style through its styleUrl) is that style; a name
    // that neither table holds stays as it is, and gives no pen.
    std::string Resolved(const char* style) const;
    // Sends the pen and brush of the style; a label part becomes the text
    // that replaces a point's symbol (false when there is none).
    bool SendStyle(const char* style, TrFont& font, TrText& text);
    // The shape with the feature's values, which go with it (a copy to each
    // part of a collection).
    bool SendGeometry(const OGRGeometry& g, shr::CParamList attributes);
    void SendPolygons(const std::vector<const OGRPolygon*>& polygons, shr::CParamList attributes);
    void Send(TrBase& object) { m_importer.ReceiveObject(object); }

    IoManager& m_io;
    IImport& m_importer;
    shr::GString m_path;
    std::uint64_t m_pointBudget = 0;
    OGRStyleTable* m_fileStyles = nullptr;   // the file's shared styles
    OGRStyleTable* m_layerStyles = nullptr;  // and the layer's being read
    std::vector<shr::GString> m_fieldNames;  // of the layer being read
    std::vector<shr::GString> m_notes;       // said about the layers' systems
    std::uint64_t m_read = 0;                // features read
    std::string m_failure;                   // the first failure of GDAL's reader
};

bool VectorReader::Read(GDALDataset& ds)
{
    // No geometry may take more than a quarter of the memory budget.
    m_pointBudget = pxm::GetMemoryLimit() / 4 / sizeof(shr::Vec2d);
    m_fileStyles = ds.GetStyleTable();
    TrInitGraphicsImp init;
    Send(init);
    // A reader that stopped short, as it opened the file (GDAL's GPX reader
    // past 100 fields) or within a layer, leaves its failure: what was read
    // comes in, and the import says that it is a part.
    if (CPLGetLastErrorType() >= CE_Failure) m_failure = CPLGetLastErrorMsg();
    for (OGRLayer* layer : ds.GetLayers())
        if (layer && !ReadLayer(*layer)) return false;
    if (!m_failure.empty())
        m_io.ReportWarning(shr::GString(mfc::Format(u"'%s' was not read whole (%llu features read): %s", m_path,
                                                    static_cast<unsigned long long>(m_read), Utf8(m_failure.c_str()))));
    return true;
}

bool VectorReader::ReadLayer(OGRLayer& layer)
{
    layer.ResetReading();
    m_layerStyles = layer.GetStyleTable();
    const GIntBig count = layer.GetFeatureCount(TRUE);
    if (count == 0) return true;
    const shr::GString name = Utf8(layer.GetName());
    TrLayer begin(TrLayer::BEGIN, name);
    Send(begin);
    if (const OGRSpatialReference* srs = layer.GetSpatialRef()) {
        shr::GString reason, note;
        if (auto def = DefinitionOf(*srs, reason, &note)) {
            // What the system loses is said once, however many layers share it.
            if (!note.IsEmpty() && std::find(m_notes.begin(), m_notes.end(), note) == m_notes.end()) {
                m_notes.push_back(note);
                m_io.ReportWarning(note);
            }
            TrCRS crs(def);
            Send(crs);
        } else {
            shr::g_Logger.SendVA(shr::LOG_WARNING, u"Coordinate system of layer '%s' not taken: %s", name, reason);
            // A system without a definition says so to the importer.
            TrCRS unknown;
            Send(unknown);
        }
    }
    const OGRFeatureDefn& defn = *layer.GetLayerDefn();
    m_fieldNames.clear();
    for (int i = 0; i < defn.GetFieldCount(); ++i) m_fieldNames.push_back(Utf8(defn.GetFieldDefn(i)->GetNameRef()));
    TrNamedIds catalog;
    catalog.names = m_fieldNames;
    for (int i = 0; i < defn.GetFieldCount(); ++i) catalog.types.push_back(KindOf(*defn.GetFieldDefn(i)));
    Send(catalog);
    shr::IProgress* progress = m_io.GetProgressSink();
    GIntBig done = 0;
    layer.ResetReading();
    for (;;) {
        CPLErrorReset();
        const OGRFeatureUniquePtr feature(layer.GetNextFeature());
        if (m_failure.empty() && CPLGetLastErrorType() >= CE_Failure) m_failure = CPLGetLastErrorMsg();
        if (!feature) break;
        if (!ReadFeature(*feature, defn)) return false;
        ++m_read;
        if (progress && count > 0 && (++done & 1023) == 0) progress->ProgressProportion(static_cast<double>(done) / count);
    }
    TrLayer end(TrLayer::END, name);
    Send(end);
    return true;
}

bool VectorReader::ReadFeature(OGRFeature& feature, const OGRFeatureDefn& defn)
{
    const OGRGeometry* geometry = feature.GetGeometryRef();
    if (!geometry || geometry->IsEmpty()) return true;
    shr::CParamList attributes;
    attributes.Reserve(defn.GetFieldCount());
    for (int i = 0; i < defn.GetFieldCount() && i < static_cast<int>(m_fieldNames.size()); ++i)
        if (feature.IsFieldSetAndNotNull(i))
            attributes.Set(m_fieldNames[static_cast<std::size_t>(i)], FieldText(feature, defn, i));

    TrFont font;
    TrText text;
    const bool label = SendStyle(Resolved(feature.GetStyleString()).c_str(), font, text);
    if (label && wkbFlatten(geometry->getGeometryType()) == wkbPoint) {
        const OGRPoint* p = geometry->toPoint();
        text.position = shr::Vec2d(p->getX(), p->getY());
        text.GetAttributes() = std::move(attributes);
        Send(font);
        Send(text);
        return true;
    }
    const std::uint64_t points = CountPoints(*geometry);
    if (points > m_pointBudget) {
        m_io.ReportError(shr::GString(mfc::Format(u"'%s' holds a shape of %llu points, more than this import can hold.",
                                                  m_path, static_cast<unsigned long long>(points))));
        return false;
    }
    if (geometry->hasCurveGeometry()) {
        std::unique_ptr<OGRGeometry> linear(geometry->getLinearGeometry());
        return !linear || SendGeometry(*linear, std::move(attributes));
    }
    return SendGeometry(*geometry, std::move(attributes));
}

std::string VectorReader::Resolved(const char* style) const
{
    std::string s = style ? style : "";
    // A shared style may name another in turn; a few steps, and a loop ends.
    for (int step = 0; step < 8 && s.size() > 1 && s[0] == '@'; ++step) {
        const char* found = nullptr;
        for (OGRStyleTable* table : {m_layerStyles, m_fileStyles})
            if (table && (found = table->Find(s.c_str() + 1)) != nullptr) break;
        if (!found) break;
        s = found;
    }
    return s;
}

bool VectorReader::SendStyle(const char* style, TrFont& font, TrText& text)
{
    if (!style || !*style) return false;
    OGRStyleMgr manager;
    if (!manager.InitStyleString(style)) return false;
    bool label = false;
    for (int i = 0; i < manager.GetPartCount(); ++i) {
        std::unique_ptr<OGRStyleTool> tool(manager.GetPart(i));
        if (!tool) continue;
        tool->SetUnit(OGRSTUPoints);
        GBool unset = TRUE;
        bool ok = false;
        switch (tool->GetType()) {
        case OGRSTCPen: {
            auto& pen = static_cast<OGRStylePen&>(*tool);
            TrPen tr;
            tr.color = ColorOf(pen, pen.Color(unset), ok);
            if (unset || !ok) tr.color = shr::Color4b(0, 0, 0, 255);
            const double width = pen.Width(unset);
            tr.width = unset || !std::isfinite(width) || width < 0 ? 0.0 : width;
            Send(tr);
            break;
        }
        case OGRSTCBrush: {
            auto& brush = static_cast<OGRStyleBrush&>(*tool);
            TrBrush tr;
            tr.foreground = ColorOf(brush, brush.ForeColor(unset), ok);
            if (unset || !ok) tr.kind = TrBrush::Null;
            else if (tr.foreground.a == 0) tr.kind = TrBrush::Null;
            Send(tr);
            break;
        }
        case OGRSTCLabel: {
            auto& l = static_cast<OGRStyleLabel&>(*tool);
            const char* s = l.TextString(unset);
            if (unset || !s || !*s) break;
            label = true;
            text.text = Utf8(s);
            const char* face = l.FontName(unset);
            font.face = unset || !face ? shr::GString() : Utf8(face);
            const double size = l.Size(unset);
            font.size = unset || !std::isfinite(size) || size <= 0 ? 12.0 : size;
            // A height on the ground stays a height in the map's units: the
            // importer sizes the text by its project's scale.
            if (const double ground = GroundSizeOf(l); ground > 0) {
                font.size = ground;
                font.sizeOnGround = true;
            }
            font.style = 4;
            if (l.Bold(unset) && !unset) font.style = TrFont::WEIGHT_BOLD;
            if (l.Italic(unset) && !unset) font.style |= TrFont::ITALIC;
            if (l.Underline(unset) && !unset) font.style |= TrFont::UNDERLINE;
            if (l.Strikeout(unset) && !unset) font.style |= TrFont::STRIKEOUT;
            const double angle = l.Angle(unset);
            font.angle = unset || !std::isfinite(angle) ? 0.0 : angle;
            text.SetRotationAndScale(font.angle * M_PI / 180.0, 1.0);
            // Anchors 1-3 bottom, 4-6 centre, 7-9 top, 10-12 baseline; left, centre, right.
            const int anchor = l.Anchor(unset);
            if (!unset && anchor >= 1 && anchor <= 12) {
                static const std::int32_t vertical[4] = {TrText::V_BOTTOM, TrText::V_CENTER, TrText::V_TOP, TrText::V_BASELINE};
                text.hAlign = (anchor - 1) % 3;
                text.vAlign = vertical[(anchor - 1) / 3];
            }
            TrBrush colour;
            colour.foreground = ColorOf(l, l.ForeColor(unset), ok);
            if (!unset && ok) Send(colour);
            break;
        }
        default: break;
        }
    }
    return label;
}

std::vector<shr::Vec2d> PointsOf(const OGRSimpleCurve& line)
{
    std::vector<shr::Vec2d> pts(static_cast<std::size_t>(line.getNumPoints()));
    for (int i = 0; i < line.getNumPoints(); ++i) pts[static_cast<std::size_t>(i)] = shr::Vec2d(line.getX(i), line.getY(i));
    return pts;
}

// The rings of every polygon one after the other: an area of several
// islands, each with its lakes, is one polygon of several parts, as the
// feature is one. Which ring is an island and which a lake follows from
// how they lie in each other.
void VectorReader::SendPolygons(const std::vector<const OGRPolygon*>& polygons, shr::CParamList attributes)
{
    TrPolygon tr;
    for (const OGRPolygon* polygon : polygons)
        for (const OGRLinearRing* ring : *polygon) {
            if (!ring || ring->getNumPoints() == 0) continue;
            const std::vector<shr::Vec2d> pts = PointsOf(*ring);
            tr.points.insert(tr.points.end(), pts.begin(), pts.end());
            tr.ringSizes.push_back(static_cast<std::uint32_t>(pts.size()));
        }
    if (tr.ringSizes.empty()) return;
    if (tr.ringSizes.size() == 1) tr.ringSizes.clear();
    tr.GetAttributes() = std::move(attributes);
    Send(tr);
}

bool VectorReader::SendGeometry(const OGRGeometry& g, shr::CParamList attributes)
{
    switch (wkbFlatten(g.getGeometryType())) {
    case wkbPoint: {
        TrMarkerSet set;
        const OGRPoint* p = g.toPoint();
        set.positions.emplace_back(p->getX(), p->getY());
        set.GetAttributes() = std::move(attributes);
        Send(set);
        return true;
    }
    case wkbMultiPoint: {
        TrMarkerSet set;
        for (const OGRPoint* p : *g.toMultiPoint()) set.positions.emplace_back(p->getX(), p->getY());
        set.GetAttributes() = std::move(attributes);
        Send(set);
        return true;
    }
    case wkbLineString:
    case wkbLinearRing: {
        TrPolyline line;
        line.points = PointsOf(*g.toLineString());
        line.GetAttributes() = std::move(attributes);
        Send(line);
        return true;
    }
    case wkbPolygon: SendPolygons({g.toPolygon()}, std::move(attributes)); return true;
    case wkbMultiPolygon: {
        std::vector<const OGRPolygon*> polygons;
        for (const OGRPolygon* p : *g.toMultiPolygon())
            if (p) polygons.push_back(p);
        SendPolygons(polygons, std::move(attributes));
        return true;
    }
    default:
        if (const auto* c = dynamic_cast<const OGRGeometryCollection*>(&g)) {
            for (const OGRGeometry* part : *c)
                if (part && !SendGeometry(*part, attributes)) return false;
            return true;
        }
        shr::g_Logger.SendVA(shr::LOG_WARNING, u"Geometry of type %s in '%s' skipped.", Utf8(g.getGeometryName()), m_path);
        return true;
    }
}

}  // namespace

bool ReadVector(IoManager& io, IImport& importer, GDALDataset& ds, const shr::GString& path)
{
    return VectorReader(io, importer, path).Read(ds);
}

}  // namespace vtio::detail
