/*
 * Offers the selected drawing objects to the clipboard as native data, SVG and PNG. The
 * constructor fixes the copied rectangle and records the selection into a QPicture; the native
 * bytes are written when the formats are offered. SVG and PNG are made only when a reader asks
 * through retrieveData, and both replay the recording, so they show the selection as it was when
 * copied. Sizes start from logical units, with m_logPerInch of them to the inch.
 */
#include "CopyPlotix.h"

#include "doc/ClipboardObjects.h"

#include "PlotixView.h"
#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"

#include "objects/DisplayList.h"
#include "objects/DrawObject.h"
#include "objects/GraphicsPX.h"

#include <mfc/CArchive.h>
#include <mfc/CFile.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_err/Messages.h>
#include <plvc/LibraryState.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSvgGenerator>

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

namespace {

constexpr double kMaxExtent = 2147483647.0;  // the largest signed 32-bit extent

void Report(int messageId)
{
    plotix_err::CErrorReporter::Instance().ErrorMsg(plotix_err::FmtMsg(messageId), nullptr,
                                                    plotix_err::SourceName(__FILE__), __LINE__);
}

// The value is clamped before the cast because converting a double that does not fit the integer
// type is undefined.
LONG ClampLong(double v) { return static_cast<LONG>(std::clamp(v, -2147483648.0, kMaxExtent)); }

// Rounded half away from zero, held to 32 bits.
LONG RoundLong(double v) { return ClampLong(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

}  // namespace

ScreenMetrics ScreenMetrics::Current()
{
    ScreenMetrics m{254.0, 254.0, 960.0, 960.0};  // 96 pixels per inch
    // primaryScreen needs a QGuiApplication. Without one, or with a screen that reports a zero
    // size, the defaults above stay, which also keeps zero out of the later divisions by these
    // sizes.
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
    if (screen && screen->physicalSize().width() > 0 && screen->physicalSize().height() > 0 &&
        screen->size().width() > 0 && screen->size().height() > 0) {
        m.widthMm = screen->physicalSize().width();
        m.heightMm = screen->physicalSize().height();
        m.widthPx = screen->size().width();
        m.heightPx = screen->size().height();
    }
    return m;
}

CCopyPlotix::CCopyPlotix(CPlotixView* view, CDisplayList* list, const ScreenMetrics& screen)
    : m_view(view), m_list(list)
{
    DRect extents;
    list->GetSelectedExtentsReal(extents);
    const CRect r = plotix_geom::RectToCRect(extents);
    // Five per cent more on every side.
    const double mx = std::trunc((static_cast<double>(r.right) - r.left) * 0.05);
    // The differences are taken in double, as right minus left may not fit 32 bits. A height of
    // 1010 gives trunc(50.5) = 50 units more above and below; one of 19 gives none.
    const double my = std::trunc((static_cast<double>(r.bottom) - r.top) * 0.05);
    m_copyRect = CRect(ClampLong(r.left - mx), ClampLong(r.top - my), ClampLong(r.right + mx), ClampLong(r.bottom + my));
    // The scale has to be set before CreateSelectionMetafile runs, since the picture's pixels are
    // computed from it.
    if (CPlotixDoc* doc = CPlotixDoc::GetCurrent()) m_logPerInch = doc->GetLogPerInch();

    CPoint corners[2] = {m_copyRect.TopLeft(), m_copyRect.BottomRight()};
    // Without a view the corners stay in logical units, and their distances then serve as pixel
    // counts. The absolute values below allow for a mapping that flips an axis.
    if (view) view->LogicalToClient(corners, 2);
    m_viewPixels = CSize(std::abs(corners[1].x - corners[0].x), std::abs(corners[1].y - corners[0].y));
    CreateSelectionMetafile(*list, screen);
}

CCopyPlotix::~CCopyPlotix() { FreeMetafile(); }

void CCopyPlotix::CreateSelectionMetafile(CDisplayList& list, const ScreenMetrics& screen)
{
    // Logical units per screen pixel, and the rectangle in those pixels.
    const double ux = screen.widthMm * m_logPerInch / (25.4 * screen.widthPx);
    // With 254 mm on 960 pixels and 1000 units per inch this is 254 * 1000 / (25.4 * 960), about
    // 10.42 units per pixel.
    const double uy = screen.heightMm * m_logPerInch / (25.4 * screen.heightPx);
    const double w = static_cast<double>(m_copyRect.right) - m_copyRect.left;
    const double h = static_cast<double>(m_copyRect.bottom) - m_copyRect.top;
    // A side under 2 units, such as that of a level line, counts as 1, so the divisions for sx and
    // sy never meet a zero.
    const double width = w < 2 ? 1.0 : w, height = h < 2 ? 1.0 : h;
    // A width of 2000 units at 10.42 per pixel gives 192, and 193 with the closing pixel. The
    // limit of INT_MAX - 1 keeps that added 1 from overflowing.
    const LONG pw = std::min<LONG>(RoundLong(width / ux), INT_MAX - 1) + 1;
    const LONG ph = std::min<LONG>(RoundLong(height / uy), INT_MAX - 1) + 1;
    m_picturePixels = CSize(pw, ph);

    const shr::Box2d frame(0, 0, pw, ph);
    GraphicsPX g(static_cast<HDC>(nullptr), vtd::EmfType::EmfPlusDual, &frame, nullptr);
    const double sx = pw / width, sy = ph / height;
    // The offset takes the rectangle's top left corner to 0, 0: left * sx + offset.x is 0.
    const shr::Vec2d offset(-m_copyRect.left * sx, -m_copyRect.top * sy);
    g.SetTransform(shr::Mat3d(sx, 0, 0, sy, offset.x, offset.y));
    g.SetScale(shr::Vec2d(sx, sy));
    g.SetOffset(offset);
    // Lines as wide in the picture as on paper.
    plvc::SetDrawingScale(shr::Vec2d(sx, g.GetXDPI()), offset, plvc::LineWidthFactorFor(sx, m_logPerInch, g.GetXDPI()),
                          false);
    IDocSettings& settings = GetDocSettings();
    g.SetSmoothMode(settings.GetAliasLines() ? 1 : 0);
    g.SetTextRenderingHint(settings.GetAliasText() ? 4 : 0);
    // Transform, line scale and smoothing must be set before this call. The drawing reaches
    // m_metafile when EndRecording runs below.
    list.Draw(g, nullptr, true, false);
    m_metafile = std::make_unique<QPicture>();
    g.EndRecording(m_metafile.get());
}

void CCopyPlotix::FreeMetafile() { m_metafile.reset(); }

CSize CCopyPlotix::PictureExtents(const CRect& copyRect, double logPerInch, bool* clamped)
{
    // The result is in hundredths of a millimetre, 2540 to the inch: 2000 units at 1000 per inch
    // give 5080.
    double x = (static_cast<double>(copyRect.right) - copyRect.left) * 2540.0 / logPerInch;
    double y = (static_cast<double>(copyRect.bottom) - copyRect.top) * 2540.0 / logPerInch;
    const bool over = x > kMaxExtent || y > kMaxExtent;
    if (over) {
        // The longer side is set to the limit and the other shrinks in the same ratio, so the
        // proportions hold. With x at twice the limit and y at 1000, y becomes 500.
        if (x > y) {
            y = y * kMaxExtent / x;
            x = kMaxExtent;
        } else {
            x = x * kMaxExtent / y;
            y = kMaxExtent;
        }
    }
    if (clamped) *clamped = over;
    return CSize(RoundLong(x), RoundLong(y));
}

QByteArray CCopyPlotix::RenderMetafilePict() const
{
    if (!m_metafile) return {};
    bool clamped = false;
    const CSize extents = PictureExtents(m_copyRect, m_logPerInch, &clamped);
    if (clamped) Report(plotix_err::MSG_CLIPBOARD_METAFILE_SIZE);
    // At 2540 dots per inch a dot is a hundredth of a millimetre.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setResolution(2540);
    svg.setSize(QSize(extents.cx, extents.cy));
    // The recording is in picture pixels, so the view box stretches those over the size set above
    // in hundredths of a millimetre.
    svg.setViewBox(QRectF(0, 0, m_picturePixels.cx, m_picturePixels.cy));
    QPainter painter;
    if (!painter.begin(&svg)) return {};
    painter.drawPicture(0, 0, *m_metafile);
    // The generator writes the document out when painting ends, so the buffer must not be read
    // before this.
    painter.end();
    return buffer.data();
}

QImage CCopyPlotix::RenderBitmap() const
{
    // Corners 100 pixels apart span 101 pixels with both edges counted. The image is null when it
    // cannot be allocated, which is checked before painting.
    QImage image(m_viewPixels.cx + 1, m_viewPixels.cy + 1, QImage::Format_RGB32);
    if (!m_metafile || image.isNull()) {
        Report(plotix_err::MSG_CREATE_IMAGE_FAILED);
        return {};
    }
    // A new QImage holds undefined pixels, and the recording need not cover all of them.
    image.fill(Qt::white);
    QPainter painter(&image);
    // For 100 view pixels the picture is scaled to 102 across an image of 101, so it runs one
    // pixel past the right and bottom edges.
    painter.scale((m_viewPixels.cx + 2.0) / m_picturePixels.cx, (m_viewPixels.cy + 2.0) / m_picturePixels.cy);
    painter.drawPicture(0, 0, *m_metafile);
    return image;
}

std::vector<std::uint8_t> CCopyPlotix::WriteNativeData(CDisplayList& list) { return WriteClipboardObjects(list); }

void CCopyPlotix::CacheNativeData()
{
    const std::vector<std::uint8_t> bytes = WriteNativeData(*m_list);
    // The cast to int below must not overflow. Data beyond that limit is reported and left out,
    // while SVG and PNG are still offered.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        Report(plotix_err::MSG_OUT_OF_MEMORY);
        return;
    }
    setData(kClipboardMimeType,
            QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size())));
}

