#include <crsstorage/GCSFileWriter.h>
#include <crsstorage/SystemMatches.h>

#include "RefFileSupport.h"

#include <crskernel/KnownSystems.h>

#include <winapi/Files.h>

#include <cpl_conv.h>
#include <cpl_minixml.h>
#include <gdal.h>
#include <ogr_spatialref.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace gcs {

namespace {

// PROJ's confidence (percent) from which a registered system on the same
// datum stands for ours: the same numbers under another name.
constexpr int kMatchConfidence = 90;

// The warp's terms as a GDAL geotransform; false without usable terms.
bool GeoTransformOf(const CSDef* system, double gt[6])
{
    const WarpDef* warp = nullptr;
    if (const auto* g = dynamic_cast<const GCSDef*>(system)) warp = g->GetWarp();
    if (const auto* u = dynamic_cast<const UCSDef*>(system)) warp = u->GetWarp();
    if (!warp || warp->GetMethod() != WARP_COEFFICIENTS) return false;
    double c[6];
    warp->GetCoefficients(c);
    const double terms[6] = {c[2], c[0], c[1], c[5], c[3], c[4]};
    for (int i = 0; i < 6; ++i) {
        if (!std::isfinite(terms[i])) return false;
        gt[i] = terms[i];
    }
    return gt[1] * gt[5] - gt[2] * gt[4] != 0.0;
}

}  // namespace

