// The downloader's receiver: images land in the layer the downloader named,
// a numbered layer once that one holds objects, and what arrived before a
// failure is still committed.
#include "IoTestSupport.h"

#include <corlaipc/CorlaMessages.h>
#include "doc/DocLayerList.h"
#include "io/corla/CorlaImport.h"
#include "io/corla/tests/CorlaIpcTestSupport.h"

#include <commonlib/Exception.h>
#include <crskernel/KnownSystems.h>

#include <gdal_priv.h>

#include <QWidget>

#include <filesystem>
#include <fstream>

namespace {

corla::Bytes Request(const std::string& text) { return corla::testing::Utf16(CString::FromUtf8(text).str()); }

// A 4 x 4 image in the downloader's cache folder.
std::string CachedTile()
{
    GDALAllRegister();
    const std::string path = (std::filesystem::path(corla::CacheFolder().ToUtf8()) / "tile.tif").string();
    GDALClose(GetGDALDriverManager()->GetDriverByName("GTiff")->Create(path.c_str(), 4, 4, 3, GDT_Byte, nullptr));
    return path;
}

const std::string kBounds = "\nboundsleft=10\nboundsright=11\nboundstop=51\nboundsbottom=50";

std::vector<std::string> Download(const std::string& layer, bool failAfterCrs = false)
{
    std::vector<std::string> messages = {
        "target=import\ntype=layer\nbegin=" + layer,
        "target=import\ntype=crs\nwmsProjCode=EPSG:4326\nbitmapWidth=4\nbitmapHeight=4" + kBounds,
        failAfterCrs ? "target=import\ntype=nonsense"
                     : "target=import\ntype=bitmap\nbitmapFile=" + CachedTile() + kBounds,
        "target=import\ntype=layer\nend=" + layer,
    };
    return messages;
}

class CorlaImportTest : public ImportTest {
protected:
    void SetUp() override
    {
        ImportTest::SetUp();
        gcs::GCSInitialize(nullptr, true);
    }
    // Runs one transfer as the command does: messages until the first
    // error, then the commit.
    void Run(const std::vector<std::string>& messages)
    {
        Allow();
        plotix::CorlaImport receiver(doc.get(), nullptr);
        try {
            for (const std::string& m : messages) corla::OnPipeMessage(receiver, Request(m));
        } catch (const shr::Exception& e) {
            failure = e.module + u" " + e.message;
            failed = true;
        }
        receiver.CommitImport();
    }
    int ImagesOn(const char16_t* layerName)
    {
        const auto layer = FindLayerByName(doc->GetLayerList(), layerName);
        if (!layer) return -1;
        int n = 0;
        doc->m_DispList.ForEachConst([&](const CDrawObject* o) { n += o->GetLayer() == layer->GetID(); });
        return n;
    }
    CString CurrentLayer() { return doc->GetCurrentLayer() ? doc->GetCurrentLayer()->GetName() : CString(); }
    bool failed = false;
    CString failure;
};

TEST_F(CorlaImportTest, RepeatedDownloadsFillNumberedLayers)
{
    Run(Download("OSM"));
    EXPECT_EQ(ImagesOn(u"OSM"), 1);
    EXPECT_EQ(CurrentLayer(), CString(u"OSM"));
    Run(Download("OSM"));
    EXPECT_EQ(ImagesOn(u"OSM-1"), 1);
    EXPECT_EQ(CurrentLayer(), CString(u"OSM-1"));
    Run(Download("OSM"));
    EXPECT_EQ(ImagesOn(u"OSM-2"), 1);
    EXPECT_EQ(ImagesOn(u"OSM"), 1);
    EXPECT_FALSE(failed) << failure.ToUtf8();
}

TEST_F(CorlaImportTest, TheFirstNonEmptyLayerNameWins)
{
    Allow();
    plotix::CorlaImport receiver(doc.get(), nullptr);
    for (const char* m : {"target=import\ntype=layer\nbegin=", "target=import\ntype=layer\nend=A",
                          "target=import\ntype=layer\nbegin=B"})
        corla::OnPipeMessage(receiver, Request(m));
    EXPECT_EQ(receiver.GetLayerName(), shr::GString(u"A"));
}

TEST_F(CorlaImportTest, NoMessagesInsertNothing)
{
    const size_t objects = doc->m_DispList.GetCount();
    const CString current = CurrentLayer();
    Run({});
    EXPECT_EQ(doc->m_DispList.GetCount(), objects);
    EXPECT_EQ(CurrentLayer(), current);
}

TEST_F(CorlaImportTest, ALayerNamedButNeverMadeLeavesTheCurrentLayer)
{
    const CString current = CurrentLayer();
    Run({"target=import\ntype=layer\nend=Gone"});
    EXPECT_EQ(CurrentLayer(), current);
    EXPECT_EQ(ImagesOn(u"Gone"), -1);
}

TEST_F(CorlaImportTest, AnErrorAfterTheCrsInsertsNothingAndMakesTheLayerCurrent)
{
    const size_t objects = doc->m_DispList.GetCount();
    Run(Download("Sat", true));
    EXPECT_TRUE(failed);
    EXPECT_EQ(doc->m_DispList.GetCount(), objects);
    EXPECT_EQ(CurrentLayer(), CString(u"Sat"));
}

TEST_F(CorlaImportTest, DownloadOnlineMapsRunsTheProgramAndCommitsWhatItSends)
{
    const std::filesystem::path script = std::filesystem::path(::testing::TempDir()) / "corla-command.txt";
    std::ofstream out(script);
    for (const std::string& m : Download("OSM")) {
        std::string escaped;
        for (char c : m) escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
        out << "send " << escaped << "\n";
    }
    out.close();
    setenv("CORLA_TEST_SCRIPT", script.c_str(), 1);
    QWidget frame;
    plotix::RunDownloadOnlineMaps(*doc, std::nullopt, &frame, CORLA_TEST_PEER);
    unsetenv("CORLA_TEST_SCRIPT");
    EXPECT_EQ(ImagesOn(u"OSM"), 1);
    EXPECT_EQ(CurrentLayer(), CString(u"OSM"));
}

}  // namespace
