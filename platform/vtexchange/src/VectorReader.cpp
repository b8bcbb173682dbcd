// Vector files through OGR: per layer a begin mark, its coordinate system
// and field catalog, then for every feature its style as pens, brushes and
// fonts and its geometry as shapes carrying the feature's field values,
// and an end mark.
#include "Readers.h"

#include "GdalSupport.h"
#include "ReadBack.h"

#include <vtexchange/IoManager.h>

#include <commonlib/Logger.h>
#include <rasterlib2/Bitmap.h>

#include <ogr_featurestyle.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vtio::detail {
namespace {

constexpr double kPointsPerMillimetre = 72.0 / 25.4;
// GDAL's reader of GPX stops a layer's fields at so many.
constexpr int kGpxReaderFields = 100;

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

// A size of a style's part when the style gives it in ground units (the
// map's units), else 0. GDAL turns a size into the unit asked for and keeps
// one already in it: only a ground size reads the same at two ground
// scales. The part is left asking for points.
template <class Size>
double GroundValueOf(OGRStyleTool& tool, Size size)
{
    auto read = [&](double scale) {
        tool.SetUnit(OGRSTUGround, scale);
        GBool unset = TRUE;
        const double value = size(unset);
        return unset ? 0.0 : value;
    };
    const double one = read(1.0), two = read(2.0);
    tool.SetUnit(OGRSTUPoints);
    return std::isfinite(one) && one > 0 && one == two ? one : 0.0;
}

// A label's height on the ground, else 0.
double GroundSizeOf(OGRStyleLabel& label)
{
    return GroundValueOf(label, [&label](GBool& unset) { return label.Size(unset); });
}

// A pen's width on the page in points, where the style gives it in a unit
// of the page: pixels (KML's widths, a screen's 96 to the inch), points,
// millimetres, centimetres or inches. None for a width on the ground, in
// no unit or none at all. GDAL converts pixels as points: their unit is
// read from the style's own text.
std::optional<double> PaperWidth(OGRStylePen& pen)
{
    const char* own = pen.GetStyleString();
    const std::string text = own ? own : "";
    std::size_t at = text.find("w:");
    while (at != std::string::npos && at > 0 && text[at - 1] != '(' && text[at - 1] != ',') at = text.find("w:", at + 2);
    if (at == std::string::npos) return std::nullopt;
    const char* begin = text.c_str() + at + 2;
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    if (end == begin || !std::isfinite(value) || value < 0) return std::nullopt;
    const std::string unit(end, std::strcspn(end, ",)"));
    static const struct {
        const char* unit;
        double points;
    } kUnits[] = {{"px", 72.0 / 96.0}, {"pt", 1.0}, {"mm", kPointsPerMillimetre}, {"cm", 10 * kPointsPerMillimetre}, {"in", 72.0}};
    for (const auto& u : kUnits)
        if (unit == u.unit) return value * u.points;
    return std::nullopt;
}

// A pen's width when the style gives it on the ground ("w:0.25g"), in the
// map's units; else 0.
double GroundWidthOf(OGRStylePen& pen)
{
    return GroundValueOf(pen, [&pen](GBool& unset) { return pen.Width(unset); });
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

// Records of a MapInfo .mid file, one to an object of its .mif: a line
// break within quotes ("" a quote within them) continues the record, and
// blank lines hold none.
std::uint64_t CountMidRecords(std::ifstream& mid)
{
    std::uint64_t records = 0;
    bool quoted = false, filled = false;
    char buffer[1 << 16];
    while (mid.read(buffer, sizeof buffer) || mid.gcount() > 0) {
        for (std::streamsize i = 0; i < mid.gcount(); ++i) {
            const char c = buffer[i];
            if (c == '"') quoted = !quoted;
            if (c == '\n' && !quoted) {
                records += filled ? 1 : 0;
                filled = false;
            } else if (c != '\r') {
                filled = true;
            }
        }
    }
    return records + (filled ? 1 : 0);
}

// Why a MapInfo .mif file, of which GDAL's reader gave so many features
// without a word, is not whole: its reader ends quietly where the file
// ends within an object, but each object has a row of its values in the
// .mid file beside it. Empty when the file is whole, or without a .mid.
std::string MifShortfall(const std::filesystem::path& mif, std::uint64_t features)
{
    const std::string ext = mif.extension().string();
    std::filesystem::path mid = mif;
    mid.replace_extension(ext == ".MIF" ? ".MID" : ".mid");
    std::ifstream file(mid, std::ios::binary);
    if (!file) return {};
    const std::uint64_t rows = CountMidRecords(file);
    if (rows <= features) return {};
    return "it holds fewer objects than its .mid file holds rows (" + std::to_string(rows) + ")";
}

// Why a MicroStation design file is not whole, else empty: its elements,
// each a header word, a word of the words that follow and those words,
// run to the end-of-design word 0xFFFF. GDAL's reader ends quietly at an
// element that the file cuts short.
std::string DgnShortfall(const std::filesystem::path& dgn)
{
    std::ifstream file(dgn, std::ios::binary);
    if (!file) return {};
    for (;;) {
        unsigned char header[4];
        file.read(reinterpret_cast<char*>(header), 2);
        if (file.gcount() == 0) return "it ends without its end-of-design mark";
        if (file.gcount() == 2 && header[0] == 0xff && header[1] == 0xff) return {};
        file.read(reinterpret_cast<char*>(header) + 2, 2);
        if (file.gcount() < 2) return "it ends inside an element";
        const std::streamoff bytes = 2 * (header[2] + 256 * header[3]);
        if (!file.ignore(bytes) || file.gcount() < bytes) return "it ends inside an element";
    }
}

class VectorReader {
public:
    VectorReader(IoManager& io, IImport& importer, const shr::GString& path) : m_io(io), m_importer(importer), m_path(path) {}

    bool Read(GDALDataset& ds);

private:
    bool ReadLayer(OGRLayer& layer);
    // The layer's next feature; a failure of the reader on the way is kept.
    OGRFeatureUniquePtr NextFeature(OGRLayer& layer);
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
    // What a GPX file that GDAL's reader stopped short (past its fields)
    // lost, in its own units: lines and waypoints, by our own count of the
    // file; empty where the file holds neither.
    shr::GString GpxLoss() const;

    IoManager& m_io;
    IImport& m_importer;
    shr::GString m_path;
    std::uint64_t m_pointBudget = 0;
    bool m_drawing = false;                  // a DXF drawing, whose entities name their layers
    bool m_gpx = false;                      // a GPX file
    bool m_gpxFieldLimit = false;            // whose reader stopped at its fields
    std::map<std::string, std::uint64_t> m_readByLayer;  // features read, by layer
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
    m_drawing = ds.GetDriver() && EQUAL(ds.GetDriver()->GetDescription(), "DXF");
    m_gpx = ds.GetDriver() && EQUAL(ds.GetDriver()->GetDescription(), "GPX");
    TrInitGraphicsImp init;
    Send(init);
    // A reader that stopped short, as it opened the file (GDAL's GPX reader
    // past 100 fields) or within a layer, leaves its failure: what was read
    // comes in, and the import says that it is a part.
    if (CPLGetLastErrorType() >= CE_Failure) m_failure = CPLGetLastErrorMsg();
    for (OGRLayer* layer : ds.GetLayers()) {
        if (!layer) continue;
        // GDAL's reader of GPX stops a layer's schema at its 100th field.
        if (m_gpx && layer->GetLayerDefn()->GetFieldCount() >= kGpxReaderFields) m_gpxFieldLimit = true;
        if (!ReadLayer(*layer)) return false;
    }
    // Readers that end quietly where a file is cut short.
    if (m_failure.empty() && ds.GetDriver()) {
        const std::filesystem::path file(m_path.ToUtf8());
        const char* driver = ds.GetDriver()->GetDescription();
        if (EQUAL(driver, "MapInfo File") && EQUAL(file.extension().string().c_str(), ".mif"))
            m_failure = MifShortfall(file, m_read);
        else if (EQUAL(driver, "DGN"))
            m_failure = DgnShortfall(file);
    }
    if (!m_failure.empty()) {
        // A GPX file past the fields that its reader takes says what it lost
        // in its own units; any other says what was read.
        const shr::GString lost = m_gpxFieldLimit ? GpxLoss() : shr::GString();
        m_io.ReportWarning(!lost.IsEmpty() ? lost
                                           : shr::GString(mfc::Format(u"'%s' was not read whole (%llu features read): %s", m_path,
                                                                      static_cast<unsigned long long>(m_read),
                                                                      Utf8(m_failure.c_str()))));
    }
    return true;
}

shr::GString VectorReader::GpxLoss() const
{
    GpxContents file;
    std::string why;
    CountGpxContents(m_path.ToUtf8(), file, why);
    const auto read = [this](const char* layer) {
        const auto it = m_readByLayer.find(layer);
        return it == m_readByLayer.end() ? std::uint64_t{0} : it->second;
    };
    const std::uint64_t lines = read("routes") + read("tracks"), waypoints = read("waypoints");
    const std::uint64_t points = read("route_points") + read("track_points");
    if (file.lines + file.waypoints == 0) return {};
    const auto count = [](std::uint64_t n, const char16_t* one, const char16_t* many) {
        return mfc::Format(u"%llu %s", static_cast<unsigned long long>(n), n == 1 ? one : many);
    };
    const std::uint64_t lostLines = file.lines > lines ? file.lines - lines : 0;
    const std::uint64_t lostWaypoints = file.waypoints > waypoints ? file.waypoints - waypoints : 0;
    if (lostLines + lostWaypoints == 0) return {};
    CString text = mfc::Format(u"'%s' was not read whole (%s): ", m_path, Utf8(m_failure.c_str()));
    text += mfc::Format(u"%llu of its %s and %llu of its %s are not imported", static_cast<unsigned long long>(lostLines),
                        count(file.lines, u"line (route or track)", u"lines (routes and tracks)"),
                        static_cast<unsigned long long>(lostWaypoints), count(file.waypoints, u"waypoint", u"waypoints"));
    if (file.fields > 0) text += u", nor the values of " + count(file.fields, u"field", u"fields") + u" of them";
    if (points > 0 && lostLines > 0)
        text += u"; the " + count(points, u"point", u"points") + u" of the lines came in as points without them";
    if (m_gpxFieldLimit)
        text += u". GDAL's reader of GPX, and the programs built on it, take fewer than 100 fields in a file's layer";
    return shr::GString(text + u".");
}

OGRFeatureUniquePtr VectorReader::NextFeature(OGRLayer& layer)
{
    CPLErrorReset();
    OGRFeatureUniquePtr feature(layer.GetNextFeature());
    if (m_failure.empty() && CPLGetLastErrorType() >= CE_Failure) m_failure = CPLGetLastErrorMsg();
    return feature;
}

bool VectorReader::ReadLayer(OGRLayer& layer)
{
    m_layerStyles = layer.GetStyleTable();
    // The layer's system first: a reader that takes it from a side file as
    // it is first asked (a shapefile's .prj) says there what PROJ made of
    // it, which is no failure of the reading.
    const OGRSpatialReference* srs = layer.GetSpatialRef();
    // The layer is read once: a count that reads the layer through first
    // would leave some readers (GPX, GML) of a file cut short with nothing
    // more to give. A layer without features brings no layer in.
    layer.ResetReading();
    OGRFeatureUniquePtr feature = NextFeature(layer);
    if (!feature) return true;
    const GIntBig count = layer.TestCapability(OLCFastFeatureCount) ? layer.GetFeatureCount(FALSE) : -1;
    const shr::GString name = Utf8(layer.GetName());
    TrLayer begin(TrLayer::BEGIN, name);
    Send(begin);
    if (srs) {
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
    // A drawing's entities name their own layers (GDAL gives them as one
    // table whose "Layer" field names each): marks within the table's put
    // each run of entities on its layer, "0" (the drawing's first layer)
    // where none is named.
    const int drawingLayer = m_drawing ? defn.GetFieldIndex("Layer") : -1;
    std::optional<shr::GString> part;
    for (; feature; feature = NextFeature(layer)) {
        if (drawingLayer >= 0) {
            shr::GString own = Utf8(feature->GetFieldAsString(drawingLayer));
            if (own.IsEmpty()) own = u"0";
            if (part != own) {
                if (part) {
                    TrLayer close(TrLayer::END, *part);
                    Send(close);
                }
                part = own;
                TrLayer open(TrLayer::BEGIN, own);
                Send(open);
            }
        }
        if (!ReadFeature(*feature, defn)) return false;
        ++m_read;
        ++m_readByLayer[layer.GetName()];
        if (progress && count > 0 && (++done & 1023) == 0) progress->ProgressProportion(static_cast<double>(done) / count);
    }
    if (part) {
        TrLayer close(TrLayer::END, *part);
        Send(close);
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
            if (const std::optional<double> points = PaperWidth(pen); points) {
                tr.width = *points;
                tr.widthOnPaper = true;
            } else if (const double ground = GroundWidthOf(pen); ground > 0 && m_drawing) {
                // A DXF's lineweight, which GDAL's reader gives "on the
                // ground" in hundredths (370 of 25 is "w:0.25g"), is the
                // line's width on paper in millimetres.
                tr.width = ground * kPointsPerMillimetre;
                tr.widthOnPaper = true;
            } else if (ground > 0) {
                tr.width = ground;
                tr.widthOnGround = true;
            }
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
