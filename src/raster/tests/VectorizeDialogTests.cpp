// The Vectorize Image dialog and its colour tool: the start without a
// scheme file, the mode rule of scheme selection, rows added, deleted and
// cycled, the colour pick, the edits' checks, what OK runs (through a
// recording fake, and once for real), the swallowed commands, and the
// lifetime of tool and dialog when they end inside their own handlers.
#include "TestImages.h"
#include "ImageDocFixture.h"
#include "RasterTestSupport.h"

#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"
#include "objects/BitmapBackdrop.h"
#include "objects/CachedBitmap.h"
#include "raster/vectorize/VectorizeImageDlg.h"

#include <mfcwnd/DialogProc.h>
#include <mfcwnd/SliderCtrl.h>
#include <rasterlib2/Bitmap.h>
#include <winapi/KeyState.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QToolButton>

#include <filesystem>
#include <fstream>

namespace {

using namespace imgtest;

struct Recorded {
    int imageRuns = 0, colorRuns = 0;
    VectColorItem item;
    bool retain = false;
    std::vector<VectColorItem> items;
    std::function<void()> during;  // runs inside the fake run
};

class VectorizeDialogTest : public RasterDocTest {
protected:
    void SetUp() override
    {
        RasterDocTest::SetUp();
        image = AddTestImage(*doc, 40, 30);
        pxm::GCachedBitmap& bm = *image->GetWorkingImage().GetWritableBitmap();
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                BYTE* p = bm.GetRow(y) + 4 * x;
                const bool ink = y >= 14 && y < 17 && x >= 5 && x < 35;
                p[0] = ink ? 0 : 200;   // blue
                p[1] = ink ? 0 : 120;   // green
                p[2] = ink ? 0 : 30;    // red
                p[3] = 255;
            }
        image->Select(false);
        runs.image = [this](CPlotixDoc&, CDrawBitmapBase&, pxm::GBitmap*, const VectColorItem& item, bool retain,
                            CProgressGauge*) {
            ++recorded.imageRuns;
            recorded.item = item;
            recorded.retain = retain;
            if (recorded.during) recorded.during();
            return true;
        };
        runs.colors = [this](CPlotixDoc&, CDrawBitmapBase&, pxm::GBitmap*, const std::vector<VectColorItem>& items,
                             CProgressGauge*) {
            ++recorded.colorRuns;
            recorded.items = items;
            if (recorded.during) recorded.during();
            return true;
        };
        SetVectorizeRuns(&runs);
        user = dir.filePath("user/VectorOptions.pfsf").toStdString();
        shipped = dir.filePath("shipped/VectorOptions.pfsf").toStdString();
    }
    void TearDown() override
    {
        CVectorizeColorTool::DeleteEndedTools();
        SetVectorizeRuns(nullptr);
        RasterDocTest::TearDown();
    }

    // Writes a scheme file with the schemes given as name and colours.
    void WriteSchemes(const std::vector<std::pair<CString, std::vector<COLORREF>>>& schemes)
    {
        std::filesystem::create_directories(std::filesystem::path(user).parent_path());
        std::ofstream(user).put('\0');  // exists, so that Save writes it
        CVectSchemeReader writer(CString::FromUtf8(user), CString::FromUtf8(shipped));
        for (const auto& [name, colors] : schemes) {
            std::vector<VectColorItem> items;
            for (COLORREF c : colors) {
                VectColorItem item(VectOptionValues::AddedEntry(), name);
                item.m_Color = c;
                items.push_back(item);
            }
            writer.AddScheme(name, VectSchemeItem{name, static_cast<int>(items.size()), false}, items);
        }
        writer.Save();
    }

    CVectorizeColorTool* Start()
    {
        auto* tool = new CVectorizeColorTool(CString::FromUtf8(user), CString::FromUtf8(shipped));
        EXPECT_TRUE(doc->PushTool(tool));
        tool->SetImage(image);
        return tool;
    }
    static void Click(CVectorizeImageDlg& dlg, int id)
    {
        static_cast<CWnd&>(dlg).SendMessage(WM_COMMAND, Cmd(id, BN_CLICKED), 0);
    }
    static void Type(CVectorizeImageDlg& dlg, int id, const char16_t* text)
    {
        dlg.GetDlgItem(id)->SetWindowText(text);
        static_cast<CWnd&>(dlg).SendMessage(WM_COMMAND, Cmd(id, EN_KILLFOCUS), 0);
    }
    static int Rows(CVectorizeImageDlg& dlg) { return static_cast<int>(dlg.m_VectColors.size()); }
    void SelectScheme(CVectorizeImageDlg& dlg, const char16_t* name)
    {
        auto* box = dynamic_cast<CComboBox*>(dlg.GetDlgItem(IDC_VECT_SCHEME));
        ASSERT_NE(box, nullptr);
        for (int i = 0; i < box->GetCount(); ++i) {
            CString text;
            box->GetLBText(i, text);
            if (text == CString(name)) box->SetCurSel(i);
        }
        dlg.OnSchemeChange();
    }

