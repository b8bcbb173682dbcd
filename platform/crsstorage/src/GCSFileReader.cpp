#include <crsstorage/GCSFileReader.h>
#include <crsstorage/SystemMatches.h>

#include "RefFileSupport.h"

#include <crskernel/Ellipsoid.h>
#include <crskernel/UnitLists.h>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_minixml.h>
#include <cpl_vsi.h>
#include <gdal.h>
#include <ogr_spatialref.h>
#include <ogr_srs_api.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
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

// The known ellipsoid of that figure, or an ellipsoid of its own under the
// file's name for it.
EllipsoidDef EllipsoidOf(double a, double invFlattening, const char* name)
{
    const double f = invFlattening > 0.0 ? 1.0 / invFlattening : 0.0;
    const GCSKnownEllipsoidsList& list = GCSKnownEllipsoidsList::Instance();
    for (int i = 0; i < list.GetCount(); ++i) {
        const EllipsoidDef& e = *list.Get(i);
        if (std::fabs(e.GetMajorRadius() - a) < 1e-3 && std::fabs(e.GetFlattening() - f) < 1e-12) return e;
    }
    const bool named = name && *name && !EQUAL(name, "unknown");
    return EllipsoidDef(named ? shr::GString::FromUtf8(name) : shr::GString(u"User defined"), std::string(), a, f);
}

// PROJ's confidence (percent) from which a registered geographic system
// has the same datum as the file's: its numbers and the datum's name (or
// one of its other names) agree, whatever the file calls the system
// itself (a MapInfo table's system is "unnamed").
constexpr int kSameDatumConfidence = 70;

// Whether an EPSG datum is a registered one on that prime meridian (ESRI's
// "D_NTF" names NTF on any meridian; the Paris one is another datum).
bool RegisteredOnMeridian(long long code, double meridian)
{
    const GCSKnownDatumsList& known = GCSKnownDatumsList::Instance();
    const DatumDef* datum = known.Get(known.FindByEpsgCode(code));
    return datum && std::fabs(datum->GetPrimeMeridian() - meridian) <= 1e-6;
}

// The EPSG datum of a registered geographic system, read anew by its code.
long long DatumOfSystem(int geographicCode)
{
    OGRSpatialReference system;
    if (system.importFromEPSG(geographicCode) != OGRERR_NONE) return 0;
    const char* authority = system.GetAuthorityName("GEOGCS|DATUM");
    const char* code = system.GetAuthorityCode("GEOGCS|DATUM");
    return authority && code && EQUAL(authority, "EPSG") ? std::atoll(code) : 0;
}

// Datum names that GDAL gives MapInfo's datum numbers and that PROJ knows
// under no name of the datum, with the EPSG datum they stand for.
struct MapInfoDatum {
    const char* name;
    long long epsg;
};
constexpr MapInfoDatum kMapInfoDatums[] = {
    {"NTF_Paris_Meridian", 6807},                // 1002: NTF (Paris)
    {"DHDN_Potsdam_Rauenberg", 6314},            // 1000: DHDN
    {"Switzerland_CH_1903", 6149},               // 1003: CH1903
    {"CH1903+ datum for Switzerland", 6150},     // 158: CH1903+
    {"Netherlands_Bessel", 6289},                // 109: Amersfoort
    {"Belgium_Hayford", 6313},                   // 110: Belge 1972
    {"Belgian 1972 7 Parameter", 6313},          // 1019
    {"New_Zealand_GD49", 6272},                  // 31: NZGD49
    {"NZGD_7_Param_49", 6272},                   // 1010
    {"AGD84_7_Param_Aust", 6203},                // 1006: AGD84
    {"AGD66_7_Param_ACT", 6202},                 // 1007: AGD66
    {"AGD66_7_Param_TAS", 6202},                 // 1008
    {"AGD66_7_Param_VIC_NSW", 6202},             // 1009
    {"Rikets_Tri_7_Param_1990", 6124},           // 1011: RT90
    {"S-JTSK with Ferro prime meridian", 6818},  // 1020: S-JTSK (Ferro)
};

// The registered datum that a MapInfo datum's name stands for, where it
// lies on the file's ellipsoid and prime meridian; 0 for none.
long long MapInfoDatumCode(const char* name, const EllipsoidDef& ellipsoid, double meridian)
{
    if (!name) return 0;
    const GCSKnownDatumsList& known = GCSKnownDatumsList::Instance();
    for (const MapInfoDatum& d : kMapInfoDatums) {
        if (std::strcmp(d.name, name) != 0) continue;
        const DatumDef* datum = known.Get(known.FindByEpsgCode(d.epsg));
        return datum && datum->GetEllipsoid().CompareParameters(ellipsoid) && RegisteredOnMeridian(d.epsg, meridian)
                   ? d.epsg
                   : 0;
    }
    return 0;
}

