#include <crsstorage/GCSFileReader.h>

#include "RefFileSupport.h"

#include <crskernel/Ellipsoid.h>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_minixml.h>
#include <cpl_vsi.h>
#include <gdal.h>
#include <ogr_spatialref.h>
#include <ogr_srs_api.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

namespace gcs {

namespace {

using detail::QuietGdal;

// A small text file, or nothing when it is missing or too large.
std::optional<std::string> ReadSmallFile(const std::string& path, shr::GString& problem)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > static_cast<std::uintmax_t>(GCSFileReader::kMaxReferenceFileBytes)) {
        problem = shr::GString::FromUtf8(path) + u" is too large or unreadable.";
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        problem = shr::GString::FromUtf8(path) + u" cannot be opened.";
        return std::nullopt;
    }
    text.resize(std::fread(text.data(), 1, text.size(), f));
    std::fclose(f);
    return text;
}

// The known ellipsoid of that figure, or an ellipsoid of its own.
EllipsoidDef EllipsoidOf(double a, double invFlattening)
{
    const double f = invFlattening > 0.0 ? 1.0 / invFlattening : 0.0;
    const GCSKnownEllipsoidsList& list = GCSKnownEllipsoidsList::Instance();
    for (int i = 0; i < list.GetCount(); ++i) {
        const EllipsoidDef& e = *list.Get(i);
        if (std::fabs(e.GetMajorRadius() - a) < 1e-3 && std::fabs(e.GetFlattening() - f) < 1e-12) return e;
    }
    return EllipsoidDef(u"User defined", std::string(), a, f);
}

bool DatumOf(const OGRSpatialReference& srs, DatumDef& datum, shr::GString& reason)
{
    OGRErr err = OGRERR_NONE;
    const double a = srs.GetSemiMajor(&err);
    const double rf = srs.GetInvFlattening(&err);
    if (!(std::isfinite(a) && a > 0.0 && std::isfinite(rf) && rf >= 0.0)) {
        reason = u"The reference file's ellipsoid is not usable.";
        return false;
    }
    const GCSKnownDatumsList& known = GCSKnownDatumsList::Instance();
    // Known datums by their EPSG code.
    struct Code {
        const char* epsg;
        const char* token;
    } codes[] = {{"6326", "DATUM_WGS84"}, {"6269", "DATUM_NAD83"}, {"6267", "DATUM_NAD27"}, {"6230", "DATUM_ED50"}};
    const char* authority = srs.GetAuthorityName("GEOGCS|DATUM");
    const char* code = srs.GetAuthorityCode("GEOGCS|DATUM");
    if (authority && code && EQUAL(authority, "EPSG"))
        for (const Code& c : codes)
            if (std::strcmp(code, c.epsg) == 0) {
                datum = *known.Get(known.FindByToken(c.token));
                return true;
            }
    std::array<double, 7> shift{};
    srs.GetTOWGS84(shift.data(), 7);  // zeros when the file gives none
    for (double v : shift)
        if (!std::isfinite(v)) {
            reason = u"The reference file's datum shift is not usable.";
            return false;
        }
    DatumDef candidate;
    candidate.SetEllipsoid(EllipsoidOf(a, rf));
    const bool rotations = shift[3] != 0.0 || shift[4] != 0.0 || shift[5] != 0.0 || shift[6] != 0.0;
    candidate.SetMethod(rotations ? DATUM_METHOD_SEVEN_PARAMETER : DATUM_METHOD_GEOCENTRIC_TRANSLATION);
    candidate.SetShift(shift);
    // A known datum of the same figure and shift (WGS 84 and NAD83 need none).
    for (int i = 0; i < known.GetCount(); ++i)
        if (known.Get(i)->CompareParameters(candidate)) {
            datum = *known.Get(i);
            return true;
        }
    candidate.SetName(u"User defined");
    datum = candidate;
    return true;
}

