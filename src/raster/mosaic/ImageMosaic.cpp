// Mosaic: image backdrops merged into one new backdrop over the union of
// their logical bounds, at the finest resolution among them, in one undo
// step "Image Mosaic".
#include "raster/ImageProcessing.h"

#include "doc/DocLayerList.h"
#include "doc/PlotixDoc.h"
#include "doc/undo/Undo.h"
#include "doc/undo/UndoDocState.h"
#include "doc/undo/UndoRecords.h"
#include "objects/BitmapBackdrop.h"
#include "objects/CachedBitmap.h"
#include "objects/DrawBitmapBase.h"
#include "objects/PlxProgress.h"

#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_err/Messages.h>

#include <commonlib/Logger.h>
#include <mfcwnd/WinApp.h>
#include <rasterlib2/Bitmap.h>
#include <vtrender/GBitmapImage.h>

#include <QDir>
#include <QTemporaryFile>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <exception>
#include <set>
#include <thread>

namespace {

constexpr char16_t kMosaicReportModule[] = u"plotix_raster";

// Writes a debug picture of the mosaic under a unique name in the user's
// private runtime folder; nothing without one.
void WriteMosaicDebugImage(const pxm::GCachedBitmap& bitmap, const char* name)
{
    const CString folder = CWinApp::GetUserRuntimeFolder();
    if (folder.IsEmpty()) return;
    const QString dir = QString::fromStdString(folder.ToUtf8());
    QTemporaryFile file(QDir(dir).filePath(QString::fromLatin1(name) + QStringLiteral("-XXXXXX.png")));
    // The picture has to outlast the QTemporaryFile object. Opening the file has already reserved
    // the unique name, and it is closed below so that Save can write to that path itself.
    file.setAutoRemove(false);
    if (!file.open()) return;
    const CString path = CString::FromUtf8(file.fileName().toStdString());
    file.close();
    vtd::GBitmapImage image;
    if (image.GetWritableBitmap()->Create(bitmap, nullptr) && image.Save(path, vtd::FILE_FORMAT_PNG))
        shr::g_Logger.SendVA(shr::LOG_DETAIL, u"Mosaic debug image %s", path);
}

bool IsProgrammerEnvironment()
{
    // Without image services the answer is false, and no debug pictures are written.
    IImageServices* services = objsvc::GetImageServices();
    return services && services->IsProgrammerEnvironment();
}

// One bilinear sample between the four neighbours (corner-based pixel
// positions, edges held), rounded.
inline void Bilinear(const BYTE* r0, const BYTE* r1, int xa, int xb, double fx, double fy, BYTE* out)
{
    // All four channels, alpha included, are treated alike. With 100 and 200 above, 50 and 150
    // below, fx 0.25 and fy 0.5, top is 125, bottom is 75 and the result is 100. As the weights
    // stay within 0 and 1, the result lies between the inputs and fits a byte.
    for (int c = 0; c < 4; ++c) {
        const double top = r0[4 * xa + c] + (r0[4 * xb + c] - r0[4 * xa + c]) * fx;
        const double bottom = r1[4 * xa + c] + (r1[4 * xb + c] - r1[4 * xa + c]) * fx;
        out[c] = static_cast<BYTE>(std::lround(top + (bottom - top) * fy));
    }
}

}  // namespace

