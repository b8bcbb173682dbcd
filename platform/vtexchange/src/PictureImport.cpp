#include <vtexchange/PictureImport.h>

#include <vtexchange/IoManager.h>

#include "GdalSupport.h"
#include "PictureRead.h"

#include <commonlib/Exception.h>
#include <mfc/Format.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <vector>

namespace vtio {

namespace {

// Drivers that follow references to other files or fetch data on a file's behalf.
bool IsIndirectDriver(const std::string& name)
{
    static const char* const kIndirect[] = {"VRT", "WMS", "WMTS", "WCS", "HTTP", "DAAS", "EEDAI", "EEDA", "PLMOSAIC",
                                            "NGW", "OGCAPI", "STACTA", "STACIT", "GTI", "MBTiles", "Rasterlite"};
    for (const char* k : kIndirect)
        if (EQUAL(name.c_str(), k)) return true;
    return false;
}

struct ProgressState {
    shr::IProgress* progress = nullptr;
    std::exception_ptr failure;
    double reported = -1.0;  // the fraction the sink was told last
};

// The least step of the fraction that the sink is told of: drivers report
// every row, and each report lets the window repaint and take a cancel.
constexpr double kProgressStep = 1.0 / 256;

// Answers FALSE to stop GDAL; the exception waits until GDAL has returned.
int CPL_STDCALL OnProgress(double complete, const char*, void* data)
{
    auto* state = static_cast<ProgressState*>(data);
    if (state->failure) return FALSE;
    complete = std::clamp(complete, 0.0, 1.0);
    if (complete < 1.0 && complete - state->reported < kProgressStep) return TRUE;
    state->reported = complete;
    try {
        state->progress->ProgressProportion(complete);
    } catch (...) {
        state->failure = std::current_exception();
        return FALSE;
    }
    return TRUE;
}

class ProgressLevel {
public:
    ProgressLevel(shr::IProgress* progress, const shr::GString& path) : m_progress(progress)
    {
        if (m_progress) m_progress->ProgressStart(shr::GString(mfc::Format(u"Reading %s", path)), 0, 0);
    }
    ~ProgressLevel()
    {
        if (m_progress) m_progress->ProgressStop();
    }
    ProgressLevel(const ProgressLevel&) = delete;
    ProgressLevel& operator=(const ProgressLevel&) = delete;

private:
    shr::IProgress* m_progress;
};

}  // namespace

bool IsLocalPicturePath(const shr::GString& path, shr::GString& reason)
{
    const std::string utf8 = path.ToUtf8();
    if (utf8.empty()) {
        reason = u"No picture file was given.";
        return false;
    }
    if (EQUALN(utf8.c_str(), "/vsi", 4) || utf8.find("://") != std::string::npos) {
        reason = shr::GString(mfc::Format(u"'%s' is not a local file.", path));
        return false;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::path(utf8), ec)) {
        reason = shr::GString(mfc::Format(u"The file '%s' does not exist.", path));
        return false;
    }
    return true;
}

shr::GString PictureDrivers(const CFilterInfo& filter)
{
    const CPLStringList list = detail::DriverList(filter.drivers);
    shr::GString kept;
    for (int i = 0; i < list.Count(); ++i) {
        if (IsIndirectDriver(list[i])) continue;
        if (!kept.IsEmpty()) kept += u",";
        kept += shr::GString::FromUtf8(list[i]);
    }
    return kept;
}

bool ReadPicture(const shr::GString& path, const CFilterInfo& filter, shr::IProgress* progress, shr::CDib& out,
                 shr::GString& reason)
{
    return IsLocalPicturePath(path, reason) && detail::ReadPictureAt(path, filter, progress, out, reason);
}