void CCopyPlotix::OfferFormats() { CacheNativeData(); }

void CCopyPlotix::CopyToClipboard()
{
    OfferFormats();
    // The clipboard takes ownership of this object. Without a GUI application it deletes itself
    // later, so in both cases it must come from new and the caller must not delete it.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        app->clipboard()->setMimeData(this);
    else
        deleteLater();
}

QStringList CCopyPlotix::formats() const
{
    // The base class lists what setData stored; the two rendered types are added by hand because
    // no data exists for them until they are asked for.
    QStringList list = QMimeData::formats();
    list << kSvgMimeType << kPngMimeType;
    return list;
}

bool CCopyPlotix::hasFormat(const QString& mimeType) const { return formats().contains(mimeType); }

QVariant CCopyPlotix::retrieveData(const QString& mimeType, QVariant::Type type) const
{
    // Each request renders again. Running out of memory is reported and answered with an empty
    // value, so the exception does not pass into Qt's clipboard code.
    try {
        if (mimeType == kSvgMimeType) return RenderMetafilePict();
        if (mimeType == kPngMimeType) {
            const QImage image = RenderBitmap();
            // RenderBitmap has already reported the failure.
            if (image.isNull()) return {};
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            return png;
        }
    } catch (const std::bad_alloc&) {
        Report(plotix_err::MSG_OUT_OF_MEMORY);
        return {};
    }
    // Other types, the native one among them, come from what setData stored.
    return QMimeData::retrieveData(mimeType, type);
}