    CBitmapBackdrop* image = nullptr;
    VectorizeRuns runs;
    Recorded recorded;
    QTemporaryDir dir;
    std::string user, shipped;
};

}  // namespace

// Without a scheme file: MSG_UNABLE_TO_FIND at the start and again at the end,
// an empty scheme box, one start entry in Complete Image, "All" in column 0.
TEST_F(VectorizeDialogTest, StartsWithoutSchemeFile)
{
    plotix_test::InstalledPresenter boxes;
    CVectorizeColorTool* tool = Start();
    CVectorizeImageDlg& dlg = tool->GetDialog();
    EXPECT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(boxes.Saw("Unable to find VectorOptions.pfsf"));
    EXPECT_EQ(dynamic_cast<CComboBox*>(dlg.GetDlgItem(IDC_VECT_SCHEME))->GetCount(), 0);
    ASSERT_EQ(Rows(dlg), 1);
    EXPECT_EQ(static_cast<const VectOptionValues&>(dlg.m_VectColors[0]), VectOptionValues::StartEntry());
    EXPECT_TRUE(dlg.m_CompleteImage);
    EXPECT_EQ(dlg.m_ColorTable.CellText(0), CString(u"All"));
    EXPECT_EQ(dlg.m_ColorTable.CellText(2), CString(u"Edge Detection"));
    EXPECT_FALSE(dlg.GetDlgItem(IDC_VECT_ADD)->IsWindowEnabled());
    EXPECT_TRUE(dlg.GetDlgItem(IDC_VECT_RETAIN)->IsWindowEnabled());

    // Saving with nothing selected stores a scheme with an empty name, which the box lists.
    Click(dlg, IDC_VECT_SAVE_SCHEME);
    EXPECT_TRUE(dlg.m_SchemeReader.SchemeExists(CString()));
    EXPECT_EQ(dynamic_cast<CComboBox*>(dlg.GetDlgItem(IDC_VECT_SCHEME))->GetCount(), 1);

    Click(dlg, IDCANCEL);
    EXPECT_NE(doc->GetTool(), tool);
    CVectorizeColorTool::DeleteEndedTools();
    EXPECT_EQ(boxes.texts.size(), 2u);
}

// A scheme of one row of colour 0 means Complete Image; one row of another
// colour, or several rows, Selected Colors; an unknown name a start entry.
// The file's "Default" scheme fills the list, but the start is Complete Image.
TEST_F(VectorizeDialogTest, SchemeSelectionChoosesTheMode)
{
    WriteSchemes({{u"Default", {0xFF, 0xFF00, 0xFF0000}}, {u"Black", {0}}, {u"Red", {0xFF}}});
    plotix_test::InstalledPresenter boxes;
    CVectorizeImageDlg& dlg = Start()->GetDialog();
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(Rows(dlg), 3);
    EXPECT_TRUE(dlg.m_CompleteImage);

    SelectScheme(dlg, u"Black");
    EXPECT_TRUE(dlg.m_CompleteImage);
    EXPECT_EQ(Rows(dlg), 1);
    EXPECT_EQ(IsDlgButtonChecked(dlg.GetSafeHwnd(), IDC_VECT_COMPLETE), 1u);
    SelectScheme(dlg, u"Red");
    EXPECT_FALSE(dlg.m_CompleteImage);
    EXPECT_EQ(IsDlgButtonChecked(dlg.GetSafeHwnd(), IDC_VECT_SELECTED), 1u);
    EXPECT_TRUE(dlg.GetDlgItem(IDC_VECT_ADD)->IsWindowEnabled());
    EXPECT_FALSE(dlg.GetDlgItem(IDC_VECT_RETAIN)->IsWindowEnabled());
    SelectScheme(dlg, u"Default");
    EXPECT_FALSE(dlg.m_CompleteImage);
    EXPECT_EQ(Rows(dlg), 3);

    // Saving under the shown name asks first; Default cannot be deleted.
    boxes.Clear();
    Click(dlg, IDC_VECT_SAVE_SCHEME);
    EXPECT_TRUE(boxes.Saw("The current vectorization scheme exists.  Do you wish to replace?"));
    Click(dlg, IDC_VECT_DELETE_SCHEME);
    EXPECT_TRUE(boxes.Saw("Cannot delete the Default Vectorization Scheme"));
    SelectScheme(dlg, u"Red");
    Click(dlg, IDC_VECT_DELETE_SCHEME);
    EXPECT_FALSE(dlg.m_SchemeReader.SchemeExists(u"Red"));
    EXPECT_EQ(Rows(dlg), 1);  // the rows of the deleted scheme stay on show
}

