/*
 * Draws, samples, edits and loads a raster object whose pixels live in one cached image, m_image.
 * Sampling goes from GetPixelAt, which handles the mode, down to GetPixel, which tests against
 * m_nWidth and m_nHeight. Those two are copies of the image's size, so code that replaces the
 * image must refresh them through GetPixelSize or RecalcBounds. Loading branches on the project
 * version, and an image passed over as unreadable leaves its reason in m_strPendingUnreadable
 * until ReportUnreadableImage turns it into a warning.
 */
#include "DrawBitmap.h"

#include "ColorRules.h"

#include "DrawSupport.h"
#include "GraphicsPX.h"
#include "PlxProgress.h"

#include <commonlib/Logger.h>
#include <plotix_err/ErrorReporter.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

IMPLEMENT_SERIAL(CDrawBitmap, CDrawBitmapBase, 0)

namespace {

constexpr const char16_t* kDrawBitmapSource = u"src\\DrawBitmap";

// Truncation toward zero; values beyond int (and NaN) give INT_MIN, a
// coordinate outside every image.
int TruncSafe(double v) { return v > INT_MIN && v < INT_MAX ? static_cast<int>(v) : INT_MIN; }
// Floors before converting, so a negative fraction goes down: -0.3 gives -1, outside the image,
// where TruncSafe alone would give 0, the first pixel.
int FloorSafe(double v) { return TruncSafe(std::floor(v)); }

// Channels are numbered blue, green, red, alpha, and SetChannel uses the same order, so a loop
// over 0..3 can read with one and write with the other.
int Channel(const PixelBGRA& p, int c) { return c == 0 ? p.b : c == 1 ? p.g : c == 2 ? p.r : p.a; }
void SetChannel(PixelBGRA& p, int c, BYTE v) { (c == 0 ? p.b : c == 1 ? p.g : c == 2 ? p.r : p.a) = v; }

// The Keys kernel, a = -0.5.
double Keys(double t)
{
    constexpr double a = -0.5;
    t = std::fabs(t);
    // The pieces meet so that the kernel is 1 at 0 and 0 at 1 and 2. A position exactly on a
    // sample therefore gives that sample back.
    if (t < 1) return (a + 2) * t * t * t - (a + 3) * t * t + 1;
    if (t < 2) return a * t * t * t - 5 * a * t * t + 8 * a * t - 4 * a;
    return 0;
}

// Weights of the samples at offsets -1, 0, +1, +2 for a fraction f.
void KeysWeights(double f, double w[4])
{
    // For f = 0.5 the weights are -0.0625, 0.5625, 0.5625 and -0.0625. They add up to 1, so an
    // even area keeps its value.
    w[0] = Keys(1 + f);
    w[1] = Keys(f);
    w[2] = Keys(1 - f);
    w[3] = Keys(2 - f);
}

// The weighted sum per channel, truncated and kept within 0..255.
PixelBGRA Combine(const PixelBGRA s[4], const double w[4])
{
    PixelBGRA out;
    for (int c = 0; c < 4; ++c) {
        double sum = 0;
        for (int i = 0; i < 4; ++i) sum += w[i] * Channel(s[i], c);
        // The negative outer weights can carry the sum out of a byte: samples 0, 255, 255, 0 at f
        // = 0.5 give 286.875, stored as 255. Without the clamp the cast to BYTE would wrap to 30.
        SetChannel(out, c, static_cast<BYTE>(std::clamp(static_cast<int>(sum), 0, 255)));
    }
    return out;
}

PixelBGRA Bilinear(const PixelBGRA& p00, const PixelBGRA& p10, const PixelBGRA& p01, const PixelBGRA& p11, double fx,
                   double fy)
{
    PixelBGRA out;
    for (int c = 0; c < 4; ++c) {
        // Each row is cut to a whole number before the vertical blend, so fractions are lost
        // twice: 10 and 13 at fx = 0.5 give 11, not 11.5, as the row's value. With fx and fy in
        // 0..1 the results stay within a byte.
        const int top = static_cast<int>(Channel(p00, c) + fx * (Channel(p10, c) - Channel(p00, c))) & 0xFF;
        const int bottom = static_cast<int>(Channel(p01, c) + fx * (Channel(p11, c) - Channel(p01, c))) & 0xFF;
        SetChannel(out, c, static_cast<BYTE>(static_cast<int>(top + fy * (bottom - top)) & 0xFF));
    }
    return out;
}

constexpr double kEpsilon = 2.220446049250313e-16;

}  // namespace

