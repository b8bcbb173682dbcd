// The picture read behind ReadPicture, without its check that the path is
// an existing local file: for a caller that made the file itself (the fuzz
// target's in-memory files). Internal to vtexchange.
#pragma once

#include <vtexchange/IoFilter.h>

#include <commonlib/Dib.h>
#include <commonlib/GString.h>
#include <commonlib/IProgress.h>

namespace vtio::detail {

bool ReadPictureAt(const shr::GString& path, const CFilterInfo& filter, shr::IProgress* progress, shr::CDib& out,
                   shr::GString& reason);

}  // namespace vtio::detail