bool detail::ReadPictureAt(const shr::GString& path, const CFilterInfo& filter, shr::IProgress* progress,
                           shr::CDib& out, shr::GString& reason)
{
    const shr::GString drivers = PictureDrivers(filter);
    if (drivers.IsEmpty()) {
        reason = shr::GString(mfc::Format(u"The format %s cannot be read as a picture.", filter.description));
        return false;
    }
    detail::QuietGdal quiet;
    detail::DatasetPtr ds = detail::OpenDataset(path, GDAL_OF_RASTER, drivers, false);
    if (!ds) {
        reason = shr::GString(mfc::Format(u"Unable to read '%s' as %s.", path, filter.description));
        if (!quiet.LastError().empty()) reason += u"\n" + shr::GString::FromUtf8(quiet.LastError());
        return false;
    }
    const int width = ds->GetRasterXSize();
    const int height = ds->GetRasterYSize();
    const int bands = ds->GetRasterCount();
    if (width <= 0 || height <= 0 || bands <= 0) {
        reason = shr::GString(mfc::Format(u"'%s' holds no picture.", path));
        return false;
    }
    // A pattern is a tile: a picture declaring a longer side (a small file
    // can) is refused before its pixels are read.
    constexpr int kMaxPictureSide = 8192;
    if (width > kMaxPictureSide || height > kMaxPictureSide) {
        reason = shr::GString(mfc::Format(
            u"The picture in '%s' (%d x %d pixels) is too large for a pattern: its sides may be at most %d pixels.", path,
            width, height, kMaxPictureSide));
        return false;
    }
    if (std::uint64_t(width) * std::uint64_t(height) * 4 > kMaxPictureBytes) {
        reason = shr::GString(mfc::Format(u"The picture in '%s' (%d x %d pixels) is too large: its pixels would take more than 512 MB.",
                                          path, width, height));
        return false;
    }
    bool allBytes = true;
    for (int b = 1; b <= bands; ++b)
        if (ds->GetRasterBand(b)->GetRasterDataType() != GDT_Byte) allBytes = false;
    GDALRasterBand* first = ds->GetRasterBand(1);
    const GDALColorTable* palette =
        first->GetColorInterpretation() == GCI_PaletteIndex ? first->GetColorTable() : nullptr;
    if (!allBytes || bands > 4 || (palette && bands > 2)) {
        reason = shr::GString(mfc::Format(
            u"The picture in '%s' (%d bands of %s) has a layout that cannot be used as a pattern.", path, bands,
            shr::GString::FromUtf8(GDALGetDataTypeName(first->GetRasterDataType()))));
        return false;
    }

    GDALColorEntry entries[256] = {};
    const int paletteCount = palette ? std::min(palette->GetColorEntryCount(), 256) : 0;
    for (int i = 0; i < paletteCount; ++i) palette->GetColorEntryAsRGB(i, &entries[i]);

    // The picture is read in strips of rows (so that the progress moves and
    // a cancel ends the read), bands in file order, straight into the
    // bitmap's pixels: bottom row first (a negative line spacing), and for
    // three bands red, green, blue at offsets 2, 1, 0 (a negative band
    // spacing) over an opaque alpha. Other layouts are put in blue, green,
    // red, alpha order by one pass afterwards.
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    // three bands leave the alpha bytes as they start: opaque
    shr::CDib picture(&header, nullptr, nullptr, bands == 3 ? 255 : 0);
    BYTE* bits = picture.GetBits();
    const std::size_t stride = std::size_t(width) * 4;
    GSpacing bandSpace = 1;
    std::size_t firstByte = 0;
    if (bands == 3) {
        firstByte = 2;
        bandSpace = -1;
    } else if (bands < 3) {
        bandSpace = 3;  // grey or index at 0, its alpha band at 3
    }
    // strips of about 1 MB of bitmap, and at least 16 of them for the bar
    const int stripRows = std::clamp(std::min(int((std::size_t(1) << 20) / stride), (height + 15) / 16), 1, height);

    ProgressLevel level(progress, path);
    ProgressState state{progress, nullptr};
    for (int top = 0; top < height; top += stripRows) {
        const int rows = std::min(stripRows, height - top);
        GDALRasterIOExtraArg extra;
        INIT_RASTERIO_EXTRA_ARG(extra);
        void* scaled = nullptr;
        if (progress) {
            scaled = GDALCreateScaledProgress(double(top) / height, double(top + rows) / height, OnProgress, &state);
            extra.pfnProgress = GDALScaledProgress;
            extra.pProgressData = scaled;
        }
        BYTE* start = bits + std::size_t(height - 1 - top) * stride + firstByte;
        const CPLErr err = GDALDatasetRasterIOEx(ds.get(), GF_Read, 0, top, width, rows, start, width, rows, GDT_Byte,
                                                 bands, nullptr, 4, -GSpacing(stride), bandSpace, &extra);
        if (scaled) GDALDestroyScaledProgress(scaled);
        // the strip's blocks are in the bitmap now: GDAL's cache lets them go
        ds->FlushCache(false);
        if (state.failure) std::rethrow_exception(state.failure);
        if (err != CE_None) {
            reason = shr::GString(mfc::Format(u"Unable to read the pixels of '%s'.", path));
            if (!quiet.LastError().empty()) reason += u"\n" + shr::GString::FromUtf8(quiet.LastError());
            return false;
        }
        // a driver that reports nothing still moves the bar strip by strip
        if (progress) {
            OnProgress(double(top + rows) / height, nullptr, &state);
            if (state.failure) std::rethrow_exception(state.failure);
        }
    }
    BYTE* const end = bits + stride * std::size_t(height);
    if (bands == 4) {
        for (BYTE* p = bits; p < end; p += 4) std::swap(p[0], p[2]);
    } else if (bands < 3) {
        for (BYTE* p = bits; p < end; p += 4) {
            const BYTE v = p[0];
            BYTE alpha = bands == 2 ? p[3] : 255;
            if (palette) {
                const GDALColorEntry& e = entries[v];  // indexes past the table read black
                p[0] = BYTE(e.c3);
                p[1] = BYTE(e.c2);
                p[2] = BYTE(e.c1);
                if (bands == 1 && v < paletteCount) alpha = BYTE(e.c4);
            } else {
                p[1] = p[2] = v;
            }
            p[3] = alpha;
        }
    }
    out = std::move(picture);
    return true;
}

