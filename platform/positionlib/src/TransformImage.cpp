/*
 * Warps bitmaps with GDAL's warper, through a PROJ operation, a plain affine placement or a
 * transformer the caller supplies. The public functions check their input and hand over a
 * geotransform; WorkSource brings the pixels into a layout the warp handles, RowsDataset shows
 * bitmap rows to GDAL, and WarpOnto runs the warp straight into the result's rows. GDAL calls back
 * into TransformPixels for coordinates and into ProgressRelay for progress. The order counts: the
 * output grid is asked for while the transformer's destination is still the identity, and is
 * stored there before the warp starts. Refused input and GDAL failures come back as a null image.
 */
#include <positionlib/TransformImage.h>

#include <gdal_alg.h>
#include <gdal_priv.h>
#include <gdalwarper.h>
#include <proj.h>

#include <commonlib/IProgress.h>
#include <winapi/wingdi.h>

#include <cmath>
#include <exception>
#include <cstring>
#include <vector>

namespace PositionLib {

namespace {

// Pixel to georeferenced coordinates through a geotransform, and back.
struct GeoTransform {
    // GDAL's order: origin x, x step per column, x step per row, origin y, y step per column, y
    // step per row. The default maps pixels to themselves.
    double gt[6] = {0, 1, 0, 0, 0, 1};
    // The inputs are taken by value, so a caller may pass the same variables as input and output,
    // as TransformPixels does.
    void ToGeo(double px, double py, double& x, double& y) const
    {
        const double gx = gt[0] + px * gt[1] + py * gt[2];
        y = gt[3] + px * gt[4] + py * gt[5];
        x = gx;
    }
    void ToPixel(double x, double y, double& px, double& py) const
    {
        const double dx = x - gt[0], dy = y - gt[3];
        // The determinant must not be zero, and it is not checked here. With gt = {100, 2, 0, 50,
        // 0, -2} and the point (106, 44), dx = 6, dy = -6 and det = -4, which gives pixel (3, 3).
        const double det = gt[1] * gt[5] - gt[2] * gt[4];
        px = (dx * gt[5] - dy * gt[2]) / det;
        py = (dy * gt[1] - dx * gt[4]) / det;
    }
};

// The argument GDAL passes back to the callbacks. The info block has to stay the first member,
// because GDAL reads the start of the argument as a GDALTransformerInfo.
struct ProjWarpTransformer {
    GDALTransformerInfo info{};
    // Borrowed in the caller's transformer, owned in a thread's copy. Null means source and
    // destination share one system.
    PJ* op = nullptr;
    GeoTransform src;
    GeoTransform dst;  // identity while the output size is being found
    // A copy for another warp thread owns its own context and operation.
    PJ_CONTEXT* ownContext = nullptr;
};

int TransformPixels(void* arg, int dstToSrc, int count, double* x, double* y, double*, int* ok);

void DestroyCopy(void* arg)
{
    auto* t = static_cast<ProjWarpTransformer*>(arg);
    if (!t->ownContext) return;  // the caller's own transformer
    // The operation was cloned into ownContext, so it goes before its context.
    if (t->op) proj_destroy(t->op);
    proj_context_destroy(t->ownContext);
    delete t;
}

// The warper's threads each work with a copy (PROJ operations are not
// shared between threads).
void* CopyForThread(void* arg, double, double)
{
    const auto* t = static_cast<const ProjWarpTransformer*>(arg);
    // Takes over the callbacks and both geotransforms as they are now, so the destination grid
    // must be in place before the warp makes its copies. The operation pointer is shared only
    // until the clone replaces it.
    auto* copy = new ProjWarpTransformer(*t);
    copy->ownContext = proj_context_create();
    copy->op = t->op ? proj_clone(copy->ownContext, t->op) : nullptr;
    // A null operation in the original is a valid case and gives a valid copy. Only a clone that
    // failed ends here, and then there is no operation to destroy.
    if (t->op && !copy->op) {
        proj_context_destroy(copy->ownContext);
        delete copy;
        return nullptr;
    }
    return copy;
}

void InitTransformerInfo(GDALTransformerInfo& info, const char* name, GDALTransformerFunc fn,
                         void* (*copy)(void*, double, double), void (*cleanup)(void*))
{
    // GDAL looks for this signature before it uses the copy and cleanup callbacks of a transformer
    // argument. The name is stored as a pointer, so it must outlive the struct; a literal does.
    std::memcpy(info.abySignature, GDAL_GTI2_SIGNATURE, sizeof info.abySignature);
    info.pszClassName = name;
    info.pfnTransform = fn;
    info.pfnCreateSimilar = copy;
    info.pfnCleanup = cleanup;
}

// Works in place in three steps: pixels to world by one geotransform, world to world by PROJ,
// world to pixels by the other. For dstToSrc the geotransforms swap roles and PROJ runs inverse.
// The result is TRUE even when points fail, so one bad point does not reject the batch; the ok
// flags tell which to use.
int TransformPixels(void* arg, int dstToSrc, int count, double* x, double* y, double*, int* ok)
{
    auto* t = static_cast<ProjWarpTransformer*>(arg);
    const GeoTransform& from = dstToSrc ? t->dst : t->src;
    const GeoTransform& to = dstToSrc ? t->src : t->dst;
    for (int i = 0; i < count; ++i) from.ToGeo(x[i], y[i], x[i], y[i]);
    // Without an operation the two sides share one system.
    if (t->op) {
        // x and y are separate arrays, hence a stride of one double each; height and time are not
        // supplied. A point PROJ cannot transform comes back as HUGE_VAL.
        proj_trans_generic(t->op, dstToSrc ? PJ_INV : PJ_FWD, x, sizeof(double), static_cast<size_t>(count), y,
                           sizeof(double), static_cast<size_t>(count), nullptr, 0, 0, nullptr, 0, 0);
        // A failed point leaves an error on the operation; clearing it keeps it out of later
        // calls.
        proj_errno_reset(t->op);
    }
    for (int i = 0; i < count; ++i) {
        // Failed points skip the last step and keep the non-finite values, which would mean
        // nothing as pixels.
        ok[i] = std::isfinite(x[i]) && std::isfinite(y[i]) && x[i] != HUGE_VAL && y[i] != HUGE_VAL;
        if (ok[i]) to.ToPixel(x[i], y[i], x[i], y[i]);
    }
    return TRUE;
}

// A bitmap's rows as a dataset that GDAL reads and writes in place (the
// rows may lie in several blocks): bands red, green, blue, alpha at byte
// offsets 2, 1, 0, 3 of each pixel (one band at offset 0 for grey). Blocks
// are whole rows, as in GDAL's memory datasets, so the warper chunks the
// same way; only requests at full resolution are served.
class RowsBand : public GDALRasterBand {
public:
    // Keeps a reference to the bitmap, which must outlive the band. pixelBytes is the distance
    // from one pixel to the next within a row, offset the band's byte inside the pixel.
    RowsBand(GDALDataset* ds, int band, pxm::GBitmap& bm, int offset, int pixelBytes)
        : m_bm(bm), m_offset(offset), m_pixelBytes(pixelBytes)
    {
        poDS = ds;
        nBand = band;
        nRasterXSize = bm.GetWidth();
        nRasterYSize = bm.GetHeight();
        eDataType = GDT_Byte;
        eAccess = GA_Update;
        nBlockXSize = nRasterXSize;
        nBlockYSize = 1;
    }

