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
// black (the file holds only the tiles written). Every call that fails says
// why in error. The file is temporary: it goes with the writer unless it is
// kept (SetKeepFile).
class BitmapFileWriter {
public:
    BitmapFileWriter();
    // Closes an open file as it stands, and removes it unless it is kept.
    ~BitmapFileWriter();
    BitmapFileWriter(const BitmapFileWriter&) = delete;
    BitmapFileWriter& operator=(const BitmapFileWriter&) = delete;

    // Creates the file, replacing one of that name, for width x height
    // pixels; refused when its folder lacks room for the whole image.
    bool Create(const shr::GString& path, int width, int height, shr::GString& error);
    // The room on disk that Create asks for such an image: every tile
    // written, uncompressed, with its directories.
    static double FileBytes(int width, int height);
    // Stores a block of width x height pixels whose top left pixel is at
    // column x, row y: rows top-down, each pixel blue, green, red, alpha.
    // The block must lie inside the image.
    bool Write(int x, int y, int width, int height, const std::uint8_t* bgra, shr::GString& error);
    // Stores the rectangle at (x, y) of the image from rows that lie stride
    // bytes apart (a 32-bit ARGB image's own lines, read in place); the
    // part past the image's right or bottom edge is left out. The corner
    // must lie inside the image.
    bool StoreRegion(const std::uint8_t* bgra, int stride, int x, int y, int width, int height, shr::GString& error);
    // Writes where the image lies: the six coefficients from pixel corners
    // to map coordinates (GDAL's order) and the coordinate system, a code
    // such as "EPSG:3857" or "OGC:CRS84" (empty: none).
    bool SetGeoreference(const double transform[6], const shr::GString& crs, shr::GString& error);
    // Copies the image (closed first) into a PNG file, row by row.
    bool SavePng(const shr::GString& path, shr::GString& error);
    // Whether the file stays on disk when the writer goes.
    void SetKeepFile(bool keep) { m_keepFile = keep; }
    // Writes what is pending and closes the file.
    bool Close(shr::GString& error);
    bool IsOpen() const { return m_dataset != nullptr; }
    // The file and size of the last Create that succeeded.
    const shr::GString& GetPath() const { return m_path; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

private:
    bool Store(const std::uint8_t* bgra, std::int64_t stride, int x, int y, int width, int height,
               shr::GString& error);

    GDALDataset* m_dataset = nullptr;
    bool m_keepFile = false;
    shr::GString m_path;
    int m_width = 0;
    int m_height = 0;
};

}  // namespace vtio
