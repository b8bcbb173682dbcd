// Modify Image Colors: the rules over the pixels in list order, the table of
// indexed images, all-opaque, the rule list's limits, OK and Cancel against
// the document's steps, a failed pixel window, and the tool's lifetime when
// the dialog's own handlers end it.
#include "ImageDocFixture.h"
#include "RasterTestSupport.h"

#include "objects/ColorRules.h"
#include "raster/filters/TransColor.h"

#include <mfcwnd/SliderCtrl.h>
#include <plvc/Buttons.h>
#include <plvc/ColorPicker.h>

#include <QCoreApplication>

namespace {

using namespace imgtest;

ImageColorChange Rule(COLORREF color, int tolerance, bool replace, COLORREF newColor = RGB(255, 255, 255))
{
    ImageColorChange r;
    r.colour = color;
    r.tolerance = tolerance;
    r.replace = replace;
    r.alpha = replace ? 255 : 0;
    r.newColour = newColor;
    return r;
}

class TransColorTest : public ImageDocTest {
protected:
    void SetUp() override
    {
        ImageDocTest::SetUp();
        image->Select(false);
    }
    void TearDown() override
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        SetAvailableMemoryProbe(nullptr);
        ImageDocTest::TearDown();
    }
    // A dialog open on the selected image, the rules given.
    std::unique_ptr<CTransparentDlg> OpenDialog(const std::vector<ImageColorChange>& rules)
    {
        auto dlg = std::make_unique<CTransparentDlg>(doc.get(), nullptr);
        EXPECT_TRUE(dlg->CreateAndShow());
        dlg->m_rules = rules;
        return dlg;
    }
    void Press(CWnd& dlg, int id) { dlg.SendMessage(WM_COMMAND, Cmd(id, BN_CLICKED), 0); }
    PixelBGRA At(int x, int y) { return image->GetWorkingImage().GetPixel(x, y); }
    // Fills the image with one colour.
    void Paint(PixelBGRA c)
    {
        ASSERT_TRUE(FillBitmap(&Bitmap(), RGB(c.r, c.g, c.b), nullptr));
    }
};

}  // namespace

