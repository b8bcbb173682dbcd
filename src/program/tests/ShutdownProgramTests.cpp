// The program's end and the services its start installs: File Exit and
// the close box offer a modified project for saving and end the event loop
// with exit code 0, and the tablet goes while Qt still runs; start and end
// write the settings file once each; every service the areas declare for
// the program is there after the start.
#include "ProgramTestSupport.h"

#include "app/PlotixApp.h"
#include "doc/DocDialogs.h"
#include "doc/GlobalOptions.h"
#include "doc/PlotixDoc.h"
#include "objects/DrawBitmapBase.h"
#include "objects/MtxArrayLegacy.h"
#include "tools/VTIWintab.h"
#include "view/MainFrm.h"

#include <plotix_err/ErrorReporter.h>
#include <plotix_err/Presenter.h>
#include <winapi/Registry.h>
#include <winapi/RegistryBatch.h>

#include <gtest/gtest.h>
#include <plotix_test/ModalAnswer.h>

#include <mfcwnd/AfxRes.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>


namespace {

using plotix_test::RecordingPresenter;

// Presses the button of the next message box once it shows; `asked` tells
// that one came.
void AnswerNextBox(QMessageBox::StandardButton button, bool* asked, int tries = 400)
{
    QTimer::singleShot(5, [button, asked, tries] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            if (tries > 0) AnswerNextBox(button, asked, tries - 1);
            return;
        }
        *asked = true;
        if (QAbstractButton* b = box->button(button)) b->click();
    });
}

class ProgramEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        plotix_err::SetMessagePresenter(&m_presenter);
        AfxSetCommandLine({u"plotix", u"--quiet"});
    }
    void TearDown() override { plotix_err::SetMessagePresenter(nullptr); }

    // Runs the event loop until it ends, at most a while; false when it had to be stopped.
    static bool RunUntilEnd(CPlotixApp& app, int& code)
    {
        bool stopped = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&stopped] {
            stopped = true;
            QCoreApplication::exit(99);
        });
        guard.start(30000);
        code = app.Run();
        return !stopped;
    }

    RecordingPresenter m_presenter;
};

