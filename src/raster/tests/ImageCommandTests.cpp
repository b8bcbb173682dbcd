// The image commands' dialogs and runs on a document: the preview samples
// of Edge Detection, Black and White and Image Thinning and the toolbar
// above their input, the checks of the
// edge dialog's edits, Apply, Reset and OK of Erosion and Dilation, the
// undo steps, and a cancelled run leaving the image as it was.
#include "ImageDocFixture.h"
#include "RasterTestSupport.h"

#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"
#include "doc/undo/Undo.h"
#include "objects/BitmapBackdrop.h"
#include "objects/CachedBitmap.h"
#include "raster/ImageCommands.h"
#include "raster/ImageDialogs.h"
#include "raster/ImageProcessing.h"
#include "raster/filters/ImageMorpProcessing.h"

#include <mfcwnd/Controls.h>
#include <mfcwnd/DialogProc.h>
#include <mfcwnd/SliderCtrl.h>
#include <plotix_test/ModalAnswer.h>
#include <plotix_test/RecordingPresenter.h>
#include <plotix_test/TypingAfterWarning.h>
#include <rasterlib2/Bitmap.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWidget>

#include <cstring>
#include <random>

namespace {

using namespace imgtest;
using ImageCommandTest = ImageDocTest;

// The sample the dialog would build for the visible rectangle, processed by `op`.
template <typename Op>
std::vector<BYTE> ExpectedSample(pxm::GCachedBitmap& source, const CRect& visible, int cap, Op op)
{
    const SampleSize size = PreviewSampleSize(visible.Width(), visible.Height(), cap);
    pxm::GCachedBitmap sample;
    EXPECT_TRUE(ResampleRect(source, visible, size.cx, size.cy, sample));
    op(&sample);
    return PixelsOf(sample);
}

}  // namespace

// A deviation out of range falls back to 1, selected in the edit the user
// left, so the digits typed next replace it.
TEST_F(ImageCommandTest, EdgeDialogTakesTheDeviationTypedAfterAWarning)
{
    plotix_test::InstalledPresenter boxes(plotix_test::kShowBoxes);
    boxes.whileShown = plotix_test::ShowAndAcceptBox;
    Open<CCannyEdgeDlg> dlg;
    dlg.m_pBitmapObject = image;
    ASSERT_TRUE(dlg.Create(nullptr));
    auto* sigma = qobject_cast<QLineEdit*>(dlg.GetDlgItem(IDC_CANNY_SIGMA)->GetWidget());
    ASSERT_NE(sigma, nullptr);
    const plotix_test::AfterWarning after =
        plotix_test::TypeAfterWarning(sigma, QStringLiteral("3.5"), Qt::Key_Tab, QStringLiteral("2"));
    EXPECT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(after.focusBack);
    EXPECT_EQ(after.selected, QStringLiteral("1"));
    EXPECT_EQ(after.typed, QStringLiteral("2"));
    QTest::keyClick(sigma, Qt::Key_Tab);
    EXPECT_FLOAT_EQ(dlg.m_Sigma, 2.0f);
    dlg.DestroyWindow();
}