// Rules run in list order and each sees what the earlier ones did:
// black -> red then red -> transparent leaves black pixels transparent red;
// in the reverse order they end opaque red. Tolerance 0 matches the exact
// colour only, 255 every pixel.
TEST(ColorRules, ListOrderAndTolerance)
{
    const BYTE black[4] = {0, 0, 0, 255}, nearBlack[4] = {1, 0, 0, 255};
    struct Case {
        std::vector<ImageColorChange> rules;
        std::array<BYTE, 4> black, nearBlack;
    } cases[] = {
        {{Rule(RGB(0, 0, 0), 0, true, RGB(255, 0, 0)), Rule(RGB(255, 0, 0), 0, false)}, {0, 0, 255, 0}, {1, 0, 0, 255}},
        {{Rule(RGB(255, 0, 0), 0, false), Rule(RGB(0, 0, 0), 0, true, RGB(255, 0, 0))}, {0, 0, 255, 255}, {1, 0, 0, 255}},
        {{Rule(RGB(200, 200, 200), 255, true, RGB(0, 9, 0))}, {0, 9, 0, 255}, {0, 9, 0, 255}},
        {{Rule(RGB(0, 0, 1), 1, false)}, {0, 0, 0, 0}, {1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::array<BYTE, 8> px;
        std::memcpy(px.data(), black, 4);
        std::memcpy(px.data() + 4, nearBlack, 4);
        ApplyColorRulesToRow(px.data(), 2, c.rules.data(), static_cast<int>(c.rules.size()), false);
        EXPECT_EQ((std::array<BYTE, 4>{px[0], px[1], px[2], px[3]}), c.black);
        EXPECT_EQ((std::array<BYTE, 4>{px[4], px[5], px[6], px[7]}), c.nearBlack);
    }
}

// Apply recolours the image in one "Color Replacement" step and stores the
// rules with it; all-opaque makes every pixel opaque; OK without changes
// applies nothing more; Cancel after three Applies counts three steps whose
// Undo gives back the image.
TEST_F(TransColorTest, ApplyOkAndCancel)
{
    const auto original = PixelsOf(Bitmap());
    int bx = 0, by = 0;  // a pixel of the bars, black
    while (At(bx, by) != PixelBGRA{0, 0, 0, 255}) (bx = (bx + 1) % 60) == 0 ? ++by : 0;
    auto dlg = OpenDialog({Rule(RGB(0, 0, 0), 0, true, RGB(255, 0, 0)), Rule(RGB(255, 0, 0), 0, false)});
    Press(*dlg, IDC_TRANS_APPLY);
    EXPECT_EQ(Steps(), 1);
    EXPECT_EQ(doc->GetUndoList().GetHead()->GetCode(), 7351);
    EXPECT_EQ(At(bx, by), (PixelBGRA{0, 0, 255, 0}));  // black -> red -> transparent
    EXPECT_EQ(image->m_ColorChanges, dlg->m_rules);

    CheckDlgButton(dlg->GetSafeHwnd(), IDC_TRANS_ALL_OPAQUE, BST_CHECKED);
    Press(*dlg, IDC_TRANS_APPLY);
    EXPECT_EQ(At(bx, by), (PixelBGRA{0, 0, 255, 255}));
    for (BYTE a : [&] {
             std::vector<BYTE> alphas;
             const auto px = PixelsOf(Bitmap());
             for (std::size_t i = 3; i < px.size(); i += 4) alphas.push_back(px[i]);
             return alphas;
         }())
        ASSERT_EQ(a, 255);
    dlg->m_rules.push_back(Rule(RGB(255, 255, 255), 0, true, RGB(0, 0, 200)));
    Press(*dlg, IDC_TRANS_APPLY);
    EXPECT_EQ(dlg->m_nApplyCount, 3);
    EXPECT_EQ(Steps(), 3);

    dlg->SendMessage(WM_COMMAND, Cmd(IDOK, BN_CLICKED), 0);  // nothing changed since
    EXPECT_EQ(Steps(), 3);
    dlg->m_rules.pop_back();
    dlg->SendMessage(WM_COMMAND, Cmd(IDOK, BN_CLICKED), 0);  // the rules differ: once more
    EXPECT_EQ(Steps(), 4);

    for (int i = 0; i < 4; ++i) UndoOne();
    EXPECT_EQ(PixelsOf(Bitmap()), original);
}

// An 8-bit indexed image: a replacement changes only the table entries
// exactly equal to its colour, whatever the tolerance; a transparency rule
// that meets an entry takes its colour as new colour, so OK applies again.
TEST_F(TransColorTest, IndexedImageRecoloursItsTable)
{
    ASSERT_TRUE(Bitmap().Create(4, 2, pxm::CF_Indexed8));
    const pxm::ColorTableItem table[3] = {{0, 0, 0, 255}, {2, 2, 2, 255}, {10, 20, 30, 255}};
    Bitmap().FillColorTable(table, 3);
    for (int x = 0; x < 4; ++x) Bitmap().GetRow(0)[x] = Bitmap().GetRow(1)[x] = static_cast<BYTE>(x % 3);
    auto dlg = OpenDialog({Rule(RGB(0, 0, 0), 50, true, RGB(90, 80, 70)), Rule(RGB(30, 20, 10), 0, false, RGB(1, 1, 1))});
    Press(*dlg, IDC_TRANS_APPLY);
    EXPECT_EQ(At(0, 0), (PixelBGRA{70, 80, 90, 255}));
    EXPECT_EQ(At(1, 0), (PixelBGRA{2, 2, 2, 255}));  // near black, not equal: kept
    EXPECT_EQ(At(2, 0), (PixelBGRA{10, 20, 30, 0}));
    EXPECT_EQ(dlg->m_rules[1].newColour, RGB(30, 20, 10));
    EXPECT_NE(dlg->m_rules, dlg->m_savedRules);
    dlg->SendMessage(WM_COMMAND, Cmd(IDOK, BN_CLICKED), 0);
    EXPECT_EQ(Steps(), 2);
}

// The 257th Add is refused with MSG_TOO_MANY_TRANSPARENT_COLORS; Delete keeps the last rule; Remove
// All empties the table and a picked colour then changes nothing.
TEST_F(TransColorTest, RuleListLimits)
{
    plotix_test::InstalledPresenter boxes;
    auto dlg = OpenDialog({});
    dlg->m_rules.clear();
    for (int i = 0; i < 256; ++i) Press(*dlg, IDC_TRANS_ADD);
    EXPECT_EQ(dlg->m_rules.size(), 256u);
    EXPECT_EQ(dlg->m_colorTable.GetCount(), 4 * 256);
    EXPECT_FALSE(boxes.Saw("256 transparent colors"));
    Press(*dlg, IDC_TRANS_ADD);
    EXPECT_EQ(dlg->m_rules.size(), 256u);
    EXPECT_TRUE(boxes.Saw("Plotix can only specify 256 transparent colors."));
    dlg->SetCurrentColor(RGB(1, 2, 3));
    EXPECT_EQ(dlg->m_rules.back().colour, RGB(1, 2, 3));  // the added row is current
    dlg->NextRule();
    dlg->SetCurrentColor(RGB(4, 5, 6));
    EXPECT_EQ(dlg->m_rules.front().colour, RGB(4, 5, 6));  // wrapped to the first

    Press(*dlg, IDC_TRANS_REMOVE_ALL);
    Press(*dlg, IDC_TRANS_ADD);
    Press(*dlg, IDC_TRANS_DELETE);
    EXPECT_EQ(dlg->m_rules.size(), 1u);
    Press(*dlg, IDC_TRANS_REMOVE_ALL);
    EXPECT_TRUE(dlg->m_rules.empty());
    EXPECT_EQ(dlg->m_colorTable.GetCount(), 0);
    dlg->SetCurrentColor(RGB(7, 7, 7));
    EXPECT_TRUE(dlg->m_rules.empty());
}

// Without a pixel window the application shows MSG_FILTER_FAILED and changes nothing:
// not the table, not a pixel, not the stored rules; its step stays.
TEST_F(TransColorTest, NoPixelWindowChangesNothing)
{
    plotix_test::InstalledPresenter boxes;
    ASSERT_TRUE(Bitmap().Create(4, 2, pxm::CF_Indexed8));
    const pxm::ColorTableItem table[2] = {{0, 0, 0, 255}, {255, 255, 255, 255}};
    Bitmap().FillColorTable(table, 2);
    const auto before = PixelsOf(Bitmap());
    auto dlg = OpenDialog({Rule(RGB(0, 0, 0), 0, true, RGB(255, 0, 0))});
    SetAvailableMemoryProbe([] { return std::uint64_t(8); });
    Press(*dlg, IDC_TRANS_APPLY);
    SetAvailableMemoryProbe(nullptr);
    EXPECT_TRUE(boxes.Saw("A problem was encountered while applying the Transparency filter."));
    EXPECT_EQ(Bitmap().GetColorTable()[0], table[0]);
    EXPECT_EQ(PixelsOf(Bitmap()), before);
    EXPECT_TRUE(image->m_ColorChanges.empty());
    EXPECT_EQ(Steps(), 1);
    EXPECT_EQ(dlg->m_nApplyCount, 1);
}

// The tool on the document: the dialog opens with the image's stored rules;
// a document update during Apply keeps the tool, another one ends it; OK
// ends the tool inside the dialog's own handler and the dialog goes after
// it returns.
TEST_F(TransColorTest, ToolLifetime)
{
    image->m_ColorChanges = {Rule(RGB(0, 0, 0), 3, true, RGB(1, 2, 3))};
    doc->PushStandardTool(CPlotixDoc::TOOL_SELECT);
    auto* tool = new CTransColorTool(doc.get(), nullptr);
    ASSERT_TRUE(doc->PushTool(tool));
    tool->m_pBitmap = image;
    CTransparentDlg* dlg = tool->GetDialog();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->m_rules, image->m_ColorChanges);
    Press(*dlg, IDC_TRANS_APPLY);
    EXPECT_EQ(doc->GetTool(), tool);
    doc->UpdateAllViews(nullptr, 0, nullptr);
    EXPECT_NE(doc->GetTool(), tool);
    QCoreApplication::sendPostedEvents();

    tool = new CTransColorTool(doc.get(), nullptr);
    ASSERT_TRUE(doc->PushTool(tool));
    tool->m_pBitmap = image;
    dlg = tool->GetDialog();
    dlg->m_rules.push_back(Rule(RGB(255, 255, 255), 0, false));
    dlg->SendMessage(WM_COMMAND, Cmd(IDOK, BN_CLICKED), 0);
    EXPECT_NE(doc->GetTool(), tool);
    EXPECT_EQ(doc->GetTool()->GetToolId(), static_cast<UINT>(ID_TOOL_SELECT));
    EXPECT_EQ(Steps(), 2);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Dragging the tolerance thumb sets the current rule's tolerance (other
// slider moves do not); the radio buttons switch the rule's kind and alpha;
// the colour button's report sets its new colour.
TEST_F(TransColorTest, SettingsEditTheCurrentRule)
{
    auto dlg = OpenDialog({Rule(RGB(0, 0, 0), 0, false)});
    auto* slider = dynamic_cast<CSliderCtrl*>(dlg->GetDlgItem(IDC_TRANS_TOLERANCE));
    ASSERT_NE(slider, nullptr);
    auto scroll = [&](UINT code, int pos) {
        slider->SetPos(pos);
        dlg->SendMessage(WM_HSCROLL, MAKELONG(static_cast<WORD>(code), 0), reinterpret_cast<LPARAM>(slider->GetSafeHwnd()));
    };
    scroll(TB_ENDTRACK, 40);
    EXPECT_EQ(dlg->m_rules[0].tolerance, 0);
    scroll(TB_THUMBTRACK, 77);
    EXPECT_EQ(dlg->m_rules[0].tolerance, 77);
    EXPECT_EQ(TextOf(*dlg, IDC_TRANS_TOLERANCE_TEXT), CString(u"77"));

    Press(*dlg, IDC_TRANS_REPLACE);
    EXPECT_TRUE(dlg->m_rules[0].replace);
    EXPECT_EQ(dlg->m_rules[0].alpha, 255);
    Press(*dlg, IDC_TRANS_MAKE_TRANSPARENT);
    EXPECT_FALSE(dlg->m_rules[0].replace);
    EXPECT_EQ(dlg->m_rules[0].alpha, 0);

    auto* button = dynamic_cast<plvc::CColorButton*>(dlg->GetDlgItem(IDC_TRANS_NEW_COLOR));
    ASSERT_NE(button, nullptr);
    button->SetColor(shr::Color4b(RGB(9, 8, 7), 255));
    NMHDR nm{};
    nm.hwndFrom = button->GetSafeHwnd();
    nm.idFrom = IDC_TRANS_NEW_COLOR;
    nm.code = plvc::BN_VALUECHANGED;
    dlg->SendMessage(WM_NOTIFY, IDC_TRANS_NEW_COLOR, reinterpret_cast<LPARAM>(&nm));
    EXPECT_EQ(dlg->m_rules[0].newColour, RGB(9, 8, 7));
}
