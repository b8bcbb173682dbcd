// Change Brightness, Contrast, Saturation, Median Filter and Resize Image
// on a document's image: Apply, Reset, OK and their undo steps, the resize
// dialog's equations and the resampling with the world extents.
#include "ImageDocFixture.h"
#include "RasterTestSupport.h"

#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"
#include "doc/undo/Undo.h"
#include "objects/AttrServices.h"
#include "objects/BitmapBackdrop.h"
#include "objects/CachedBitmap.h"
#include "objects/DrawBitmap.h"
#include "raster/adjust/AdjustDialogs.h"
#include "raster/colorfmt/ColorFmtDlg.h"
#include "raster/resize/ImageResizeDlg.h"

#include <mfcwnd/Controls.h>
#include <mfcwnd/DialogProc.h>
#include <rasterlib2/Bitmap.h>

#include <plotix_test/ModalAnswer.h>
#include <plotix_test/RecordingPresenter.h>
#include <plotix_test/TypingAfterWarning.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace {

using namespace imgtest;

class AdjustTest : public RasterDocTest {
protected:
    void SetUp() override
    {
        RasterDocTest::SetUp();
        image = new CBitmapBackdrop;
        pxm::GCachedBitmap& bm = Bitmap();
        EXPECT_TRUE(bm.Create(40, 30, pxm::CF_RGB24));
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                BYTE* p = bm.GetRow(y) + 3 * x;
                p[0] = static_cast<BYTE>(x * 6);
                p[1] = static_cast<BYTE>(y * 8);
                p[2] = static_cast<BYTE>((x * y) % 200 + 20);
            }
        // 4 x 3 inches on the page
        image->SetWorldExtents(DRect(0, 3000000, 4000000, 0));
        image->RecalcBounds();
        doc->m_DispList.AddTail(image);
    }
    pxm::GCachedBitmap& Bitmap() { return *image->GetWorkingImage().GetWritableBitmap(); }
    std::vector<BYTE> Pixels()
    {
        std::vector<BYTE> out;
        for (int y = 0; y < Bitmap().GetHeight(); ++y)
            out.insert(out.end(), Bitmap().GetRow(y), Bitmap().GetRow(y) + Bitmap().GetRowBytes());
        return out;
    }
    std::vector<BYTE> Expected(double f)
    {
        pxm::GCachedBitmap copy;
        EXPECT_TRUE(copy.Create(Bitmap(), nullptr));
        EXPECT_TRUE(copy.ChangeContrast(f, nullptr));
        std::vector<BYTE> out;
        for (int y = 0; y < copy.GetHeight(); ++y) out.insert(out.end(), copy.GetRow(y), copy.GetRow(y) + copy.GetRowBytes());
        return out;
    }

    CBitmapBackdrop* image = nullptr;
};

}  // namespace

// Contrast starts at 1: a plain OK applies 0.01. Two Applies are two steps
// and add up; Reset brings back the opening pixels without a step, and
// Undo of one Apply brings back the pixels before it.
TEST_F(AdjustTest, ContrastOkApplyResetAndUndo)
{
    const auto original = Pixels();
    {
        Open<CBitmapContrast> dlg;
        dlg.m_pBitmapObject = image;
        dlg.m_pDoc = doc.get();
        ASSERT_TRUE(dlg.Create(nullptr));
        EXPECT_EQ("1", TextOf(dlg, IDC_ADJUST_VALUE).ToUtf8());
        const auto expected = Expected(0.01);
        dlg.OnOK();
        EXPECT_TRUE(dlg.Ended());
        EXPECT_EQ(expected, Pixels());
        EXPECT_EQ(1, Steps());
        dlg.DestroyWindow();
    }
    UndoOne();
    EXPECT_EQ(original, Pixels());
    {
        Open<CBitmapContrast> dlg;
        dlg.m_pBitmapObject = image;
        dlg.m_pDoc = doc.get();
        ASSERT_TRUE(dlg.Create(nullptr));
        SetText(dlg, IDC_ADJUST_VALUE, u"30");
        const auto once = Expected(0.3);
        dlg.SendMessage(WM_COMMAND, Cmd(IDC_ADJUST_APPLY, BN_CLICKED), 0);
        EXPECT_EQ(once, Pixels());
        const auto twice = Expected(0.3);
        dlg.SendMessage(WM_COMMAND, Cmd(IDC_ADJUST_APPLY, BN_CLICKED), 0);
        EXPECT_EQ(twice, Pixels());
        EXPECT_EQ(2, Steps());
        UndoOne();
        EXPECT_EQ(once, Pixels());
        dlg.SendMessage(WM_COMMAND, Cmd(IDC_ADJUST_RESET, BN_CLICKED), 0);
        EXPECT_EQ(original, Pixels());
        EXPECT_FALSE(dlg.m_bApplied);
        EXPECT_EQ(1, Steps());
        // OK after Reset applies the value once more
        dlg.OnOK();
        EXPECT_EQ(once, Pixels());
        EXPECT_EQ(2, Steps());
        dlg.DestroyWindow();
    }
}