CDrawBitmap::CDrawBitmap() { m_nType = VTOBJ_BITMAP; }

// The base copies placement and settings, and the pixels follow separately. The texts about an
// unreadable image are not copied, so they start empty in the new object.
CDrawBitmap::CDrawBitmap(const CDrawBitmap& other) : CDrawBitmapBase(other) { CopyBitmapFrom(other); }

CDrawBitmap::~CDrawBitmap() = default;

void CDrawBitmap::CopyBitmapFrom(const CDrawBitmap& other)
{
    // A source without a bitmap leaves this image as it is. A failed pixel copy throws, so Clone
    // never returns an object with only part of its state.
    if (const pxm::GCachedBitmap* src = other.m_image.GetBitmap())
        if (!m_image.GetWritableBitmap()->Create(*src, nullptr)) AfxThrowMemoryException();
}

CDrawObject* CDrawBitmap::Clone() const { return new CDrawBitmap(*this); }

void CDrawBitmap::RecalcBounds()
{
    // All four corners are transformed, because after a rotation two opposite corners no longer
    // bound the image.
    const DPoint2 corners[4] = {{m_rcImage.left, m_rcImage.top},
                                {m_rcImage.right, m_rcImage.top},
                                {m_rcImage.right, m_rcImage.bottom},
                                {m_rcImage.left, m_rcImage.bottom}};
    POINT pts[4];
    m_Matrix.Transform(corners, pts, 4);
    m_rcBounds = GetPointsBounds(pts, 4);
    // Called for its side effect: it refreshes m_nWidth and m_nHeight, which the pixel reads and
    // writes test against.
    GetPixelSize();
}

void CDrawBitmap::Draw(GraphicsPX& g) { DrawImage(g, GetMatrix3d()); }

void CDrawBitmap::DrawImage(GraphicsPX& g, const shr::Mat3d& matrix)
{
    ScopedTransform scoped(g, matrix, 1);
    const shr::Box2d box(m_rcImage.left, m_rcImage.top, m_rcImage.right, m_rcImage.bottom);
    // The distance between the two mapped corners gives the size in device pixels, and their order
    // tells whether the mapping mirrors an axis.
    const shr::Vec2d a = g.GetTransform().Transform(box.Min()), b = g.GetTransform().Transform(box.Max());
    const double devW = std::fabs(b.x - a.x), devH = std::fabs(b.y - a.y);
    // The smallest reduction that still has a pixel for every device pixel;
    // a vector drawing keeps the image's own pixels.
    int level = 0;
    const double w = m_image.GetWidth(), h = m_image.GetHeight();
    // A 4000 x 3000 image drawn at 900 x 700 device pixels gets level 2: 1000 x 750 still covers
    // it, while level 3, 500 x 375, would not. The limit of 30 ends the loop when the device size
    // is zero, where the size tests would hold forever.
    while (!g.IsVectorExport() && level < 30 && w / std::ldexp(1.0, level + 1) >= devW &&
           h / std::ldexp(1.0, level + 1) >= devH)
        ++level;
    const vtd::BitmapImage image = m_image.GetDrawImage(level);
    if (image.IsNull()) return;
    // The drawing places the image upright in the box; a mirrored mapping
    // mirrors the pixels instead.
    const bool mirrorX = a.x > b.x, mirrorY = a.y > b.y;
    if (mirrorX || mirrorY)
        g.DrawImage(vtd::BitmapImage(image.GetQImage().mirrored(mirrorX, mirrorY)), box);
    else
        g.DrawImage(image, box);
}