// The EPSG code of the system's datum: as the text gives it, else that of
// the registered geographic system PROJ finds of the same datum as the
// file's (a file in ESRI's flavour, or WKT whose datum carries no code),
// else the one a MapInfo datum's name stands for; a registered datum on
// the file's prime meridian, 0 for none.
long long DatumCode(const OGRSpatialReference& srs, const EllipsoidDef& ellipsoid, double meridian)
{
    const char* authority = srs.GetAuthorityName("GEOGCS|DATUM");
    const char* code = srs.GetAuthorityCode("GEOGCS|DATUM");
    if (authority && code && EQUAL(authority, "EPSG") && RegisteredOnMeridian(std::atoll(code), meridian))
        return std::atoll(code);
    if (const std::unique_ptr<OGRSpatialReference> geographic{srs.CloneGeogCS()})
        for (const EpsgMatch& match : FindEpsgMatches(*geographic, kSameDatumConfidence)) {
            const long long datum = DatumOfSystem(match.code);
            if (datum != 0 && RegisteredOnMeridian(datum, meridian)) return datum;
        }
    return MapInfoDatumCode(srs.GetAttrValue("GEOGCS|DATUM"), ellipsoid, meridian);
}

// The grids of a datum shift given by grid files ("@conus,@alaska"), in
// the file's order; none for a datum without.
std::vector<std::string> ShiftGrids(const OGRSpatialReference& srs)
{
    std::vector<std::string> grids;
    const char* list = srs.GetExtension("GEOGCS|DATUM", "PROJ4_GRIDS", nullptr);
    if (!list) return grids;
    char** parts = CSLTokenizeString2(list, ",", CSLT_STRIPLEADSPACES | CSLT_STRIPENDSPACES);
    for (int i = 0; parts && parts[i]; ++i)
        if (*parts[i]) grids.emplace_back(parts[i]);
    CSLDestroy(parts);
    return grids;
}

// The file's datum: a registered one by its EPSG code (with the file's own
// shift where it gives another) or by the grids of its shift, else one of
// its own, named as the file names it, on its ellipsoid and prime meridian
// with the shift it gives. A grid shift that leads to no registered datum
// is not kept: the note says so.
bool DatumOf(const OGRSpatialReference& srs, DatumDef& datum, shr::GString& reason, shr::GString* note)
{
    OGRErr err = OGRERR_NONE;
    const double a = srs.GetSemiMajor(&err);
    const double rf = srs.GetInvFlattening(&err);
    if (!(std::isfinite(a) && a > 0.0 && std::isfinite(rf) && rf >= 0.0)) {
        reason = u"The reference file's ellipsoid is not usable.";
        return false;
    }
    std::array<double, 7> shift{};
    const bool ownShift = srs.GetTOWGS84(shift.data(), 7) == OGRERR_NONE;  // zeros when the file gives none
    for (double v : shift)
        if (!std::isfinite(v)) {
            reason = u"The reference file's datum shift is not usable.";
            return false;
        }
    const bool rotations = shift[3] != 0.0 || shift[4] != 0.0 || shift[5] != 0.0 || shift[6] != 0.0;
    const int method = rotations ? DATUM_METHOD_SEVEN_PARAMETER : DATUM_METHOD_GEOCENTRIC_TRANSLATION;

    double meridian = srs.GetPrimeMeridian();
    if (!(std::isfinite(meridian) && meridian >= -180.0 && meridian <= 180.0)) {
        reason = u"The reference file's prime meridian is not usable.";
        return false;
    }
    const EllipsoidDef ellipsoid = EllipsoidOf(a, rf, srs.GetAttrValue("GEOGCS|DATUM|SPHEROID"));
    const GCSKnownDatumsList& known = GCSKnownDatumsList::Instance();
    int index = known.FindByEpsgCode(DatumCode(srs, ellipsoid, meridian));
    const std::vector<std::string> grids = ShiftGrids(srs);
    if (index == GCS_DATUM_UNKNOWN && !grids.empty()) {
        // A shift by grids names the datum the grids start from (NAD27 for
        // "@conus"), where it lies on the file's ellipsoid.
        const int byGrids = known.FindByShiftGrids(grids);
        const DatumDef* d = known.Get(byGrids);
        if (d && d->GetEllipsoid().CompareParameters(ellipsoid) && std::fabs(d->GetPrimeMeridian() - meridian) <= 1e-6)
            index = byGrids;
    }
    if (const DatumDef* registered = known.Get(index)) {
        datum = *registered;
        if (ownShift && shift != registered->GetShift()) {
            datum.SetMethod(method);
            datum.SetShift(shift);
        }
        return true;
    }
    // A known meridian by its own value, so that reports name it.
    const MeridianList& meridians = GCSKnownMeridiansList();
    if (const int m = meridians.FindByLongitude(meridian)) meridian = meridians.EnumLongitude(m);
    // A datum of its own that the file gives no shift has no known shift
    // (PROJ takes it as it stands, but on WGS 84's and GRS 1980's
    // ellipsoid, where it is no shift).
    DatumDef own;
    own.SetEllipsoid(ellipsoid);
    own.SetMethod(ownShift ? method : DATUM_METHOD_NONE);
    own.SetShift(shift);
    own.SetParameter(DATUM_PARAM_PRIME_MERIDIAN, meridian);
    const char* name = srs.GetAttrValue("GEOGCS|DATUM");
    own.SetName(name && *name && !EQUAL(name, "unknown") ? shr::GString::FromUtf8(name)
                                                         : shr::GString(u"User defined"));
    if (!grids.empty() && !ownShift && note) {
        std::string list;
        for (const std::string& g : grids) list += (list.empty() ? "" : ", ") + g;
        *note = shr::GString(u"The datum '") + own.GetName() + u"' shifts to WGS 84 by the grids " +
                shr::GString::FromUtf8(list) +
                u", which lead to no datum Plotix knows: its coordinates are taken without a datum shift.";
    }
    datum = own;
    return true;
}