// Every sample comes from the image's own pixels of the visible area: the
// thinning methods one after the other each give what a run on a fresh
// sample gives, never a thinning of the previous sample; OK keeps the
// standard method.
TEST_F(ImageCommandTest, ThinningSamplesComeFromTheImageEachTime)
{
    Open<CImageThinningDlg> dlg;
    dlg.m_pBitmapObject = image;
    ASSERT_TRUE(dlg.Create(nullptr));
    EXPECT_FALSE(dlg.GetDlgItem(IDC_THIN_BEST)->IsWindowVisible());
    EXPECT_EQ(IsDlgButtonChecked(dlg.GetSafeHwnd(), IDC_THIN_STANDARD), 1u);
    dlg.m_Input.m_rcVisible = CRect(5, 5, 55, 35);
    const auto before = PixelsOf(Bitmap());
    for (int id : {IDC_THIN_ENHANCED, IDC_THIN_STANDARD}) {
        const int samples = dlg.GetSampleCount();
        dlg.SendMessage(WM_COMMAND, Cmd(id, BN_CLICKED), 0);
        EXPECT_EQ(dlg.GetSampleCount(), samples + 1);
        const int method = id - IDC_THIN_STANDARD;
        EXPECT_EQ(dlg.m_Method, method);
        EXPECT_EQ(PixelsOf(*dlg.GetSample()),
                  ExpectedSample(Bitmap(), dlg.m_Input.m_rcVisible, 500,
                                 [&](pxm::GCachedBitmap* s) { CImageProcessing().ThinImage(s, method); }));
    }
    EXPECT_EQ(PixelsOf(Bitmap()), before);  // the preview never touches the image
    dlg.OnOK();
    EXPECT_TRUE(dlg.Ended());
    EXPECT_EQ(dlg.m_Method, 0);
    dlg.DestroyWindow();
}

// The edge dialog opens on its defaults, takes slider moves when they end,
// refuses text that is no number or out of range (a bad deviation falls
// back to 1 without moving its slider) and rebuilds the sample from the
// image with its values.
TEST_F(ImageCommandTest, EdgeDialogChecksItsEditsAndFollowsItsSliders)
{
    plotix_test::InstalledPresenter boxes;
    Open<CCannyEdgeDlg> dlg;
    dlg.m_pBitmapObject = image;
    ASSERT_TRUE(dlg.Create(nullptr));
    auto* sigma = dynamic_cast<CSliderCtrl*>(dlg.GetDlgItem(IDC_CANNY_SIGMA_SLIDER));
    auto* high = dynamic_cast<CSliderCtrl*>(dlg.GetDlgItem(IDC_CANNY_HIGH_SLIDER));
    ASSERT_TRUE(sigma && high);
    EXPECT_EQ(sigma->GetPos(), 7);
    EXPECT_EQ(high->GetPos(), 50);
    CString text;
    text = TextOf(dlg, IDC_CANNY_SIGMA);
    EXPECT_EQ(text, CString(u"0.8"));  // 0.75 with one decimal

    dlg.m_Input.m_rcVisible = CRect(0, 0, 60, 40);
    high->UserMove(TB_THUMBTRACK, 80);
    EXPECT_EQ(dlg.m_High, 80);
    text = TextOf(dlg, IDC_CANNY_HIGH);
    EXPECT_EQ(text, CString(u"80"));
    sigma->UserMove(TB_THUMBTRACK, 12);
    EXPECT_FLOAT_EQ(dlg.m_Sigma, 1.2f);
    EXPECT_EQ(PixelsOf(*dlg.GetSample()),
              ExpectedSample(Bitmap(), dlg.m_Input.m_rcVisible, 400, [](pxm::GCachedBitmap* s) {
                  CImageProcessing().CannyEdgeDetect(s, 1.2f, 10, 80, false);
              }));

    struct Case {
        int id;
        const char16_t* text;
        const char* message;
    };
    for (const Case& c : {Case{IDC_CANNY_SIGMA, u"abc", "numeric"}, Case{IDC_CANNY_SIGMA, u"3.5", "<="},
                          Case{IDC_CANNY_LOW, u"0", "<="}, Case{IDC_CANNY_HIGH, u"256", "<="}}) {
        boxes.Clear();
        SetText(dlg, c.id, c.text);
        dlg.SendMessage(WM_COMMAND, Cmd(c.id, EN_KILLFOCUS), 0);
        EXPECT_TRUE(boxes.Saw(c.message)) << CString(c.text).ToUtf8();
    }
    EXPECT_FLOAT_EQ(dlg.m_Sigma, 1.0f);  // after "3.5"
    EXPECT_EQ(sigma->GetPos(), 12);
    EXPECT_EQ(dlg.m_Low, 10);
    EXPECT_EQ(dlg.m_High, 80);

    SetText(dlg, IDC_CANNY_LOW, u"20");
    dlg.SendMessage(WM_COMMAND, Cmd(IDC_CANNY_LOW, EN_KILLFOCUS), 0);
    EXPECT_EQ(dynamic_cast<CSliderCtrl*>(dlg.GetDlgItem(IDC_CANNY_LOW_SLIDER))->GetPos(), 20);
    dlg.OnOK();
    EXPECT_TRUE(dlg.Ended());
    EXPECT_EQ(dlg.m_Low, 20);
    EXPECT_EQ(dlg.m_High, 80);
    dlg.DestroyWindow();
}

