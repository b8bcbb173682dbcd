// The program from start-up to a new project on screen and back: the real
// application object under the off-screen platform, with the settings and
// the user's folders in a temporary place; and two starts of the program
// itself, the later one handing its project to the running one.
#include "app/AppLogging.h"
#include "app/PlotixApp.h"
#include "doc/DocImport.h"
#include "doc/PlotixDoc.h"
#include "io/ImportDatDlg.h"
#include "io/ImportPrompts.h"
#include "ProgramTestSupport.h"

#include "objects/DrawPolyline.h"
#include "objects/Layer.h"
#include "objects/LineAttr.h"

#include <commonlib/Logger.h>

#include "view/MainFrm.h"
#include "view/PlotixView.h"

#include <plotix_err/ErrorReporter.h>
#include <plotix_err/Presenter.h>
#include <plotix_test/RecordingPresenter.h>

#include <winapi/Registry.h>

#include <gtest/gtest.h>
#include <plotix_test/ChildProcess.h>
#include <plotix_test/ModalAnswer.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QStandardPaths>
#include <QImage>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <sstream>
#include <utility>

#include <csignal>
#include <unistd.h>
#include <mfcwnd/AfxRes.h>

namespace {

// The operator of File Import: the file, plain coordinates when a file has
// no system, and the Import Data File dialog's defaults.
struct ImportAnswers : IImportPrompts {
    CString file;
    bool ChooseFiles(const CString&, std::vector<CString>& paths) override
    {
        paths = {file};
        return true;
    }
    bool ChooseFilter(const CString&, const vtio::IoFilterList&, const vtio::IoFilterList&, int&) override { return false; }
    bool AssignCoordinateSystem(CCalibrationObject&) override { return true; }
    int RunDataFileDialog(CImportDatDlg& dlg) override
    {
        dlg.Create(nullptr);
        dlg.OnImport();
        return IDOK;
    }
};

TEST(Program, StartsWithANewProjectAndDrawsItsPage)
{
    plotix_test::RecordingPresenter presenter;
    plotix_err::SetMessagePresenter(&presenter);
    AfxSetCommandLine({u"plotix", u"--quiet"});
    CPlotixApp app;
    const BOOL started = app.InitInstance();
    if (!started) {
        // what the start-up logged tells why
        std::ifstream log(GetLogFilePath().ToUtf8());
        std::cerr << log.rdbuf() << CString(shr::g_Logger.GetBufferedMessages()).ToUtf8();
    }
    ASSERT_TRUE(started);
    CPlotixDoc* doc = app.GetDoc(true);
    CPlotixView* view = app.GetView(true);
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(app.GetSettingInt(u"Settings", u"CheckUpdate", 0), 1);

    // a new project: a 10-inch page in the middle of a 30-inch square
    EXPECT_EQ(doc->GetPageRect(), CRect(10000000, 10000000, 20000000, 20000000));

    // The view lives in the main frame's window area, which lays it out (a
    // resize of the view alone does not hold): at whatever size it has, the
    // fitted page lies inside it.
    QWidget* widget = view->GetWidget();
    ASSERT_NE(widget, nullptr);
    view->ZoomFullExtents();
    const QImage image = widget->grab().toImage();
    ASSERT_FALSE(image.isNull());
    const int width = image.width();
    const int height = image.height();
    ASSERT_EQ(image.size(), widget->size());

    const CRect page = view->LogicalRectToClient(doc->GetPageRect());
    ASSERT_GT(page.left, 2);
    ASSERT_GT(page.top, 0);
    ASSERT_LT(page.right, width - 2);
    ASSERT_LT(page.bottom, height);
    // the page's left and right edges, in client pixels, differ from the background beside them
    const int y = (page.top + page.bottom) / 2;
    for (const auto& [edge, outsideX] : {std::pair{page.left, page.left - 2}, std::pair{page.right, page.right + 2}}) {
        const QRgb outside = image.pixel(outsideX, y);
        bool border = false;
        for (int dx = -1; dx <= 1; ++dx)
            if (image.pixel(edge + dx, y) != outside) border = true;
        EXPECT_TRUE(border) << "no page border at x=" << edge << " in " << width << "x" << height;
    }

    // File Save through the command route, then the open that follows the
    // File Open dialog: the project comes back in a fresh document.
    {
        const std::vector<DPoint2> logical = {DPoint2(12e6, 12e6), DPoint2(15e6, 14e6), DPoint2(18e6, 12e6)};
        std::vector<DPoint2> real;
        for (const DPoint2& p : logical) real.push_back(doc->GetLogicalToWorldMatrix().Transform(p));
        doc->m_DispList.AddTail(
            CDrawPolyline::CDrawPolylineFromArrays(logical.data(), real.data(), 3, CLineAttr(), 1));
        const auto path = std::filesystem::temp_directory_path() / ("plotix-open-" + std::to_string(getpid()) + ".pjt");
        doc->SetPathName(CString::FromUtf8(path.string()).GetString(), FALSE);
        doc->SetModifiedFlag(TRUE);
        EXPECT_TRUE(doc->OnCmdMsg(ID_FILE_SAVE, 0, nullptr, nullptr));
        EXPECT_FALSE(doc->IsModified());
        ASSERT_NE(app.OpenDocumentFile(CString::FromUtf8(path.string()).GetString()), nullptr);
        CPlotixDoc* opened = app.GetDoc(true);
        ASSERT_NE(opened, nullptr);
        ASSERT_EQ(opened->m_DispList.GetCount(), 1);
        auto* line = dynamic_cast<CDrawPolyline*>(opened->m_DispList.GetFirstObject());
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->GetRealPoints()[1].x, real[1].x);
        EXPECT_EQ(line->GetRealPoints()[1].y, real[1].y);
        EXPECT_FALSE(opened->IsModified());
        EXPECT_TRUE(presenter.texts.empty()) << presenter.texts[0].ToUtf8();
        std::filesystem::remove(path);
    }
    // File Import through the command route (Ctrl+I): each fixture arrives
    // in a new project, in one undo step.
    {
        ImportAnswers answers;
        SetImportPrompts(&answers);
        for (const char* name : {"utm.shp", "source.geojson", "source.kml", "point.gpx", "source.dxf", "source.mif",
                                 "points.csv", "utm.tif", "world.png", "rotated.png", "plain.png"}) {
            SCOPED_TRACE(name);
            app.OnFileNew();
            CPlotixDoc* fresh = app.GetDoc(true);
            ASSERT_NE(fresh, nullptr);
            answers.file = CString::FromUtf8(std::string(PLOTIX_IMPORT_FIXTURES) + "/" + name);
            // an image without a coordinate system asks for its registration: left un-referenced
            bool registered = false;
            if (std::string(name) == "plain.png")
                plotix_test::AnswerNextModal(true, [&registered](QDialog* dialog) {
                    for (QPushButton* button : dialog->findChildren<QPushButton*>())
                        if (button->text() == QStringLiteral("&Un-referenced")) {
                            registered = true;
                            button->click();
                        }
                });
            EXPECT_TRUE(fresh->OnCmdMsg(ID_FILE_IMPORT, 0, nullptr, nullptr));
            if (std::string(name) == "plain.png") {
                EXPECT_TRUE(registered);
            }
            EXPECT_GT(fresh->m_DispList.GetCount(), 0);
            EXPECT_EQ(fresh->GetUndoList().GetCount(), 1);
            fresh->SetModifiedFlag(FALSE);
        }
        // The Map menu's Graticule and Grid on the imported UTM lines: both
        // pages shown, both overlays built, each in its own undo step.
        app.OnFileNew();
        CPlotixDoc* mapped = app.GetDoc(true);
        ASSERT_NE(mapped, nullptr);
        answers.file = CString::FromUtf8(std::string(PLOTIX_IMPORT_FIXTURES) + "/utm.shp");
        ASSERT_TRUE(mapped->OnCmdMsg(ID_FILE_IMPORT, 0, nullptr, nullptr));
        SetImportPrompts(nullptr);
        // Once the sheet is up (checked every few milliseconds): tick both
        // boxes on both pages and press OK.
        std::function<void(int)> answer = [&answer](int tries) {
            auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            auto* tabs = sheet ? sheet->findChild<QTabWidget*>() : nullptr;
            if (!tabs) {
                if (tries > 0) QTimer::singleShot(5, [&answer, tries] { answer(tries - 1); });
                return;
            }
            EXPECT_EQ(tabs->count(), 2);
            for (int page = 0; page < tabs->count(); ++page) {
                tabs->setCurrentIndex(page);
                for (QCheckBox* box : tabs->currentWidget()->findChildren<QCheckBox*>())
                    if (box->text().endsWith(QStringLiteral("(X)")) || box->text().endsWith(QStringLiteral("(Y)")))
                        box->setChecked(true);
            }
            sheet->accept();
            if (sheet->isVisible()) {
                std::string texts;
                for (QLineEdit* edit : sheet->findChildren<QLineEdit*>()) texts += edit->text().toStdString() + "|";
                ADD_FAILURE() << "the sheet refused OK: " << texts;
                sheet->reject();
            }
        };
        QTimer::singleShot(5, [&answer] { answer(400); });
        presenter.Clear();
        EXPECT_TRUE(app.GetView(true)->OnCmdMsg(32954, 0, nullptr, nullptr));
        for (const CString& shown : presenter.texts) ADD_FAILURE() << shown.ToUtf8();
        for (const char16_t* name : {u"Graticule", u"Grid"}) {
            auto layer = FindLayerByName(mapped->GetLayerList(), name);
            ASSERT_NE(layer, nullptr);
            int objects = 0;
            mapped->m_DispList.ForEach([&](CDrawObject* obj) { objects += obj->GetLayer() == layer->GetID(); });
            EXPECT_GT(objects, 0);
        }
        EXPECT_EQ(mapped->GetUndoList().GetCount(), 3);
        EXPECT_TRUE(mapped->m_GratOpts.m_bApplied);
        EXPECT_TRUE(mapped->m_GridOpts.m_bApplied);
        mapped->SetModifiedFlag(FALSE);
    }