// A projection parameter of the file under the first of its names that the
// file uses (GDAL names the centre of some methods apart from the origin),
// in degrees or metres; the default when it uses none.
double ProjParm(const OGRSpatialReference& srs, std::initializer_list<const char*> names, double def)
{
    for (const char* name : names) {
        OGRErr err = OGRERR_NONE;
        const double v = srs.GetNormProjParm(name, def, &err);
        if (err == OGRERR_NONE) return v;
    }
    return def;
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
                   {SRS_PT_ORTHOGRAPHIC, PROJ_METHOD_ORTHOGRAPHIC},
                   {SRS_PT_ALBERS_CONIC_EQUAL_AREA, PROJ_METHOD_ALBERS},
                   {SRS_PT_AZIMUTHAL_EQUIDISTANT, PROJ_METHOD_AZIMUTHAL_EQUIDISTANT},
                   {SRS_PT_CASSINI_SOLDNER, PROJ_METHOD_CASSINI},
                   {SRS_PT_CYLINDRICAL_EQUAL_AREA, PROJ_METHOD_CYLINDRICAL_EQUAL_AREA},
                   {SRS_PT_ECKERT_IV, PROJ_METHOD_ECKERT_IV},
                   {SRS_PT_ECKERT_VI, PROJ_METHOD_ECKERT_VI},
                   {SRS_PT_GNOMONIC, PROJ_METHOD_GNOMONIC},
                   {SRS_PT_LAMBERT_AZIMUTHAL_EQUAL_AREA, PROJ_METHOD_LAMBERT_AZIMUTHAL},
                   {SRS_PT_LAMBERT_CONFORMAL_CONIC_2SP, PROJ_METHOD_LAMBERT_CONFORMAL_CONIC},
                   {SRS_PT_LAMBERT_CONFORMAL_CONIC_1SP, PROJ_METHOD_LAMBERT_CONFORMAL_CONIC_1SP},
                   {SRS_PT_MERCATOR_2SP, PROJ_METHOD_MERCATOR},
                   {SRS_PT_MERCATOR_1SP, PROJ_METHOD_MERCATOR},
                   {SRS_PT_MILLER_CYLINDRICAL, PROJ_METHOD_MILLER},
                   {SRS_PT_OBLIQUE_STEREOGRAPHIC, PROJ_METHOD_OBLIQUE_STEREOGRAPHIC},
                   {SRS_PT_POLAR_STEREOGRAPHIC, PROJ_METHOD_POLAR_STEREOGRAPHIC},
                   {SRS_PT_POLYCONIC, PROJ_METHOD_POLYCONIC},
                   {SRS_PT_ROBINSON, PROJ_METHOD_ROBINSON},
                   {SRS_PT_SINUSOIDAL, PROJ_METHOD_SINUSOIDAL},
                   {SRS_PT_STEREOGRAPHIC, PROJ_METHOD_STEREOGRAPHIC},
                   {SRS_PT_EQUIDISTANT_CONIC, PROJ_METHOD_EQUIDISTANT_CONIC},
                   {SRS_PT_VANDERGRINTEN, PROJ_METHOD_VAN_DER_GRINTEN}};
    const Method* found = nullptr;
    for (const Method& m : methods)
        if (name && EQUAL(name, m.wkt)) found = &m;
    if (!found) {
        reason = u"The reference file's projection is not one that Plotix knows.";
        return false;
    }
    // The web maps' system: spherical formulas on the datum's ellipsoid.
    const char* extension = srs.GetExtension("PROJCS", "PROJ4", nullptr);
    if (EQUAL(name, SRS_PT_MERCATOR_1SP) && extension && std::strstr(extension, "+a=6378137 +b=6378137")) {
        p.SetMethod(PROJ_METHOD_PSEUDO_MERCATOR);
        p.SetParameter(PROJ_PARAM_UNITS_PER_METER, unitsPerMeter);
        p.SetParameter(PROJ_PARAM_CENTRAL_MERIDIAN, ProjParm(srs, {SRS_PP_CENTRAL_MERIDIAN}, 0.0));
        p.SetParameter(PROJ_PARAM_FALSE_EASTING, ProjParm(srs, {SRS_PP_FALSE_EASTING}, 0.0) * unitsPerMeter);
        p.SetParameter(PROJ_PARAM_FALSE_NORTHING, ProjParm(srs, {SRS_PP_FALSE_NORTHING}, 0.0) * unitsPerMeter);
        return true;
    }
    const double origin = ProjParm(srs, {SRS_PP_LATITUDE_OF_ORIGIN, SRS_PP_LATITUDE_OF_CENTER}, 0.0);
    const double scale = ProjParm(srs, {SRS_PP_SCALE_FACTOR}, 1.0);
    int method = found->method;
    double parallel = ProjParm(srs, {SRS_PP_STANDARD_PARALLEL_1}, 0.0);
    if (EQUAL(name, SRS_PT_MERCATOR_1SP)) {
        // On the equator, the scale factor k is that of the parallel whose
        // sin^2 is (1 - k^2) / (1 - k^2 e^2).
        const double f = 1.0 / srs.GetInvFlattening(), e2 = f * (2.0 - f);
        if (origin != 0.0 || !(scale > 0.0 && scale <= 1.0)) {
            reason = u"The reference file's projection is not one that Plotix knows.";
            return false;
        }
        parallel = std::asin(std::sqrt((1.0 - scale * scale) / (1.0 - scale * scale * e2))) * 180.0 / M_PI;
    }
    // GDAL writes a polar stereographic projection by its standard parallel
    // (variant B), or at the pole with a scale factor (variant A).
    if (method == PROJ_METHOD_POLAR_STEREOGRAPHIC && std::fabs(origin) == 90.0) method = PROJ_METHOD_STEREOGRAPHIC;
    p.SetMethod(method);
    p.SetParameter(PROJ_PARAM_UNITS_PER_METER, unitsPerMeter);
    const auto param = [&](int id, double value) {
        if (p.Parameters().count(id)) p.SetParameter(id, value);
    };
    param(PROJ_PARAM_CENTRAL_MERIDIAN, ProjParm(srs, {SRS_PP_CENTRAL_MERIDIAN, SRS_PP_LONGITUDE_OF_CENTER}, 0.0));
    param(PROJ_PARAM_STANDARD_PARALLEL_1, parallel);
    param(PROJ_PARAM_STANDARD_PARALLEL_2, ProjParm(srs, {SRS_PP_STANDARD_PARALLEL_2}, 0.0));
    param(PROJ_PARAM_SCALE_FACTOR, scale);
    param(PROJ_PARAM_FALSE_EASTING, ProjParm(srs, {SRS_PP_FALSE_EASTING}, 0.0) * unitsPerMeter);
    param(PROJ_PARAM_FALSE_NORTHING, ProjParm(srs, {SRS_PP_FALSE_NORTHING}, 0.0) * unitsPerMeter);
    if (method == PROJ_METHOD_POLAR_STEREOGRAPHIC) {
        param(PROJ_PARAM_STANDARD_PARALLEL, origin);
        param(PROJ_PARAM_LATITUDE_OF_ORIGIN, origin < 0.0 ? -90.0 : 90.0);
    } else {
        param(PROJ_PARAM_STANDARD_PARALLEL, parallel);
        param(PROJ_PARAM_LATITUDE_OF_ORIGIN, origin);
    }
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

bool GCSDefFromWkt(const std::string& wkt, GCSDef& out, shr::GString& reason, shr::GString* note)
{
    if (note) *note = shr::GString();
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
    // A projected system's angles are read in degrees whatever unit the file
    // gives them in; a geographic system's coordinates are its angles.
    if (srs.IsGeographic() && std::fabs(srs.GetAngularUnits() - M_PI / 180.0) > 1e-12) {
        reason = u"The reference file's angles are not in degrees.";
        return false;
    }
    DatumDef datum;
    if (!DatumOf(srs, datum, reason, note)) return false;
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
