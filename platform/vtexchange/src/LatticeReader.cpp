// Grid files through GDAL's raster drivers: band 1 as a lattice. The header
// comes from the geotransform (nodes at the cell centres, GDAL's extent
// being that of the cells), the band's nodata as the blank and the Z range
// when the driver knows it; then the rows one by one in the file's order
// (north-up files top row first), then the coordinate system.
#include "Readers.h"

#include "GdalSupport.h"

#include <vtexchange/IoManager.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vtio::detail {
namespace {

// The longest row read at once.
constexpr std::uint64_t kMaxRowBytes = std::uint64_t(1) << 28;

std::int32_t SampleTypeOf(GDALDataType t)
{
    switch (t) {
    case GDT_Byte: return LS_UINT8;
    case GDT_Int16: return LS_INT16;
    case GDT_UInt16: return LS_UINT16;
    case GDT_Int32: return LS_INT32;
    case GDT_UInt32: return LS_UINT32;
    case GDT_Int64: return LS_INT64;
    case GDT_Float32: return LS_FLOAT;
    default: return LS_DOUBLE;  // read through GDAL's conversion
    }
}

GDALDataType GdalTypeOf(std::int32_t sample)
{
    switch (sample) {
    case LS_UINT8: return GDT_Byte;
    case LS_INT16: return GDT_Int16;
    case LS_UINT16: return GDT_UInt16;
    case LS_INT32: return GDT_Int32;
    case LS_UINT32: return GDT_UInt32;
    case LS_INT64: return GDT_Int64;
    case LS_FLOAT: return GDT_Float32;
    default: return GDT_Float64;
    }
}

// Whether a blank value can be held by the sample type at all.
bool BlankFits(std::int32_t sample, double blank)
{
    switch (sample) {
    case LS_UINT8: return blank >= 0 && blank < 256.0;
    case LS_INT16: return blank >= -32768.0 && blank < 32768.0;
    case LS_UINT16: return blank >= 0 && blank < 65536.0;
    case LS_INT32: return blank >= -2147483648.0 && blank < 2147483648.0;
    case LS_UINT32: return blank >= 0 && blank < 4294967296.0;
    case LS_INT64: return blank >= -9223372036854775808.0 && blank < 9223372036854775808.0;
    case LS_FLOAT: return std::fabs(blank) <= 3.4028234663852886e+38;
    default: return true;
    }
}

// The version of a file of the "rgrd" family, as that filter's option
// "GRD_Format" names it: 1 text, 2 binary, 3 the later binary.
int RgrdVersionOf(const char* driver)
{
    const std::string d = driver ? driver : "";
    return d == "GSAG" ? 1 : d == "GSBG" ? 2 : d == "GS7BG" ? 3 : 0;
}

}  // namespace

bool ReadLattice(IoManager& io, IImport& importer, GDALDataset& ds, const shr::GString& path)
{
    double gt[6];
    const int w = ds.GetRasterXSize(), h = ds.GetRasterYSize();
    if (ds.GetRasterCount() < 1 || ds.GetGeoTransform(gt) != CE_None || gt[2] != 0.0 || gt[4] != 0.0 ||
        !std::all_of(gt, gt + 6, [](double v) { return std::isfinite(v); }) || gt[1] == 0.0 || gt[5] == 0.0 || w < 1 ||
        h < 1) {
        io.ReportError(shr::GString(mfc::Format(u"'%s' has no usable grid geometry.", path)));
        return false;
    }
    GDALRasterBand* band = ds.GetRasterBand(1);
    const char* driver = ds.GetDriver() ? ds.GetDriver()->GetDescription() : nullptr;
    if (const int version = RgrdVersionOf(driver)) io.SetOption(u"GRD_Format", shr::GString(mfc::Format(u"%d", version)));

    TrUniformLattice header;
    header.nx = w, header.ny = h, header.nz = 1, header.nodeStride = 1, header.order = 0;
    header.dx = std::fabs(gt[1]), header.dy = std::fabs(gt[5]);
    header.x0 = std::min(gt[0], gt[0] + w * gt[1]) + header.dx / 2;
    header.y0 = std::min(gt[3], gt[3] + h * gt[5]) + header.dy / 2;
    header.storage = (gt[5] < 0 ? TrUniformLattice::Y_HIGH_TO_LOW : 0u) | (gt[1] < 0 ? TrUniformLattice::X_HIGH_TO_LOW : 0u);
    header.sampleType = SampleTypeOf(band->GetRasterDataType());
    int hasBlank = 0;
    const double blank = band->GetNoDataValue(&hasBlank);
    // A NaN nodata equals no sample; NaN nodes count as blank all the same.
    if (hasBlank && !std::isnan(blank)) {
        header.flags |= TrUniformLattice::HAS_BLANK;
        header.blank = blank;
        // A blank that the stored type cannot hold is compared in doubles.
        if (!BlankFits(header.sampleType, blank)) header.sampleType = LS_DOUBLE;
    }
    int hasMin = 0, hasMax = 0;
    const double zMin = band->GetMinimum(&hasMin), zMax = band->GetMaximum(&hasMax);
    if (hasMin && hasMax && std::isfinite(zMin) && std::isfinite(zMax)) header.zMins = {zMin}, header.zMaxs = {zMax};

    const std::uint64_t rowBytes = std::uint64_t(w) * LatticeSampleSize(header.sampleType);
    if (rowBytes > kMaxRowBytes) {
        io.ReportError(shr::GString(mfc::Format(u"The rows of '%s' are too long to read (%d nodes).", path, w)));
        return false;
    }
    importer.ReceiveObject(header);

    // One row at a time: the importer's memory is the grid and this row.
    const GDALDataType type = GdalTypeOf(header.sampleType);
    std::vector<unsigned char> row(static_cast<std::size_t>(rowBytes));
    TrLatticeScan scan;
    scan.samples = row.data();
    scan.count = static_cast<std::size_t>(w);
    for (int r = 0; r < h; ++r) {
        if (band->RasterIO(GF_Read, 0, r, w, 1, row.data(), w, 1, type, 0, 0, nullptr) != CE_None) {
            io.ReportError(shr::GString(mfc::Format(u"The nodes of '%s' cannot be read.", path)));
            return false;
        }
        importer.ReceiveObject(scan);
    }

    // GDAL reads no fault lines; the coordinate system comes last.
    shr::GString reason, note;
    if (const OGRSpatialReference* srs = ds.GetSpatialRef())
        if (std::shared_ptr<gcs::GCSDef> def = DefinitionOf(*srs, reason, &note)) {
            if (!note.IsEmpty()) io.ReportWarning(note);
            TrCRS crs(def);
            importer.ReceiveObject(crs);
        }
    return true;
}

}  // namespace vtio::detail