// The three preview dialogs' toolbar: a picture and a tooltip on each
// button, the whole bar inside its place, and the pressed button following
// the input's mouse mode as the buttons are clicked.
namespace {

template <typename Dlg>
void CheckPreviewBar(CDrawBitmapBase* image)
{
    Open<Dlg> dlg;
    dlg.m_pBitmapObject = image;
    ASSERT_TRUE(dlg.Create(nullptr));
    dlg.ShowWindow(SW_SHOW);
    QApplication::processEvents();
    auto* bar = qobject_cast<QToolBar*>(dlg.m_PreviewBar.GetWidget());
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(dlg.m_PreviewBar.GetButtonCount(), 4);
    const QStringList tips = {"Zoom In", "Zoom Out", "Zoom Extents", "Pan"};
    for (int i = 0; i < 4; ++i) {
        QAction* action = bar->actions()[i];
        EXPECT_FALSE(action->icon().isNull()) << tips[i].toStdString();
        EXPECT_EQ(action->toolTip(), tips[i]);
    }
    // no button falls into the bar's overflow menu, none is cut off
    EXPECT_TRUE(bar->isVisible());
    EXPECT_GE(bar->width(), bar->sizeHint().width());
    EXPECT_GE(bar->height(), bar->sizeHint().height());
    for (int id : {ID_PREVIEW_ZOOM_IN, ID_PREVIEW_ZOOM_OUT, ID_PREVIEW_ZOOM_EXTENTS, ID_PREVIEW_PAN})
        EXPECT_EQ(dlg.GetDlgItem(id), nullptr) << "a push button " << id << " is left";
    // the old push-button frame is hidden under the bar
    EXPECT_FALSE(dlg.GetDlgItem(IDC_PREVIEW_TOOLFRAME)->IsWindowVisible());

    EXPECT_EQ(dlg.m_Input.GetMouseMode(), CDlgBitmapCtrl::MODE_ZOOM_IN);
    EXPECT_TRUE(dlg.m_PreviewBar.IsButtonChecked(ID_PREVIEW_ZOOM_IN));
    struct Step {
        int index;
        int mode;
        UINT pressed;
    };
    for (const Step& step : {Step{1, CDlgBitmapCtrl::MODE_ZOOM_OUT, ID_PREVIEW_ZOOM_OUT},
                             Step{3, CDlgBitmapCtrl::MODE_PAN, ID_PREVIEW_PAN}, Step{2, CDlgBitmapCtrl::MODE_PICK, 0},
                             Step{0, CDlgBitmapCtrl::MODE_ZOOM_IN, ID_PREVIEW_ZOOM_IN}}) {
        SCOPED_TRACE(tips[step.index].toStdString());
        static_cast<QAbstractButton*>(bar->widgetForAction(bar->actions()[step.index]))->click();
        EXPECT_EQ(dlg.m_Input.GetMouseMode(), step.mode);
        for (UINT id : {ID_PREVIEW_ZOOM_IN, ID_PREVIEW_ZOOM_OUT, ID_PREVIEW_PAN})
            EXPECT_EQ(dlg.m_PreviewBar.IsButtonChecked(id) != FALSE, id == step.pressed) << id;
    }
    dlg.DestroyWindow();
}

}  // namespace

TEST_F(ImageCommandTest, PreviewBarsShowPicturesAndFollowTheMouseMode)
{
    {
        SCOPED_TRACE("Edge Detection");
        CheckPreviewBar<CCannyEdgeDlg>(image);
    }
    {
        SCOPED_TRACE("Convert to Black and White");
        CheckPreviewBar<CBlackWhiteImage>(image);
    }
    {
        SCOPED_TRACE("Image Thinning");
        CheckPreviewBar<CImageThinningDlg>(image);
    }
}

