// The download of the chosen area, piece by piece, on the dialog's preview
// page: the native side cuts the image into pieces of at most 512 x 512
// pixels, asks the page's script (download.js) to show one piece in its
// viewport, waits until the script says it is drawn, renders the page and
// stores the picture into the image on disk at the piece's place.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <set>

class QWebPage;

namespace vtio {
class BitmapFileWriter;
}

namespace corla {

class Progress;

// Where a download stands; its outcome once the wait has ended.
enum class DownloadState : int {
    Idle = 0,         // not started: success
    Done = 1,         // the last piece stored: success
    Running = 2,      // still waiting: success (a cancel leaves the wait earlier)
    Cancelled = 3,    // silent abort
    ScriptError = 4,  // already shown to the operator: silent abort
    ImageTooBig = 5,  // a piece's picture cannot be had
    Failed = 6,       // a call from the page failed: its exception
};

// The side of the pieces.
constexpr int kPieceSize = 512;

// The largest side of an image that Corla downloads, and what it says of a larger one.
constexpr int kMaxImageSide = 32768;
constexpr const char16_t* kImageTooBigText = u"Image dimensions exceeded bounds (32768 on a side).";

// The pieces of the image that mapInfo's "width" and "height" (rounded to
// the nearest integer) give, row by row from the top, each a request
// record: "image" (x, y, width, height), "reqNum", "totalReq", "scale",
// "origin" (the bounds' top left corner as "longitude" and "latitude") and
// "box" (the piece's "left", "top", "right" and "bottom" in the grid that
// the image's geotransform gives: the bounds shared evenly among the
// pixels).
// A side below one pixel is refused with the empty-box message.
std::deque<QVariantMap> CreateRequests(const QVariantMap& mapInfo, double scale);

// Returns for the states that end well, raises the outcome of the others.
void ThrowForFinalState(int state, const std::exception_ptr& failure);

class Downloader : public QObject {
    Q_OBJECT

public:
    // Takes over the page's frame under the name `downloader` and starts
    // the page's side; the bitmap must be open.
    Downloader(QWebPage* page, std::shared_ptr<Progress> progress, double scale, QVariantMap* mapInfo,
               std::unique_ptr<vtio::BitmapFileWriter>* bitmap);
    ~Downloader() override;

    // The whole download; returns only when every piece is stored.
    void Run();
    // The pieces of an earlier download again (their requests as it made
    // them), stored over what it stored of them; `round` tells the page
    // which time they are asked for.
    void RunAgain(std::deque<QVariantMap> requests, int round);
    // The pieces stored although some of their tiles had not come when the
    // wait ran out (their missing parts are transparent), and all pieces.
    int PartialPieces() const { return static_cast<int>(m_partialRequests.size()); }
    const std::deque<QVariantMap>& PartialRequests() const { return m_partialRequests; }
    qint64 TotalPieces() const { return m_totalPieces; }

signals:
    void RequestMap(const QVariantMap& request);

public slots:
    // The page's script error, or the server's report on a tile that failed
    // for good: shown once per failing address, and the download ends.
    void OnError(const QVariantMap& error);
    // The page has drawn the piece of response's "request"; "partial" true
    // when the wait for its tiles ran out first.
    void OnMapResponse(const QVariantMap& response);

private:
    void GetUserBounds();
    void PostNextRequest();
    // Until the last piece is stored, the operator cancels or the page fails.
    void Wait();
    void StoreResponse(const QVariantMap& response);
    void Fail();

    QWebPage* m_page;
    std::shared_ptr<Progress> m_progress;
    DownloadState m_state = DownloadState::Idle;
    double m_scale;
    std::unique_ptr<vtio::BitmapFileWriter>* m_bitmap;
    std::set<QString> m_errorUrls;
    QVariantMap* m_mapInfo;
    std::deque<QVariantMap> m_requests;
    std::exception_ptr m_failure;
    std::deque<QVariantMap> m_partialRequests;
    qint64 m_totalPieces = 0;
    // The pieces asked for again and how many of them are stored.
    qint64 m_againCount = 0, m_againStored = 0;
};

}  // namespace corla