// Divides the union of all bounds by the finest pixel size found. The result is (0, 0) when no
// size can be formed: no images, an image without pixels, an empty union, a pixel size below one
// logical unit or a result too large for an int.
CSize CImageProcessing::GetMosaicSize(const std::vector<CDrawBitmapBase*>& images)
{
    double step = INT_MAX;
    CRect all;
    bool any = false;
    for (CDrawBitmapBase* image : images) {
        const CRect bounds = image->GetBounds();
        const CSize px = image->GetPixelSize();
        if (px.cx < 1 || px.cy < 1) return CSize(0, 0);
        const double sx = static_cast<double>(bounds.Width()) / px.cx;
        const double sy = static_cast<double>(bounds.Height()) / px.cy;
        // The size of one source pixel in logical units, taken from its finer axis and cut to a
        // whole number: 1000 by 1000 units over 300 by 250 pixels gives 3.33 and 4, hence 3. With
        // 100 units over 200 pixels it becomes 0, and the whole mosaic is refused below.
        const double size = std::trunc(std::fabs(sx) < std::fabs(sy) ? sx : sy);
        step = std::min(step, size);
        if (!any) all = bounds;
        else all.UnionRect(all, bounds);
        any = true;
    }
    if (!any || step < 1 || step >= INT_MAX || all.Width() < 1 || all.Height() < 1) return CSize(0, 0);
    // A union of 1000 by 700 units at step 3 gives 333 by 233 pixels. The fraction is dropped
    // here, but PasteImageIntoMosaic works out its own pixel size from extents and size, so the
    // pixels still span the full extents.
    const double w = std::fabs(all.Width() / step), h = std::fabs(all.Height() / step);
    if (w >= INT_MAX || h >= INT_MAX) return CSize(0, 0);
    return CSize(static_cast<int>(w), static_cast<int>(h));
}

// Forms the same union as GetMosaicSize, so both must be given the same list for size and extents
// to belong together. An empty list gives a default rectangle.
CRect CImageProcessing::GetMosaicExtents(const std::vector<CDrawBitmapBase*>& images)
{
    CRect all;
    bool any = false;
    for (CDrawBitmapBase* image : images) {
        if (!any) all = image->GetBounds();
        else all.UnionRect(all, image->GetBounds());
        any = true;
    }
    return all;
}

void CImageProcessing::SetMosaicWorldExtents(CPlotixDoc& doc, const CRect& extents, CSize size, CDrawBitmapBase& image)
{
    image.m_rcImage = DRect(0, 0, size.cx, size.cy);
    DPoint2 c[2] = {DPoint2(extents.left, extents.top), DPoint2(extents.right, extents.bottom)};
    doc.LogicalToWorld(c, 2);
    DRect world(c[0].x, c[0].y, c[1].x, c[1].y);
    // The conversion may reverse an axis, which would leave left greater than right or top greater
    // than bottom; normalising puts the corners in order.
    world.Normalize();
    image.SetWorldExtents(world);
}

