// The image crop tool: the band cut back to the image, a band beside the
// image or given up crops nothing, the select tool is current afterwards,
// and the command filter, refresh and enabling rule.
#include "ToolsFixture.h"

#include "objects/BitmapBackdrop.h"
#include "objects/DrawPolyline.h"
#include "tools/ExtractBitTool.h"

#include <mfcwnd/CmdUI.h>

namespace {

// Records the cuts it is asked for and succeeds.
struct RecordingCropper : tools::IImageCropper {
    struct Cut {
        CBitmapBackdrop* image;
        CRect pixels;
        DRect world;
    };
    std::vector<Cut> cuts;
    bool CropBackdropImage(CPlotixDoc&, CBitmapBackdrop& image, const CRect& pixels, const DRect& world) override
    {
        cuts.push_back({&image, pixels, world});
        return true;
    }
};

// The band comes from the test instead of the mouse.
class BandTool : public CExtractBitTool {
public:
    explicit BandTool(const CRect& band, bool given = true) : m_band(band), m_given(given) {}
    bool TrackCropRect(const CPoint&) override
    {
        if (!m_given) return false;
        m_CropRect = m_band;
        return !m_CropRect.IsRectEmpty();
    }

private:
    CRect m_band;
    bool m_given;
};

class CropTool : public ToolsFixture {
protected:
    void SetUp() override
    {
        ToolsFixture::SetUp();
        tools::SetImageCropper(&cropper);
        tools::InstallCropImageCommand();
    }
    void TearDown() override
    {
        tools::SetImageCropper(nullptr);
        ToolsFixture::TearDown();
    }
    DPoint2 World(double x, double y) const
    {
        DPoint2 p(x, y);
        doc->LogicalToWorld(&p, 1);
        return p;
    }
    // A selected 40 x 20 image over the logical rectangle (1000, 1000) to
    // (5000, 3000): 100 logical units a pixel, its first row at the top (y 3000).
    CBitmapBackdrop* AddImage()
    {
        auto* image = new CBitmapBackdrop;
        image->GetWorkingImage().GetWritableBitmap()->Create(40, 20, pxm::CF_BGRA32);
        image->GetWorkingImage().CommitAll(nullptr);
        const DPoint2 a = World(1000, 1000), b = World(5000, 3000);
        DRect world(a.x, a.y, b.x, b.y);
        world.Normalize();
        image->SetWorldExtents(world);
        image->RecalcBounds();
        doc->m_DispList.AddTail(image);
        image->Select(true);
        return image;
    }
    void Crop(const CRect& band, bool given = true)
    {
        doc->PushTool(new BandTool(band, given));
        ASSERT_EQ(doc->GetTool()->GetToolId(), ID_CROP_IMAGE);
        doc->GetTool()->OnLButtonDown(view.get(), MK_LBUTTON, band.TopLeft());
    }
    RecordingCropper cropper;
};

TEST_F(CropTool, TheBandIsCutBackToTheImage)
{
    CBitmapBackdrop* image = AddImage();
    struct Case {
        CRect band;
        CRect pixels;
    };
    const Case cases[] = {
        {CRect(2000, 1500, 3000, 2500), CRect(10, 5, 20, 15)},  // inside
        {CRect(4000, 2000, 6000, 4000), CRect(30, 0, 40, 10)},   // over the right and top edges
        {CRect(0, 0, 9000, 9000), CRect(0, 0, 40, 20)},          // round the whole image
    };
    for (const Case& c : cases) {
        cropper.cuts.clear();
        doc->SetModifiedFlag(FALSE);
        Crop(c.band);
        ASSERT_EQ(cropper.cuts.size(), 1u);
        EXPECT_EQ(cropper.cuts[0].image, image);
        EXPECT_EQ(cropper.cuts[0].pixels, c.pixels);
        // The world rectangle runs from the centres of the pixels before the cut's corners.
        const DPoint2 a = World(1000 + 100 * (c.pixels.left - 0.5), 3000 - 100 * (c.pixels.top - 0.5));
        const DPoint2 b = World(1000 + 100 * (c.pixels.right - 0.5), 3000 - 100 * (c.pixels.bottom - 0.5));
        const DRect& world = cropper.cuts[0].world;
        EXPECT_NEAR(world.left, std::min(a.x, b.x), 1e-6);
        EXPECT_NEAR(world.right, std::max(a.x, b.x), 1e-6);
        EXPECT_NEAR(world.bottom, std::min(a.y, b.y), 1e-6);
        EXPECT_NEAR(world.top, std::max(a.y, b.y), 1e-6);
        EXPECT_TRUE(doc->IsModified());
        EXPECT_EQ(doc->GetTool()->GetToolId(), ID_TOOL_SELECT);
    }
}

TEST_F(CropTool, ABandBesideTheImageOrGivenUpCropsNothing)
{
    AddImage();
    const int steps = doc->GetUndoList().GetCount();
    Crop(CRect(6000, 1000, 8000, 3000));  // beside the image
    Crop(CRect(1000, 3000, 5000, 3500));  // touching its top edge only
    Crop(CRect(2000, 1500, 3000, 2500), false);
    EXPECT_TRUE(cropper.cuts.empty());
    EXPECT_EQ(doc->GetUndoList().GetCount(), steps);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetTool()->GetToolId(), ID_TOOL_SELECT);
}