// Complete Image puts in one added entry; 33 Adds leave 32 rows with one
// warning; Delete removes the selected row, Remove All every row; the right
// button cycles through the rows and Shift+right adds one.
TEST_F(VectorizeDialogTest, RowsAreAddedDeletedAndCycled)
{
    CVectorizeColorTool* tool = Start();
    CVectorizeImageDlg& dlg = tool->GetDialog();
    Click(dlg, IDC_VECT_SELECTED);
    EXPECT_FALSE(dlg.m_CompleteImage);
    Click(dlg, IDC_VECT_COMPLETE);
    ASSERT_EQ(Rows(dlg), 1);
    EXPECT_EQ(static_cast<const VectOptionValues&>(dlg.m_VectColors[0]), VectOptionValues::AddedEntry());
    Click(dlg, IDC_VECT_SELECTED);

    plotix_test::InstalledPresenter boxes;
    for (int i = 0; i < 32; ++i) Click(dlg, IDC_VECT_ADD);
    EXPECT_EQ(Rows(dlg), 32);
    EXPECT_EQ(boxes.texts.size(), 1u);
    tool->OnRButtonDown(nullptr, MK_SHIFT, CPoint(0, 0));
    EXPECT_EQ(Rows(dlg), 32);
    EXPECT_EQ(boxes.texts.size(), 2u);
    EXPECT_EQ(dlg.GetSelectedRow(), 31);

    tool->OnRButtonDown(nullptr, 0, CPoint(0, 0));  // after the last row, the first
    EXPECT_EQ(dlg.GetSelectedRow(), 0);
    EXPECT_EQ(dlg.m_ColorTable.GetCurSel(), 1);
    tool->OnRButtonDown(nullptr, 0, CPoint(0, 0));
    EXPECT_EQ(dlg.GetSelectedRow(), 1);

    dlg.m_VectColors[2].m_Tolerance = 77;
    Click(dlg, IDC_VECT_DELETE);  // row 1
    EXPECT_EQ(Rows(dlg), 31);
    EXPECT_EQ(dlg.m_VectColors[1].m_Tolerance, 77);
    Click(dlg, IDC_VECT_REMOVE_ALL);
    EXPECT_EQ(Rows(dlg), 0);
    EXPECT_EQ(dlg.m_ColorTable.GetCount(), 0);
    Click(dlg, IDC_VECT_DELETE);  // nothing to delete
    EXPECT_EQ(Rows(dlg), 0);
}

// The pick packs red | green << 8 | blue << 16 into the selected row;
// outside the image it is the background colour; during a run it is ignored.
TEST_F(VectorizeDialogTest, PickPacksTheColour)
{
    CVectorizeColorTool* tool = Start();
    CVectorizeImageDlg& dlg = tool->GetDialog();
    Click(dlg, IDC_VECT_SELECTED);
    DPoint2 p(20.5, 5.5);
    image->PixelToLogical(&p, 1);
    const COLORREF c = CVectorizeColorTool::PickImageColor(*image, CPoint(static_cast<int>(p.x), static_cast<int>(p.y)));
    EXPECT_EQ(c, COLORREF(30 | 120 << 8 | 200 << 16));
    EXPECT_EQ(CVectorizeColorTool::PickImageColor(*image, CPoint(-100000000, -100000000)), GetWarpColor());
    dlg.SetSelectedColor(c);
    EXPECT_EQ(dlg.m_VectColors[0].m_Color, c);
    EXPECT_TRUE(dlg.m_ColorTable.CellText(0).IsEmpty());  // a swatch

    // Shift shows the zoom cursor, its release the pick cursor; Esc does not end the tool.
    tool->OnKeyDown(nullptr, VK_SHIFT, 1, 0);
    const HCURSOR zoom = doc->SetCursor(nullptr);
    tool->OnKeyUp(nullptr, VK_SHIFT, 1, 0);
    const HCURSOR pick = doc->SetCursor(nullptr);
    EXPECT_NE(zoom, pick);
    EXPECT_EQ(pick, tool->GetCursor());
    tool->OnKeyDown(nullptr, VK_ESCAPE, 1, 0);
    EXPECT_EQ(doc->GetTool(), tool);
}

