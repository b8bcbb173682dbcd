// The texts of Corla's hand-over and their checks, and the hand-over
// against a channel served here: the four requests byte for byte, the
// failures, and a server that is not the program named as parent.
#include "CorlaTestSupport.h"
#include "ExportToApp.h"

#include <commonlib/Exception.h>
#include <vtexchange/BitmapFile.h>

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

const QVariantMap kMapInfo{{"bounds", QVariantMap{{"left", -10.5}, {"right", 20}, {"top", 60.25}, {"bottom", 40}}}};
const QVariantMap kWms{{"svc", QVariantMap{{"type", "WMS"}, {"title", "Streets"}, {"url", "https://maps.example/wms"}}},
                       {"projection", QVariantMap{{"projCode", "EPSG:3857"}}}};

// The line of the internal error a call raises, or 0.
int InternalErrorLine(const std::function<void()>& call)
{
    try {
        call();
    } catch (const shr::InternalErrorException& e) {
        EXPECT_EQ(e.module, shr::GString(u"Corla"));
        return e.line;
    }
    return 0;
}

TEST(ExportToApp, MessageTexts)
{
    EXPECT_EQ(corla::MakeLayerTitle(kWms), QStringLiteral("WMS-Streets"));
    EXPECT_EQ(corla::MakeLayerTitle(QVariantMap()), QStringLiteral("Downloaded Layer"));
    EXPECT_EQ(corla::MakeLayerMessage("WMS-Streets", "begin"),
              QStringLiteral("target=import\ntype=layer\nbegin=WMS-Streets\n"));
    const QString bounds = "boundsleft=-10.5\nboundsright=20\nboundstop=60.25\nboundsbottom=40\n";
    EXPECT_EQ(corla::MakeBoundsLines(kMapInfo), bounds);
    EXPECT_EQ(corla::MakeCrsMessage(kWms, kMapInfo, 640, 480),
              "target=import\ntype=crs\n" + bounds + "bitmapWidth=640\nbitmapHeight=480\nwmsProjCode=EPSG:3857\n");
    // A projection without a code is EPSG:4326.
    EXPECT_TRUE(corla::MakeCrsMessage({{"projection", QVariantMap()}}, kMapInfo, 1, 1)
                    .endsWith(QStringLiteral("\nwmsProjCode=EPSG:4326\n")));
    EXPECT_EQ(corla::MakeBitmapMessage("/c/b.tif", kMapInfo, kWms),
              "target=import\ntype=bitmap\n" + bounds +
                  "bitmapFile=/c/b.tif\nVT_LayerTitle=Streets\nVT_DataSource=https://maps.example/wms\n\n");
    // Without a data source the message ends right after the file.
    EXPECT_TRUE(corla::MakeBitmapMessage("/c/b.tif", kMapInfo, QVariantMap()).endsWith(QStringLiteral("\nbitmapFile=/c/b.tif\n")));

    // Each buffer ends with a NUL unit that counts in its length.
    const corla::Bytes buffer = corla::ToMessageBuffer(QStringLiteral("a=\u00e9"));
    EXPECT_EQ(buffer, (corla::Bytes{'a', 0, '=', 0, 0xE9, 0, 0, 0}));
}

TEST(ExportToApp, MissingPartsAreInternalErrors)
{
    QVariantMap noSide = kMapInfo;
    noSide["bounds"] = QVariantMap{{"left", 1}, {"right", 2}, {"top", 3}};
    const struct {
        const char* what;
        std::function<void()> call;
        int line;
    } cases[] = {
        {"empty name", [] { corla::MakeLayerMessage("", "begin"); }, 49},
        {"empty tag", [] { corla::MakeLayerMessage("A", ""); }, 50},
        {"no bounds", [] { corla::MakeBoundsLines(QVariantMap()); }, 62},
        {"a side missing", [&] { corla::MakeBoundsLines(noSide); }, 69},
        {"no file", [] { corla::MakeBitmapMessage("", kMapInfo, kWms); }, 98},
        {"no projection", [] { corla::MakeCrsMessage(QVariantMap(), kMapInfo, 1, 1); }, 118},
    };
    for (const auto& c : cases) EXPECT_EQ(InternalErrorLine(c.call), c.line) << c.what;
}

// The program's side of the channel of process id: each request's bytes
// (after its count) as they arrive, each answered with an empty reply.
class ChannelServer {
public:
    explicit ChannelServer(unsigned id)
    {
        const QString path = QString::fromStdU16String(corla::PipePath(id).str());
        QLocalServer::removeServer(path);
        EXPECT_TRUE(m_server.listen(path)) << m_server.errorString().toStdString();
        QObject::connect(&m_server, &QLocalServer::newConnection, [this] {
            while (QLocalSocket* socket = m_server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    if (buffer->size() < 4) return;
                    const std::uint32_t count = corla::FrameCount(reinterpret_cast<const std::uint8_t*>(buffer->constData()));
                    if (static_cast<std::uint32_t>(buffer->size()) < 4 + count) return;
                    requests.emplace_back(buffer->begin() + 4, buffer->begin() + 4 + count);
                    if (onRequest) onRequest(requests.back());
                    socket->write(QByteArray(4, '\0'));
                    socket->flush();
                });
            }
        });
    }
    std::vector<corla::Bytes> requests;
    // Called with each request before it is answered, as the program handles it.
    std::function<void(const corla::Bytes&)> onRequest;

