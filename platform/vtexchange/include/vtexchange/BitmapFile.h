// A raster file's pixels alone, as one 32-bit bitmap: for images that a
// companion program hands over as files. The file is a tiled GeoTIFF of
// red, green, blue and alpha bytes; the companion writes it piece by piece
// (BitmapFileWriter) and the program reads it whole (ReadBitmapFile), its
// size checked against the memory for images before a pixel is read.
#pragma once

#include <commonlib/GString.h>
#include <rasterlib2/Bitmap.h>

#include <cstdint>
#include <memory>

class GDALDataset;

namespace vtio {

// Null, with the reason in error, when the file is no such GeoTIFF, cannot
// be read or is too large.
std::unique_ptr<pxm::GCachedBitmap> ReadBitmapFile(const shr::GString& path, shr::GString& error);

// Writes such a file block by block. Pixels not written stay transparent
// black. Every call that fails says why in error.
class BitmapFileWriter {
public:
    BitmapFileWriter();
    // Closes an open file as it stands.
    ~BitmapFileWriter();
    BitmapFileWriter(const BitmapFileWriter&) = delete;
    BitmapFileWriter& operator=(const BitmapFileWriter&) = delete;

    // Creates the file, replacing one of that name, for width x height pixels.
    bool Create(const shr::GString& path, int width, int height, shr::GString& error);
    // Stores a block of width x height pixels whose top left pixel is at
    // column x, row y: rows top-down, each pixel blue, green, red, alpha.
    // The block must lie inside the image.
    bool Write(int x, int y, int width, int height, const std::uint8_t* bgra, shr::GString& error);
    // Writes what is pending and closes the file.
    bool Close(shr::GString& error);
    bool IsOpen() const { return m_dataset != nullptr; }
    // The file and size of the last Create that succeeded.
    const shr::GString& GetPath() const { return m_path; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

private:
    GDALDataset* m_dataset = nullptr;
    shr::GString m_path;
    int m_width = 0;
    int m_height = 0;
};

}  // namespace vtio