// The edits: non-numbers give MSG_ENTER_NUMERIC_VALUE, values out of range MSG_VALUE_RANGE with the
// range; accepted values move their sliders.
TEST_F(VectorizeDialogTest, EditsCheckTheirEntries)
{
    CVectorizeImageDlg& dlg = Start()->GetDialog();
    auto slider = [&](int id) { return dynamic_cast<CSliderCtrl*>(dlg.GetDlgItem(id))->GetPos(); };
    struct Case {
        int id;
        const char16_t* text;
        const char* message;  // null: accepted
    };
    const Case cases[] = {
        {IDC_VECT_SIGMA, u"abc", "Please enter a numeric value!"},
        {IDC_VECT_SIGMA, u"nan", "Please enter a numeric value!"},
        {IDC_VECT_SIGMA, u"0.05", "Value must be >= 0.1 and <= 3"},
        {IDC_VECT_SIGMA, u"3.5", "Value must be >= 0.1 and <= 3"},
        {IDC_VECT_HIGH, u"300", "Value must be >= 1 and <= 255"},
        {IDC_VECT_LOW, u"0", "Value must be >= 1 and <= 255"},
        {IDC_VECT_LOW, u"inf", "Please enter a numeric value!"},
        {IDC_VECT_SIGMA, u"0.1", nullptr},
        {IDC_VECT_HIGH, u"200", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.text).ToUtf8());
        plotix_test::InstalledPresenter boxes;
        Type(dlg, c.id, c.text);
        if (c.message) {
            ASSERT_EQ(boxes.texts.size(), 1u);
            EXPECT_TRUE(boxes.Saw(c.message)) << boxes.Text(0);
        } else {
            EXPECT_TRUE(boxes.texts.empty());
        }
    }
    EXPECT_EQ(slider(IDC_VECT_SIGMA_SLIDER), 1);
    EXPECT_FLOAT_EQ(static_cast<float>(dlg.m_VectColors[0].m_GaussSigma), 0.1f);
    EXPECT_EQ(slider(IDC_VECT_HIGH_SLIDER), 200);
    EXPECT_EQ(dlg.m_VectColors[0].m_HystHigh, 200);
    Type(dlg, IDC_VECT_SIGMA, u"2.5");
    EXPECT_EQ(slider(IDC_VECT_SIGMA_SLIDER), 25);
    auto* s = dynamic_cast<CSliderCtrl*>(dlg.GetDlgItem(IDC_VECT_SIGMA_SLIDER));
    s->SetPos(7);
    dlg.OnSlider(s, TB_ENDTRACK);
    EXPECT_EQ(TextOf(dlg, IDC_VECT_SIGMA).ToUtf8(), "0.7");

    // The length edit keeps the range that runs: 255 is taken, 256 and text put the row's value back.
    Type(dlg, IDC_VECT_MIN_LENGTH, u"255");
    EXPECT_EQ(dlg.m_VectColors[0].m_MinPixelLength, 255);
    Type(dlg, IDC_VECT_MIN_LENGTH, u"256");
    EXPECT_EQ(dlg.m_VectColors[0].m_MinPixelLength, 255);
    EXPECT_EQ(TextOf(dlg, IDC_VECT_MIN_LENGTH).ToUtf8(), "255");
    // The spin wraps past 255 to 1, and the row takes the 1 it shows.
    auto arrow = [&](const char* name) {
        dlg.GetDlgItem(IDC_VECT_MIN_LENGTH_SPIN)->GetWidget()->findChild<QToolButton*>(name)->click();
    };
    arrow("up");
    EXPECT_EQ(TextOf(dlg, IDC_VECT_MIN_LENGTH).ToUtf8(), "1");
    EXPECT_EQ(dlg.m_VectColors[0].m_MinPixelLength, 1);
    arrow("down");
    EXPECT_EQ(dlg.m_VectColors[0].m_MinPixelLength, 255);
}