TEST_F(CropTool, CommandsAndRefreshesEndTheWaitingTool)
{
    // the own command is swallowed, others pass; both end the tool
    for (const auto& [id, passes] : {std::pair<UINT, bool>{ID_CROP_IMAGE, false}, {ID_TOOL_POLYLINE, true}}) {
        doc->PushTool(new CExtractBitTool);
        EXPECT_EQ(doc->GetTool()->OnCommand(view.get(), id), passes);
        EXPECT_NE(doc->GetTool()->GetToolId(), ID_CROP_IMAGE);
    }
    // the sticky command passes and the tool waits on
    auto* tool = new CExtractBitTool;
    doc->PushTool(tool);
    EXPECT_TRUE(tool->OnCommand(view.get(), 1121));
    ASSERT_EQ(doc->GetTool(), tool);
    // while a crop runs, every command passes and refreshes keep the tool
    tool->m_bBusy = true;
    EXPECT_TRUE(tool->OnCommand(view.get(), ID_CROP_IMAGE));
    doc->UpdateAllViews(nullptr, 0, nullptr);
    ASSERT_EQ(doc->GetTool(), tool);
    tool->m_bBusy = false;
    doc->UpdateAllViews(nullptr, 0, nullptr);
    EXPECT_NE(doc->GetTool()->GetToolId(), ID_CROP_IMAGE);
}

TEST_F(CropTool, TheCommandNeedsExactlyOneImageSelected)
{
    auto enabled = [&] {
        CCmdUI ui;
        ui.m_nID = ID_CROP_IMAGE;
        view->OnCmdMsg(ID_CROP_IMAGE, CN_UPDATE_COMMAND_UI, &ui, nullptr);
        return ui.m_bEnabled;
    };
    EXPECT_FALSE(enabled());
    CBitmapBackdrop* image = AddImage();
    EXPECT_TRUE(enabled());
    const DPoint2 pts[2] = {{0, 0}, {100, 100}};
    auto* line = CDrawPolyline::CDrawPolylineFromArrays(pts, pts, 2, doc->GetDefaultLineAttr(), 1);
    doc->m_DispList.AddTail(line);
    line->Select(true);
    EXPECT_FALSE(enabled());
    image->Select(false);
    EXPECT_FALSE(enabled());
    line->Select(false);
    image->Select(true);
    Command(ID_CROP_IMAGE);
    EXPECT_EQ(doc->GetTool()->GetToolId(), ID_CROP_IMAGE);
}

}  // namespace
