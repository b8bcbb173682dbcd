/*
 * Gives pixel access to bitmaps that may be too large to hold unpacked in memory, with helpers to
 * copy, fill, save and load them. CBitmapPixelAccess keeps a window of consecutive rows as 32-bit
 * pixels. SetCacheSize comes first and chooses the window's height; reads and writes then move it
 * on demand, and changes go to the bitmap when the window moves or at Commit. The single-pixel
 * methods of CPlotixCachedBitmap open such a window for one call. The memory budget behind the
 * window size can be fed by an installed probe.
 */
#include "CachedBitmap.h"

#include "BitmapBackdrop.h"
#include "PlxProgress.h"

#include <commonlib/ISerialize.h>
#include <plvc/LineData.h>
#include <commonlib/Logger.h>
#include <mfc/Format.h>
#include <pixelformats/ImageBlock.h>
#include <plotix_err/ErrorReporter.h>

#include <QDir>
#include <QTemporaryFile>

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

std::function<std::uint64_t()>& MemoryProbe()
{
    // A function-local static is built on first use, so the probe can be installed or asked for
    // during start-up in any order.
    static std::function<std::uint64_t()> probe;
    return probe;
}

std::uint64_t AvailablePhysicalMemory()
{
    if (MemoryProbe()) return MemoryProbe()();
    return pxm::AvailablePhysicalMemory();
}

PixelBGRA Background() { return PixelFromColorRef(GetWarpColor(), kMinAlpha); }

}  // namespace

// ---- CPlotixCachedBitmap

CPlotixCachedBitmap::CPlotixCachedBitmap() : vtd::GBitmapImage(vtd::PF_32BPP_BGRA) {}

CPlotixCachedBitmap::~CPlotixCachedBitmap() = default;

void CPlotixCachedBitmap::CopyFrom(vtd::GBitmapImage& g)
{
    Passert(m_bm);
    // A source without a writable bitmap leaves this image as it was.
    if (pxm::GCachedBitmap* other = g.GetWritableBitmap()) m_bm->ChangeFrom(*other);
}

void CPlotixCachedBitmap::AssignFrom(const vtd::BitmapImage& b)
{
    Passert(m_bm);
    const QImage& q = b.GetQImage();
    // A null source, or a failed allocation below, leaves the present pixels in place; they are
    // replaced only by the last statement, once the temporary bitmap is complete.
    if (q.isNull()) return;
    const bool indexed = q.format() == QImage::Format_Indexed8;
    pxm::GCachedBitmap tmp;
    if (!tmp.Create(q.width(), q.height(), indexed ? pxm::CF_Indexed8 : pxm::CF_BGRA32)) return;
    if (indexed) {
        std::vector<pxm::ColorTableItem> table;
        for (QRgb c : q.colorTable())
            table.push_back({static_cast<BYTE>(qBlue(c)), static_cast<BYTE>(qGreen(c)), static_cast<BYTE>(qRed(c)),
                             static_cast<BYTE>(qAlpha(c))});
        tmp.FillColorTable(table.data(), static_cast<int>(table.size()));
        // Rows are copied one at a time, and only the pixel bytes, because QImage pads its scan
        // lines and the two row lengths may differ.
        for (int y = 0; y < q.height(); ++y) std::memcpy(tmp.GetRow(y), q.constScanLine(y), static_cast<std::size_t>(q.width()));
    } else {
        // On a little-endian machine ARGB32 lies in memory as blue, green, red, alpha, which is
        // the byte order of the target rows.
        const QImage argb = q.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < q.height(); ++y)
            std::memcpy(tmp.GetRow(y), argb.constScanLine(y), static_cast<std::size_t>(q.width()) * 4);
    }
    m_bm->ChangeFrom(tmp);
}

// Raises a percentage until it covers one row. One percent of 50 rows is half a row, which
// SetCacheSize would cut to 0 and refuse; the result here is 2 percent, one row.
double AtLeastOneRow(double percent, const pxm::GBitmap& bm)
{
    return bm.GetHeight() > 0 ? std::max(percent, 100.0 / bm.GetHeight()) : percent;
}

