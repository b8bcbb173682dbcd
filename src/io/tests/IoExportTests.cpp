// File Export with scripted answers: the save dialog's rows and choices,
// the "Nothing to export" paths, the run for a file no filter claims, and
// the LAS route writing its file.
#include "IoTestSupport.h"

#include "io/IoExport.h"
#include "io/LASExport.h"

#include "objects/DrawPolyline.h"

#include <commonlib/Logger.h>
#include <plotix_err/MessageIds.h>
#include <welllog/Las.h>

#include <filesystem>

namespace {

struct ScriptedExport : IExportPrompts {
    CString path;
    int filterIndex = 1;
    CString rowDescription = u"LAS Log ASCII Standard (*.las)";
    bool selectedOnly = false, showOptions = true, cancel = false;
    INT_PTR sheetAnswer = IDOK;
    CString filterShown;
    int sheets = 0;
    bool ChooseExportFile(CWnd*, const CString& filter, const CString&, CString& chosen, int& index, bool& selected,
                          bool& show) override
    {
        filterShown = filter;
        if (cancel) return false;
        chosen = path;
        index = filterIndex;
        // The row of that description (1-based), found in the filter string.
        if (!rowDescription.IsEmpty()) {
            int start = 0, row = 0;
            for (;;) {
                const CString description = filter.Tokenize(u"|", start);
                if (start < 0 || description.IsEmpty()) break;
                filter.Tokenize(u"|", start);
                ++row;
                if (description == rowDescription) index = row;
            }
        }
        selected = selectedOnly;
        show = showOptions;
        return true;
    }
    INT_PTR RunLasSheet(CLASExport&) override
    {
        ++sheets;
        return sheetAnswer;
    }
};

}  // namespace

class IoExportTest : public ImportTest {
protected:
    void SetUp() override
    {
        ImportTest::SetUp();
        SetExportPrompts(&script);
        std::vector<DPoint2> pts{{1, 0}, {2, 10}, {3, 20}};
        auto* line = CDrawPolyline::CDrawPolylineFromArrays(pts.data(), pts.data(), 3, doc->GetDefaultLineAttr(),
                                                            static_cast<BYTE>(doc->GetCurrentLayerId()));
        doc->m_DispList.AddObjectToLayer(line);
        dir = std::filesystem::path(::testing::TempDir()) / "io-export";
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        SetExportPrompts(nullptr);
        ImportTest::TearDown();
    }
    ScriptedExport script;
    std::filesystem::path dir;
};

