/*
 * Draws a web page's map piece by piece into a bitmap on disk, then georeferences or exports that
 * bitmap. CreateRequests cuts the area into a queue of pieces; the Downloader sends one at a time
 * to the page's script through RequestMap, and the answer, in OnMapResponse, renders the page,
 * stores the pixels and posts the next. Meanwhile Wait runs the event loop until m_state leaves
 * Running or the operator cancels. Exceptions raised while handling an answer are kept in
 * m_failure and thrown again from Wait. DownloadMap drives the whole and repeats pieces that came
 * incomplete.
 */
#include "Download.h"

#include "CorlaProgress.h"
#include "Downloader.h"
#include "ErrorReporting.h"
#include "Exceptions.h"
#include "JSHelpers.h"
#include "Log.h"

#include <vtexchange/BitmapFile.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryFile>
#include <QTime>
#include <QWebFrame>
#include <QWebPage>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace corla {

namespace {

constexpr const char16_t* kDownloadSource = u"src/Download.cpp";

// The name under which the page's scripts see the Downloader. The startup and shutdown scripts
// spell it out as well, so the two must change together.
const QString kDownloaderName = QStringLiteral("downloader");
const QString kOnError = QStringLiteral("OnError");

// A page's size value as whole pixels, nearest first; 0 for what is no
// usable size (missing, not a number, negative).
std::int64_t WholePixels(const QVariant& value)
{
    bool ok = false;
    const double v = value.toDouble(&ok);
    // Written as a negation so that a NaN, for which any comparison is false, also gives 0. The
    // limit of 0.5 matches the rounding below: 0.4 gives 0, 0.5 gives 1 and 256.4 gives 256.
    if (!ok || !(v >= 0.5)) return 0;
    // Infinity and oversized values must not reach llround, whose result is unspecified out of
    // range. The maximum returned instead is turned down by CreateRequests.
    if (v > static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<std::int64_t>::max();
    return std::llround(v);
}

// The grid of an image `width` x `height` pixels over the bounds: the
// top left corner, then a pixel's width and (negative) height, the
// bounds shared evenly among the pixels. Its geotransform, and the boxes
// that its pieces are asked for.
std::array<double, 6> PixelGrid(double left, double right, double top, double bottom, std::int64_t width,
                                std::int64_t height)
{
    // Bounds 0 to 100 across and 50 down to 0 over 200 x 100 pixels give {0, 0.5, 0, 50, 0, -0.5};
    // pixel column 20 then starts at 0 + 20 * 0.5 = 10. Width and height are divisors, so callers
    // check that they are at least 1.
    return {left, (right - left) / static_cast<double>(width), 0.0,
            top,  0.0,                                         -(top - bottom) / static_cast<double>(height)};
}

}  // namespace

// Cuts the area into pieces of at most kPieceSize a side, row by row from the top left, and
// numbers them from 0. Throws for an empty area, which the user can cause by the rectangle chosen,
// and for one beyond the range of int, so the casts to int below cannot overflow.
std::deque<QVariantMap> CreateRequests(const QVariantMap& mapInfo, double scale)
{
    const std::int64_t width = WholePixels(mapInfo.value(QStringLiteral("width")));
    const std::int64_t height = WholePixels(mapInfo.value(QStringLiteral("height")));
    if (width < 1 || height < 1)
        throw Exception(kDownloadSource, __LINE__, u"Bounding box was empty, please choose a non-empty rectangle.");
    // No image on disk is this large; the pieces would not fit in memory.
    if (width > std::numeric_limits<int>::max() || height > std::numeric_limits<int>::max())
        ThrowInternal(kDownloadSource, __LINE__, u"The area is larger than any image.");
    const QVariantMap bounds = mapInfo.value(QStringLiteral("bounds")).toMap();
    const QVariantMap origin{{QStringLiteral("longitude"), bounds.value(QStringLiteral("left")).toDouble()},
                             {QStringLiteral("latitude"), bounds.value(QStringLiteral("top")).toDouble()}};
    const auto side = [&bounds](const char* name) { return bounds.value(QLatin1String(name)).toDouble(); };
    const std::array<double, 6> grid =
        PixelGrid(side("left"), side("right"), side("top"), side("bottom"), width, height);
    // Division rounded up: a side of exactly kPieceSize gives 1 piece, and one pixel more gives (2
    // * kPieceSize) / kPieceSize = 2.
    const auto count = [](std::int64_t side) { return std::max<std::int64_t>(1, (side + kPieceSize - 1) / kPieceSize); };
    const auto total = static_cast<quint64>(count(width) * count(height));
    std::deque<QVariantMap> requests;
    int number = 0;
    for (std::int64_t y = 0; y < height; y += kPieceSize) {
        for (std::int64_t x = 0; x < width; x += kPieceSize) {
            // The last column and row are cut at the image's edge. Elsewhere this value equals the
            // x of the next piece, and as both box edges come from the same formula, neighbours
            // meet without gap or overlap.
            const std::int64_t right = std::min<std::int64_t>(width, x + kPieceSize);
            const std::int64_t bottom = std::min<std::int64_t>(height, y + kPieceSize);
            // The piece's pixels in the image's grid, so that each piece is
            // drawn where the geotransform places it.
            const QVariantMap box{{QStringLiteral("left"), grid[0] + static_cast<double>(x) * grid[1]},
                                  {QStringLiteral("top"), grid[3] + static_cast<double>(y) * grid[5]},
                                  {QStringLiteral("right"), grid[0] + static_cast<double>(right) * grid[1]},
                                  {QStringLiteral("bottom"), grid[3] + static_cast<double>(bottom) * grid[5]}};
            const QVariantMap image{{QStringLiteral("x"), static_cast<int>(x)},
                                    {QStringLiteral("y"), static_cast<int>(y)},
                                    {QStringLiteral("width"), static_cast<int>(std::min<std::int64_t>(width - x, kPieceSize))},
                                    {QStringLiteral("height"), static_cast<int>(std::min<std::int64_t>(height - y, kPieceSize))}};
            requests.push_back(QVariantMap{{QStringLiteral("image"), image},
                                           {QStringLiteral("reqNum"), number++},
                                           {QStringLiteral("totalReq"), total},
                                           {QStringLiteral("scale"), scale},
                                           {QStringLiteral("origin"), origin},
                                           {QStringLiteral("box"), box}});
        }
    }
    // The loops must yield as many pieces as the formula announced in totalReq, since the progress
    // is computed from that number.
    if (requests.size() != total) ThrowInternal(kDownloadSource, __LINE__);
    return requests;
}

// Turns the state in which a download ended into a return or an exception. It takes an int, so a
// value outside the enumeration is possible and ends in the internal error at the bottom.
void ThrowForFinalState(int state, const std::exception_ptr& failure)
{
    switch (static_cast<DownloadState>(state)) {
    case DownloadState::Idle:
    case DownloadState::Done:
    case DownloadState::Running:
        return;
    case DownloadState::Cancelled:
    case DownloadState::ScriptError:
        // A script error ends as an abort because OnError has already reported it. There is no
        // break, so ThrowAbort must not return, or control would run on into the next case.
        ThrowAbort(kDownloadSource, __LINE__);
    case DownloadState::ImageTooBig:
        throw QImageTooBig(kDownloadSource, __LINE__, kImageTooBigText);
    case DownloadState::Failed:
        // Rethrowing a null exception_ptr is undefined behaviour, hence the check.
        if (!failure) ThrowInternal(kDownloadSource, __LINE__);
        std::rethrow_exception(failure);
    }
    ThrowInternal(kDownloadSource, __LINE__);
}

// Connects the page's script to this object. The page, the map information and the bitmap are
// borrowed through plain pointers and must outlive it; the bitmap must already be open, and the
// page must have a view, whose background is made transparent here.
Downloader::Downloader(QWebPage* page, std::shared_ptr<Progress> progress, double scale, QVariantMap* mapInfo,
                       std::unique_ptr<vtio::BitmapFileWriter>* bitmap)
    : m_page(page), m_progress(std::move(progress)), m_scale(scale), m_bitmap(bitmap), m_mapInfo(mapInfo)
{
    setObjectName(QStringLiteral("Downloader"));
    if (!m_bitmap || !*m_bitmap || !(*m_bitmap)->IsOpen()) ThrowInternal(kDownloadSource, __LINE__);
    if (!m_page || !m_page->view()) ThrowInternal(kDownloadSource, __LINE__);
    // Where the server draws nothing the pieces stay transparent.
    m_page->view()->setStyleSheet(QStringLiteral("background:transparent;"));
    QWebFrame* frame = m_page->currentFrame();
    if (!frame) ThrowInternal(kDownloadSource, __LINE__);
    // The object must be in the page before the startup script below, which uses it by name. With
    // QtOwnership the script engine's garbage collector does not delete it; its lifetime stays
    // with the C++ code.
    frame->addToJavaScriptWindowObject(kDownloaderName, this, QWebFrame::QtOwnership);
    const QVariant started = EvaluateWithHandler(frame,
                                                 QStringLiteral("console.log(\"Downloader startup script\", downloader);\n"
                                                                "downloader.RequestMap.connect(requestMap);\n"
                                                                "downloadGlobals.TILE_IMAGE_WAIT_MS = %1;\n"
                                                                "downloadGlobals.TILE_IMAGE_WAIT_RETRIES = %2;\n"
                                                                "downloadGlobals.TILE_IMAGE_WAIT_FINAL_DRAW_MS = %3;\n")
                                                     .arg(50)
                                                     .arg(200)
                                                     .arg(500),
                                                 kDownloaderName, kOnError);
    if (!started.toBool()) ThrowInternal(kDownloadSource, __LINE__);
}

// Undoes the script connection so that the page does not go on calling a dead object. Errors go to
// the console here, not to OnError, because the script itself sets downloader to null.
Downloader::~Downloader()
{
    try {
        if (QWebFrame* frame = m_page->currentFrame()) {
            EvaluateWithHandler(frame,
                                QStringLiteral("console.log(\"Downloader shutdown script\");\n"
                                               "downloader.RequestMap.disconnect(requestMap);\n"
                                               "downloader = null;\n"),
                                QStringLiteral("console"), QStringLiteral("error"));
        }
    } catch (...) {
        // An exception leaving a destructor would end the program, so it is reported instead.
        ReportCurrentException(nullptr);
    }
}

void Downloader::Run()
{
    // Set before the first request goes out: StoreResponse ignores answers in any other state, and
    // an answer may come while the signal is still being sent.
    m_state = DownloadState::Running;
    GetUserBounds();
    PostNextRequest();
    Wait();
}

// Asks again for pieces that an earlier run got incomplete. The requests keep their number, box
// and place in the image and gain just the "retry" round, so the new pixels land over the old
// ones. GetUserBounds is not run again, which leaves the map information as it was. The queue must
// be empty beforehand and the new list must not be.
void Downloader::RunAgain(std::deque<QVariantMap> requests, int round)
{
    if (requests.empty() || !m_requests.empty()) ThrowInternal(kDownloadSource, __LINE__);
    for (QVariantMap& request : requests) request[QStringLiteral("retry")] = round;
    // A count above 0 makes StoreResponse measure progress by the pieces of this round.
    m_againCount = static_cast<qint64>(requests.size());
    m_againStored = 0;
    m_requests = std::move(requests);
    m_state = DownloadState::Running;
    PostNextRequest();
    Wait();
}

// The slots run inside processEvents and change m_state there, so the condition is tested again
// after each batch of events. A cancel wins even when the last piece was stored in the same batch.
void Downloader::Wait()
{
    QProgressDialog* dialog = m_progress->Dialog();
    // Sleeps until the page, the network or the operator has something to say.
    while (m_state == DownloadState::Running && !dialog->wasCanceled())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (dialog->wasCanceled()) ThrowAbort(kDownloadSource, __LINE__);
    ThrowForFinalState(static_cast<int>(m_state), m_failure);
}

// Asks the page for the area's size at the chosen scale and then for its bounds, merges both into
// the caller's map and fills the queue from it. A size that is no map means that the page has no
// area to offer, which is told to the user as a missing requirement.
void Downloader::GetUserBounds()
{
    if (!m_requests.empty()) ThrowInternal(kDownloadSource, __LINE__);
    QWebFrame* frame = m_page->currentFrame();
    const QVariant size = EvaluateWithHandler(frame, MakeUserBoundsSizeScript(m_scale), kDownloaderName, kOnError);
    if (size.type() != QVariant::Map)
        throw MissingRequirement(kDownloadSource, __LINE__, u"Missing boundary, perhaps no layer was loaded?");
    *m_mapInfo = size.toMap();
    // The image on disk was made for this area: a larger one (a page that
    // changed since) would ask for pieces that have no place in it.
    const vtio::BitmapFileWriter& bitmap = **m_bitmap;
    if (WholePixels(m_mapInfo->value(QStringLiteral("width"))) > bitmap.GetWidth() ||
        WholePixels(m_mapInfo->value(QStringLiteral("height"))) > bitmap.GetHeight())
        ThrowInternal(kDownloadSource, __LINE__, u"The area is larger than the image made for it.");
    const QVariantMap bounds =
        EvaluateWithHandler(frame, QStringLiteral("getUserBounds();"), kDownloaderName, kOnError).toMap();
    (*m_mapInfo)[QStringLiteral("bounds")] = bounds.value(QStringLiteral("bounds"));
    (*m_mapInfo)[QStringLiteral("boundsLatLon")] = bounds.value(QStringLiteral("boundsLatLon"));
    // Built in a local first, so that an exception leaves m_requests empty.
    std::deque<QVariantMap> requests = CreateRequests(*m_mapInfo, m_scale);
    if (requests.empty()) ThrowInternal(kDownloadSource, __LINE__);
    m_requests = std::move(requests);
}

void Downloader::PostNextRequest()
{
    if (m_requests.empty()) ThrowInternal(kDownloadSource, __LINE__);
    const QVariantMap request = m_requests.front();
    const QVariantMap image = request.value(QStringLiteral("image")).toMap();
    // The viewport takes the piece's own size, because StoreResponse makes its picture as large as
    // the viewport. A narrower piece at the right edge thus gets a narrower page.
    const QSize viewport(std::min(image.value(QStringLiteral("width")).toInt(), kPieceSize),
                         std::min(image.value(QStringLiteral("height")).toInt(), kPieceSize));
    if (m_page->viewportSize() != viewport) m_page->setViewportSize(viewport);
    // Taken off the queue before the signal: if the answer comes during the emit, StoreResponse
    // looks at the queue and posts the next piece, which would otherwise be this one again.
    m_requests.pop_front();
    emit RequestMap(request);
}

// Call it from a catch block alone; elsewhere current_exception() is null, and ThrowForFinalState
// would report an internal error in place of the cause.
void Downloader::Fail()
{
    m_failure = std::current_exception();
    m_state = DownloadState::Failed;
}

// Handles errors from the page's scripts. It is called from inside the event loop, so its own
// exceptions are stored for Wait and do not pass through the script engine.
void Downloader::OnError(const QVariantMap& error)
{
    try {
        ReportJSError(error, m_errorUrls, nullptr);
        m_state = DownloadState::ScriptError;
    } catch (...) {
        Fail();
    }
}

void Downloader::OnMapResponse(const QVariantMap& response)
{
    try {
        StoreResponse(response);
    } catch (...) {
        Fail();
    }
}

// Renders the page as it stands now, copies the pixels to the request's place in the bitmap, and
// then either posts the next request or marks the download done. The request comes back inside the
// response, so no record of the current piece is kept here.
void Downloader::StoreResponse(const QVariantMap& response)
{
    // A late answer after the end changes nothing.
    if (m_state != DownloadState::Running) return;
    Log(8, QStringLiteral("src/Download.cpp(%1): piece drawn at %2")
               .arg(__LINE__)
               .arg(QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"))));
    QImage picture(m_page->viewportSize(), QImage::Format_ARGB32);
    // A QImage is null when its memory cannot be had. The state carries this to Wait, which throws
    // QImageTooBig.
    if (picture.isNull()) {
        m_state = DownloadState::ImageTooBig;
        return;
    }
    {
        // A new QImage holds uninitialised memory, so it is cleared first; the mode must then go
        // back to SourceOver, or the page would be drawn in clear mode. The block ends the painter
        // before the pixels are read.
        QPainter painter(&picture);
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillRect(picture.rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        m_page->currentFrame()->render(&painter);
    }
    const QVariantMap request = response.value(QStringLiteral("request")).toMap();
    const int number = request.value(QStringLiteral("reqNum")).toInt();
    const qint64 total = request.value(QStringLiteral("totalReq")).toLongLong();
    // A response without a usable request gives 0 here, and the total is a divisor below.
    if (total < 1) ThrowInternal(kDownloadSource, __LINE__);
    m_totalPieces = total;
    // In the first run piece 0 of 4 gives 0.25 and piece 3 gives 1. In a repeat the numbers may be
    // scattered, such as 2 and 9 of 12, so the stored pieces are counted instead: 0.5, then 1.
    m_progress->ProgressProportion(m_againCount > 0 ? static_cast<double>(++m_againStored) / static_cast<double>(m_againCount)
                                                    : static_cast<double>(number + 1) / static_cast<double>(total));

    vtio::BitmapFileWriter& bitmap = **m_bitmap;
    const QVariantMap image = request.value(QStringLiteral("image")).toMap();
    const int x = std::clamp(image.value(QStringLiteral("x")).toInt(), 0, bitmap.GetWidth());
    const int y = std::clamp(image.value(QStringLiteral("y")).toInt(), 0, bitmap.GetHeight());
    // The picture is no larger than the viewport, whatever the request says.
    const int width = std::min(image.value(QStringLiteral("width")).toInt(), picture.width());
    const int height = std::min(image.value(QStringLiteral("height")).toInt(), picture.height());
    shr::GString error;
    if (!bitmap.StoreRegion(picture.constBits(), picture.bytesPerLine(), x, y, width, height, error))
        throw Exception(kDownloadSource, __LINE__, error);
    // An incomplete piece is in the image already; it is also noted so that DownloadMap can offer
    // to fetch it again.
    if (response.value(QStringLiteral("partial")).toBool()) {
        m_partialRequests.push_back(request);
        Log(shr::LOG_ERROR, QStringLiteral("Piece %1 of %2 was stored before all its tiles had come.").arg(number + 1).arg(total));
    }
    if (!m_requests.empty()) PostNextRequest();
    else m_state = DownloadState::Done;
}

// Runs the download and returns the map information that GeoreferenceDownload needs. Without a
// current layer, or when the user discards an incomplete result, it ends in an abort.
QVariantMap DownloadMap(QWidget* dialog, QWebPage* page, const QString& layerText, double scale,
                        std::unique_ptr<vtio::BitmapFileWriter>& bitmap)
{
    if (!page || !page->currentFrame()) ThrowInternal(kDownloadSource, __LINE__);
    const QVariantMap layer = EvaluateJavaScript(page->currentFrame(), QStringLiteral("getCurrentLayer();")).toMap();
    if (layer.isEmpty()) ThrowAbort(kDownloadSource, __LINE__);
    const auto newProgress = [&] {
        auto progress = std::make_shared<Progress>(dialog);
        progress->ProgressStart(u"Downloading Map...", 0, 100);
        progress->ProgressMessage(QStringToGString(layerText));
        return progress;
    };
    QVariantMap mapInfo;
    std::deque<QVariantMap> partial;
    qint64 total = 0;
    {
        // The inner block destroys this Downloader before another is made. Its destructor sets the
        // page's downloader to null, which would wipe out a successor already registered under
        // that name.
        Downloader downloader(page, newProgress(), scale, &mapInfo, &bitmap);
        downloader.Run();
        partial = downloader.PartialRequests();
        total = downloader.TotalPieces();
    }
    // Pieces whose tiles did not all come in time: the user keeps the
    // image with its transparent holes, has those pieces asked for again,
    // or lets the whole download go.
    for (int round = 1; !partial.empty(); ++round) {
        const QString text = QStringLiteral("The server did not deliver %1 of the %2 pieces completely in time: their "
                                            "missing parts are transparent in the image.")
                                 .arg(partial.size())
                                 .arg(total);
        // Keep returns with the holes in place, and Discard leaves by exception. After TryAgain
        // the loop goes on with what is still incomplete: 3 pieces may become 1 for round 2, and
        // an empty list ends it.
        switch (AskAboutIncompleteDownload(text, dialog)) {
        case IncompleteDownload::Keep: return mapInfo;
        case IncompleteDownload::Discard: ThrowAbort(kDownloadSource, __LINE__);
        case IncompleteDownload::TryAgain: break;
        }
        Downloader again(page, newProgress(), scale, &mapInfo, &bitmap);
        again.RunAgain(std::move(partial), round);
        partial = again.PartialRequests();
    }
    return mapInfo;
}

// Writes the geotransform and the coordinate system into the bitmap. A bound that is missing, not
// a number or infinite is refused, since it would give a meaningless position without any other
// sign.
void GeoreferenceDownload(vtio::BitmapFileWriter& bitmap, const QVariantMap& layer, const QVariantMap& mapInfo)
{
    const QVariantMap bounds = mapInfo.value(QStringLiteral("bounds")).toMap();
    double sides[4];
    const char* names[4] = {"left", "right", "top", "bottom"};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        sides[i] = bounds.value(QLatin1String(names[i])).toDouble(&ok);
        if (!ok || !std::isfinite(sides[i])) ThrowInternal(kDownloadSource, __LINE__, u"The download's bounds are not numbers.");
    }
    if (bitmap.GetWidth() < 1 || bitmap.GetHeight() < 1) ThrowInternal(kDownloadSource, __LINE__);
    const std::array<double, 6> transform =
        PixelGrid(sides[0], sides[1], sides[2], sides[3], bitmap.GetWidth(), bitmap.GetHeight());
    const QVariantMap projection = layer.value(QStringLiteral("projection")).toMap();
    // A layer without a projection code counts as EPSG:4326. The aliases below are matched
    // exactly, for instance EPSG:900913 becomes EPSG:3857; other codes are passed on unchanged.
    QString code = projection.value(QStringLiteral("projCode"), QStringLiteral("EPSG:4326")).toString();
    // The names that map services give the same two systems.
    if (code == QLatin1String("CRS:84")) code = QStringLiteral("OGC:CRS84");
    else if (code == QLatin1String("EPSG:900913") || code == QLatin1String("EPSG:102113") ||
             code == QLatin1String("EPSG:102100"))
        code = QStringLiteral("EPSG:3857");
    shr::GString error;
    if (!bitmap.SetGeoreference(transform.data(), QStringToGString(code), error)) throw Exception(kDownloadSource, __LINE__, error);
}

void SaveStandAloneImage(vtio::BitmapFileWriter& bitmap)
{
    // The temporary file serves to reserve a unique name. Automatic removal is off so that the
    // image outlives this object, and the file is closed before SavePng writes to it by path. If
    // that fails, the reserved file is removed again.
    QTemporaryFile file(QDir(QDir::tempPath()).filePath(QStringLiteral("Corla-XXXXXX.png")));
    file.setAutoRemove(false);
    if (!file.open()) throw Exception(kDownloadSource, __LINE__, QStringToGString(file.errorString()));
    const QString path = file.fileName();
    file.close();
    shr::GString error;
    if (!bitmap.SavePng(QStringToGString(path), error)) {
        QFile::remove(path);
        throw Exception(kDownloadSource, __LINE__, error);
    }
}

}  // namespace corla