// The projection of a projected system, by the projection's WKT name.
bool ProjectionOf(const OGRSpatialReference& srs, double unitsPerMeter, ProjectionDef& p, shr::GString& reason)
{
    int north = 1;
    const int zone = srs.GetUTMZone(&north);
    if (zone >= 1 && zone <= 60) {
        p.SetMethod(PROJ_METHOD_UTM);
        p.SetParameter(PROJ_PARAM_UNITS_PER_METER, unitsPerMeter);
        p.SetParameter(PROJ_PARAM_UTM_ZONE, zone);
        p.SetParameter(PROJ_PARAM_SOUTH, north ? 0.0 : 1.0);
        return true;
    }
    const char* name = srs.GetAttrValue("PROJECTION");
    struct Method {
        const char* wkt;
        int method;
    } methods[] = {{SRS_PT_TRANSVERSE_MERCATOR, PROJ_METHOD_TRANSVERSE_MERCATOR},
                   {SRS_PT_EQUIRECTANGULAR, PROJ_METHOD_EQUIRECTANGULAR},
                   {SRS_PT_MOLLWEIDE, PROJ_METHOD_MOLLWEIDE},
                   {SRS_PT_ORTHOGRAPHIC, PROJ_METHOD_ORTHOGRAPHIC}};
    const Method* found = nullptr;
    for (const Method& m : methods)
        if (name && EQUAL(name, m.wkt)) found = &m;
    if (!found) {
        reason = u"The reference file's projection is not one that Plotix knows.";
        return false;
    }
    p.SetMethod(found->method);
    p.SetParameter(PROJ_PARAM_UNITS_PER_METER, unitsPerMeter);
    const auto param = [&](int id, const char* wkt, double def, double scale) {
        if (p.Parameters().count(id)) p.SetParameter(id, srs.GetNormProjParm(wkt, def) * scale);
    };
    param(PROJ_PARAM_CENTRAL_MERIDIAN, SRS_PP_CENTRAL_MERIDIAN, 0.0, 1.0);
    param(PROJ_PARAM_LATITUDE_OF_ORIGIN, SRS_PP_LATITUDE_OF_ORIGIN, 0.0, 1.0);
    param(PROJ_PARAM_STANDARD_PARALLEL, SRS_PP_STANDARD_PARALLEL_1, 0.0, 1.0);
    param(PROJ_PARAM_SCALE_FACTOR, SRS_PP_SCALE_FACTOR, 1.0, 1.0);
    param(PROJ_PARAM_FALSE_EASTING, SRS_PP_FALSE_EASTING, 0.0, unitsPerMeter);
    param(PROJ_PARAM_FALSE_NORTHING, SRS_PP_FALSE_NORTHING, 0.0, unitsPerMeter);
    return true;
}

// The affine terms of a GDAL geotransform as a coefficient warp.
WarpDef WarpOf(const double gt[6])
{
    WarpDef warp(WARP_COEFFICIENTS);
    const double c[6] = {gt[1], gt[2], gt[0], gt[4], gt[5], gt[3]};
    warp.SetCoefficients(c);
    return warp;
}

bool Finite(const double gt[6])
{
    for (int i = 0; i < 6; ++i)
        if (!std::isfinite(gt[i])) return false;
    return gt[1] * gt[5] - gt[2] * gt[4] != 0.0;
}

}  // namespace