    GDALColorInterp GetColorInterpretation() override { return nBand == 4 ? GCI_AlphaBand : GCI_Undefined; }

protected:
    // A block is one row high, so the block's y is the row number. Its buffer is packed: one byte
    // per pixel, one width per line.
    CPLErr IReadBlock(int, int y, void* data) override
    {
        return Copy(GF_Read, 0, y, nRasterXSize, 1, data, 1, nRasterXSize);
    }
    CPLErr IWriteBlock(int, int y, void* data) override
    {
        return Copy(GF_Write, 0, y, nRasterXSize, 1, data, 1, nRasterXSize);
    }
    CPLErr IRasterIO(GDALRWFlag rw, int x, int y, int w, int h, void* data, int bufW, int bufH, GDALDataType type,
                     GSpacing pixelSpace, GSpacing lineSpace, GDALRasterIOExtraArg*) override
    {
        // A request that would need scaling or another data type fails with a GDAL error, for
        // example 100 x 50 pixels into a 50 x 25 buffer.
        if (w != bufW || h != bufH || type != GDT_Byte) {
            CPLError(CE_Failure, CPLE_NotSupported, "Only full-resolution byte access to bitmap rows");
            return CE_Failure;
        }
        return Copy(rw, x, y, w, h, data, pixelSpace, lineSpace);
    }

private:
    CPLErr Copy(GDALRWFlag rw, int x, int y, int w, int h, void* data, GSpacing pixelSpace, GSpacing lineSpace)
    {
        auto* buf = static_cast<GByte*>(data);
        for (int r = 0; r < h; ++r) {
            // Each row's address is asked for separately, since a row need not follow the one
            // before it in memory. Red (offset 2) at x = 10 of a 32-bit image starts at byte 10 *
            // 4 + 2 = 42.
            BYTE* row = m_bm.GetRow(y + r) + static_cast<std::size_t>(x) * m_pixelBytes + m_offset;
            GByte* line = buf + static_cast<GPtrDiff_t>(r) * lineSpace;
            if (rw == GF_Read)
                GDALCopyWords64(row, GDT_Byte, m_pixelBytes, line, GDT_Byte, static_cast<int>(pixelSpace), w);
            else
                GDALCopyWords64(line, GDT_Byte, static_cast<int>(pixelSpace), row, GDT_Byte, m_pixelBytes, w);
        }
        return CE_None;
    }