namespace {

// The EPSG code of the registered geographic system of the definition's
// datum; 0 when the datum is no registered one or its shift is not the
// registered datum's.
unsigned RegisteredGeographicCode(const DatumDef& datum)
{
    const GCSKnownDatumsList& datums = GCSKnownDatumsList::Instance();
    const DatumDef* registered = datums.Get(datums.FindByToken(datum.GetToken()));
    if (!registered || !registered->CompareParameters(datum)) return 0;
    const GCSKnownSystemsList& systems = GCSKnownSystemsList::Instance();
    for (int i = systems.First(); i <= systems.Last(); ++i) {
        const auto* g = dynamic_cast<const GCSDef*>(systems.Enum(i));
        if (g && g->IsGeographicSystem() && g->GetPOSC() != 0 && g->GetDatum().GetToken() == datum.GetToken())
            return g->GetPOSC();
    }
    return 0;
}

// The last part of a "|"-path name.
std::string LeafName(const shr::GString& name)
{
    const std::string text = name.ToUtf8();
    const std::size_t bar = text.rfind('|');
    return bar == std::string::npos ? text : text.substr(bar + 1);
}

// A system on a datum that no registered geographic system holds: PROJ's
// numbers (ellipsoid, shift to WGS 84, projection) under the names the
// definition keeps, where PROJ alone would call them "unknown" (PROJ's
// names stay where ours cannot be given: the system itself matters more).
bool BuildOwnDatumSystem(const GCSDef& g, OGRSpatialReference& srs)
{
    if (srs.importFromProj4(g.ProjString().c_str()) != OGRERR_NONE) return false;
    const DatumDef& datum = g.GetDatum();
    if (datum.GetName().IsEmpty() || datum.GetEllipsoid().IsEmpty()) return true;
    OGRErr err = OGRERR_NONE;
    const double a = srs.GetSemiMajor(&err);
    const double rf = srs.GetInvFlattening(&err);
    double shift[7];
    const bool shifted = srs.GetTOWGS84(shift, 7) == OGRERR_NONE;
    const char* meridianName = nullptr;
    const double meridian = srs.GetPrimeMeridian(&meridianName);
    const std::string datumName = datum.GetName().ToUtf8();
    const std::string systemName = LeafName(g.GetName());
    const std::string ellipsoidName = datum.GetEllipsoid().GetName().ToUtf8();
    OGRSpatialReference named;
    if (named.SetGeogCS(g.IsGeographicSystem() && !systemName.empty() ? systemName.c_str() : datumName.c_str(),
                        datumName.c_str(), ellipsoidName.empty() ? nullptr : ellipsoidName.c_str(), a, rf,
                        meridian != 0.0 ? meridianName : nullptr, meridian) != OGRERR_NONE)
        return true;
    if (!g.IsGeographicSystem()) {
        // The projection on the named geographic system, as for a
        // registered datum.
        OGRSpatialReference geographic(named);
        const std::string projected = g.GetProjection()->ProjOperation() + " " + datum.GetEllipsoid().ProjTerms();
        if (named.importFromProj4(projected.c_str()) != OGRERR_NONE || named.CopyGeogCSFrom(&geographic) != OGRERR_NONE)
            return true;
        if (!systemName.empty()) named.SetProjCS(systemName.c_str());
    }
    if (shifted &&
        named.SetTOWGS84(shift[0], shift[1], shift[2], shift[3], shift[4], shift[5], shift[6]) != OGRERR_NONE)
        return true;
    srs = named;
    return true;
}

// Whether a system holds a shift to WGS 84 that ESRI's flavour has no place
// for: a datum of its own, which no name of ESRI's stands for.
bool HasOwnShift(const GCSDef& g, const OGRSpatialReference& srs)
{
    if (RegisteredGeographicCode(g.GetDatum()) != 0) return false;
    double shift[7];
    if (srs.GetTOWGS84(shift, 7) != OGRERR_NONE) return false;
    for (double v : shift)
        if (v != 0.0) return true;
    return false;
}

// The system as GDAL holds it: a registered system where ours is one (same
// datum, projection and units), else our projection on the registered
// geographic system of its datum, else the projection on a datum of its
// own numbers and names.
bool BuildSystem(const GCSDef& g, OGRSpatialReference& srs)
{
    const GCSKnownSystemsList& systems = GCSKnownSystemsList::Instance();
    if (const auto* known = dynamic_cast<const GCSDef*>(systems.Enum(systems.FindSystem(g, true, true))))
        if (known->GetPOSC() != 0 && srs.importFromEPSG(static_cast<int>(known->GetPOSC())) == OGRERR_NONE) return true;
    srs.Clear();
    const unsigned geographicCode = RegisteredGeographicCode(g.GetDatum());
    if (geographicCode == 0) return BuildOwnDatumSystem(g, srs);
    OGRSpatialReference geographic;
    if (geographic.importFromEPSG(static_cast<int>(geographicCode)) != OGRERR_NONE) return false;
    if (g.IsGeographicSystem()) {
        srs = geographic;
        return true;
    }
    const std::string projected = g.GetProjection()->ProjOperation() + " " + g.GetDatum().GetEllipsoid().ProjTerms();
    if (srs.importFromProj4(projected.c_str()) != OGRERR_NONE || srs.CopyGeogCSFrom(&geographic) != OGRERR_NONE)
        return false;
    // A registered system of the same numbers on that datum lends its
    // names and codes.
    const std::vector<EpsgMatch> matches = FindEpsgMatches(srs, kMatchConfidence);
    OGRSpatialReference named;
    const bool registered = !matches.empty() && named.importFromEPSG(matches.front().code) == OGRERR_NONE;
    if (registered) srs = named;
    if (!registered && !g.GetName().IsEmpty()) srs.SetProjCS(LeafName(g.GetName()).c_str());
    return true;
}

}  // namespace

std::string SystemToWkt(const CSDef* system, bool esri)
{
    const auto* g = dynamic_cast<const GCSDef*>(system);
    if (!g || g->ProjString().empty()) return {};
    OGRSpatialReference srs;
    if (!BuildSystem(*g, srs)) return {};
    // A datum's own shift stays in the WKT that GDAL reads from a .prj too:
    // ESRI's flavour would drop it.
    if (esri && !HasOwnShift(*g, srs)) srs.morphToESRI();
    char* wkt = nullptr;
    if (srs.exportToWkt(&wkt) != OGRERR_NONE) {
        CPLFree(wkt);
        return {};
    }
    std::string out(wkt);
    CPLFree(wkt);
    return out;
}

