/*
 * Fills a temporary folder with generated rasters, a road shapefile, two map files and a test
 * certificate, then runs a Python server over it. The order matters: Prepare() must have filled
 * the folder before the process starts, because the process is handed the folder and the key files
 * as arguments and answers with its two ports. Failures throw nothing; they leave a text in
 * m_error. The URL methods join a port with a path, while the control methods send a blocking GET
 * that changes how the server answers later requests.
 */
#include "LoopbackWms.h"

#include "CorlaTestSupport.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTimer>

namespace corla_test {
namespace {

// Grey levels rising by one per 5-degree cell to the east and to the north:
// neighbouring pixels of any rendering differ by a level or two at most.
QByteArray GreyRampGrid()
{
    // 72 columns and 36 rows of 5 degrees make 360 by 180 degrees, so the grid covers the whole
    // globe from its lower left corner.
    QByteArray grid = "ncols 72\nnrows 36\nxllcorner -180\nyllcorner -90\ncellsize 5\n";
    for (int row = 0; row < 36; ++row) {
        // Rows of an ASCII grid run from north to south, hence 35 - row. Levels go from 60 in the
        // south-west to 60 + 71 + 35 = 166 in the north-east, which fits the Byte type that
        // Prepare() converts to.
        for (int col = 0; col < 72; ++col) grid += QByteArray::number(60 + col + (35 - row)) + (col < 71 ? " " : "\n");
    }
    return grid;
}

// Spherical Mercator cells of 2,500 m from (900 km, 4,800 km) to (2,300 km,
// 5,700 km) in a checkerboard of dark and light levels that also vary from
// cell to cell: a picture of it shows where each of its pixels lies to a
// fraction of a cell.
QByteArray CheckerGrid()
{
    QByteArray grid = "ncols 560\nnrows 360\nxllcorner 900000\nyllcorner 4800000\ncellsize 2500\n";
    for (int row = 0; row < 360; ++row) {
        // Dark cells get 40 to 89 and light ones 190 to 239, so the two never overlap and both fit
        // a byte. Row 1, column 2 is light: 150 + 40 + (14 + 13) % 50 = 217.
        for (int col = 0; col < 560; ++col)
            grid += QByteArray::number(((row + col) % 2) * 150 + 40 + (col * 7 + row * 13) % 50) + (col < 559 ? " " : "\n");
    }
    return grid;
}

// Builds the text of one map file. Data paths are absolute under dir, and a name other than "merc"
// gets the map in degrees.
QByteArray MapFile(const QString& dir, const QString& name)
{
    const bool merc = name == QLatin1String("merc");
    const QByteArray d = dir.toUtf8();
    QByteArray text = "MAP\n  NAME \"" + name.toUtf8() + "\"\n";
    if (merc)
        text += "  EXTENT -20037508 -20037508 20037508 20037508\n  PROJECTION \"init=epsg:3857\" END\n";
    else
        text += "  EXTENT -180 -90 180 90\n  PROJECTION \"init=epsg:4326\" END\n";
    text += "  SIZE 256 256\n  WEB\n    METADATA\n"
            "      \"wms_title\" \"Corla test server\"\n"
            "      \"wms_abstract\" \"Grey levels and roads.\"\n"
            "      \"wms_srs\" \"" + QByteArray(merc ? "EPSG:3857" : "EPSG:4326 EPSG:3857") + "\"\n"
            "      \"wms_enable_request\" \"*\"\n    END\n  END\n";
    // The extra text lands inside the layer's METADATA block, so a layer can name its own wms_srs
    // there. Layers made here share grey.tif, whose data is in degrees even in the "merc" map,
    // where it has to be reprojected for each picture.
    auto raster = [&](const QByteArray& layer, const QByteArray& title, const QByteArray& extra) {
        return "  LAYER\n    NAME \"" + layer + "\"\n    TYPE RASTER\n    STATUS ON\n    DATA \"" + d + "/grey.tif\"\n"
               "    PROJECTION \"init=epsg:4326\" END\n    METADATA\n      \"wms_title\" \"" + title + "\"\n"
               "      \"wms_abstract\" \"Grey levels rising to the north-east.\"\n" + extra + "    END\n  END\n";
    };
    text += raster("grey", "Grey ramp", merc ? "      \"wms_srs\" \"EPSG:3857\"\n" : "");
    if (merc) {
        text += "  LAYER\n    NAME \"checker\"\n    TYPE RASTER\n    STATUS ON\n    DATA \"" + d + "/checker.tif\"\n"
                "    PROJECTION \"init=epsg:3857\" END\n    METADATA\n      \"wms_title\" \"Checkerboard\"\n"
                "      \"wms_srs\" \"EPSG:3857\"\n    END\n  END\n";
    }
    if (!merc) {
        text += "  LAYER\n    NAME \"roads\"\n    TYPE LINE\n    STATUS ON\n    DATA \"" + d + "/roads\"\n"
                "    PROJECTION \"init=epsg:4326\" END\n    METADATA\n      \"wms_title\" \"Roads\"\n"
                "      \"wms_abstract\" \"Two roads.\"\n    END\n"
                "    CLASS\n      STYLE COLOR 200 0 0 WIDTH 2 END\n    END\n  END\n";
        text += raster("it's", "Quoted grey", "      \"wms_srs\" \"CRS:84\"\n");
        // Listed, but its data is missing: every GetMap of it is refused.
        text += "  LAYER\n    NAME \"broken\"\n    TYPE RASTER\n    STATUS ON\n    DATA \"" + d + "/missing.tif\"\n"
                "    PROJECTION \"init=epsg:4326\" END\n    METADATA\n      \"wms_title\" \"Broken\"\n    END\n  END\n";
    }
    return text + "END\n";
}

bool WriteFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    // A short write counts as a failure too. The file is closed when it goes out of scope on
    // return.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

}  // namespace

LoopbackWms& LoopbackWms::Shared()
{
    // Built on the first call and destroyed at program exit, where the destructor stops the
    // process. A failed start is not tried again: later callers get the same object with the same
    // Error().
    static LoopbackWms server;
    return server;
}

LoopbackWms::LoopbackWms()
{
    EnsureGui();
    if (!m_dir.isValid()) {
        m_error = "no temporary folder";
        return;
    }
    if (!Prepare()) return;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The environment has to be set before start(), which hands it to the process. It names the
    // configuration file that Prepare() writes last.
    env.insert(QStringLiteral("MAPSERVER_CONFIG_FILE"), m_dir.filePath(QStringLiteral("mapserver.conf")));
    m_server.setProcessEnvironment(env);
    // Standard error goes straight to the test program's own, which leaves standard output to the
    // port lines read below.
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral(CORLA_LOOPBACK_WMS), m_dir.path(), m_dir.filePath(QStringLiteral("server.pem")),
                    m_dir.filePath(QStringLiteral("server.key"))});
    // Output may arrive in pieces, so this waits until a whole line is there, up to 20 seconds for
    // each piece. A timeout, an ended process or a line that is no number gives 0, which the check
    // below treats as failure.
    auto readPort = [this] {
        while (!m_server.canReadLine())
            if (!m_server.waitForReadyRead(20000)) return 0;
        return m_server.readLine().trimmed().toInt();
    };
    if (!m_server.waitForStarted(10000)) {
        m_error = "the loopback server did not start";
        return;
    }
    // The order of the two reads is part of the protocol with the server: it prints the plain port
    // first and the TLS port second.
    m_port = readPort();
    m_tlsPort = readPort();
    if (m_port <= 0 || m_tlsPort <= 0) m_error = "the loopback server named no port";
}