// Each call opens and fills a window of its own, starting at row y. Loops over many pixels are
// better served by one CBitmapPixelAccess.
PixelBGRA CPlotixCachedBitmap::GetPixel(int x, int y)
{
    CBitmapPixelAccess access(m_bm.get(), false);
    if (!access.SetCacheSize(AtLeastOneRow(5, *m_bm), y)) return Background();
    return access.GetPixel(x, y);
}

void CPlotixCachedBitmap::SetPixel(int x, int y, PixelBGRA c)
{
    CBitmapPixelAccess access(m_bm.get(), true);
    if (!access.SetCacheSize(AtLeastOneRow(1, *m_bm), y)) return;
    access.SetPixel(x, y, c);
    // The access object lives only for this call and its destructor doesn't commit, so without
    // this line the change would be lost.
    access.Commit();
}

void CPlotixCachedBitmap::SetPixel(int x, int y, COLORREF c) { SetPixel(x, y, PixelFromColorRef(c, 255)); }

bool CPlotixCachedBitmap::CopyRect(const vtd::GBitmapImage& src, int sx, int sy, int x, int y, int w, int h)
{
    const pxm::GBitmap* s = src.GetBitmap();
    auto inside = [](int px, int py, int pw, int ph, const pxm::GBitmap& bm) {
        // The size is subtracted from the width instead of being added to the position, which
        // can't overflow. A part 30 wide in a bitmap 100 wide may start at 70 at most.
        return px >= 0 && py >= 0 && pw >= 0 && ph >= 0 && px <= bm.GetWidth() - pw && py <= bm.GetHeight() - ph;
    };
    if (!s || !inside(x, y, w, h, *m_bm) || !inside(sx, sy, w, h, *s)) return false;
    std::vector<BYTE> line(static_cast<std::size_t>(w) * 4);
    for (int r = 0; r < h; ++r) {
        s->ReadBGRA(sy + r, sx, w, line.data());
        for (int i = 0; i < w; ++i) line[4 * static_cast<std::size_t>(i) + 3] = 255;  // 24-bit pixels
        m_bm->WriteBGRA(y + r, x, w, line.data());
    }
    // Announced once, after the last row, and not for each row written.
    m_bm->PixelsChanged();
    return true;
}

// ---- CBitmapPixelAccess

std::uint64_t GetPixelWindowBudget() { return std::min<std::uint64_t>(AvailablePhysicalMemory() / 4, 500000000); }

// Replaces the memory figure behind the window budget; an empty function brings back the
// platform's own query.
void SetAvailableMemoryProbe(std::function<std::uint64_t()> probe) { MemoryProbe() = std::move(probe); }

CBitmapPixelAccess::CBitmapPixelAccess(pxm::GBitmap* bitmap, bool writable) : m_bitmap(bitmap), m_writable(writable) {}

CBitmapPixelAccess::~CBitmapPixelAccess()
{
    m_firstRow = m_lastRow = -1;
    m_window.reset();
}

// Turns a percentage into a number of rows and loads the first window. A 1000 x 1000 bitmap at 5
// percent needs 200,000 bytes and gets 50 rows if that is below the budget.
bool CBitmapPixelAccess::SetCacheSize(double percent, int startRow)
{
    if (!m_bitmap || !m_bitmap->IsValid()) return false;
    const double p = std::clamp(percent, 1.0, 100.0);
    m_fullHeight = p >= 99.9;
    // The budget is a quarter of the free memory, but at most 500,000,000 bytes.
    const std::uint64_t budget = GetPixelWindowBudget();
    const std::uint64_t w = static_cast<std::uint64_t>(m_bitmap->GetWidth());
    const std::uint64_t h = static_cast<std::uint64_t>(m_bitmap->GetHeight());
    const std::uint64_t need = static_cast<std::uint64_t>(static_cast<double>(w * h * 4) * p / 100.0);
    std::uint64_t rows;
    if (need < budget) {
        rows = static_cast<std::uint64_t>(static_cast<double>(h) * p / 100.0);
    } else {
        m_fullHeight = false;
        if (w * 4 > budget) return false;
        // Half the budget is used when the request doesn't fit. For 10000 x 20000 pixels at 100
        // percent and a budget of 500,000,000, a row takes 40,000 bytes and the window gets 6250
        // rows.
        rows = budget / 2 / (w * 4);
    }
    if (rows < 1) return false;
    // Very low windows would be reloaded every few rows, so taller bitmaps get at least five.
    if (rows < 5 && h > 5) rows = 5;
    m_windowRows = static_cast<int>(std::min<std::uint64_t>(rows, h));
    return LoadWindow(startRow);
}