void CDrawBitmap::DrawVertexHandles(GraphicsPX&) {}

PixelBGRA CDrawBitmap::GetPixel(int x, int y, CBitmapPixelAccess* access)
{
    // Tested ahead of both read paths, because the sampling modes ask for neighbours beyond the
    // edge. Those blend with the background colour instead of reaching past the pixels.
    if (x < 0 || x >= m_nWidth || y < 0 || y >= m_nHeight) return PixelFromColorRef(GetWarpColor(), 255);
    return access ? access->GetPixel(x, y) : m_image.GetPixel(x, y);
}

PixelBGRA CDrawBitmap::GetPixelAt(double x, double y, int mode, CBitmapPixelAccess& access)
{
    if (mode == 1) {
        if (x < 0) x += 1;
        if (y < 0) y += 1;
        const int xi = FloorSafe(x), yi = FloorSafe(y);
        const double fx = x - xi, fy = y - yi;
        // The blend also reads column xi + 1 and row yi + 1. On the first and last column or row
        // the single pixel is returned unblended.
        if (0 < xi && xi < m_nWidth - 1 && 0 < yi && yi < m_nHeight - 1)
            return Bilinear(GetPixel(xi, yi, &access), GetPixel(xi + 1, yi, &access), GetPixel(xi, yi + 1, &access),
                            GetPixel(xi + 1, yi + 1, &access), fx, fy);
        return GetPixel(xi, yi, &access);
    }
    // Adding a half before cutting picks the nearest pixel: 2.4 gives 2 and 2.6 gives 3.
    if (mode == 0) return GetPixel(TruncSafe(x + 0.5), TruncSafe(y + 0.5), &access);
    if (mode != 2) return PixelBGRA{0, 0, 0, 255};

    const int xi = FloorSafe(x), yi = FloorSafe(y);
    const double fx = x - xi, fy = y - yi;
    // On a whole position the weights are 0, 1, 0, 0 in both directions, so the pixel itself is
    // the answer and sixteen reads are saved.
    if (fx <= kEpsilon && fy <= kEpsilon) return GetPixel(xi, yi, &access);
    double wx[4], wy[4];
    KeysWeights(fx, wx);
    KeysWeights(fy, wy);
    PixelBGRA s[4];
    // With x on a whole column only the vertical weights matter, so four reads down that column
    // are enough.
    if (fx <= kEpsilon) {
        for (int k = 0; k < 4; ++k) s[k] = GetPixel(xi, yi + k - 1, &access);
        return Combine(s, wy);
    }
    auto row = [&](int yy) {
        PixelBGRA r[4];
        for (int k = 0; k < 4; ++k) r[k] = GetPixel(xi + k - 1, yy, &access);
        return Combine(r, wx);
    };
    if (fy <= kEpsilon) return row(yi);
    // The cubic is done in two passes, four rows across and then their results down; for y = 5.25
    // these are rows 4 to 7. Each row result is already cut and clamped to bytes before the second
    // pass.
    for (int k = 0; k < 4; ++k) s[k] = row(yi + k - 1);
    return Combine(s, wy);
}