// Brightness and saturation at 0 change nothing on OK; the median filter's
// OK always applies, with 3 by default.
TEST_F(AdjustTest, PlainOkOfEachDialog)
{
    const auto original = Pixels();
    {
        Open<CBitmapBrightness> dlg;
        dlg.m_pBitmapObject = image;
        dlg.m_pDoc = doc.get();
        ASSERT_TRUE(dlg.Create(nullptr));
        dlg.OnOK();
        dlg.DestroyWindow();
    }
    {
        Open<CBitmapSaturation> dlg;
        dlg.m_pBitmapObject = image;
        dlg.m_pDoc = doc.get();
        ASSERT_TRUE(dlg.Create(nullptr));
        dlg.OnOK();
        dlg.DestroyWindow();
    }
    EXPECT_EQ(original, Pixels());
    EXPECT_EQ(0, Steps());
    pxm::GCachedBitmap median;
    ASSERT_TRUE(median.Create(Bitmap(), nullptr));
    ASSERT_TRUE(median.MedianFilter(3, nullptr));
    {
        Open<CBitmapMedianFilter> dlg;
        dlg.m_pBitmapObject = image;
        dlg.m_pDoc = doc.get();
        ASSERT_TRUE(dlg.Create(nullptr));
        EXPECT_EQ(3, dlg.GetSampleSize());
        dlg.OnOK();
        dlg.DestroyWindow();
    }
    EXPECT_EQ(1, Steps());
    for (int y = 0; y < 30; ++y)
        ASSERT_EQ(0, std::memcmp(median.GetRow(y), Bitmap().GetRow(y), Bitmap().GetRowBytes())) << y;
}

// A percentage out of range is refused; an adjustment the library refuses
// reports MSG_OUT_OF_MEMORY and keeps its step.
TEST_F(AdjustTest, RefusalsAndFailures)
{
    plotix_test::InstalledPresenter boxes;
    Open<CBitmapBrightness> dlg;
    dlg.m_pBitmapObject = image;
    dlg.m_pDoc = doc.get();
    ASSERT_TRUE(dlg.Create(nullptr));
    SetText(dlg, IDC_ADJUST_VALUE, u"150");
    // the range check's box is closed as soon as it shows
    bool boxShown = false;
    QTimer::singleShot(0, [&boxShown] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            boxShown = true;
            box->close();
        }
    });
    dlg.SendMessage(WM_COMMAND, Cmd(IDC_ADJUST_APPLY, BN_CLICKED), 0);
    EXPECT_TRUE(boxShown);
    EXPECT_EQ(0, Steps());
    SetText(dlg, IDC_ADJUST_VALUE, u"20");
    pxm::SetMemoryLimit(100);  // no copy of the rows can be had
    dlg.SendMessage(WM_COMMAND, Cmd(IDC_ADJUST_APPLY, BN_CLICKED), 0);
    pxm::SetMemoryLimit(0);
    EXPECT_EQ(1, Steps());
    ASSERT_FALSE(boxes.texts.empty());
    EXPECT_NE(std::string::npos, boxes.Last().find("memory")) << boxes.Last();
    dlg.DestroyWindow();
}

namespace {

struct CentimetreServices : plotix::IAttrServices {
    int GetPageUnits() const override { return 2; }
};

}  // namespace

