// The screen picture of a report: a capture of the X11 screen (the whole
// screen, or only the windows of the crashed process on black), kept as a
// packed 24-bit bitmap and written as BMP or, through libjpeg, as JPEG.
// Without an X11 screen no picture is taken.
#pragma once

#include "SenderState.h"

#include <QImage>
#include <QRect>

#include <cstdint>
#include <vector>

namespace vtcrash {

// A packed device-independent bitmap: the 40-byte info header (24 bits, one
// plane, no compression) and the rows, bottom row first, blue-green-red,
// each padded to a multiple of four bytes.
struct PackedDib {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> bytes;  // header and rows

    static constexpr std::size_t kHeaderSize = 40;
    std::size_t Stride() const { return (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3}; }
    const std::uint8_t* Row(int fromBottom) const { return bytes.data() + kHeaderSize + Stride() * fromBottom; }
};

PackedDib MakePackedDib(const QImage& image);

// Writes the picture by the path's extension: ".bmp", or ".jpg"/".jpeg"
// (quality 70, 96 dpi). False, with no file left, on any failure.
bool WritePicture(const QString& path, const PackedDib& dib);

// The windows of one process on black: each rectangle (right and bottom
// inclusive) copied from `screen` to the same place.
QImage ComposeWindows(const QImage& screen, const std::vector<QRect>& windows);

// The rectangles of a process's top-level windows that the picture shows:
// visible, not minimised, not empty; a maximised window whose top is above
// the screen is cut at the top.
std::vector<QRect> ProcessWindowRects(std::uint32_t processId);

// Takes the picture when SCREENSHOT is set and adds it to the report files.
void TakeScreenPicture(SenderState& state);

}  // namespace vtcrash