VTIO_IMPLEMENT_TRANSFER_TYPE(TrPicture, TrBase)

std::vector<shr::GString> detail::PicturePages(const shr::GString& path, const CFilterInfo& filter)
{
    std::vector<shr::GString> pages;
    const shr::GString drivers = PictureDrivers(filter);
    if (drivers.IsEmpty()) return pages;
    detail::QuietGdal quiet;
    detail::DatasetPtr ds = detail::OpenDataset(path, GDAL_OF_RASTER, drivers, false);
    if (!ds) return pages;
    // only pages of this very file: "DRIVER:n:<path>"
    const std::string tail = ":" + path.ToUtf8();
    char** list = ds->GetMetadata("SUBDATASETS");
    for (int i = 0; list && list[i] && pages.size() < kMaxPicturePages; ++i) {
        const char* eq = std::strchr(list[i], '=');
        if (!eq || !STARTS_WITH_CI(list[i], "SUBDATASET_") || !std::strstr(list[i], "_NAME=")) continue;
        const std::string name(eq + 1);
        if (name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
            pages.push_back(shr::GString::FromUtf8(name));
    }
    return pages;
}

bool IoManager::ImportPicture(const CFilterInfo& filter, const shr::GString& path)
{
    if (!GetImporter()) {
        ReportError(u"No importer is connected.");
        return false;
    }
    shr::GString reason;
    if (!IsLocalPicturePath(path, reason)) {
        ReportError(reason);
        return false;
    }
    // a file of several images hands over each in turn
    std::vector<shr::GString> pages = detail::PicturePages(path, filter);
    if (pages.empty()) pages.push_back(path);
    for (const shr::GString& page : pages) {
        shr::CDib picture;
        if (!detail::ReadPictureAt(page, filter, GetProgressSink(), picture, reason)) {
            ReportError(reason);
            return false;
        }
        TrPicture object(std::move(picture));
        GetImporter()->ReceiveObject(object);
    }
    return true;
}

}  // namespace vtio
