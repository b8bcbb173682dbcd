// The Import Data File dialog on the offscreen platform, over tables read
// from CSV files.
#include "IoTestSupport.h"

#include "io/ImportDatDlg.h"
#include "io/WksDoc.h"

#include "objects/DrawMarker.h"
#include "objects/DrawPostObj.h"

namespace {

std::string Rows(int count, const std::string& header = std::string())
{
    std::string text = header;
    for (int i = 0; i < count; ++i)
        text += std::to_string(1000 + i) + "," + std::to_string(2000 + 2 * i) + "," + (i == 0 ? "1e20" : "1.5") + "\n";
    return text;
}

}  // namespace

class DataFileTest : public ImportTest {
protected:
    // A project without data fields.
    void SetUp() override
    {
        ImportTest::SetUp();
        doc->m_DataListMgr.SetFieldCount(0);
    }
    // Opens the table and the dialog over it, for the command's import.
    void Open(const std::string& name, const std::string& text) { OpenPath(CString::FromUtf8(WriteTemp(name, text))); }
    void OpenPath(const CString& file)
    {
        path = file;
        wks = CreateOgrTableDoc();
        ASSERT_TRUE(wks->OpenDataFile(path, CString(), wkslib2::IDataWorksheet::OPEN_ASK_FORMAT, nullptr))
            << (presenter.texts.empty() ? std::string() : presenter.texts.back().ToUtf8());
        import = std::make_unique<CImport>(doc.get());
        dlg = std::make_unique<CImportDatDlg>(path, wks.get(), import.get());
        ASSERT_TRUE(dlg->Create(nullptr));
    }
    int Markers() const { return doc->m_DispList.GetCountOfType(VTOBJ_MARKER); }

    CString path;
    std::unique_ptr<wkslib2::IDataWorksheet> wks;
    std::unique_ptr<CImport> import;
    std::unique_ptr<CImportDatDlg> dlg;
};

TEST_F(DataFileTest, SixtyRowsShowFortyNineAndImportAll)
{
    Open("sixty.csv", Rows(60));
    EXPECT_EQ(dlg->m_strXField, CString(u"Field1"));
    EXPECT_EQ(dlg->m_strYField, CString(u"Field2"));
    EXPECT_TRUE(dlg->IsImportEnabled());
    EXPECT_EQ(dlg->GetPreviewRowCount(), CImportDatDlg::kPreviewRows);
    EXPECT_EQ(dlg->GetPreviewText(0, 0), CString(u"Field1"));
    EXPECT_EQ(dlg->GetPreviewText(1, 0), CString(u"1000"));
    EXPECT_EQ(dlg->GetPreviewText(1, 2), CString(u"1E+20"));
    EXPECT_EQ(dlg->GetPreviewText(49, 0), CString(u"1048"));
    EXPECT_EQ(dlg->GetPreviewColumnWidth(0), 95);
    dlg->OnImport();
    EXPECT_EQ(Markers(), 60);
    const CDrawObject* last = doc->m_DispList.GetLastObject();
    EXPECT_EQ(last->GetRealPoints()[0], DPoint2(1059, 2118));
}

TEST_F(DataFileTest, TheHeaderSwitchNamesTheColumnsAndItsRowAddsNothing)
{
    Open("header.csv", Rows(5, "east,north,depth\n"));
    dlg->SetOptionValue(CImportDatDlg::ITEM_HEADER, 1);
    EXPECT_EQ(dlg->m_FieldNames, (std::vector<CString>{u"east", u"north", u"depth"}));
    EXPECT_EQ(dlg->m_strXField, CString(u"east"));
    EXPECT_EQ(dlg->m_strYField, CString(u"north"));
    EXPECT_EQ(dlg->GetPreviewText(0, 2), CString(u"depth"));
    dlg->OnImport();
    EXPECT_EQ(Markers(), 5);
}

TEST_F(DataFileTest, OneColumnLeavesYEmptyAndImportDisabled)
{
    OpenPath(Fixture("column.ods"));
    EXPECT_EQ(dlg->GetPreviewColumnWidth(0), 400);
    EXPECT_EQ(dlg->m_strXField, CString(u"Field1"));
    EXPECT_TRUE(dlg->m_strYField.IsEmpty());
    EXPECT_FALSE(dlg->IsImportEnabled());
    dlg->SetOptionValue(CImportDatDlg::ITEM_Y, 0);
    EXPECT_TRUE(dlg->IsImportEnabled());
}

