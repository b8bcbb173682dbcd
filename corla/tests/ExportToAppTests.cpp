// The texts of Corla's hand-over and their checks; the hand-over itself
// runs against the program's channel in src/io/corla's tests.
#include "ExportToApp.h"

#include <commonlib/Exception.h>

#include <gtest/gtest.h>

#include <functional>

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

}  // namespace