bool CBitmapPixelAccess::LoadWindow(int row)
{
    // The range is cleared before anything can fail, so after a failure no row counts as loaded
    // and the next access tries again.
    m_firstRow = m_lastRow = -1;
    if (!m_bitmap || row < 0 || row >= m_bitmap->GetHeight()) return false;
    // The window starts at the requested row and is cut at the last one: 50 rows from row 980 of
    // 1000 cover 980 to 999. The wider type keeps the sum from overflowing.
    const int last = static_cast<int>(std::min<long long>(static_cast<long long>(row) + m_windowRows - 1, m_bitmap->GetHeight() - 1));
    if (m_window) {
        if (!m_window->Fetch(row, last)) return false;
    } else {
        m_window = pxm::GPixelRect::Create(*m_bitmap, row, last);
        if (!m_window) return false;
    }
    m_firstRow = row;
    m_lastRow = last;
    return true;
}

// Returns the address of a pixel, moving the window if needed, or null outside the bitmap. The
// pointer holds only until the next move. A new window begins at y, so walking down reuses it,
// while walking up reloads it for each row above.
BYTE* CBitmapPixelAccess::Locate(int x, int y)
{
    if (!m_bitmap || x < 0 || x >= m_bitmap->GetWidth()) return nullptr;
    // The last test matters for y = -1: with nothing loaded both limits are -1 too, and the row
    // would seem to be present.
    if (y < m_firstRow || y > m_lastRow || m_firstRow < 0) {
        // Changed rows must be written back before LoadWindow fetches others into the same buffer.
        if (m_writable && m_firstRow >= 0) Commit();
        if (!LoadWindow(y)) return nullptr;
    }
    return m_window->GetRow(y) + static_cast<std::size_t>(x) * 4;
}

PixelBGRA CBitmapPixelAccess::GetPixel(int x, int y)
{
    const BYTE* p = Locate(x, y);
    if (!p) return Background();
    return PixelBGRA{p[0], p[1], p[2], p[3]};
}

COLORREF CBitmapPixelAccess::GetPixelRGB(int x, int y)
{
    const BYTE* p = Locate(x, y);
    if (!p) return GetWarpColor();
    return RGB(p[2], p[1], p[0]);
}

void CBitmapPixelAccess::SetPixel(int x, int y, PixelBGRA c)
{
    if (BYTE* p = Locate(x, y)) {
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
        p[3] = c.a;
    }
}

// Leaves the alpha byte as it is, unlike the overload that takes an alpha value.
void CBitmapPixelAccess::SetPixelRGB(int x, int y, COLORREF c)
{
    if (BYTE* p = Locate(x, y)) {
        p[0] = GetBValue(c);
        p[1] = GetGValue(c);
        p[2] = GetRValue(c);
    }
}

void CBitmapPixelAccess::SetPixelRGB(int x, int y, COLORREF c, BYTE alpha) { SetPixel(x, y, PixelFromColorRef(c, alpha)); }

void CBitmapPixelAccess::SetPixelRGB(int x, int y, BYTE b0, BYTE b1, BYTE b2)
{
    if (BYTE* p = Locate(x, y)) {
        p[0] = b0;
        p[1] = b1;
        p[2] = b2;
    }
}

