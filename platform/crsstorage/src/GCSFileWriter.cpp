#include <crsstorage/GCSFileWriter.h>

#include "RefFileSupport.h"

#include <cpl_conv.h>
#include <cpl_minixml.h>
#include <gdal.h>
#include <ogr_spatialref.h>
#include <ogr_srs_api.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace gcs {

namespace {

// The confidence (percent) from which a registered system stands for ours.
constexpr int kMatchConfidence = 70;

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

std::string SystemToWkt(const CSDef* system, bool esri)
{
    const auto* g = dynamic_cast<const GCSDef*>(system);
    if (!g) return {};
    const std::string proj = g->ProjString();
    if (proj.empty()) return {};
    OGRSpatialReference srs;
    if (srs.importFromProj4(proj.c_str()) != OGRERR_NONE) return {};
    // A system that matches a registered one takes its names and codes.
    int count = 0;
    int* confidence = nullptr;
    OGRSpatialReferenceH* matches = srs.FindMatches(nullptr, &count, &confidence);
    if (matches && count > 0 && confidence[0] >= kMatchConfidence)
        srs = *OGRSpatialReference::FromHandle(matches[0]);
    OSRFreeSRSArray(matches);
    CPLFree(confidence);
    if (esri) srs.morphToESRI();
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

bool WriteWhole(const std::string& path, const std::string& text)
{
    const std::string temp = path + ".tmp~";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) {
            out.close();
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) == 0) return true;
    std::remove(temp.c_str());
    return false;
}

std::string PamText(const std::string& wkt, const double gt[6])
{
    CPLXMLNode* root = CPLCreateXMLNode(nullptr, CXT_Element, "PAMDataset");
    if (!wkt.empty()) CPLCreateXMLElementAndValue(root, "SRS", wkt.c_str());
    CPLCreateXMLElementAndValue(root, "GeoTransform",
                                CPLSPrintf("%.17g, %.17g, %.17g, %.17g, %.17g, %.17g", gt[0], gt[1], gt[2], gt[3],
                                           gt[4], gt[5]));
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
    case REF_FILE_VTR: return file + detail::kOwnReferenceSuffixes[0];
    case REF_FILE_VTR2: return file + detail::kOwnReferenceSuffixes[1];
    case REF_FILE_RSF: return file + detail::kOwnReferenceSuffixes[2];
    case REF_FILE_PRJ: return base + ".prj";
    case REF_FILE_WORLD: {
        const std::string ext = path.extension().string();
        if (ext.size() == 4) return base + "." + ext.substr(1, 1) + ext.substr(3, 1) + "w";
        return base + ".wld";
    }
    default: return {};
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
        if (WriteWhole(path, text)) return;
        if (ok) m_lastError = shr::GString::FromUtf8(path) + u" could not be written.";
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