LoopbackWms::~LoopbackWms()
{
    // The process is ended before the members go. As m_server is declared after m_dir it is also
    // destroyed first, so the folder is removed only after the process that serves it.
    if (m_server.state() != QProcess::NotRunning) {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
}

bool LoopbackWms::Run(const QString& program, const QStringList& arguments)
{
    // Merging the channels puts what a tool writes to standard error into the text kept in
    // m_error.
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // waitForFinished() also returns false when the program could not be started, so a missing
    // tool ends below with its name and no output.
    if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    m_error = program + ": " + QString::fromLocal8Bit(process.readAll());
    return false;
}

// Lays out the folder step by step and stops at the first failure with m_error set. Later steps
// use files of earlier ones, so their order matters.
bool LoopbackWms::Prepare()
{
    const QDir dir(m_dir.path());
    // The CGI programs run as "nobody" when the tests run as root.
    QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::ReadOther | QFile::ExeOther |
                                          QFile::ReadGroup | QFile::ExeGroup);
    // Symbolic links bring the mapserv program and the static answers into the served folder
    // without copying them. A link fails if its name already exists, which a fresh temporary
    // folder rules out.
    if (!dir.mkpath(QStringLiteral("cgi-bin")) ||
        !QFile::link(QStringLiteral("/usr/lib/cgi-bin/mapserv"), dir.filePath(QStringLiteral("cgi-bin/mapserv"))) ||
        !QFile::link(QStringLiteral(CORLA_TEST_DATA_DIR "/wms"), dir.filePath(QStringLiteral("static")))) {
        m_error = "cannot lay out the served folder";
        return false;
    }
    const QString grid = dir.filePath(QStringLiteral("grey.asc"));
    // The chain stops at the first step that fails, so each conversion runs only once its input is
    // written. The .asc header names no coordinate system, hence -a_srs. Run() leaves its own
    // error text but WriteFile() does not, so the general message is used only while m_error is
    // still empty.
    if (!WriteFile(grid, GreyRampGrid()) ||
        !Run(QStringLiteral("gdal_translate"), {"-q", "-ot", "Byte", "-a_srs", "EPSG:4326", "-of", "GTiff", grid,
                                                 dir.filePath(QStringLiteral("grey.tif"))}) ||
        !WriteFile(dir.filePath(QStringLiteral("checker.asc")), CheckerGrid()) ||
        !Run(QStringLiteral("gdal_translate"), {"-q", "-ot", "Byte", "-a_srs", "EPSG:3857", "-of", "GTiff",
                                                 dir.filePath(QStringLiteral("checker.asc")),
                                                 dir.filePath(QStringLiteral("checker.tif"))}) ||
        !Run(QStringLiteral("ogr2ogr"), {"-f", "ESRI Shapefile", dir.filePath(QStringLiteral("roads.shp")),
                                          QStringLiteral(CORLA_TEST_DATA_DIR "/roads.geojson")}))
        return m_error.isEmpty() ? (m_error = "cannot write the grid", false) : false;
    // The names must be lower-case letters only, or the pattern written to mapserver.conf below
    // would not let them through.
    for (const QString& name : {QStringLiteral("corla"), QStringLiteral("merc")}) {
        if (!WriteFile(dir.filePath(name + ".map"), MapFile(dir.path(), name))) {
            m_error = "cannot write the map file";
            return false;
        }
    }
    // A test CA and its certificate for 127.0.0.1.
    const QString ca = dir.filePath(QStringLiteral("ca.pem")), caKey = dir.filePath(QStringLiteral("ca.key"));
    const QString request = dir.filePath(QStringLiteral("server.csr")), ext = dir.filePath(QStringLiteral("server.ext"));
    // Shared by both key requests. -nodes leaves the keys without a passphrase, so neither openssl
    // nor the server stops to ask for one.
    const QStringList ecKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    if (!WriteFile(ext, "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n") ||
        !Run(QStringLiteral("openssl"), QStringList{"req", "-x509"} + ecKey +
                                            QStringList{"-keyout", caKey, "-out", ca, "-days", "2", "-subj", "/CN=Corla Test CA"}) ||
        !Run(QStringLiteral("openssl"), QStringList{"req"} + ecKey +
                                            QStringList{"-keyout", dir.filePath(QStringLiteral("server.key")), "-out",
                                                        request, "-subj", "/CN=127.0.0.1"}) ||
        !Run(QStringLiteral("openssl"), {"x509", "-req", "-in", request, "-CA", ca, "-CAkey", caKey, "-CAcreateserial",
                                         "-out", dir.filePath(QStringLiteral("server.pem")), "-days", "2", "-extfile", ext}))
        return m_error.isEmpty() ? (m_error = "cannot write the test certificates", false) : false;
    // MapServer opens only the map files that its configuration allows.
    const QByteArray config =
        "CONFIG\n  ENV\n    MS_MAP_PATTERN \"^" + dir.path().toUtf8() + "/[a-z]+[.]map$\"\n  END\nEND\n";
    // With the folder /tmp/x the pattern is ^/tmp/x/[a-z]+[.]map$, which matches /tmp/x/corla.map
    // and /tmp/x/merc.map.
    if (!WriteFile(dir.filePath(QStringLiteral("mapserver.conf")), config)) {
        m_error = "cannot write the MapServer configuration";
        return false;
    }
    return true;
}