// Black and white: the sample follows the threshold and the method; OK
// converts the image itself in one undo step, which Undo takes back.
TEST_F(ImageCommandTest, BlackWhiteOkConvertsTheImageInOneStep)
{
    Open<CBlackWhiteImage> dlg;
    dlg.m_pBitmapObject = image;
    dlg.m_pDoc = doc.get();
    ASSERT_TRUE(dlg.Create(nullptr));
    dlg.m_Input.m_rcVisible = CRect(10, 0, 50, 40);
    dynamic_cast<CSliderCtrl*>(dlg.GetDlgItem(IDC_BW_SLIDER))->UserMove(TB_THUMBTRACK, 90);
    EXPECT_EQ(dlg.m_Threshold, 90);
    auto* combo = dynamic_cast<CComboBox*>(dlg.GetDlgItem(IDC_BW_METHOD));
    ASSERT_NE(combo, nullptr);
    combo->SetCurSel(1);
    dlg.SendMessage(WM_COMMAND, Cmd(IDC_BW_METHOD, CBN_SELCHANGE), 0);
    EXPECT_EQ(dlg.m_Method, 1);
    EXPECT_EQ(PixelsOf(*dlg.GetSample()),
              ExpectedSample(Bitmap(), dlg.m_Input.m_rcVisible, 400,
                             [](pxm::GCachedBitmap* s) { CImageProcessing().ConvertToMonochrome(s, 1, 90); }));

    const auto before = PixelsOf(Bitmap());
    pxm::GCachedBitmap expected;
    ASSERT_TRUE(expected.Create(Bitmap(), nullptr));
    CImageProcessing().ConvertToMonochrome(&expected, 1, 90);
    dlg.OnOK();
    EXPECT_TRUE(dlg.Ended());
    EXPECT_EQ(PixelsOf(Bitmap()), PixelsOf(expected));
    ASSERT_EQ(Steps(), 1);
    UndoOne();
    EXPECT_EQ(PixelsOf(Bitmap()), before);
    dlg.DestroyWindow();
}

// Apply, Apply, Reset gives back the image the dialog opened on, with both
// applies in the undo list; OK right after an Apply applies nothing more,
// OK on its own applies once, and a pass size out of 1 to 25 is refused.
TEST_F(ImageCommandTest, ErosionApplyResetAndOk)
{
    plotix_test::InstalledPresenter boxes;
    const auto original = PixelsOf(Bitmap());
    {
        Open<CErosionFilterDlg> dlg;
        dlg.m_pBitmapObject = image;
        dlg.m_pDoc = doc.get();
        ASSERT_TRUE(dlg.Create(nullptr));
        EXPECT_TRUE(dlg.GetDlgItem(IDC_ADJUST_RESET)->IsWindowEnabled());
        dlg.SendMessage(WM_COMMAND, Cmd(IDC_ADJUST_APPLY, BN_CLICKED), 0);
        pxm::GCachedBitmap once;
        ASSERT_TRUE(once.Create(Bitmap(), nullptr));
        dlg.SendMessage(WM_COMMAND, Cmd(IDC_ADJUST_APPLY, BN_CLICKED), 0);
        EXPECT_EQ(Steps(), 2);
        EXPECT_NE(PixelsOf(Bitmap()), PixelsOf(once));
        dlg.SendMessage(WM_COMMAND, Cmd(IDC_ADJUST_RESET, BN_CLICKED), 0);
        EXPECT_EQ(PixelsOf(Bitmap()), original);
        EXPECT_FALSE(dlg.m_bApplied);
        EXPECT_EQ(Steps(), 2);

        // OK after Reset applies once; closing dilation of 2 passes
        SetText(dlg, IDC_MORPH_PASSES, u"2");
        auto* combo = dynamic_cast<CComboBox*>(dlg.GetDlgItem(IDC_MORPH_METHOD));
        ASSERT_NE(combo, nullptr);
        combo->SetCurSel(3);
        pxm::GCachedBitmap closed;
        ASSERT_TRUE(closed.Create(Bitmap(), nullptr));
        CImageMorpProcessing().ApplyMethod(&closed, 3, 2);
        dlg.OnOK();
        EXPECT_TRUE(dlg.Ended());
        EXPECT_EQ(PixelsOf(Bitmap()), PixelsOf(closed));
        EXPECT_EQ(Steps(), 3);
        dlg.DestroyWindow();
    }
    {
        Open<CErosionFilterDlg> dlg;
        dlg.m_pBitmapObject = image;
        dlg.m_pDoc = doc.get();
        ASSERT_TRUE(dlg.Create(nullptr));
        dlg.SendMessage(WM_COMMAND, Cmd(IDC_ADJUST_APPLY, BN_CLICKED), 0);
        EXPECT_EQ(Steps(), 4);
        dlg.OnOK();
        EXPECT_EQ(Steps(), 4);  // nothing applied again
        // the range check's box is closed as soon as it shows
        bool boxShown = false;
        QTimer::singleShot(0, [&boxShown] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                boxShown = true;
                box->close();
            }
        });
        SetText(dlg, IDC_MORPH_PASSES, u"26");
        dlg.SendMessage(WM_COMMAND, Cmd(IDC_ADJUST_APPLY, BN_CLICKED), 0);
        EXPECT_TRUE(boxShown);
        EXPECT_EQ(Steps(), 4);
        dlg.DestroyWindow();
    }
}