// Colours just the rows now in the window, not the whole bitmap, and does nothing before a window
// is loaded. The rows still need a Commit.
void CBitmapPixelAccess::FillWindow(COLORREF c)
{
    if (!m_window || m_firstRow < 0) return;
    const BYTE px[4] = {GetBValue(c), GetGValue(c), GetRValue(c), 255};
    for (int y = m_firstRow; y <= m_lastRow; ++y) {
        BYTE* row = m_window->GetRow(y);
        for (int x = 0; x < m_window->GetWidth(); ++x) std::memcpy(row + 4 * static_cast<std::size_t>(x), px, 4);
    }
}

void CBitmapPixelAccess::Commit()
{
    // Without write access or a loaded window this does nothing.
    if (m_writable && m_window && m_firstRow >= 0) m_window->CommitPixels();
}

// ---- helpers

pxm::GCachedBitmap* GetBackdropWritableBitmap(CDrawObject* obj)
{
    CBitmapBackdrop* backDrop = obj ? DYNAMIC_DOWNCAST(CBitmapBackdrop, obj) : nullptr;
    Passert(backDrop != nullptr);
    return backDrop->GetWorkingImage().GetWritableBitmap();
}

pxm::GCachedBitmap* GetBackdropWritableBitmap(CDrawBitmapBase& obj)
{
    vtd::GBitmapImage* back = obj.GetImage();
    Passert(back != nullptr);
    return back->GetWritableBitmap();
}

bool IsBitmapOptimized(CDrawBitmapBase& obj)
{
    vtd::GBitmapImage* image = obj.GetImage();
    // The presence of reduction 1 stands for the whole set; drawing and reprojection call
    // CommitAll when it is missing.
    return image && image->GetWritableBitmap() && image->GetWritableBitmap()->GetPtrToPOTReduction(1) != nullptr;
}

bool CreateSavedCopy(CDrawObject* obj, vtd::GBitmapImage& saved)
{
    CBitmapBackdrop* backDrop = obj ? DYNAMIC_DOWNCAST(CBitmapBackdrop, obj) : nullptr;
    if (!backDrop || !backDrop->GetWorkingImage().GetWritableBitmap() || !saved.GetWritableBitmap()) return false;
    GPlxProgress progress(u"Creating saved copy...", GAUGE_TIME_ESTIMATE, 100);
    return saved.GetWritableBitmap()->Create(*backDrop->GetWorkingImage().GetWritableBitmap(), &progress);
}

// The counterpart of CreateSavedCopy. Pixels alone are restored; the object's world rectangle and
// clip outline aren't touched.
bool RestoreSavedCopy(vtd::GBitmapImage& saved, CDrawObject* obj)
{
    CBitmapBackdrop* backDrop = obj ? DYNAMIC_DOWNCAST(CBitmapBackdrop, obj) : nullptr;
    if (!backDrop || !backDrop->GetWorkingImage().GetWritableBitmap() || !saved.GetWritableBitmap()) return false;
    GPlxProgress progress(u"Restoring saved copy...", GAUGE_TIME_ESTIMATE, 100);
    return backDrop->GetWorkingImage().GetWritableBitmap()->Create(*saved.GetWritableBitmap(), &progress);
}

bool FillBitmap(pxm::GBitmap* bitmap, COLORREF color, shr::IProgress* progress)
{
    CBitmapPixelAccess access(bitmap, true);
    // A bitmap over the budget gets a smaller window, which SetPixel then moves down row by row,
    // committing each filled part. The Commit after the loop writes the last one.
    if (!access.SetCacheSize(100, 0)) return false;
    const PixelBGRA c = PixelFromColorRef(color, 255);
    const int h = bitmap->GetHeight(), w = bitmap->GetWidth();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) access.SetPixel(x, y, c);
        if (progress) progress->ProgressProportion(static_cast<double>(y) / h);
    }
    access.Commit();
    return true;
}