// The dialog's equations: halving the pixel width halves the height
// (truncated) with Constrain Proportions; Retain Document Size changes
// the resolution only; without it the document size follows; centimetres
// show 2.540005 per inch; a resolution keeps six decimals.
TEST_F(AdjustTest, ResizeDialogEquations)
{
    Open<CImageResizeDlg> dlg;
    dlg.m_pBitmapObject = image;
    ASSERT_TRUE(dlg.Create(nullptr));
    EXPECT_EQ("40", TextOf(dlg, IDC_RESIZE_PIXEL_WIDTH).ToUtf8());
    EXPECT_EQ("4.000000", TextOf(dlg, IDC_RESIZE_DOC_WIDTH).ToUtf8());
    EXPECT_EQ("10.000000", TextOf(dlg, IDC_RESIZE_RESOLUTION).ToUtf8());
    EXPECT_FALSE(dlg.GetDlgItem(IDC_RESIZE_DOC_WIDTH)->IsWindowEnabled());

    SetText(dlg, IDC_RESIZE_PIXEL_WIDTH, u"21");
    dlg.SendMessage(WM_COMMAND, Cmd(IDC_RESIZE_PIXEL_WIDTH, EN_KILLFOCUS), 0);
    EXPECT_EQ("15", TextOf(dlg, IDC_RESIZE_PIXEL_HEIGHT).ToUtf8());  // 21 x 30 / 40 = 15.75
    EXPECT_EQ("5.250000", TextOf(dlg, IDC_RESIZE_RESOLUTION).ToUtf8());
    EXPECT_EQ("4.000000", TextOf(dlg, IDC_RESIZE_DOC_WIDTH).ToUtf8());

    CheckDlgButton(dlg.GetSafeHwnd(), IDC_RESIZE_RETAIN, 0);
    dlg.SendMessage(WM_COMMAND, Cmd(IDC_RESIZE_RETAIN, BN_CLICKED), 0);
    EXPECT_TRUE(dlg.GetDlgItem(IDC_RESIZE_DOC_WIDTH)->IsWindowEnabled());
    SetText(dlg, IDC_RESIZE_PIXEL_WIDTH, u"42");
    dlg.SendMessage(WM_COMMAND, Cmd(IDC_RESIZE_PIXEL_WIDTH, EN_KILLFOCUS), 0);
    EXPECT_EQ("31", TextOf(dlg, IDC_RESIZE_PIXEL_HEIGHT).ToUtf8());
    EXPECT_EQ("8.000000", TextOf(dlg, IDC_RESIZE_DOC_WIDTH).ToUtf8());  // 42 / 5.25
    SetText(dlg, IDC_RESIZE_RESOLUTION, u"2.12345678");
    dlg.SendMessage(WM_COMMAND, Cmd(IDC_RESIZE_RESOLUTION, EN_KILLFOCUS), 0);
    EXPECT_EQ("2.123457", TextOf(dlg, IDC_RESIZE_RESOLUTION).ToUtf8());
    EXPECT_DOUBLE_EQ(2.123457, dlg.m_Resolution);
    EXPECT_EQ("16", TextOf(dlg, IDC_RESIZE_PIXEL_WIDTH).ToUtf8());  // trunc(8 x 2.123457)
    {
        plotix_test::InstalledPresenter boxes;
        SetText(dlg, IDC_RESIZE_DOC_WIDTH, u"abc");
        EXPECT_FALSE(dlg.TakeEdit(IDC_RESIZE_DOC_WIDTH));
        EXPECT_EQ(1u, boxes.texts.size());
    }
    dlg.DestroyWindow();

    CentimetreServices cm;
    plotix::SetAttrServices(&cm);
    Open<CImageResizeDlg> metric;
    metric.m_pBitmapObject = image;
    ASSERT_TRUE(metric.Create(nullptr));
    plotix::SetAttrServices(nullptr);
    EXPECT_EQ("10.160020", TextOf(metric, IDC_RESIZE_DOC_WIDTH).ToUtf8());
    EXPECT_EQ("Centimeters", TextOf(metric, IDC_RESIZE_WIDTH_UNIT).ToUtf8());
    EXPECT_EQ("Pixels/CM.", TextOf(metric, IDC_RESIZE_RESOLUTION_UNIT).ToUtf8());
    // 60 inches in centimetres is a valid size
    EXPECT_NEAR(152.4003, metric.MaxDocSize(), 1e-9);
    metric.DestroyWindow();
}

// A live dialog, active, with the user's keys: "abc" in Width and Tab
// brings the warning (a real modal box that takes the activation); then
// Width has the focus back with its text selected, so "201" typed next
// replaces it, and Height keeps its value until Width is left again.
TEST_F(AdjustTest, ResizeDialogGivesTheFocusBackToARefusedEntry)
{
    Open<CImageResizeDlg> dlg;
    dlg.m_pBitmapObject = image;
    ASSERT_TRUE(dlg.Create(nullptr));
    auto* width = qobject_cast<QLineEdit*>(dlg.GetDlgItem(IDC_RESIZE_PIXEL_WIDTH)->GetWidget());
    auto* height = qobject_cast<QLineEdit*>(dlg.GetDlgItem(IDC_RESIZE_PIXEL_HEIGHT)->GetWidget());
    ASSERT_TRUE(width && height);
    plotix_test::InstalledPresenter boxes(plotix_test::kShowBoxes);
    boxes.whileShown = plotix_test::ShowAndAcceptBox;

    const plotix_test::AfterWarning after =
        plotix_test::TypeAfterWarning(width, QStringLiteral("abc"), Qt::Key_Tab, QStringLiteral("201"));
    EXPECT_EQ(boxes.Shown(), std::vector<std::string>{"Please enter a numeric value!"});
    EXPECT_TRUE(after.focusBack);
    EXPECT_EQ(after.selected, QStringLiteral("abc"));
    EXPECT_EQ(after.typed, QStringLiteral("201"));
    EXPECT_EQ(height->text(), QStringLiteral("30"));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), height);
    EXPECT_EQ(height->text(), QStringLiteral("150"));  // 201 x 30 / 40, truncated
    EXPECT_EQ(boxes.texts.size(), 1u);
    dlg.DestroyWindow();
}