    // Download Online Maps starts corlau from the program's folder with
    // the log file as an option; corlau ends without a download (here its
    // window is ended from outside, as at logout), and the project gets
    // nothing and says nothing, neither on screen nor in the log.
    {
        app.OnFileNew();
        CPlotixDoc* fresh = app.GetDoc(true);
        ASSERT_NE(fresh, nullptr);
        presenter.Clear();
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [] { program_test::EndDownloaderChildren(); });
        closer.start(200);
        EXPECT_TRUE(app.GetView(true)->OnCmdMsg(33052, 0, nullptr, nullptr));
        closer.stop();
        for (const CString& shown : presenter.texts) ADD_FAILURE() << shown.ToUtf8();
        EXPECT_EQ(fresh->m_DispList.GetCount(), 0);
        // nothing to undo, and nothing to save
        EXPECT_TRUE(fresh->GetUndoList().IsEmpty());
        EXPECT_FALSE(fresh->IsModified());
        EXPECT_FALSE(QApplication::activeModalWidget());
        std::ifstream log(GetLogFilePath().ToUtf8());
        std::stringstream text;
        text << log.rdbuf();
        EXPECT_NE(text.str().find("Launching '" + QCoreApplication::applicationDirPath().toStdString() + "/corlau'"),
                  std::string::npos);
        // a download that ended with nothing sent is no error
        EXPECT_EQ(text.str().find("Expected layer name to be imported!"), std::string::npos);
    }

    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_EQ(app.GetSettingInt(u"Settings", u"CheckUpdate", 1), 0);
    plotix_err::SetMessagePresenter(nullptr);
}

