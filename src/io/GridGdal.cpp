/*
 * Feeds band 1 of an open GDAL dataset to a LatticeReceiver as a uniform lattice. ReadGdalLattice
 * turns the geotransform and the band's metadata into one LatticeHeader, then hands over the
 * raster row by row in a single reused buffer. The two type mappings and the blank test settle in
 * which sample type the header is declared and the rows are read, so both sides agree on the
 * buffer's layout. The receiver steers the loop through its return values and State(), and its
 * final state decides between success and an error text.
 */
#include "io/GridLattice.h"

#include <gdal_priv.h>

#include <algorithm>
#include <cmath>

namespace plotix {

namespace {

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
    // 2^63 is exact as a double while 2^63 - 1 is not, hence the strict upper bound; the other
    // integer cases follow the same half-open form.
    case LS_INT64: return blank >= -9223372036854775808.0 && blank < 9223372036854775808.0;
    case LS_FLOAT: return std::fabs(blank) <= 3.4028234663852886e+38;
    default: return true;
    }
}

}  // namespace

bool ReadGdalLattice(void* dataset, LatticeReceiver& rx, std::string& error)
{
    auto& ds = *static_cast<GDALDataset*>(dataset);
    double gt[6];
    const int w = ds.GetRasterXSize(), h = ds.GetRasterYSize();
    // The header has an origin and a spacing for each axis but no rotation, so a geotransform with
    // nonzero gt[2] or gt[4] is refused. Zero steps would give a lattice without extent.
    if (ds.GetRasterCount() < 1 || ds.GetGeoTransform(gt) != CE_None || gt[2] != 0.0 || gt[4] != 0.0 ||
        !std::isfinite(gt[0]) || !std::isfinite(gt[3]) || !std::isfinite(gt[1]) || !std::isfinite(gt[5]) ||
        gt[1] == 0.0 || gt[5] == 0.0 || w < 1 || h < 1) {
        error = "The file has no usable grid geometry.";
        return false;
    }
    GDALRasterBand* band = ds.GetRasterBand(1);
    LatticeHeader header;
    header.info = ds.GetDriver() ? ds.GetDriver()->GetDescription() : "";
    header.nx = w, header.ny = h, header.nz = 1, header.nodeStride = 1, header.order = 0;
    // GDAL's extent is that of the cells; the nodes sit at their centres.
    header.dx = std::fabs(gt[1]), header.dy = std::fabs(gt[5]);
    // A negative step puts the origin at the high edge, so the minimum of both edges is taken.
    // With gt[3] = 200, gt[5] = -10 and h = 4 the edges are 200 and 160, and y0 = 160 + 5 = 165.
    header.x0 = std::min(gt[0], gt[0] + w * gt[1]) + header.dx / 2;
    header.y0 = std::min(gt[3], gt[3] + h * gt[5]) + header.dy / 2;
    // Rows and samples are passed on in file order; these flags tell the receiver which way they
    // run.
    header.storage = (gt[5] < 0 ? LatticeHeader::Y_HIGH_TO_LOW : 0u) | (gt[1] < 0 ? LatticeHeader::X_HIGH_TO_LOW : 0u);
    header.sampleType = SampleTypeOf(band->GetRasterDataType());
    int hasBlank = 0;
    const double blank = band->GetNoDataValue(&hasBlank);
    // A NaN nodata equals no sample; NaN nodes count as blank all the same.
    if (hasBlank && !std::isnan(blank)) {
        header.flags |= LatticeHeader::HAS_BLANK;
        header.blank = blank;
        // A blank that the stored type cannot hold is compared in doubles.
        if (!BlankFits(header.sampleType, blank)) header.sampleType = LS_DOUBLE;
    }
    int hasMin = 0, hasMax = 0;
    const double zMin = band->GetMinimum(&hasMin), zMax = band->GetMaximum(&hasMax);
    if (hasMin && hasMax && std::isfinite(zMin) && std::isfinite(zMax)) header.zMins = {zMin}, header.zMaxs = {zMax};

    try {
        if (rx.OnHeader(header)) {
            // Derived from the header's type, not the band's: a UInt16 band with blank -9999 was
            // switched to LS_DOUBLE above, and RasterIO then converts its samples to match.
            const GDALDataType type = GdalTypeOf(header.sampleType);
            // One row at a time: the memory is the grid's nodes and this row.
            std::vector<unsigned char> row(static_cast<std::size_t>(w) * LatticeSampleSize(header.sampleType));
            for (int r = 0; r < h && rx.State() == 1; ++r) {
                if (band->RasterIO(GF_Read, 0, r, w, 1, row.data(), w, 1, type, 0, 0, nullptr) != CE_None) {
                    error = "The grid's nodes cannot be read.";
                    return false;
                }
                if (!rx.OnRow(row.data(), static_cast<std::size_t>(w))) break;
            }
        }
    } catch (const LatticeError& e) {
        error = e.what();
        return false;
    }
    // Leaving the loop early, or a refusal of the header, is no error by itself; only a receiver
    // that has not reached state 2 makes the read fail.
    if (rx.State() != 2) {
        error = "The " + header.info + " import filter found no grid data.";
        return false;
    }
    return true;
}

}  // namespace plotix