namespace {

// Writes the text as the whole file in place of the old one; the reason
// on failure, with the old file left as it was.
std::string WriteWhole(const std::string& path, const std::string& text)
{
    std::string why;
    if (winapi::WriteFileReplacing(path, text, &why)) return {};
    return why.empty() ? std::strerror(EIO) : why;
}

std::string PamText(const std::string& wkt, const double gt[6])
{
    CPLXMLNode* root = CPLCreateXMLNode(nullptr, CXT_Element, "PAMDataset");
    if (!wkt.empty()) CPLCreateXMLElementAndValue(root, "SRS", wkt.c_str());
    CPLCreateXMLElementAndValue(
        root, "GeoTransform",
        CPLSPrintf("%.17g, %.17g, %.17g, %.17g, %.17g, %.17g", gt[0], gt[1], gt[2], gt[3], gt[4], gt[5]));
    char* text = CPLSerializeXMLTree(root);
    std::string out(text ? text : "");
    CPLFree(text);
    CPLDestroyXMLNode(root);
    return out;
}

}  // namespace

std::string GCSFileWriter::PathOf(ReferenceFileKind kind) const
{
    const std::string file = m_dataFile.ToUtf8();
    const std::filesystem::path path(file);
    const std::string base = (path.parent_path() / path.stem()).string();
    switch (kind) {
        case REF_FILE_VTR:
            return file + detail::kOwnReferenceSuffixes[0];
        case REF_FILE_VTR2:
            return file + detail::kOwnReferenceSuffixes[1];
        case REF_FILE_RSF:
            return file + detail::kOwnReferenceSuffixes[2];
        case REF_FILE_PRJ:
            return base + ".prj";
        case REF_FILE_WORLD: {
            const std::string ext = path.extension().string();
            if (ext.size() == 4) return base + "." + ext.substr(1, 1) + ext.substr(3, 1) + "w";
            return base + ".wld";
        }
        default:
            return {};
    }
}

void GCSFileWriter::DeleteReferenceFiles(int kinds)
{
    for (ReferenceFileKind kind : {REF_FILE_VTR, REF_FILE_VTR2, REF_FILE_WORLD, REF_FILE_RSF, REF_FILE_PRJ}) {
        if (!(kinds & kind)) continue;
        std::error_code ec;
        std::filesystem::remove(PathOf(kind), ec);
    }
}

bool GCSFileWriter::WriteReferenceFiles(int kinds)
{
    m_lastError = shr::GString();
    detail::QuietGdal quiet;
    double gt[6];
    const bool hasTerms = GeoTransformOf(m_system.get(), gt);
    bool ok = true;
    auto write = [&](ReferenceFileKind kind, const std::string& text) {
        const std::string path = PathOf(kind);
        const std::string why = WriteWhole(path, text);
        if (why.empty()) return;
        if (ok) m_lastError = shr::GString::FromUtf8(path + " could not be written: " + why);
        ok = false;
    };
    const std::string wkt = SystemToWkt(m_system.get(), false);
    if (hasTerms) {
        for (ReferenceFileKind kind : {REF_FILE_VTR, REF_FILE_VTR2, REF_FILE_RSF})
            if (kinds & kind) write(kind, PamText(wkt, gt));
        if (kinds & REF_FILE_WORLD)
            write(REF_FILE_WORLD, CPLSPrintf("%.17g\n%.17g\n%.17g\n%.17g\n%.17g\n%.17g\n", gt[1], gt[4], gt[2], gt[5],
                                             gt[0] + 0.5 * gt[1] + 0.5 * gt[2], gt[3] + 0.5 * gt[4] + 0.5 * gt[5]));
    }
    if (kinds & REF_FILE_PRJ) {
        const std::string esri = SystemToWkt(m_system.get(), true);
        if (!esri.empty()) write(REF_FILE_PRJ, esri);
    }
    return ok;
}

}  // namespace gcs