// Resamples the source into the part of the mosaic that its bounds cover and leaves the other
// pixels as they are. Covered pixels are overwritten, not blended. It returns false when the
// source has no usable pixels or the mosaic is not BGRA32, and true when there is nothing to
// cover. Neither side of size may be zero, as both are divisors.
bool CImageProcessing::PasteImageIntoMosaic(CDrawBitmapBase& source, pxm::GBitmap& mosaic, const CRect& extents,
                                            CSize size, shr::IProgress* progress, bool flipX, bool flipY)
{
    const double sx = std::fabs(static_cast<double>(extents.Width()) / size.cx);
    const double sy = std::fabs(static_cast<double>(extents.Height()) / size.cy);
    if (progress) progress->ProgressProportion(0.1);
    pxm::GCachedBitmap* src = GetBackdropWritableBitmap(source);
    if (!src || !src->IsValid() || mosaic.GetColorFormat() != pxm::CF_BGRA32) return false;
    const int sw = src->GetWidth(), shgt = src->GetHeight();
    const CRect bounds = source.GetBounds();

    // The logical columns and rows of the walk, and where each lands in
    // the source (the backdrop's conversion is an axis-aligned scaling).
    std::vector<double> xs, ys;
    // Each position is computed from its index instead of adding sx repeatedly, so rounding errors
    // do not build up. Bounds from 10 to 20 with sx 4 give 10, 14 and 18.
    for (double x = bounds.left; x < bounds.right; x = bounds.left + sx * static_cast<double>(xs.size())) xs.push_back(x);
    for (double y = bounds.top; y < bounds.bottom; y = bounds.top + sy * static_cast<double>(ys.size())) ys.push_back(y);
    if (xs.empty() || ys.empty()) return true;
    // Each mosaic pixel samples the source at its centre, the source's
    // pixel centres at half-integer positions: equal resolutions copy
    // pixels, whichever way the axes run.
    std::vector<DPoint2> cols(xs.size()), rows(ys.size());
    // As the axes convert independently, one point per column and one per row are enough: 3000 by
    // 2000 pixels take 5000 conversions instead of six million. The y of cols and the x of rows
    // only complete the points and are not read afterwards.
    for (std::size_t i = 0; i < xs.size(); ++i) cols[i] = DPoint2(xs[i] + sx / 2, ys[0] + sy / 2);
    for (std::size_t j = 0; j < ys.size(); ++j) rows[j] = DPoint2(xs[0] + sx / 2, ys[j] + sy / 2);
    source.LogicalToPixel(cols.data(), static_cast<int>(cols.size()));
    source.LogicalToPixel(rows.data(), static_cast<int>(rows.size()));
    // Turns centre positions into pixel indices: the centre of source pixel 7 lies at 7.5 and
    // becomes 7.0, so its fraction is 0 and the pixel is copied unchanged.
    for (DPoint2& p : cols) p.x -= 0.5;
    for (DPoint2& p : rows) p.y -= 0.5;

    struct Column {
        int dst, xa, xb;
        double fx;
    };
    std::vector<Column> columns;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const double u = cols[i].x;
        // With extents starting at 10 and sx 4, a column at 14 lands in mosaic column 1; flipped
        // in a mosaic 100 wide it becomes 98.
        long dst = static_cast<long>((xs[i] - extents.left) / sx);
        if (flipX) dst = size.cx - 1 - dst;
        // Columns outside the mosaic are dropped here, so the row loop can write without testing
        // again.
        if (dst < 0 || dst >= size.cx || !std::isfinite(u)) continue;
        const double fl = std::floor(u);
        // Both neighbours are held inside the source, and beyond its outermost pixel centres the
        // weight is 0. For a width of 10, u = 4.25 blends columns 4 and 5 with weight 0.25, 9.4
        // copies column 9 and -0.3 copies column 0.
        const int xa = static_cast<int>(std::clamp(fl, 0.0, static_cast<double>(sw - 1)));
        const int xb = std::min(xa + 1, sw - 1);
        columns.push_back({static_cast<int>(dst), xa, xb, u >= 0 && u < sw - 1 ? u - fl : 0.0});
    }

    // Rows are written in parallel: each output row is one worker's.
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
    const int nrows = static_cast<int>(ys.size());
    const int chunk = 32;
    // Workers draw blocks of 32 rows from this counter. fetch_add hands out each starting row
    // once, so no row index is processed twice. The counter runs past nrows at the end, which is
    // why the progress value is capped at 1.
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    const bool direct = src->GetColorFormat() == pxm::CF_BGRA32;
    auto work = [&](bool reports) {
        // Each worker has its own two row buffers for sources that must be converted to BGRA;
        // have0 and have1 name the source rows they hold, with -1 for none.
        std::vector<BYTE> line0(static_cast<std::size_t>(sw) * 4), line1(line0.size());
        int have0 = -1, have1 = -1;
        for (;;) {
            if (stop) return;
            const int first = next.fetch_add(chunk);
            if (first >= nrows) return;
            for (int j = first; j < std::min(nrows, first + chunk); ++j) {
                long dst = static_cast<long>((ys[j] - extents.top) / sy);
                if (flipY) dst = size.cy - 1 - dst;
                const double v = rows[j].y;
                if (dst < 0 || dst >= size.cy || !std::isfinite(v)) continue;
                const double fl = std::floor(v);
                const int ya = static_cast<int>(std::clamp(fl, 0.0, static_cast<double>(shgt - 1)));
                const int yb = std::min(ya + 1, shgt - 1);
                const double fy = v >= 0 && v < shgt - 1 ? v - fl : 0.0;
                const BYTE* r0;
                const BYTE* r1;
                if (direct) {
                    r0 = src->GetRow(ya);
                    r1 = src->GetRow(yb);
                } else {
                    if (have0 != ya) {
                        // Going down one source row, the former lower row becomes the upper one:
                        // after rows 4 and 5 come 5 and 6, so the buffers are swapped and only row
                        // 6 is read. When the source is enlarged, successive output rows often
                        // need the same pair and nothing is read.
                        if (have1 == ya) std::swap(line0, line1), std::swap(have0, have1);
                        else src->ReadBGRA(ya, 0, sw, line0.data()), have0 = ya;
                    }
                    if (have1 != yb) src->ReadBGRA(yb, 0, sw, line1.data()), have1 = yb;
                    r0 = line0.data();
                    r1 = line1.data();
                }
                BYTE* out = mosaic.GetRow(static_cast<int>(dst));
                for (const Column& c : columns) Bilinear(r0, r1, c.xa, c.xb, c.fx, fy, out + 4 * c.dst);
            }
            // Only the calling thread reports, so the progress object is not used from the pool.
            if (reports && progress) progress->ProgressProportion(std::min(1.0, double(next.load()) / nrows));
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work, false);
    std::exception_ptr error;
    // Destroying a thread that has not been joined terminates the program. An exception in this
    // thread is therefore held until the pool has finished and thrown again afterwards; stop keeps
    // the other workers from taking further blocks.
    try {
        work(true);
    } catch (...) {
        error = std::current_exception();
        stop = true;
    }
    for (std::thread& t : pool) t.join();
    if (error) std::rethrow_exception(error);
    // The rows were written through raw pointers, so the bitmap is told once, after the last
    // worker has ended.
    mosaic.PixelsChanged();
    return true;
}