TEST_F(DataFileTest, APostMapOf4500PointsShowsEverySecond)
{
    doc->m_DataListMgr.AddField({u"Value", 0});
    Open("many.csv", Rows(4500));
    dlg->SetOptionValue(CImportDatDlg::ITEM_POST_MAP, 1);
    dlg->SetOptionValue(CImportDatDlg::ITEM_FIRST_FIELD, 2);
    dlg->OnImport();
    ASSERT_EQ(doc->m_DispList.GetCount(), 1);
    auto* post = dynamic_cast<CDrawPostObj*>(doc->m_DispList.GetFirstObject());
    ASSERT_NE(post, nullptr);
    EXPECT_EQ(post->GetPointCount(), 4500);
    EXPECT_EQ(post->GetPointFrequency(), 2);
    ASSERT_EQ(post->GetDataValues().GetSize(), 4500);
    EXPECT_EQ(post->GetDataValues()[0], CString(u"1E+20"));
}

TEST_F(DataFileTest, APostMapWithoutFieldsHasNoValues)
{
    Open("nofields.csv", Rows(10));
    dlg->SetOptionValue(CImportDatDlg::ITEM_POST_MAP, 1);
    dlg->OnImport();
    auto* post = dynamic_cast<CDrawPostObj*>(doc->m_DispList.GetFirstObject());
    ASSERT_NE(post, nullptr);
    EXPECT_EQ(post->GetDataValues().GetSize(), 0);
    EXPECT_EQ(post->GetPointFrequency(), 1);
}

TEST_F(DataFileTest, MatchedColumnsFillTheirFieldsWithNumberTexts)
{
    doc->m_DataListMgr.AddField({u"Value", 0});
    Open("match.csv", Rows(3));
    dlg->SetOptionValue(CImportDatDlg::ITEM_FIRST_FIELD, 2);
    EXPECT_EQ(dlg->m_PageFieldMatchArray[0].m_strImportField, CString(u"Field3"));
    dlg->OnImport();
    ASSERT_EQ(Markers(), 3);
    EXPECT_EQ(doc->m_DispList.GetFirstObject()->GetAttribute(0), CString(u"1E+20"));
    EXPECT_EQ(doc->m_DispList.GetLastObject()->GetAttribute(0), CString(u"1.5"));
}

TEST_F(DataFileTest, AppendAndReplaceFields)
{
    doc->m_DataListMgr.AddField({u"Depth", 0});
    Open("append.csv", Rows(2));
    dlg->SetOptionValue(CImportDatDlg::ITEM_METHOD, CImportDatDlg::METHOD_APPEND);
    EXPECT_TRUE(dlg->IsOptionReadOnly(CImportDatDlg::ITEM_FIRST_FIELD));
    dlg->OnImport();
    EXPECT_EQ(FieldNames(), (std::vector<CString>{u"Depth", u"Field1", u"Field2", u"Field3"}));
    EXPECT_EQ(doc->m_DispList.GetLastObject()->GetAttribute(3), CString(u"1.5"));

    Open("replace.csv", Rows(2));
    dlg->SetOptionValue(CImportDatDlg::ITEM_METHOD, CImportDatDlg::METHOD_REPLACE);
    dlg->OnImport();
    EXPECT_EQ(FieldNames(), (std::vector<CString>{u"Field1", u"Field2", u"Field3"}));
    EXPECT_EQ(doc->m_DispList.GetLastObject()->GetAttribute(0), CString(u"1001"));
}

TEST_F(DataFileTest, NoNumericRowsWarnsAndKeepsTheProject)
{
    doc->GetTabCalib().m_XAxisType = 0;
    const double xmax = doc->m_Xmax;
    Open("text.csv", "a,b\nc,d\n");
    Allow();
    dlg->OnImport();
    EXPECT_TRUE(presenter.Saw(u"No numerical data to import."));
    EXPECT_EQ(doc->m_Xmax, xmax);
    EXPECT_EQ(Markers(), 0);
}

TEST(DataFileCells, NumbersReadAsFourteenSignificantDigits)
{
    EXPECT_EQ(FormatCellNumber(1.5), CString(u"1.5"));
    EXPECT_EQ(FormatCellNumber(1e20), CString(u"1E+20"));
    EXPECT_EQ(FormatCellNumber(1.0 / 3.0), CString(u"0.33333333333333"));
}

TEST_F(ImportTest, DataFilesImportThroughTheCommandInOneStep)
{
    prompts.dataFile = [](CImportDatDlg& dlg) {
        dlg.Create(nullptr);
        dlg.OnImport();
        return IDOK;
    };
    RunImport(Fixture("points.csv"));
    EXPECT_EQ(prompts.dataFileAsked, 1);
    EXPECT_EQ(doc->m_DispList.GetCountOfType(VTOBJ_MARKER), 1);  // the header row is text
    ASSERT_EQ(doc->GetUndoList().GetCount(), 1);
    EXPECT_EQ(doc->GetUndoList().GetHead()->GetCode(), UNDO_IMPORT);
}