PixelBGRA CDrawBitmap::GetPixelAt(double x, double y, int mode)
{
    if (mode == 1) {
        const int xi = FloorSafe(x), yi = FloorSafe(y);
        const double fx = x - xi, fy = y - yi;
        // In the last column or row the neighbour at + 1 lies outside the image, so GetPixel
        // supplies the background colour and the edge blends towards it.
        if (0 < xi && xi < m_nWidth && 0 < yi && yi < m_nHeight)
            return Bilinear(GetPixel(xi, yi), GetPixel(xi + 1, yi), GetPixel(xi, yi + 1), GetPixel(xi + 1, yi + 1), fx,
                            fy);
        return GetPixel(xi, yi);
    }
    // Mode 1 has returned by now, and unknown modes leave here with opaque black before an
    // accessor is set up.
    if (mode != 0 && mode != 2) return PixelBGRA{0, 0, 0, 255};
    // Nearest and cubic read single pixels; an accessor over the image
    // gives the same values as the image's own reads.
    CBitmapPixelAccess access(m_image.GetWritableBitmap(), false);
    const pxm::GBitmap& bm = *m_image.GetBitmap();
    // The starting row is clamped because y may lie outside the image. The inner maximum keeps the
    // upper bound at 0 for an empty image, since std::clamp needs its bounds in order.
    if (!access.SetCacheSize(AtLeastOneRow(5, bm), std::clamp(FloorSafe(y), 0, std::max(m_nHeight - 1, 0)))) {
        if (mode == 0) return GetPixel(TruncSafe(x + 0.5), TruncSafe(y + 0.5));
    }
    return GetPixelAt(x, y, mode, access);
}

void CDrawBitmap::SetPixel(int x, int y, PixelBGRA colour)
{
    // Writes outside the cached size are dropped silently, so callers may pass positions beyond
    // the edge.
    if (x >= 0 && x < m_nWidth && y >= 0 && y < m_nHeight) m_image.SetPixel(x, y, colour);
}

CSize CDrawBitmap::GetPixelSize()
{
    m_nWidth = m_image.GetWidth();
    m_nHeight = m_image.GetHeight();
    return CSize(m_nWidth, m_nHeight);
}

void CDrawBitmap::Optimize()
{
    GPlxProgress progress(u"Updating Bitmap", GAUGE_TIME_ESTIMATE, 100);
    m_image.CommitAll(&progress);
}

void CDrawBitmap::GetExtraColorList(std::vector<ImageColorChange>&) {}

void CDrawBitmap::ApplyColorChanges()
{
    GPlxProgress gauge(u"Modifying Pixels...", GAUGE_TIME_ESTIMATE, 100);
    pxm::GCachedBitmap* bm = m_image.GetWritableBitmap();
    if (!bm || !bm->IsValid()) return;
    // An indexed image has the rules applied to its colour table first, then goes through the
    // pixel pass like the other formats. An empty table is an error here, as the indices would
    // have no colours to refer to.
    if (vtd::IsIndexedPixelFormat(m_image.GetPixelFormat())) {
        if (bm->GetNumColorTableItems() <= 0)
            plotix_err::CErrorReporter::Instance().Throw(
                u"Passert failed: pBitPtr->GetBitmap()->GetNumColorTableItems() > 0", nullptr, kDrawBitmapSource, __LINE__);
        ApplyColorRulesToTable(*bm, m_ColorChanges);
    }
    gauge.ProgressProportion(0.25);
    // The changed pixels are committed only when the pixel pass returns true.
    if (!ApplyColorRulesToPixels(*bm, m_ColorChanges, &gauge)) return;
    GPlxProgress commit(u"Updating Image...", GAUGE_TIME_ESTIMATE, 100);
    m_image.CommitAll(&commit);
}

CString CDrawBitmap::DescribeImage() const { return mfc::Format(u"on layer %d", static_cast<int>(m_nLayer)); }

// Moves the outcome of a load from pending to reported. The reason is copied and then emptied
// before the warning is shown, so a second call does nothing, and m_strUnreadable receives the
// image's name for GetUnreadableImage.
void ReportUnreadableImage(CDrawBitmap& bmp)
{
    if (bmp.m_strPendingUnreadable.IsEmpty()) return;
    const CString why = bmp.m_strPendingUnreadable;
    bmp.m_strPendingUnreadable.Empty();
    bmp.m_strUnreadable = bmp.DescribeImage();
    const CString text = mfc::Format(u"The image %s %s. It is shown empty, and saving the project will not keep it.",
                                     bmp.m_strUnreadable, why);
    plotix_err::CErrorReporter::Instance().WarnMsg(plotix_err::CErrorReporter::STYLE_WARNING, text, nullptr, kDrawBitmapSource,
                                                   __LINE__);
}