bool GCSDefFromWkt(const std::string& wkt, GCSDef& out, shr::GString& reason)
{
    QuietGdal quiet;
    OGRSpatialReference srs;
    if (wkt.empty() || srs.importFromWkt(wkt.c_str()) != OGRERR_NONE) {
        reason = u"The reference file does not hold a coordinate system.";
        return false;
    }
    if (!srs.IsGeographic() && !srs.IsProjected()) {
        reason = u"The reference file's coordinate system is neither geographic nor projected.";
        return false;
    }
    if (srs.GetPrimeMeridian() != 0.0) {
        reason = u"The reference file's prime meridian is not Greenwich.";
        return false;
    }
    if (std::fabs(srs.GetAngularUnits() - M_PI / 180.0) > 1e-12) {
        reason = u"The reference file's angles are not in degrees.";
        return false;
    }
    DatumDef datum;
    if (!DatumOf(srs, datum, reason)) return false;
    ProjectionDef p(PROJ_METHOD_LATLONG);
    if (srs.IsProjected()) {
        const double metresPerUnit = srs.GetLinearUnits();
        if (!(std::isfinite(metresPerUnit) && metresPerUnit > 0.0)) {
            reason = u"The reference file's linear unit is not usable.";
            return false;
        }
        if (!ProjectionOf(srs, 1.0 / metresPerUnit, p, reason)) return false;
    }
    const std::string& token = datum.GetEllipsoid().GetToken();
    p.SetEllipsoid(token.empty() ? std::string("WGS84") : token);
    if (p.CheckParameters(reason) != 0) return false;
    GCSDef def;
    def.SetDatum(datum);
    def.SetProjection(&p);
    out = def;
    return true;
}

std::unique_ptr<CSDef> GCSFileReader::ReadPrioritizedReferenceFiles()
{
    m_lastError = shr::GString();
    QuietGdal quiet;
    const std::string file = m_dataFile.ToUtf8();
    const std::filesystem::path path(file);
    const std::string base = (path.parent_path() / path.stem()).string();
    shr::GString problem;

    // The system: the .prj first, then the .aux.xml.
    std::optional<GCSDef> system;
    if (auto prj = ReadSmallFile(base + ".prj", problem)) {
        GCSDef def;
        if (GCSDefFromWkt(*prj, def, problem)) system = def;
    }
    std::optional<WarpDef> affine;
    // The .aux.xml, then our own files of the same layout.
    std::vector<std::string> xmlFiles{file + ".aux.xml"};
    for (const char* suffix : detail::kOwnReferenceSuffixes) xmlFiles.push_back(file + suffix);
    for (const std::string& aux : xmlFiles) {
        auto xml = ReadSmallFile(aux, problem);
        if (!xml) continue;
        if (CPLXMLNode* root = CPLParseXMLString(xml->c_str())) {
            const char* srsText = CPLGetXMLValue(root, "=PAMDataset.SRS", nullptr);
            GCSDef def;
            if (!system && srsText && GCSDefFromWkt(srsText, def, problem)) system = def;
            const char* gtText = CPLGetXMLValue(root, "=PAMDataset.GeoTransform", nullptr);
            if (gtText && !affine) {
                char** parts = CSLTokenizeString2(gtText, ", ", 0);
                double gt[6];
                if (CSLCount(parts) == 6) {
                    for (int i = 0; i < 6; ++i) gt[i] = CPLAtof(parts[i]);
                    if (Finite(gt)) affine = WarpOf(gt);
                }
                CSLDestroy(parts);
            }
            CPLDestroyXMLNode(root);
        } else {
            problem = shr::GString::FromUtf8(aux) + u" is damaged.";
        }
    }
    // The affine terms: a world file takes precedence over the .aux.xml.
    double gt[6];
    bool world = GDALReadWorldFile(file.c_str(), nullptr, gt) != 0;
    if (!world) world = GDALReadWorldFile(file.c_str(), "wld", gt) != 0;
    if (world && Finite(gt)) affine = WarpOf(gt);
    else if (world) problem = u"The world file's terms are not usable.";

    if (system) {
        auto def = std::make_unique<GCSDef>(*system);
        if (affine) def->SetWarp(&*affine);
        return def;
    }
    if (affine) {
        auto def = std::make_unique<UCSDef>();
        def->SetName(u"World File");
        def->SetWarp(&*affine);
        return def;
    }
    m_lastError = problem.IsEmpty() ? shr::GString(u"No coordinate-system reference file was found.") : problem;
    return nullptr;
}

}  // namespace gcs