// The port is 0 after a failed start, so the address means something only while Error() is empty.
QString LoopbackWms::Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

QString LoopbackWms::TlsBase() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_tlsPort); }

QString LoopbackWms::CaFile() const { return m_dir.filePath(QStringLiteral("ca.pem")); }

QString LoopbackWms::MapServerUrl(const QString& map) const
{
    // The full path is needed here, since the allowed pattern is anchored at the folder. The map
    // is passed without its ".map" ending.
    return Base() + "/cgi-bin/mapserv?map=" + m_dir.filePath(map + ".map");
}

QString LoopbackWms::StaticUrl(const QString& name) const { return Base() + "/static/" + name; }

QString LoopbackWms::BigUrl() const { return Base() + "/big"; }

// Get() returns once the server has answered, so the setting is sent ahead of the caller's next
// map request. The body of the answer is not used.
void LoopbackWms::StallNextMap(int width) const { Get(Base() + "/stall?width=" + QString::number(width)); }

void LoopbackWms::FailMaps(int after, const QString& how) const
{
    Get(Base() + "/failmaps?after=" + QString::number(after) + "&how=" + how);
}

void LoopbackWms::DelayMaps(int ms) const { Get(Base() + "/delaymaps?ms=" + QString::number(ms)); }

QString LoopbackWms::StatusUrl(int status) const { return Base() + "/status/" + QString::number(status); }

QString LoopbackWms::ClosedUrl()
{
    // A port that was free a moment ago.
    QTcpServer probe;
    // Port 0 lets the system pick a free one. It has to be read before close(), after which
    // serverPort() gives 0.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1/wms").arg(port);
}

// Turns an asynchronous request into a blocking one with a local event loop. Each call has its own
// manager, so no connection, cookie or cache carries over between calls.
QByteArray LoopbackWms::Get(const QString& url, QString* contentType)
{
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(url)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Ends the wait after 30 seconds; the reply is then unfinished and the body comes back empty.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    // Had the reply finished already, its signal would be past and the loop would sit until the
    // timer.
    if (!reply->isFinished()) loop.exec();
    // An HTTP error status such as 404 sets error() as well, so its text is dropped. The content
    // type below is still passed on in that case.
    const QByteArray body = reply->isFinished() && reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    if (contentType) *contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    reply->deleteLater();
    return body;
}

}  // namespace corla_test