// A new project saved by the program in this process.
void SaveNewProject(const std::string& path)
{
    AfxSetCommandLine({u"plotix", u"--quiet"});
    CPlotixApp app;
    ASSERT_TRUE(app.InitInstance());
    CPlotixDoc* doc = app.GetDoc(true);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->OnSaveDocument(CString::FromUtf8(path).GetString()));
    app.ExitInstance();
}

// Two starts of the program itself: a later start hands its project to the
// running instance and ends with exit code 0; its lines go to the running
// instance's log, with its process id, and leave that log's lines alone.
// The program registers the project file type with its own path.
TEST(Program, ALaterStartHandsItsProjectToTheRunningInstance)
{
    const std::string folder = GetAppDataFolder().ToUtf8();
    const std::string project = folder + "/handed over.pjt";
    SaveNewProject(project);
    if (::testing::Test::HasFatalFailure()) return;

    const std::string program = plotix_test::ProgramFolder() + "/plotix";
    const std::string log = folder + "/plotix.log";
    const pid_t running = plotix_test::StartProgram(program, {"--quiet"}, folder + "/running.out", folder + "/running.err");
    ASSERT_GT(running, 0);
    // the log may hold an earlier program's lines: the wait is for this one's
    ASSERT_TRUE(plotix_test::WaitForText(
        log, "[" + std::to_string(running) + "] INFO: Leave CPlotixApp::InitInstance", 60))
        << plotix_test::ReadFile(log);

    const pid_t later =
        plotix_test::StartProgram(program, {"--quiet", "--dde", project}, folder + "/later.out", folder + "/later.err");
    const plotix_test::ProgramEnd end = plotix_test::WaitForProgram(later, 60);
    EXPECT_EQ(end.exitCode, 0) << plotix_test::ReadFile(log);
    EXPECT_TRUE(plotix_test::WaitForText(log, "DDE Command '[open(\"" + project + "\")]'", 30));

    const std::string text = plotix_test::ReadFile(log);
    const std::string first = text.substr(0, text.find('\n'));
    EXPECT_NE(first.find("[" + std::to_string(running) + "] INFO*: Plotix Version"), std::string::npos) << first;
    EXPECT_NE(text.find("[" + std::to_string(later) + ":" + std::to_string(later) + "] INFO*: Plotix Version"),
              std::string::npos)
        << text;
    kill(running, SIGTERM);
    plotix_test::WaitForProgram(running, 30);

    const std::string desktop = plotix_test::ReadFile(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString() +
        "/applications/Plotix.Project.desktop");
    EXPECT_NE(desktop.find("Exec=\"" + program + "\" --dde %f\n"), std::string::npos) << desktop;
}

// A file named on the command line that is no project ends the start-up
// after its one message (under --quiet, a line of the log) with a non-zero
// exit status, as a missing or damaged project does: no empty project is
// put in its place.
TEST(Program, AFileThatIsNoProjectEndsTheStartUp)
{
    const std::string folder = GetAppDataFolder().ToUtf8();
    const std::string program = plotix_test::ProgramFolder() + "/plotix";
    const std::string file = folder + "/notes.pjt";
    std::ofstream(file) << "Hello, these are notes";
    const pid_t pid = plotix_test::StartProgram(program, {"--quiet", file}, folder + "/notes.out", folder + "/notes.err");
    ASSERT_GT(pid, 0);
    const plotix_test::ProgramEnd end = plotix_test::WaitForProgram(pid, 60);
    const std::string log = plotix_test::ReadFile(folder + "/plotix.log");
    EXPECT_FALSE(end.hung) << log;
    EXPECT_EQ(end.signal, 0) << log;
    EXPECT_NE(end.exitCode, 0) << log;
    int messages = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.find("[" + std::to_string(pid)) != std::string::npos &&
            line.find("The selected file is not a valid Plotix project file.") != std::string::npos)
            ++messages;
    EXPECT_EQ(messages, 1) << log;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
