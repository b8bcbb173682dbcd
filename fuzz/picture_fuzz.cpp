// Arbitrary bytes as a picture file for a fill pattern: the first byte
// picks the extension (PNG, GIF, BMP, TIFF, JPEG or none), the rest is the
// file, written into GDAL's memory file system. The picture filters of
// "vtio.ini" (those that read other files or the network left out, as the
// pattern picker does) are matched against it, and each image of the file
// is read into a 32-bit bitmap with the filter that fits, else with each
// candidate. Each
// input must end in a bitmap or a reason, never in a crash, a hang or an
// unbounded allocation. The memory file system is used here only: the
// program's own picture import refuses every "/vsi..." path.
//
// Seeds: fuzz/seeds/picture/ (small PNG, GIF, BMP and TIFF files, each with
// its kind byte first).
#include "PictureRead.h"

#include <vtexchange/IoManager.h>
#include <vtexchange/PictureImport.h>

#include <commonlib/Exception.h>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gdal.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

namespace {

const char* const kExtensions[] = {"png", "gif", "bmp", "tif", "jpg", "dat"};

const vtio::IoFilterList& Filters()
{
    static vtio::IoFilterList filters = [] {
        vtio::IoFilterList loaded, kept;
        loaded.LoadImportFilters(vtio::FILTER_RASTER, shr::GString(VTIO_INI));
        for (vtio::CFilterInfo f : loaded) {
            f.drivers = vtio::PictureDrivers(f);
            if (!f.drivers.IsEmpty()) kept.push_back(std::move(f));
        }
        return kept;
    }();
    return filters;
}

void ReadOne(const shr::GString& path, const vtio::CFilterInfo& filter)
{
    shr::CDib picture;
    shr::GString reason;
    if (vtio::detail::ReadPictureAt(path, filter, nullptr, picture, reason)) {
        // every pixel is touched, so that a short bitmap shows under the sanitizer
        const auto* bits = static_cast<const std::uint8_t*>(picture.GetBits());
        const std::size_t bytes = std::size_t(picture.GetWidth()) * std::size_t(std::abs(picture.GetHeight())) * 4;
        unsigned sum = 0;
        for (std::size_t i = 0; bits && i < bytes; ++i) sum += bits[i];
        if (sum == 0xFFFFFFFFu) std::abort();
    } else if (reason.IsEmpty()) {
        std::abort();  // a refusal always says why
    }
}

// Every image of the file, as the import hands them over.
void Read(const shr::GString& path, const vtio::CFilterInfo& filter)
{
    const std::vector<shr::GString> pages = vtio::detail::PicturePages(path, filter);
    if (pages.empty()) ReadOne(path, filter);
    for (const shr::GString& page : pages) ReadOne(page, filter);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CPLSetErrorHandler(CPLQuietErrorHandler);
    // GDAL's own caches stay small, so that a large input cannot grow them without bound
    CPLSetConfigOption("GDAL_CACHEMAX", "64");
    GDALAllRegister();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const std::string path = std::string("/vsimem/picture.") + kExtensions[data[0] % 6];
    auto* copy = static_cast<GByte*>(CPLMalloc(size));
    std::copy(data + 1, data + size, copy);
    VSIFCloseL(VSIFileFromMemBuffer(path.c_str(), copy, static_cast<vsi_l_offset>(size - 1), TRUE));

    vtio::IoManager io;
    vtio::IoFilterList matches;
    const shr::GString name = shr::GString::FromUtf8(path);
    const int index = io.MatchFilter(name, Filters(), matches, false);
    if (index >= 0) Read(name, Filters()[static_cast<std::size_t>(index)]);
    for (const vtio::CFilterInfo& f : matches) Read(name, f);
    VSIUnlink(path.c_str());
    return 0;
}