// A cancelled edge detection or thinning leaves the pixels as they were;
// the step opened for it stays. A finished one changes them and Undo
// brings them back.
TEST_F(ImageCommandTest, RunsCancelledOrFinished)
{
    const auto before = PixelsOf(Bitmap());
    {
        GaugeFixture gauges;
        gauges.log.cancelAt = 1;
        EXPECT_FALSE(RunEdgeDetection(*doc, nullptr, *image, 0.75f, 10, 50, false));
        EXPECT_FALSE(RunImageThinning(*doc, nullptr, *image, 0));
    }
    EXPECT_EQ(PixelsOf(Bitmap()), before);
    EXPECT_EQ(Steps(), 2);
    EXPECT_TRUE(RunEdgeDetection(*doc, nullptr, *image, 0.75f, 10, 50, false));
    EXPECT_NE(PixelsOf(Bitmap()), before);
    UndoOne();
    EXPECT_EQ(PixelsOf(Bitmap()), before);
}

// The view's Image menu rows reach this area through the services it
// installs: both image dialogs' commands and the two raster commands, and
// the edge run gives what the engine gives on the same pixels.
TEST_F(ImageCommandTest, InstalledServicesRunTheEngines)
{
    InstallImageCommands();
    ViewImageServices* services = GetViewImageServices();
    ASSERT_NE(services, nullptr);
    EXPECT_TRUE(services->cannyDialog && services->canny && services->thinningDialog && services->thinning);
    EXPECT_EQ(services->rasterCommands.count(ID_IMAGE_BLACK_WHITE), 1u);
    EXPECT_EQ(services->rasterCommands.count(ID_IMAGE_EROSION), 1u);

    pxm::GCachedBitmap viaView, viaEngine;
    ASSERT_TRUE(viaView.Create(Bitmap(), nullptr));
    ASSERT_TRUE(viaEngine.Create(Bitmap(), nullptr));
    CannyParams params;
    params.sigma = 0.75;
    params.low = 10;
    params.high = 50;
    ASSERT_TRUE(services->canny(viaView, params, nullptr));
    ASSERT_TRUE(CImageProcessing(nullptr).CannyEdgeDetect(&viaEngine, 0.75f, 10, 50, false));
    EXPECT_EQ(PixelsOf(viaView), PixelsOf(viaEngine));
    SetViewImageServices(nullptr);
}