// Everything that can be refused or fail comes first, while the new backdrop still belongs to a
// unique_ptr: an early return discards it and leaves the document as it was. Afterwards the new
// object goes in, the sources come out, and layers left without objects are removed. The caller
// must not use the pointers in images after success.
bool CImageProcessing::MosaicImages(CPlotixDoc& doc, CPlotixView* view, const std::vector<CDrawBitmapBase*>& images)
{
    auto& reporter = plotix_err::CErrorReporter::Instance();
    // only backdrops have rasters to merge; refused before anything changes
    for (CDrawBitmapBase* image : images)
        if (!dynamic_cast<CBitmapBackdrop*>(image)) {
            reporter.ErrorMsg(u"Only backdrop images can be merged into a mosaic.", kMosaicReportModule, plotix_err::SourceName(__FILE__), __LINE__);
            return false;
        }
    const CSize size = GetMosaicSize(images);
    // This also catches an empty list, so images.front() further down has an element to return.
    if (size.cx == 0 || size.cy == 0) {
        reporter.ErrorMsg(plotix_err::FmtMsg(plotix_err::MSG_MOSAIC_SIZE_FAILED), kMosaicReportModule, plotix_err::SourceName(__FILE__), __LINE__);
        return false;
    }
    GPlxProgress progress(u"Creating Image...", 3, 100);
    const CRect extents = GetMosaicExtents(images);
    auto mosaic = std::make_unique<CBitmapBackdrop>();
    pxm::GCachedBitmap* raster = mosaic->GetImage()->GetWritableBitmap();
    if (!raster->Create(size.cx, size.cy, pxm::CF_BGRA32)) {
        reporter.WarnMsg(0, u"Could not create a mosaic destination bitmap.", kMosaicReportModule, plotix_err::SourceName(__FILE__), __LINE__);
        return false;
    }
    progress.ProgressMessage(u"Initialize new image...");
    progress.ProgressProportion(0.05);
    // opaque white, row by row straight into the new raster
    for (int y = 0; y < size.cy; ++y) {
        BYTE* row = raster->GetRow(y);
        std::fill(row, row + static_cast<std::size_t>(size.cx) * 4, BYTE{255});
        // Reports once in 1024 rows, so that progress calls do not slow the fill.
        if ((y & 1023) == 1023) progress.ProgressProportion(0.05 + 0.05 * y / size.cy);
    }
    if (IsProgrammerEnvironment()) WriteMosaicDebugImage(*raster, "PreMosaic");
    progress.ProgressMessage(u"Creating Mosaic Image...");
    // The new image's pixel (0, 0) lies at the world corner with the least x
    // and the largest y; the rows run from the logical edge that has it.
    DPoint2 c[3] = {DPoint2(extents.left, extents.top), DPoint2(extents.right, extents.top),
                    DPoint2(extents.left, extents.bottom)};
    doc.LogicalToWorld(c, 3);
    // The first two corners differ only in logical x and the first and third only in logical y, so
    // each comparison shows which way one axis runs. If the top edge converts to world y 500 and
    // the bottom edge to 100, the rows already start at the largest y and are not flipped.
    const bool flipX = c[1].x < c[0].x, flipY = c[2].y > c[0].y;
    // The images are pasted in list order, so where they overlap the later one wins.
    for (CDrawBitmapBase* image : images)
        if (!PasteImageIntoMosaic(*image, *raster, extents, size, &progress, flipX, flipY)) {
            ReportNoMemory();
            return false;
        }
    if (IsProgrammerEnvironment()) WriteMosaicDebugImage(*raster, "PostMosaic");
    progress.ProgressMessage(u"Update New Image...");
    SetMosaicWorldExtents(doc, extents, size, *mosaic);

    CDrawBitmapBase* first = images.empty() ? nullptr : images.front();
    CDrawBitmapBase* pPrev = first;
    Passert(pPrev);
    mosaic->m_bGeoReferenced = first->m_bGeoReferenced;
    mosaic->SetLayer(first->GetLayer());
    mosaic->RecalcBounds();
    // From here on the document's list holds the object and the unique_ptr no longer deletes it.
    CBitmapBackdrop* made = mosaic.release();
    // The new object goes in next to the first source while that is still in the list, and so
    // takes over its place in the drawing order.
    doc.m_DispList.InsertAfter(made, first);
    CUndo* step = doc.AddUndo(UNDO_IMAGE_MOSAIC, &doc.m_DispList, view, made);

    std::set<BYTE> layers;
    for (CDrawBitmapBase* image : images) {
        // The layer id is read before the image may be deleted at the end of the loop body.
        layers.insert(image->GetLayer());
        // The record needs the object's predecessor, so it is made before the object leaves the
        // list. With an undo step the record takes over the image; without one nothing else would,
        // so it is deleted below.
        if (step) step->AddRecord(new CUndoDelete(image, doc.m_DispList.GetPrevObject(image), &doc.m_DispList));
        doc.m_DispList.RemoveObject(image);
        if (!step) delete image;
    }
    // Each layer of the sources is visited once and kept if any object still uses it. The first
    // image's layer stays, because the mosaic was put there.
    for (BYTE id : layers) {
        bool used = false;
        for (POSITION pos = doc.m_DispList.GetHeadPosition(); pos && !used;)
            used = doc.m_DispList.GetNext(pos)->GetLayer() == id;
        if (used) continue;
        // the document's layer of that id, if it has one (GetLayerById would make it)
        std::shared_ptr<CLayer> layer;
        for (const auto& l : doc.m_LayerList)
            if (l->GetID() == id) layer = l;
        if (!layer) continue;
        // The record shares ownership of the layer, so it outlives its removal from the document
        // and can be put back by Undo.
        if (step) step->AddRecord(new CUndoLayerDelete(layer));
        RemoveLayer(doc, layer);
    }
    doc.ResetViewPageSizes();
    return true;
}
