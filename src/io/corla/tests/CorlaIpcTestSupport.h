// Helpers shared by the downloader channel's tests.
#pragma once

#include <corlaipc/CorlaIpc.h>

#include <string_view>

namespace corla::testing {

// The UTF-16LE bytes of a text, without a count or NUL.
inline Bytes Utf16(std::u16string_view text)
{
    const Bytes frame = FrameRequest(shr::GString(text));
    return Bytes(frame.begin() + 4, frame.end());
}

}  // namespace corla::testing