// OK with Retain Document Size keeps the place; without it, doubling the
// pixels doubles the world extents about their centre; unchanged pixels
// resample nothing but still make the step; a size beyond the memory
// limit gives MSG_OUT_OF_MEMORY with the image unchanged.
TEST_F(AdjustTest, ApplyResizeScalesAndRecords)
{
    const DRect before = *image->GetWorldExtentsPtr();
    CImageResizeDlg dlg;
    dlg.m_pBitmapObject = image;
    dlg.m_pDoc = doc.get();
    dlg.m_nWidth = 40;
    dlg.m_nHeight = 30;
    EXPECT_TRUE(dlg.ApplyResize());
    EXPECT_EQ(1, Steps());
    EXPECT_EQ(40, Bitmap().GetWidth());

    dlg.m_nWidth = 80;
    dlg.m_nHeight = 60;
    dlg.m_ResampleMethod = 1;
    dlg.m_bScaleWorld = true;
    EXPECT_TRUE(dlg.ApplyResize());
    EXPECT_EQ(80, Bitmap().GetWidth());
    EXPECT_EQ(60, Bitmap().GetHeight());
    const DRect after = *image->GetWorldExtentsPtr();
    EXPECT_DOUBLE_EQ(2 * std::fabs(before.Width()), std::fabs(after.Width()));
    EXPECT_DOUBLE_EQ((before.left + before.right) / 2, (after.left + after.right) / 2);
    EXPECT_EQ(80, image->m_rcImage.Width());
    UndoOne();
    EXPECT_EQ(40, Bitmap().GetWidth());

    plotix_test::InstalledPresenter boxes;
    pxm::SetMemoryLimit(20000);
    dlg.m_nWidth = 400;
    dlg.m_nHeight = 300;
    EXPECT_FALSE(dlg.ApplyResize());
    pxm::SetMemoryLimit(0);
    EXPECT_EQ(40, Bitmap().GetWidth());
    EXPECT_EQ(1u, boxes.texts.size());
}

// The radio buttons set their codes; OK converts to 24-bit colour when
// none was chosen; a non-backdrop keeps the dialog open without a step.
TEST_F(AdjustTest, ColorFormatDialog)
{
    const std::pair<int, int> buttons[] = {{IDC_COLORFMT_GRAY1, 1},     {IDC_COLORFMT_GRAY8, 3},
                                           {IDC_COLORFMT_INDEXED1, 6}, {IDC_COLORFMT_INDEXED4, 7},
                                           {IDC_COLORFMT_INDEXED8, 8}, {IDC_COLORFMT_RGB24, 9}};
    ASSERT_TRUE(Bitmap().Create(40, 30, pxm::CF_Gray8));
    {
        Open<CColorFmtDlg> dlg(image);
        dlg.m_pDoc = doc.get();
        ASSERT_TRUE(dlg.Create(nullptr));
        EXPECT_EQ(1u, IsDlgButtonChecked(dlg.GetSafeHwnd(), IDC_COLORFMT_RGB24));
        for (auto [id, code] : buttons) {
            dlg.SendMessage(WM_COMMAND, Cmd(id, BN_CLICKED), 0);
            EXPECT_EQ(code, dlg.m_ColorFormat) << id;
        }
        dlg.SendMessage(WM_COMMAND, Cmd(IDC_COLORFMT_RGB24, BN_CLICKED), 0);
        dlg.OnOK();
        EXPECT_TRUE(dlg.Ended());
        EXPECT_EQ(pxm::CF_RGB24, Bitmap().GetColorFormat());
        EXPECT_EQ(1, Steps());
        dlg.DestroyWindow();
    }
    {
        Open<CColorFmtDlg> dlg(image);
        dlg.m_pDoc = doc.get();
        ASSERT_TRUE(dlg.Create(nullptr));
        dlg.SendMessage(WM_COMMAND, Cmd(IDC_COLORFMT_GRAY8, BN_CLICKED), 0);
        dlg.OnOK();
        EXPECT_EQ(pxm::CF_Gray8, Bitmap().GetColorFormat());
        dlg.DestroyWindow();
    }
    CDrawBitmap plain;
    Open<CColorFmtDlg> dlg(&plain);
    dlg.m_pDoc = doc.get();
    ASSERT_TRUE(dlg.Create(nullptr));
    dlg.OnOK();
    EXPECT_FALSE(dlg.Ended());
    EXPECT_EQ(2, Steps());
    dlg.DestroyWindow();
}
