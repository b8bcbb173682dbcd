// Tests that take what a vector file holds from GDAL's own reading (the
// reader that ogrinfo and GDAL's Python use) and translate files as ogr2ogr
// does: a summary of a file or of every file of a folder, read in another
// system where asked. Needs GDAL linked into the test.
#pragma once

#include <cpl_string.h>
#include <gdal_utils.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace plotix_test {

struct VectorSummary {
    int features = 0;  // with a geometry
    int parts = 0;     // polygons, lines and points of every collection
    int vertices = 0;  // of every ring and line, curves by their linear form
    bool placed = false;
    double extent[4] = {0, 0, 0, 0};  // of the vertices: x0, y0, x1, y1
    double mean[2] = {0, 0};          // mean position of the vertices
    std::map<std::string, std::string> types;                 // field name -> GDAL's type name
    std::map<std::string, std::vector<std::string>> values;   // field name -> values of the features, "" for none
    std::vector<std::pair<std::string, std::string>> labels;  // the style's label size (with its unit) and text

    double Size() const { return std::max(extent[2] - extent[0], extent[3] - extent[1]); }
};

// The files of a folder that hold drawings, or the file itself.
inline std::vector<std::string> VectorFiles(const std::string& target)
{
    std::vector<std::string> files;
    std::error_code ec;
    if (!std::filesystem::is_directory(target, ec)) return {target};
    for (const auto& entry : std::filesystem::directory_iterator(target, ec)) {
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (ext == ".shp" || ext == ".geojson" || ext == ".kml" || ext == ".gpx" || ext == ".gml" || ext == ".dxf" ||
            ext == ".gpkg" || ext == ".tab" || ext == ".mif")
            files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

inline GDALDataset* OpenVector(const std::string& path)
{
    GDALAllRegister();
    return static_cast<GDALDataset*>(GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
}

// The system of the first layer that has one; null for none.
inline std::unique_ptr<OGRSpatialReference> FirstSystem(const std::string& target)
{
    for (const std::string& file : VectorFiles(target)) {
        std::unique_ptr<GDALDataset> ds(OpenVector(file));
        for (int i = 0; ds && i < ds->GetLayerCount(); ++i)
            if (const OGRSpatialReference* srs = ds->GetLayer(i)->GetSpatialRef()) {
                auto copy = std::make_unique<OGRSpatialReference>(*srs);
                copy->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
                return copy;
            }
    }
    return nullptr;
}

// A text as GDAL gives it, bytes that are not UTF-8 (a .dbf without a code
// page) read as Windows-1252.
inline std::string VectorText(const char* text)
{
    if (!text) return {};
    if (CPLIsUTF8(text, -1)) return text;
    char* recoded = CPLRecode(text, "CP1252", CPL_ENC_UTF8);
    std::string out = recoded ? recoded : text;
    CPLFree(recoded);
    return out;
}

// The vertices of a summary: their count, extent and mean position.
inline void SetVertices(VectorSummary& s, const std::vector<std::pair<double, double>>& points)
{
    s.vertices = static_cast<int>(points.size());
    s.placed = !points.empty();
    if (points.empty()) return;
    s.extent[0] = s.extent[2] = points[0].first;
    s.extent[1] = s.extent[3] = points[0].second;
    s.mean[0] = s.mean[1] = 0;
    for (const auto& [x, y] : points) {
        s.extent[0] = std::min(s.extent[0], x);
        s.extent[1] = std::min(s.extent[1], y);
        s.extent[2] = std::max(s.extent[2], x);
        s.extent[3] = std::max(s.extent[3], y);
        s.mean[0] += x / static_cast<double>(points.size());
        s.mean[1] += y / static_cast<double>(points.size());
    }
}

namespace detail {

inline void AddParts(const OGRGeometry& g, VectorSummary& s, std::vector<std::pair<double, double>>& points)
{
    const OGRwkbGeometryType type = wkbFlatten(g.getGeometryType());
    if (g.IsEmpty()) return;
    if (const auto* collection = dynamic_cast<const OGRGeometryCollection*>(&g)) {
        for (const OGRGeometry* part : *collection) AddParts(*part, s, points);
        return;
    }
    ++s.parts;
    const auto addLine = [&](const OGRSimpleCurve& line) {
        for (int i = 0; i < line.getNumPoints(); ++i) points.emplace_back(line.getX(i), line.getY(i));
    };
    if (type == wkbPoint) {
        const auto* p = g.toPoint();
        points.emplace_back(p->getX(), p->getY());
    } else if (type == wkbPolygon) {
        for (const OGRLinearRing* ring : *g.toPolygon()) addLine(*ring);
    } else if (const auto* line = dynamic_cast<const OGRSimpleCurve*>(&g)) {
        addLine(*line);
    }
}

}  // namespace detail

// What GDAL reads of a file, or of every file of a folder; its places in
// the system `into` (PROJ's transformation, as cs2cs makes it) where given
// and another than the file's. `as` is the file's system where the caller
// names it otherwise (as ogr2ogr's -a_srs takes it).
inline VectorSummary SummariseVector(const std::string& target, const OGRSpatialReference* into = nullptr,
                                     const OGRSpatialReference* as = nullptr)
{
    VectorSummary s;
    std::vector<std::pair<double, double>> points;
    static const std::regex label(R"(LABEL\((.*)\))"), size(R"(s:(-?[0-9.e+-]+(?:g|pt|mm|px)?))"),
        text(R"(t:"((?:[^"\\]|\\.)*)\")");
    for (const std::string& file : VectorFiles(target)) {
        std::unique_ptr<GDALDataset> ds(OpenVector(file));
        for (int l = 0; ds && l < ds->GetLayerCount(); ++l) {
            OGRLayer* layer = ds->GetLayer(l);
            std::unique_ptr<OGRCoordinateTransformation> to;
            if (const OGRSpatialReference* own = as ? as : layer->GetSpatialRef(); own && into && !own->IsSame(into)) {
                OGRSpatialReference from(*own);
                from.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
                to.reset(OGRCreateCoordinateTransformation(&from, into));
            }
            const OGRFeatureDefn* defn = layer->GetLayerDefn();
            for (int i = 0; i < defn->GetFieldCount(); ++i)
                s.types.emplace(VectorText(defn->GetFieldDefn(i)->GetNameRef()),
                                OGRFieldDefn::GetFieldTypeName(defn->GetFieldDefn(i)->GetType()));
            for (auto& feature : *layer) {
                const OGRGeometry* g = feature->GetGeometryRef();
                if (!g || g->IsEmpty()) continue;
                ++s.features;
                std::unique_ptr<OGRGeometry> linear(g->hasCurveGeometry() ? g->getLinearGeometry() : g->clone());
                if (to) linear->transform(to.get());
                detail::AddParts(*linear, s, points);
                for (int i = 0; i < defn->GetFieldCount(); ++i) {
                    std::string value;
                    if (feature->IsFieldSetAndNotNull(i)) {
                        if (defn->GetFieldDefn(i)->GetType() == OFTReal)
                            value = CPLSPrintf("%.17g", feature->GetFieldAsDouble(i));
                        else
                            value = VectorText(feature->GetFieldAsString(i));
                    }
                    s.values[VectorText(defn->GetFieldDefn(i)->GetNameRef())].push_back(value);
                }
                const std::string style = feature->GetStyleString() ? feature->GetStyleString() : "";
                std::smatch m, ms, mt;
                if (std::regex_search(style, m, label)) {
                    const std::string inside = m[1];
                    s.labels.emplace_back(std::regex_search(inside, ms, size) ? std::string(ms[1]) : std::string("-"),
                                          std::regex_search(inside, mt, text) ? std::string(mt[1]) : std::string());
                }
            }
        }
    }
    SetVertices(s, points);
    return s;
}

// ogr2ogr of a source's layer (every layer for "") into a new file of the
// driver with its arguments after the driver's ("-sql ..."); false when it
// wrote nothing.
inline bool TranslateVector(const std::string& source, const std::string& layer, const std::string& out,
                            const std::string& driver, const std::vector<std::string>& arguments = {})
{
    std::unique_ptr<GDALDataset> in(OpenVector(source));
    if (!in) return false;
    CPLStringList args;
    args.AddString("-f");
    args.AddString(driver.c_str());
    for (const std::string& a : arguments) args.AddString(a.c_str());
    if (!layer.empty()) args.AddString(layer.c_str());
    GDALVectorTranslateOptions* options = GDALVectorTranslateOptionsNew(args.List(), nullptr);
    if (!options) return false;
    GDALDatasetH handle = GDALDataset::ToHandle(in.get());
    int usageError = 0;
    CPLPushErrorHandler(CPLQuietErrorHandler);
    GDALDatasetH made = GDALVectorTranslate(out.c_str(), nullptr, 1, &handle, options, &usageError);
    CPLPopErrorHandler();
    GDALVectorTranslateOptionsFree(options);
    if (!made) return false;
    GDALClose(made);
    return true;
}

}  // namespace plotix_test