    pxm::GBitmap& m_bm;
    int m_offset;
    int m_pixelBytes;
};

class RowsDataset : public GDALDataset {
public:
    // bands is also the number of bytes per pixel: 1, 3 or 4. SetBand hands each band to the
    // dataset, which deletes it on closing; the bitmap stays the caller's.
    RowsDataset(pxm::GBitmap& bm, int bands, const double* gt)
    {
        nRasterXSize = bm.GetWidth();
        nRasterYSize = bm.GetHeight();
        eAccess = GA_Update;
        std::memcpy(m_gt, gt, sizeof m_gt);
        static const int offsets[4] = {2, 1, 0, 3};
        for (int b = 0; b < bands; ++b)
            SetBand(b + 1, new RowsBand(this, b + 1, bm, bands == 1 ? 0 : offsets[b], bands));
    }
    CPLErr GetGeoTransform(double* gt) override
    {
        std::memcpy(gt, m_gt, sizeof m_gt);
        return CE_None;
    }

private:
    double m_gt[6];
};

struct DatasetCloser {
    void operator()(GDALDataset* ds) const { GDALClose(ds); }
};
using DatasetPtr = std::unique_ptr<GDALDataset, DatasetCloser>;

}  // namespace

namespace {

// The warp works on 8-bit grey, 24-bit or 32-bit colour.
struct WorkSource {
    pxm::GCachedBitmap converted;
    // Points at the caller's bitmap or at the converted member. In the second case a copy of this
    // struct would still point into the original.
    pxm::GBitmap* bitmap = nullptr;
    int format = 0;
    int bands = 0;