TEST_F(IoExportTest, TheLasRowWritesTheLogThroughItsSheet)
{
    const std::string path = (dir / "well.txt").string();
    script.path = CString::FromUtf8(path);
    CIoExport exporter(*doc);
    Allow();
    EXPECT_TRUE(exporter.Export(nullptr, true));
    EXPECT_NE(script.filterShown.Find(u"LAS Log ASCII Standard (*.las)|*.las|"), -1);
    EXPECT_NE(script.filterShown.Find(u"GeoTIFF Image (*.tif;*.tiff)|*.tif;*.tiff|"), -1);
    EXPECT_EQ(script.sheets, 1);
    EXPECT_TRUE(presenter.texts.empty());
    vtlas::CLasReader reader;
    ASSERT_EQ(reader.Open(path), vtlas::LAS_OK);
    vtlas::CLasSection a;
    ASSERT_EQ(reader.GetSection("A", a), vtlas::LAS_OK);
    EXPECT_EQ(a.m_Curves.size(), 2u);

    // The sheet cancelled: no file, a failed command.
    std::filesystem::remove(path);
    script.sheetAnswer = IDCANCEL;
    EXPECT_FALSE(exporter.Export(nullptr, true));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(IoExportTest, ChoicesThatEndTheCommand)
{
    CIoExport exporter(*doc);
    // A name without an extension: no filter id, no message, a log line.
    script.path = CString::FromUtf8((dir / "well").string());
    Allow();
    const bool logging = shr::g_Logger.IsEnabled();
    shr::g_Logger.Enable(true);
    shr::g_Logger.ClearBufferedMessages();
    EXPECT_FALSE(exporter.Export(nullptr, true));
    const CString log(shr::g_Logger.GetBufferedMessages());
    shr::g_Logger.Enable(logging);
    EXPECT_GE(log.Find(u"Using a custom filter name for file well"), 0) << log.ToUtf8();
    EXPECT_GE(log.Find(u"Not able to determine custom filter for"), 0) << log.ToUtf8();
    EXPECT_EQ(script.sheets, 0);
    EXPECT_TRUE(presenter.texts.empty());
    // An index outside the rows, and a cancelled dialog.
    script.path = CString::FromUtf8((dir / "well.las").string());
    script.rowDescription.Empty();
    script.filterIndex = 1000;
    EXPECT_FALSE(exporter.Export(nullptr, true));
    script.filterIndex = 1;
    script.cancel = true;
    EXPECT_FALSE(exporter.Export(nullptr, true));
    EXPECT_EQ(script.sheets, 0);
    EXPECT_TRUE(presenter.texts.empty());
}

TEST_F(IoExportTest, NothingToExportIsSaidOnce)
{
    CIoExport exporter(*doc);
    script.path = CString::FromUtf8((dir / "well.las").string());
    script.selectedOnly = true;
    // With the option pages: the selection's message, and no run.
    EXPECT_FALSE(exporter.Export(nullptr, true));
    std::string shown;
    for (const CString& text : presenter.texts) shown += text.ToUtf8() + "|";
    ASSERT_EQ(presenter.texts.size(), 1u) << shown;
    EXPECT_EQ(presenter.texts[0], CString(u"No selected objects (turn off 'Selected objects only' to export everything)."));
    // Without them the run says it for a format of the exchange library.
    presenter.Clear();
    Allow();
    EXPECT_FALSE(exporter.ExportToFile(CString::FromUtf8((dir / "map.tif").string()), u"tif", true));
    ASSERT_EQ(presenter.texts.size(), 1u);
    EXPECT_EQ(presenter.texts[0], plotix_err::FmtMsg(plotix_err::MSG_NOTHING_TO_EXPORT));
    // Selected-only is taken only when the caller accepts it.
    bool selected = false, show = true;
    CString path, id;
    ASSERT_TRUE(exporter.ShowSaveDialog(nullptr, path, id, CString(), false, selected, &show));
    EXPECT_FALSE(selected);
    EXPECT_EQ(id, CString(u"plotix-las"));
}

TEST_F(IoExportTest, AFileThatNoFilterClaims)
{
    CIoExport exporter(*doc);
    Allow();
    // No filter claims the extension; an empty id for a .tif finds the one that does.
    EXPECT_FALSE(exporter.ExportToFile(CString::FromUtf8((dir / "map.xyz").string()), CString(), false));
    ASSERT_EQ(presenter.texts.size(), 1u);
    EXPECT_EQ(presenter.texts[0],
              CString(u"Unable to uniquely determine the format for file. \r\n  Format must be explicity specified."));
    EXPECT_FALSE(std::filesystem::exists(dir / "map.xyz"));
    presenter.Clear();
    Allow();
    EXPECT_TRUE(exporter.ExportToFile(CString::FromUtf8((dir / "map.tif").string()), CString(), false));
    EXPECT_TRUE(std::filesystem::exists(dir / "map.tif"));
    EXPECT_TRUE(presenter.texts.empty());
    Allow();
    EXPECT_FALSE(exporter.ShowOptions(nullptr, u"map.tif", u"nosuch", false));
    ASSERT_EQ(presenter.texts.size(), 1u);
    EXPECT_EQ(presenter.texts[0], CString(u"Unrecognized filter id: nosuch"));
}