void CDrawBitmap::Serialize(CArchive& ar)
{
    // The base record comes first in both directions. Storing writes only the newest layout, so a
    // change to it needs a matching version branch on the loading side.
    CDrawBitmapBase::Serialize(ar);
    const int version = GetCurrentFileVersion();
    if (ar.IsStoring()) {
        ar << m_rcImage;
        ar << m_nReserved;
        WriteSequenceCount(ar, m_ColorChanges.size());
        // One byte and four 32-bit values make 17 bytes an entry, the item size the reader gives
        // to ReadSequenceCount. The two must change together.
        for (const ImageColorChange& c : m_ColorChanges)
            ar << static_cast<BYTE>(c.replace ? 1 : 0) << static_cast<DWORD>(c.colour) << static_cast<DWORD>(c.newColour)
               << static_cast<LONG>(c.alpha) << static_cast<LONG>(c.tolerance);
        ar << static_cast<LONG>(m_nWidth) << static_cast<LONG>(m_nHeight);
        GPlxProgress progress(u"Processing Image...", GAUGE_TIME_ESTIMATE, 100);
        SerializeImage(ar, m_image, &progress, DescribeImage());
        return;
    }

    // Cleared at the start so that the outcome of an earlier load of this object cannot be taken
    // for this one.
    m_strUnreadable.Empty();
    m_strPendingUnreadable.Empty();
    auto readColorChanges = [&] {
        const DWORD n = ReadSequenceCount(ar, 17);
        std::vector<ImageColorChange> list(n);
        for (ImageColorChange& c : list) {
            BYTE replace = 0;
            DWORD colour = 0, newColour = 0;
            LONG alpha = 0, tolerance = 0;
            ar >> replace >> colour >> newColour >> alpha >> tolerance;
            c = {colour, tolerance, alpha, replace != 0, newColour};
        }
        // The list is built aside and moved in at the end, so an archive exception halfway leaves
        // the previous changes whole.
        m_ColorChanges = std::move(list);
    };

    ar >> m_rcImage;
    // From 272 on, the reserved value and the colour changes precede the image, and the changes
    // are kept without touching the pixels. Older records hold them after the image, and there
    // they are applied on loading.
    if (version >= 272) {
        ar >> m_nReserved;
        readColorChanges();
        LONG w = 0, h = 0;
        ar >> w >> h;
        m_nWidth = w;
        m_nHeight = h;
        if (version < 278) {
            // The bitmap library's own stream of those versions carries no
            // length, so the record cannot be passed over.
            const CString text = mfc::Format(
                u"The image %s is stored in an image format of older versions of the program (project version %d) "
                u"that cannot be read here.",
                DescribeImage(), version);
            plotix_err::CErrorReporter::Instance().ThrowWarn(text, nullptr, kDrawBitmapSource, __LINE__);
        }
        {
            GPlxProgress progress(u"Processing Image...", GAUGE_TIME_ESTIMATE, 100);
            m_strPendingUnreadable = SerializeImage(ar, m_image, &progress, DescribeImage());
            // An image passed over keeps no size it does not have.
            if (!m_strPendingUnreadable.IsEmpty()) GetPixelSize();
        }
        GPlxProgress progress(u"Creating POT reductions...", GAUGE_TIME_ESTIMATE, 100);
        m_image.CommitAll(&progress);
    } else {
        pxm::GCachedBitmap* cachedBmp = m_image.GetWritableBitmap();
        Passert(cachedBmp != nullptr);
        DWORD n = 0;
        ar >> n;
        if (version >= 263) {
            if (n < 1)
                plotix_err::CErrorReporter::Instance().ThrowWarn(u"File is corrupted, bitmap header is invalid.", nullptr,
                                                                 kDrawBitmapSource, __LINE__);
            // The compressed block of those versions is not readable here:
            // pass over it and keep the object with an empty image.
            ar.EnsureAvailable(n);
            // The block is read away through a buffer of at most 1 MiB, so its length never sets
            // the allocation: 2.5 MiB takes reads of 1, 1 and 0.5 MiB. As n is at least 1 here,
            // the buffer is not empty and the loop advances.
            std::vector<BYTE> skip(std::min<DWORD>(n, 1u << 20));
            for (DWORD left = n; left;) {
                const UINT k = static_cast<UINT>(std::min<DWORD>(left, static_cast<DWORD>(skip.size())));
                ar.Read(skip.data(), k);
                left -= k;
            }
            m_strPendingUnreadable =
                u"is stored in an image format of older versions of the program that cannot be read here";
        } else {
            ar.EnsureAvailable(n);
            std::vector<BYTE> dib(n);
            if (n) ar.Read(dib.data(), n);
            GPlxProgress progress(u"Extracting DIB Image...", GAUGE_TIME_ESTIMATE, 100);
            // The DIB's length goes along with the pointer, since its header is file data. If no
            // image can be made of it, the whole load ends with an archive exception.
            if (!cachedBmp->Create(reinterpret_cast<const BITMAPINFO*>(dib.data()), dib.size(), &progress))
                AfxThrowArchiveException(CArchiveException::genericException);
            progress.ProgressMessage(u"Creating POT reductions...");
            cachedBmp->CommitAll(&progress);
        }
        ar >> m_nReserved;
        // This older record stores no width and height, so the cached size comes from the image
        // just loaded, by way of RecalcBounds.
        RecalcBounds();
        if (version >= 262) {
            readColorChanges();
            // When the image was passed over there are no pixels to change, so the list is only
            // kept.
            if (!m_ColorChanges.empty() && m_strPendingUnreadable.IsEmpty()) {
                ApplyColorChanges();
                GPlxProgress progress(u"Creating POT reductions...", GAUGE_TIME_ESTIMATE, 100);
                m_image.CommitAll(&progress);
            }
        }
    }

    pxm::GCachedBitmap* bm = m_image.GetWritableBitmap();
    if (version >= 277 && version <= 283) {
        // For these versions a negative vertical scale means the rows are turned over on loading;
        // the matrix stays as it is. A negative horizontal scale is only logged.
        if (m_Matrix.m11 < 0) {
            shr::g_Logger.Send(shr::LOG_INFO, u"Plotix 5 drawbitmap m_matrix y flip, fixing bitmap.");
            FlipVertical(*bm);
        }
        if (m_Matrix.m00 < 0) shr::g_Logger.Send(shr::LOG_INFO, u"Plotix 5 drawbitmap m_matrix x flip, nothing to do.");
    }
    if (version < 277 && bm->GetColorFormat() == pxm::CF_Indexed1) {
        shr::g_Logger.Send(shr::LOG_INFO, u"Loaded a 1 bit bitmap.");
        const auto& table = bm->GetColorTable();
        // With two equal entries both pixel values look the same. Black for 0 and white for 1 make
        // the stored bits visible again.
        if (table.size() == 2 && table[0] == table[1]) {
            shr::g_Logger.Send(shr::LOG_INFO, u"Bitmap has all the same color in its table.  Fixing...");
            const pxm::ColorTableItem fixed[2] = {{0, 0, 0, 255}, {255, 255, 255, 255}};
            bm->FillColorTable(fixed, 2);
        }
    }
    // For a derived class the reason stays pending, so it can be reported after the rest of that
    // object has been loaded.
    if (GetRuntimeClass() == RUNTIME_CLASS(CDrawBitmap)) ReportUnreadableImage(*this);
}