private:
    QLocalServer m_server;
};

class HandOverTest : public ::testing::Test {
protected:
    void SetUp() override { corla_test::EnsureGui(); }

    // A 64 x 48 image on disk.
    std::unique_ptr<vtio::BitmapFileWriter> Bitmap()
    {
        auto writer = std::make_unique<vtio::BitmapFileWriter>();
        shr::GString error;
        const std::vector<std::uint8_t> pixels(64 * 48 * 4, 0x40);
        EXPECT_TRUE(writer->Create(File(), 64, 48, error) && writer->Write(0, 0, 64, 48, pixels.data(), error))
            << error.ToUtf8();
        return writer;
    }
    shr::GString File() const { return shr::GString::FromUtf8(m_dir.filePath("download.tif").toStdString()); }

    QTemporaryDir m_dir;
};

TEST_F(HandOverTest, FourRequestsReachTheProgramWhichReadsTheImageBeforeItGoes)
{
    const QString bounds = "boundsleft=-10.5\nboundsright=20\nboundstop=60.25\nboundsbottom=40\n";
    const QString file = QString::fromStdU16String(File().str());
    const struct {
        const char* what;
        QVariantMap layer;
        std::vector<QString> texts;
    } cases[] = {
        {"a WMS layer", kWms,
         {"target=import\ntype=layer\nbegin=WMS-Streets\n",
          "target=import\ntype=crs\n" + bounds + "bitmapWidth=64\nbitmapHeight=48\nwmsProjCode=EPSG:3857\n",
          "target=import\ntype=bitmap\n" + bounds + "bitmapFile=" + file +
              "\nVT_LayerTitle=Streets\nVT_DataSource=https://maps.example/wms\n\n",
          "target=import\ntype=layer\nend=WMS-Streets\n"}},
        {"no source, no code", {{"projection", QVariantMap()}},
         {"target=import\ntype=layer\nbegin=Downloaded Layer\n",
          "target=import\ntype=crs\n" + bounds + "bitmapWidth=64\nbitmapHeight=48\nwmsProjCode=EPSG:4326\n",
          "target=import\ntype=bitmap\n" + bounds + "bitmapFile=" + file + "\n",
          "target=import\ntype=layer\nend=Downloaded Layer\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChannelServer server(getpid());
        // The program reads the image while it handles the bitmap request.
        int readPixels = 0;
        server.onRequest = [&](const corla::Bytes& request) {
            const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(request.data()),
                                                    static_cast<int>(request.size() / 2));
            if (!text.contains("type=bitmap\n")) return;
            shr::GString error;
            if (const auto image = vtio::ReadBitmapFile(File(), error)) readPixels = image->GetWidth() * image->GetHeight();
        };
        auto holder = Bitmap();
        corla::ExportToApp(getpid(), c.layer, holder, kMapInfo);
        EXPECT_FALSE(holder);
        ASSERT_EQ(server.requests.size(), c.texts.size());
        for (std::size_t i = 0; i < c.texts.size(); ++i) {
            // UTF-16LE with a NUL unit, counted.
            corla::Bytes expected;
            for (const QChar ch : c.texts[i] + QChar(0)) {
                expected.push_back(static_cast<std::uint8_t>(ch.unicode() & 0xFF));
                expected.push_back(static_cast<std::uint8_t>(ch.unicode() >> 8));
            }
            EXPECT_EQ(server.requests[i], expected) << i;
        }
        // Complete when the program read it, gone from the cache folder after.
        EXPECT_EQ(readPixels, 64 * 48);
        EXPECT_FALSE(QFile::exists(file));
    }
}

TEST_F(HandOverTest, AFailureStopsTheRequestsAndIsRaisedHere)
{
    // Without a projection only "begin" goes out, and the image is not kept.
    {
        ChannelServer server(getpid());
        auto holder = Bitmap();
        EXPECT_EQ(InternalErrorLine([&] { corla::ExportToApp(getpid(), QVariantMap(), holder, kMapInfo); }), 118);
        ASSERT_EQ(server.requests.size(), 1u);
        EXPECT_FALSE(QFile::exists(m_dir.filePath("download.tif")));
    }
    // Without bounds: "begin", then the error.
    {
        ChannelServer server(getpid());
        auto holder = Bitmap();
        EXPECT_EQ(InternalErrorLine([&] { corla::ExportToApp(getpid(), kWms, holder, QVariantMap()); }), 62);
        EXPECT_EQ(server.requests.size(), 1u);
    }
    // A program that is gone: the first request ends in an abort.
    {
        auto holder = Bitmap();
        QLocalServer::removeServer(QString::fromStdU16String(corla::PipePath(getpid()).str()));
        EXPECT_THROW(corla::ExportToApp(getpid(), kWms, holder, kMapInfo), shr::AbortException);
    }
    // A channel served by another process than the one named as parent gets nothing.
    QProcess other;
    other.start("sleep", {"60"});
    ASSERT_TRUE(other.waitForStarted());
    {
        ChannelServer server(static_cast<unsigned>(other.processId()));
        auto holder = Bitmap();
        EXPECT_THROW(corla::ExportToApp(static_cast<unsigned>(other.processId()), kWms, holder, kMapInfo),
                     shr::InternalErrorException);
        EXPECT_TRUE(server.requests.empty());
    }
    other.kill();
    other.waitForFinished();
}

}  // namespace
