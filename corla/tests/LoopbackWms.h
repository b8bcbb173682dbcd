// A real map server on the loopback interface for Corla's tests: MapServer
// (mapserv as CGI) behind a small python3 HTTP server, serving a grey-ramp
// GeoTIFF and a road shapefile made for the run, plus the static answers
// of tests/data/wms and a few hostile ones. The same answers come over TLS
// on a second port, with a certificate for 127.0.0.1 from a test CA made by
// openssl for the run (trusted only where a test adds CaFile() to its
// SSL configuration). One server serves the whole test program; it starts
// on first use.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace corla_test {

class LoopbackWms {
public:
    // The running server; a failed start leaves Error() set.
    static LoopbackWms& Shared();
    ~LoopbackWms();

    const QString& Error() const { return m_error; }
    // "http://127.0.0.1:<port>"
    QString Base() const;
    // "https://127.0.0.1:<port>": the same server over TLS.
    QString TlsBase() const;
    // The test CA's certificate (PEM).
    QString CaFile() const;
    // MapServer with the map file "corla" (layers "grey", "roads", "it's"
    // and "broken" in EPSG:4326, EPSG:3857 and, for "it's", CRS:84; the
    // data of "broken" is missing) or "merc"
    // (layer "grey" in EPSG:3857 only, and "checker", a checkerboard of
    // 2,500 m cells in EPSG:3857 from 900,000 to 2,300,000 east and from
    // 4,800,000 to 5,700,000 north). The address ends with the map
    // parameter; a WMS client appends its own query items.
    QString MapServerUrl(const QString& map = QStringLiteral("corla")) const;
    // A file of tests/data/wms, whatever query follows.
    QString StaticUrl(const QString& name) const;
    // 65 MiB of capabilities without a length.
    QString BigUrl() const;
    // An answer with the HTTP status and a short text.
    QString StatusUrl(int status) const;
    // The next map request for a picture `width` pixels wide is never answered.
    void StallNextMap(int width) const;
    // The next `after` map requests are answered, every later one fails
    // ("exception": a WMS service exception; "drop": the connection closes
    // unanswered) until the next call; "none" serves them all again.
    void FailMaps(int after, const QString& how) const;
    // Every later map answer is held `ms` milliseconds (0: none).
    void DelayMaps(int ms) const;
    // A loopback address where nothing listens.
    static QString ClosedUrl();

    // The body of a GET (empty on failure), with the reply's content type.
    static QByteArray Get(const QString& url, QString* contentType = nullptr);

private:
    LoopbackWms();
    bool Prepare();
    bool Run(const QString& program, const QStringList& arguments);

    QTemporaryDir m_dir;
    QProcess m_server;
    int m_port = 0;
    int m_tlsPort = 0;
    QString m_error;
};

}  // namespace corla_test
