// The downloader's receiver: images land in the layer the downloader named,
// a numbered layer once that one holds objects, and what arrived before a
// failure is still committed.
#include "IoTestSupport.h"

#include <corlaipc/CorlaMessages.h>
#include "doc/DocLayerList.h"
#include "io/corla/CorlaImport.h"
#include "io/corla/tests/CorlaIpcTestSupport.h"
#include "objects/BitmapBackdrop.h"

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

// Download Online Maps as the command runs it: the downloader (a stand-in
// that sends the messages of one download of OSM) over its pipe, then the
// commit. A failure inside is caught as the command's caller would see it.
void RunDownloadCommand(CPlotixDoc& doc, bool& failed, CString& failure)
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
    try {
        plotix::RunDownloadOnlineMaps(doc, std::nullopt, &frame, CORLA_TEST_PEER);
    } catch (const shr::Exception& e) {
        failure = e.module + u" " + e.message;
        failed = true;
    }
    unsetenv("CORLA_TEST_SCRIPT");
}

TEST_F(CorlaImportTest, DownloadOnlineMapsRunsTheProgramAndCommitsWhatItSends)
{
    RunDownloadCommand(*doc, failed, failure);
    EXPECT_FALSE(failed) << failure.ToUtf8();
    EXPECT_EQ(ImagesOn(u"OSM"), 1);
    EXPECT_EQ(CurrentLayer(), CString(u"OSM"));
    EXPECT_TRUE(presenter.texts.empty()) << presenter.Last();
}

// A project that holds objects but has no coordinate system cannot place a
// georeferenced map: the command says so, and what the project needs,
// before the downloader starts, and the project stays as it was. A
// georeferenced project with objects takes the same download, brought into
// its system.
TEST_F(CorlaImportTest, AProjectWithObjectsButNoSystemIsToldBeforeTheDownload)
{
    io_test::AddPagePolyline(*doc, {{1, 1}, {2, 2}});
    doc->SetModifiedFlag(FALSE);
    const size_t undoSteps = doc->GetUndoList().GetCount();
    RunDownloadCommand(*doc, failed, failure);
    EXPECT_FALSE(failed) << failure.ToUtf8();
    ASSERT_EQ(presenter.texts.size(), 1u);
    EXPECT_NE(presenter.Last().find("This project has no coordinate system and already holds objects"),
              std::string::npos)
        << presenter.Last();
    EXPECT_NE(presenter.Last().find("Map > Coordinate Conversion"), std::string::npos);
    EXPECT_EQ(presenter.Last().find("Passert"), std::string::npos);
    EXPECT_EQ(ImagesOn(u"OSM"), -1);
    EXPECT_EQ(doc->m_DispList.GetCount(), 1u);
    EXPECT_EQ(doc->GetUndoList().GetCount(), undoSteps);
    EXPECT_FALSE(doc->IsModified());

    presenter.Clear();
    io_test::UseUtm33(doc->GetTabCalib());
    RunDownloadCommand(*doc, failed, failure);
    EXPECT_FALSE(failed) << failure.ToUtf8();
    EXPECT_TRUE(presenter.texts.empty()) << presenter.Last();
    ASSERT_EQ(ImagesOn(u"OSM"), 1);
    // The image of 10..11 east, 50..51 north lies in UTM 33 metres, west of
    // the zone's middle.
    DRect world;
    doc->m_DispList.ForEachConst([&](const CDrawObject* o) {
        if (const auto* image = dynamic_cast<const CBitmapBackdrop*>(o)) world = *image->GetWorldExtentsPtr();
    });
    for (double x : {world.left, world.right}) {
        EXPECT_GT(x, 100000.0);
        EXPECT_LT(x, 300000.0);
    }
    for (double y : {world.top, world.bottom}) {
        EXPECT_GT(y, 5500000.0);
        EXPECT_LT(y, 5700000.0);
    }
}

// The same images handed to the import of such a project (not through the
// command): each is refused with a warning, nothing is inserted, and no
// internal error is raised.
TEST_F(CorlaImportTest, ImagesForAProjectWithObjectsButNoSystemAreRefusedWithAWarning)
{
    io_test::AddPagePolyline(*doc, {{1, 1}, {2, 2}});
    Run(Download("OSM"));
    EXPECT_FALSE(failed) << failure.ToUtf8();
    EXPECT_EQ(presenter.Count("could not be placed: the project has no coordinate system"), 1) << presenter.Last();
    EXPECT_EQ(doc->m_DispList.GetCount(), 1u);
    EXPECT_EQ(ImagesOn(u"OSM"), 0);
}

}  // namespace