CString WriteSerializedBitmap(const vtd::GBitmapImage& image, const CString& name)
{
    // The temporary file serves only to obtain a unique name and is deleted on return, whereas the
    // PNG stays. For the name "map" the result looks like map-plx.AbCdEf.png.
    QTemporaryFile temp(QDir::temp().filePath(QStringLiteral("plx")));
    temp.setAutoRemove(true);
    if (!temp.open()) return CString();
    const QString tempName = QFileInfo(temp.fileName()).fileName();
    const QString path = QDir::temp().filePath(QString::fromStdString(name.ToUtf8()) + QLatin1Char('-') + tempName +
                                               QStringLiteral(".png"));
    const CString full = CString::FromUtf8(path.toStdString());
    shr::g_Logger.SendVA(shr::LOG_DETAIL, u"Writing serialized bitmap to %s", full);
    return image.Save(full, vtd::FILE_FORMAT_PNG) ? full : CString();
}

CString WriteSerializedBitmap(const pxm::GCachedBitmap& bitmap, const CString& name)
{
    vtd::GBitmapImage image;
    if (!image.GetWritableBitmap()->Create(bitmap, nullptr)) return CString();
    return WriteSerializedBitmap(image, name);
}

PixelBGRA GetObjectPixelColor(CDrawBitmapBase& obj, int x, int y)
{
    const CSize size = obj.GetPixelSize();
    vtd::GBitmapImage* image = obj.GetImage();
    auto* cached = dynamic_cast<CPlotixCachedBitmap*>(image);
    // Checked here because the pixel reader's own fallback has a different alpha; this function
    // answers with full opacity outside the image.
    if (x < 0 || y < 0 || x >= size.cx || y >= size.cy || !cached) return PixelFromColorRef(GetWarpColor(), 255);
    return cached->GetPixel(x, y);
}

CString SerializeImage(CArchive& ar, vtd::GBitmapImage& image, shr::IProgress* progress, const CString& name)
{
    plvc::IPlotixSerialize stream(&ar);
    pfmt::ImageBlockInfo info;
    const int rc = image.Serialize(stream, 1, progress, &info);
    // Storing returns an empty text whatever the result code, so a failed write isn't reported
    // through the return value.
    if (rc == pfmt::IB_OK || ar.IsStoring()) return CString();
    CString why;
    switch (rc) {
    case pfmt::IB_OVERSTATED:
        why = mfc::Format(u"declares %d x %d pixels, more than its %llu stored bytes can hold", info.width,
                          info.height, info.storedBytes);
        break;
    case pfmt::IB_TOO_LARGE:
        why = mfc::Format(u"declares %d x %d pixels, more than the memory can hold", info.width, info.height);
        break;
    case pfmt::IB_BAD_DATA: why = u"holds pixel data that cannot be decompressed"; break;
    case pfmt::IB_BAD_HEADER: why = u"is not stored as an image"; break;
    default: AfxThrowArchiveException(CArchiveException::endOfFile);
    }
    // With info.whole set the reason goes back to the caller, who can carry on loading; otherwise
    // the load ends with a message that names the image.
    if (info.whole) return why;
    plotix_err::CErrorReporter::Instance().ThrowWarn(mfc::Format(u"The image %s %s.", name, why), nullptr,
                                                     plotix_err::SourceName(__FILE__), __LINE__);
}

void FlipVertical(pxm::GBitmap& bitmap)
{
    const int h = bitmap.GetHeight();
    const std::size_t n = static_cast<std::size_t>(bitmap.GetRowBytes());
    std::vector<BYTE> tmp(n);
    // Swaps rows from the outside in. With 5 rows, 0 and 4 and then 1 and 3 change places, and row
    // 2 stays.
    for (int i = 0; i < h / 2; ++i) {
        BYTE* a = bitmap.GetRow(i);
        BYTE* b = bitmap.GetRow(h - 1 - i);
        std::memcpy(tmp.data(), a, n);
        std::memcpy(a, b, n);
        std::memcpy(b, tmp.data(), n);
    }
    bitmap.PixelsChanged();
}
