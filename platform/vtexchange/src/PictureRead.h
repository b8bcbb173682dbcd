// The picture read behind ReadPicture, without its check that the path is
// an existing local file: for a caller that made the file itself (the fuzz
// target's in-memory files). Internal to vtexchange.
#pragma once

#include <vtexchange/IoFilter.h>

#include <commonlib/Dib.h>
#include <commonlib/GString.h>
#include <commonlib/IProgress.h>

#include <cstddef>
#include <vector>

namespace vtio::detail {

bool ReadPictureAt(const shr::GString& path, const CFilterInfo& filter, shr::IProgress* progress, shr::CDib& out,
                   shr::GString& reason);

// The most images of one file taken.
constexpr std::size_t kMaxPicturePages = 64;
// The images of a file of several (pages of a TIFF or PDF file), as names
// GDAL opens; empty for a file of one. Only names of the file itself are
// taken, never another file a crafted one might name.
std::vector<shr::GString> PicturePages(const shr::GString& path, const CFilterInfo& filter);

}  // namespace vtio::detail
