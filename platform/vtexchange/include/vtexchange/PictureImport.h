// Pictures for fill patterns: one image file read with the drivers of one
// filter into a 32-bit bitmap. Only an existing local file is read (no
// "/vsi..." or URL paths), only with that filter's own drivers, and never
// with a driver that reads other files or the network on the file's behalf.
#pragma once

#include <vtexchange/IoFilter.h>
#include <vtexchange/TrBase.h>

#include <commonlib/Dib.h>
#include <commonlib/GString.h>
#include <commonlib/IProgress.h>

#include <cstdint>
#include <utility>

namespace vtio {

// The largest picture taken: its 32-bit pixels in bytes.
constexpr std::uint64_t kMaxPictureBytes = std::uint64_t(512) << 20;

// False, with the reason, unless the path names an existing local file.
bool IsLocalPicturePath(const shr::GString& path, shr::GString& reason);

// The filter's drivers that may read a picture: those that read other files
// or the network on a file's behalf (virtual rasters, web services) are left out.
shr::GString PictureDrivers(const CFilterInfo& filter);

// Reads the picture into a 32-bit bottom-up bitmap (blue, green, red, alpha).
// Palette, grey and alpha images are converted; other layouts, and images
// whose pixels would exceed kMaxPictureBytes, are refused before any pixel
// is read. Progress (when given) is reported as the rows arrive; a cancel
// there raises shr::AbortException once GDAL has returned. False, with the
// reason, when the file cannot be used; `out` is left as it was.
bool ReadPicture(const shr::GString& path, const CFilterInfo& filter, shr::IProgress* progress, shr::CDib& out,
                 shr::GString& reason);

// The transfer object of a picture import (IoManager::ImportPicture): the
// whole image as a 32-bit bitmap.
class TrPicture : public TrBase {
    VTIO_DECLARE_TRANSFER_TYPE()
public:
    TrPicture() = default;
    explicit TrPicture(shr::CDib picture) : m_picture(std::move(picture)) {}
    const shr::CDib& GetPicture() const { return m_picture; }
    shr::CDib& GetPicture() { return m_picture; }

private:
    shr::CDib m_picture;
};

}  // namespace vtio