// File Exit and the main window's close box take the same way: a modified
// project is offered for saving (Cancel keeps everything), then the project
// closes, the loop ends with exit code 0 and the tablet with its driver is
// gone before Qt is.
TEST_F(ProgramEnd, ExitAndTheCloseBoxAskToSaveThenEndTheLoop)
{
    const struct {
        const char* way;
        void (*close)(CMainFrame& frame);
    } ways[] = {
        {"File Exit", [](CMainFrame& frame) { frame.OnCmdMsg(ID_APP_EXIT, 0, nullptr, nullptr); }},
        {"close box", [](CMainFrame& frame) { frame.GetWidget()->close(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        CPlotixApp app;
        ASSERT_TRUE(app.InitInstance());
        // the installation's Plotix.ini turns the tablet on
        ASSERT_NE(dynamic_cast<CVTIWintab*>(app.GetTablet()), nullptr);
        CMainFrame* frame = app.GetMainFrame();
        ASSERT_NE(frame, nullptr);
        CPlotixDoc* doc = app.GetDoc(true);
        ASSERT_NE(doc, nullptr);
        doc->SetModifiedFlag(TRUE);

        bool asked = false;
        AnswerNextBox(QMessageBox::Cancel, &asked);
        way.close(*frame);
        EXPECT_TRUE(asked);
        EXPECT_EQ(AfxGetMainWnd(), frame);
        EXPECT_EQ(app.GetDoc(true), doc);
        ASSERT_TRUE(frame->GetWidget()->isVisible());

        asked = false;
        AnswerNextBox(QMessageBox::No, &asked);
        QTimer::singleShot(0, [&way, frame] { way.close(*frame); });
        int code = -1;
        EXPECT_TRUE(RunUntilEnd(app, code)) << "the event loop went on after the main window closed";
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(asked);
        EXPECT_EQ(AfxGetMainWnd(), nullptr);
        EXPECT_EQ(app.GetDoc(true), nullptr);
        ASSERT_NE(app.GetTablet(), nullptr);
        EXPECT_EQ(dynamic_cast<CVTIWintab*>(app.GetTablet()), nullptr);
    }
}

// A start writes the settings it changes once, at its end, not once per
// change; what it wrote is in the file. The end writes them once more.
TEST_F(ProgramEnd, StartAndEndWriteTheSettingsOnce)
{
    const unsigned long before = winapi::RegistryFileWrites();
    CPlotixApp app;
    ASSERT_TRUE(app.InitInstance());
    const unsigned long started = winapi::RegistryFileWrites();
    EXPECT_GE(started - before, 1u);
    EXPECT_LE(started - before, 2u) << "one file of the product's settings, one of the shorter keys";

    winapi::SetRegistryFolder(winapi::GetRegistryFolder());  // read back from the files
    EXPECT_EQ(app.GetSettingInt(u"Settings", u"CheckUpdate", 0), 1);

    app.ExitInstance();
    EXPECT_LE(winapi::RegistryFileWrites() - started, 2u);
    winapi::SetRegistryFolder(winapi::GetRegistryFolder());
    EXPECT_EQ(app.GetSettingInt(u"Settings", u"CheckUpdate", 1), 0);
}

// What the areas ask of the program is installed by its start: the image
// services answer from the current project, Warp Color has its picker, the
// formatted-text table its colour dialogs, and the error reporter reaches
// the main window.
TEST_F(ProgramEnd, TheStartInstallsEveryServiceTheAreasNeed)
{
    CPlotixApp app;
    ASSERT_TRUE(app.InitInstance());
    CPlotixDoc* doc = app.GetDoc(true);
    ASSERT_NE(doc, nullptr);

    IImageServices* images = objsvc::GetImageServices();
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(images->GetWarpColor(), GetGlobalOptions().GetWarpColor());
    EXPECT_NE(images->GetWarpColor(), 0u) << "the stored or default warp colour, never black by omission";
    EXPECT_EQ(images->GetPageRect(), doc->GetPageRect());
    EXPECT_FALSE(images->GetPageRect().IsRectEmpty());
    EXPECT_TRUE(images->ShowImagesOnScreen());
    EXPECT_TRUE(doc->OnCmdMsg(ID_SHOW_IMAGE, 0, nullptr, nullptr));
    EXPECT_FALSE(images->ShowImagesOnScreen());
    EXPECT_TRUE(doc->OnCmdMsg(ID_SHOW_IMAGE, 0, nullptr, nullptr));
    EXPECT_TRUE(images->ShowImagesOnScreen());

    struct Probe : CCmdUI {
        bool enabled = false;
        void Enable(BOOL on = TRUE) override { enabled = on; }
    } probe;
    probe.m_nID = ID_WARP_COLOR;
    probe.DoUpdate(doc, FALSE);
    EXPECT_TRUE(probe.enabled);
    ASSERT_NE(GetColorPicker(), nullptr);
    COLORREF warp = RGB(10, 20, 30);
    plotix_test::AnswerNextModal(true);
    EXPECT_TRUE(GetColorPicker()->PickColor(warp));
    EXPECT_EQ(warp, RGB(10, 20, 30));

    plotix::MtxArrayLegacy table;
    plotix_test::AnswerNextModal(true);
    EXPECT_TRUE(table.ChooseBackgroundColor());
    // the palette of the text colour shows (left with Cancel here)
    DWORD color = shr::Color4b(255, 0, 0, 255).GetARGB();
    bool palette = false;
    QTimer::singleShot(50, [&palette] {
        QWidget* popup = QApplication::activePopupWidget();
        if (auto* panel = qobject_cast<QDialog*>(popup ? popup : QApplication::activeModalWidget())) {
            palette = true;
            panel->reject();
        }
    });
    EXPECT_FALSE(table.ChooseColor(0, color));
    EXPECT_TRUE(palette);

    // the drawable objects reach the current view: a new object repaints
    // its place, its end points go through the document's matrix
    IObjectView* objectView = GetView(true);
    ASSERT_NE(objectView, nullptr);
    const DPoint2 logical(12e6, 14e6);
    DPoint2 world;
    objectView->LogDPointToReal(world, logical, false);
    EXPECT_EQ(world, doc->GetLogicalToWorldMatrix().Transform(logical));

    EXPECT_TRUE(plotix_err::PostToMainWindow(plotix_err::CErrorReporter::FLUSH_ERROR_MESSAGE, 0, 0));
    QCoreApplication::processEvents();
    app.ExitInstance();
}

}  // namespace