// OK in Complete Image runs the whole-image pass with the first row and the
// retain flag; in Selected Colors the colour pass with the list, the
// new-layers box copied into every row; an empty list runs nothing, yet
// ends the tool and marks the document modified. Commands are swallowed.
TEST_F(VectorizeDialogTest, OkRunsTheDriver)
{
    {
        CVectorizeColorTool* tool = Start();
        EXPECT_FALSE(tool->OnCommand(nullptr, 32771));
        EXPECT_FALSE(tool->OnCommand(nullptr, 33087));
        CVectorizeImageDlg& dlg = tool->GetDialog();
        dlg.m_VectColors[0].m_Tolerance = 9;
        CheckDlgButton(dlg.GetSafeHwnd(), IDC_VECT_RETAIN, 1);
        Click(dlg, IDOK);
        EXPECT_EQ(recorded.imageRuns, 1);
        EXPECT_EQ(recorded.colorRuns, 0);
        EXPECT_EQ(recorded.item.m_Tolerance, 9);
        EXPECT_TRUE(recorded.retain);
        EXPECT_NE(doc->GetTool(), tool);
        CVectorizeColorTool::DeleteEndedTools();
    }
    {
        CVectorizeImageDlg& dlg = Start()->GetDialog();
        Click(dlg, IDC_VECT_SELECTED);
        Click(dlg, IDC_VECT_ADD);
        dlg.SetSelectedColor(RGB(1, 2, 3));
        CheckDlgButton(dlg.GetSafeHwnd(), IDC_VECT_NEW_LAYERS, 0);
        Click(dlg, IDOK);
        EXPECT_EQ(recorded.colorRuns, 1);
        ASSERT_EQ(recorded.items.size(), 2u);
        EXPECT_EQ(recorded.items[1].m_Color, RGB(1, 2, 3));
        EXPECT_FALSE(recorded.items[0].m_NewLayers);
        EXPECT_FALSE(recorded.items[1].m_NewLayers);
        CVectorizeColorTool::DeleteEndedTools();
    }
    {
        doc->SetModifiedFlag(FALSE);
        CVectorizeColorTool* tool = Start();
        CVectorizeImageDlg& dlg = tool->GetDialog();
        Click(dlg, IDC_VECT_SELECTED);
        Click(dlg, IDC_VECT_REMOVE_ALL);
        Click(dlg, IDOK);
        EXPECT_EQ(recorded.imageRuns + recorded.colorRuns, 2);
        EXPECT_NE(doc->GetTool(), tool);
        EXPECT_TRUE(doc->IsModified());
    }
}

// Tool and dialog end inside their own handlers: they leave the tool stack
// at once but live until the handler has returned. A document update during
// a run does not end the tool in the middle of it; the tool ends after it.
// (Run under AddressSanitizer: any use after deletion shows there.)
TEST_F(VectorizeDialogTest, LifetimeOutlastsTheHandlers)
{
    CVectorizeColorTool* tool = Start();
    CVectorizeImageDlg& dlg = tool->GetDialog();
    bool stillOnStack = false;
    recorded.during = [&] {
        doc->UpdateAllViews(nullptr, 0, nullptr);  // would end the tool
        stillOnStack = doc->GetTool() == tool;
        dlg.m_VectColors.front().m_Tolerance = 1;  // the dialog is still there
        CVectorizeColorTool::DeleteEndedTools();   // even when the event loop runs
        dlg.m_VectColors.front().m_Tolerance = 2;
    };
    Click(dlg, IDOK);
    EXPECT_TRUE(stillOnStack);
    EXPECT_EQ(recorded.imageRuns, 1);
    EXPECT_NE(doc->GetTool(), tool);
    EXPECT_EQ(CVectorizeColorTool::GetEndedToolCount(), 1);
    QCoreApplication::processEvents();  // the event loop deletes it
    QCoreApplication::sendPostedEvents();
    CVectorizeColorTool::DeleteEndedTools();
    EXPECT_EQ(CVectorizeColorTool::GetEndedToolCount(), 0);

    // An update with no handler running ends the tool, deleted later too.
    CVectorizeColorTool* second = Start();
    doc->UpdateAllViews(nullptr, 0, nullptr);
    EXPECT_NE(doc->GetTool(), second);
    EXPECT_EQ(CVectorizeColorTool::GetEndedToolCount(), 1);
    EXPECT_TRUE(second->GetDialog().m_VectColors.size() == 1);
    CVectorizeColorTool::DeleteEndedTools();
    EXPECT_EQ(CVectorizeColorTool::GetEndedToolCount(), 0);
}

// One real run: a dark bar in Complete Image becomes vector objects.
TEST_F(VectorizeDialogTest, RealRunMakesObjects)
{
    SetVectorizeRuns(nullptr);
    const int before = doc->m_DispList.GetCount();
    CVectorizeImageDlg& dlg = Start()->GetDialog();
    dlg.m_VectColors[0].m_Method = VECT_STANDARD_THINNING;
    dlg.m_VectColors[0].m_MinPixelLength = 3;
    Click(dlg, IDOK);
    CVectorizeColorTool::DeleteEndedTools();
    EXPECT_GT(doc->m_DispList.GetCount(), before);
}