    // Dereferences the image's bitmap without a check, so callers test IsValidImage first. The
    // other members can be used only after this has returned true.
    bool Prepare(const vtd::GBitmapImage& image)
    {
        const pxm::GBitmap& in = *image.GetBitmap();
        const int cf = in.GetColorFormat();
        bool alpha = cf == pxm::CF_BGRA32;
        // An indexed image counts as having alpha as soon as one table entry is not 255; a table
        // of opaque entries gives 24-bit colour.
        if (pxm::IsIndexedFormat(cf))
            for (const pxm::ColorTableItem& c : in.GetColorTable()) alpha = alpha || c.alpha != 255;
        // Grey is tested first, so a grey format of another depth becomes 8-bit grey whatever the
        // alpha test found.
        format = pxm::IsGrayFormat(cf) ? pxm::CF_Gray8 : alpha ? pxm::CF_BGRA32 : pxm::CF_RGB24;
        bands = format == pxm::CF_Gray8 ? 1 : format == pxm::CF_RGB24 ? 3 : 4;
        bitmap = const_cast<pxm::GBitmap*>(&in);  // read only
        if (cf != format) {
            if (!converted.Create(in, nullptr) || !converted.ConvertTo(format)) return false;
            bitmap = &converted;
        }
        return true;
    }
};

// Any value other than Nearest and Cubic gives bilinear.
GDALResampleAlg ToGdal(ImageResampling resampling)
{
    return resampling == ImageResampling::Nearest ? GRA_NearestNeighbour
           : resampling == ImageResampling::Cubic ? GRA_Cubic
                                                  : GRA_Bilinear;
}

// Reports the warper's fraction to the progress; a cancel there stops the
// warp at the next chunk and is raised again once GDAL has returned.
struct ProgressRelay {
    shr::IProgress* progress = nullptr;
    bool cancelled = false;
    std::exception_ptr error;
    static int CPL_STDCALL Report(double fraction, const char*, void* arg)
    {
        auto* self = static_cast<ProgressRelay*>(arg);
        // The exception is kept here instead of passing through GDAL's own frames; returning FALSE
        // makes the warper stop.
        try {
            if (self->progress) self->progress->ProgressProportion(fraction);
        } catch (...) {
            self->error = std::current_exception();
            self->cancelled = true;
            return FALSE;
        }
        return TRUE;
    }
};

// The source wrapped as a dataset (at geotransform srcGt) warped onto the
// dw x dh grid at dstGt; false when GDAL fails.
bool WarpOnto(WorkSource& source, GDALDataset* srcDs, const PixelWarp& warp, const double dstGt[6],
              pxm::GCachedBitmap& out)
{
    const int dw = out.GetWidth(), dh = out.GetHeight();
    // Wraps the output bitmap itself, so the warper's writes land in its rows.
    DatasetPtr dstDs(new RowsDataset(out, source.bands, dstGt));
    // Either the rows are filled here and the warper loads them as its starting content, or
    // INIT_DEST below makes it start from zero.
    if (warp.init) {
        // the colour of pixels that no source pixel reaches
        const BYTE fill[4] = {GetBValue(*warp.init), GetGValue(*warp.init), GetRValue(*warp.init), 255};
        std::vector<BYTE> line(static_cast<std::size_t>(dw) * 4);
        for (int x = 0; x < dw; ++x) std::memcpy(&line[4 * static_cast<std::size_t>(x)], fill, 4);
        for (int y = 0; y < dh; ++y) {
            BYTE* row = out.GetRow(y);
            for (int x = 0; x < dw; ++x)
                std::memcpy(row + static_cast<std::size_t>(x) * source.bands,
                            source.bands == 1 ? &fill[0] : &line[4 * static_cast<std::size_t>(x)], source.bands);
        }
    }

    // The approximation computes some points exactly and interpolates between them while the error
    // stays within maxError pixels. It does not own warp.arg, which remains the caller's. With
    // maxError 0 each point goes through the exact transformer.
    void* approx = warp.maxError > 0 ? GDALCreateApproxTransformer(warp.transform, warp.arg, warp.maxError) : nullptr;
    ProgressRelay relay;
    relay.progress = warp.progress;
    GDALWarpOptions* opts = GDALCreateWarpOptions();
    opts->hSrcDS = srcDs;
    opts->hDstDS = dstDs.get();
    // Alpha is not counted among the warped bands; a 32-bit image has three colour bands plus band
    // 4, named as alpha below.
    opts->nBandCount = source.bands == 4 ? 3 : source.bands;
    // GDALDestroyWarpOptions frees these arrays with GDAL's allocator, so they must come from
    // CPLMalloc.
    opts->panSrcBands = static_cast<int*>(CPLMalloc(sizeof(int) * opts->nBandCount));
    opts->panDstBands = static_cast<int*>(CPLMalloc(sizeof(int) * opts->nBandCount));
    for (int b = 0; b < opts->nBandCount; ++b) opts->panSrcBands[b] = opts->panDstBands[b] = b + 1;
    if (source.bands == 4) opts->nSrcAlphaBand = opts->nDstAlphaBand = 4;
    opts->eResampleAlg = ToGdal(warp.resampling);
    opts->pfnTransformer = approx ? GDALApproxTransform : warp.transform;
    opts->pTransformerArg = approx ? approx : warp.arg;
    opts->pfnProgress = ProgressRelay::Report;
    opts->pProgressArg = &relay;
    // The limit is in bytes: 64 MB becomes 67108864. Zero keeps GDAL's default.
    if (warp.memoryMB > 0) opts->dfWarpMemoryLimit = warp.memoryMB * 1024.0 * 1024.0;
    if (!warp.init) opts->papszWarpOptions = CSLSetNameValue(opts->papszWarpOptions, "INIT_DEST", "0");
    // Sets how many points GDAL samples when it works out which part of the source a chunk needs;
    // zero keeps its default.
    if (warp.density > 0)
        opts->papszWarpOptions = CSLSetNameValue(opts->papszWarpOptions, "SAMPLE_STEPS", CPLSPrintf("%u", warp.density));
    // every core works on each chunk; the pixels do not depend on the count
    opts->papszWarpOptions =
        CSLSetNameValue(opts->papszWarpOptions, "NUM_THREADS", warp.threads > 0 ? CPLSPrintf("%u", warp.threads) : "ALL_CPUS");

    bool ok = false;
    {
        // The inner scope ends the operation, and with it the threads' transformer copies, before
        // the options, approximation and dataset it uses are released.
        GDALWarpOperation op;
        ok = op.Initialize(opts) == CE_None && op.ChunkAndWarpImage(0, 0, dw, dh) == CE_None;
    }
    opts->hSrcDS = opts->hDstDS = nullptr;
    GDALDestroyWarpOptions(opts);
    if (approx) GDALDestroyApproxTransformer(approx);
    // Closing flushes what GDAL may still hold for the dataset, so the rows are final before
    // PixelsChanged.
    dstDs.reset();
    // Comes after the cleanup, because the options and the approximation are raw pointers that a
    // throw would leak, and before the ok test, because a cancelled warp also fails and the caller
    // should get the exception.
    if (relay.error) std::rethrow_exception(relay.error);
    if (!ok) return false;
    out.PixelsChanged();
    return true;
}

// Warps the image whose pixels the source geotransform places through the
// operation (none: the same system) onto the grid GDAL suggests.
std::unique_ptr<vtd::GBitmapImage> WarpImage(PJ* operation, const double srcGt[6], const vtd::GBitmapImage& image,
                                             shr::Box2d& dstBox, unsigned density, double maxError,
                                             ImageResampling resampling)
{
    GDALAllRegister();
    WorkSource source;
    if (!source.Prepare(image)) return nullptr;

    // Lives on the stack with ownContext null, which is how DestroyCopy knows not to delete it.
    ProjWarpTransformer t;
    InitTransformerInfo(t.info, "PlotixProjWarpTransformer", TransformPixels, CopyForThread, DestroyCopy);
    t.op = operation;
    std::memcpy(t.src.gt, srcGt, sizeof t.src.gt);

    // Refers to the bitmap held by source, which is declared earlier and so is destroyed later.
    DatasetPtr srcDs(new RowsDataset(*source.bitmap, source.bands, t.src.gt));

    // Output size and place, as GDAL suggests for the transform.
    double dstGt[6];
    int dw = 0, dh = 0;
    double extent[4];
    if (GDALSuggestedWarpOutput2(srcDs.get(), TransformPixels, &t, dstGt, &dw, &dh, extent, 0) != CE_None || dw <= 0 ||
        dh <= 0)
        return nullptr;
    // Until here TransformPixels gave world coordinates as destination pixels, which is what the
    // size search needs. From now on it gives pixels of the suggested grid.
    std::memcpy(t.dst.gt, dstGt, sizeof dstGt);

    auto result = std::make_unique<vtd::GBitmapImage>();
    pxm::GCachedBitmap& out = *result->GetWritableBitmap();
    if (!out.Create(dw, dh, source.format)) return nullptr;
    PixelWarp warp;
    warp.transform = TransformPixels;
    warp.arg = &t;
    warp.density = density;
    warp.maxError = maxError;
    warp.resampling = resampling;
    if (!WarpOnto(source, srcDs.get(), warp, dstGt, out)) return nullptr;

    // The row step is normally negative: top 46 with 100 rows of -0.01 gives bottom 45. dstBox is
    // written only on success.
    dstBox = shr::Box2d(dstGt[0], dstGt[3] + dh * dstGt[5], dstGt[0] + dw * dstGt[1], dstGt[3]);
    dstBox.Normalize();
    return result;
}

bool IsValidImage(const vtd::GBitmapImage& image) { return image.GetBitmap() && image.GetBitmap()->IsValid(); }

}  // namespace

std::unique_ptr<vtd::GBitmapImage> TransformImage(const CoordinateSystemTransformer& transformer,
                                                  const vtd::GBitmapImage& image, const shr::Box2d& srcBox,
                                                  shr::Box2d& dstBox, unsigned density, double maxError,
                                                  ImageResampling resampling)
{
    if (!transformer.IsValid() || !IsValidImage(image)) return nullptr;
    shr::Box2d box = srcBox;
    box.Normalize();
    // A box without width or height would make a geotransform that cannot be inverted. The negated
    // test also catches NaN.
    if (!(std::isfinite(box.x0) && std::isfinite(box.y0) && std::isfinite(box.x1) && std::isfinite(box.y1)) ||
        box.Width() <= 0 || box.Height() <= 0)
        return nullptr;
    // Rows run down from the top edge y1. A box from (10, 45) to (12, 46.5) over 256 x 200 pixels
    // gives steps of 0.0078125 and -0.0075.
    const double gt[6] = {box.x0, box.Width() / image.GetWidth(), 0, box.y1, 0, -box.Height() / image.GetHeight()};
    return WarpImage(transformer.Handle(), gt, image, dstBox, density, maxError, resampling);
}

std::unique_ptr<vtd::GBitmapImage> WarpImagePixels(const vtd::GBitmapImage& image, int width, int height,
                                                   const PixelWarp& warp)
{
    if (!IsValidImage(image) || !warp.transform || width < 1 || height < 1) return nullptr;
    GDALAllRegister();
    WorkSource source;
    if (!source.Prepare(image)) return nullptr;
    // With identity geotransforms on both sides, the caller's transformer maps output pixels
    // directly to source pixels, and no world coordinates are involved.
    const double identity[6] = {0, 1, 0, 0, 0, 1};
    DatasetPtr srcDs(new RowsDataset(*source.bitmap, source.bands, identity));
    auto result = std::make_unique<vtd::GBitmapImage>();
    pxm::GCachedBitmap& out = *result->GetWritableBitmap();
    if (!out.Create(width, height, source.format)) return nullptr;
    if (!WarpOnto(source, srcDs.get(), warp, identity, out)) return nullptr;
    return result;
}

std::unique_ptr<vtd::GBitmapImage> RectifyImage(const vtd::GBitmapImage& image, const double pixelToWorld[6],
                                                shr::Box2d& dstBox, ImageResampling resampling)
{
    if (!IsValidImage(image)) return nullptr;
    for (int i = 0; i < 6; ++i)
        if (!std::isfinite(pixelToWorld[i])) return nullptr;
    // A zero determinant, as in {0, 1, 2, 0, 2, 4} with 1 * 4 - 2 * 2, squeezes the image onto a
    // line, and ToPixel would divide by zero.
    if (pixelToWorld[1] * pixelToWorld[5] - pixelToWorld[2] * pixelToWorld[4] == 0.0) return nullptr;
    // No operation: a rotated or sheared image is laid onto an upright grid in the same system.
    // The zeros mean GDAL's default sampling and an exact transform.
    return WarpImage(nullptr, pixelToWorld, image, dstBox, 0, 0.0, resampling);
}

}  // namespace PositionLib
