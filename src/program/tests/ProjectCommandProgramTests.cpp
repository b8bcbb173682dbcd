// Project commands as the user meets them in the main window: File Open of
// a file that is no project, the recent projects listed by name under File,
// the version that About shows, and cancelled commands that leave the
// project, its modified flag and its undo list as they were.
#include "MenuDriving.h"
#include "ProgramTestSupport.h"

#include "app/PlotixApp.h"
#include "doc/PlotixDoc.h"
#include "doc/Product.h"

#include <mfc/QtText.h>
#include <mfcwnd/AfxRes.h>
#include <mfcwnd/Frame.h>
#include <mfcwnd/WinApp.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/Presenter.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>

#include <fstream>
#include <string>
#include <vector>

namespace {

using plotix_test::RecordingPresenter;
using namespace program_test;

// The program started as the user starts it, with a recording presenter
// (named apart from the fixtures of the other program tests, which share
// its unity build).
struct StartedProgram {
    StartedProgram()
    {
        plotix_err::SetMessagePresenter(&presenter);
        AfxSetCommandLine({u"plotix", u"--quiet"});
        started = app.InitInstance();
        // --quiet keeps boxes from the start-up; later messages reach the
        // presenter, which records them
        plotix_err::CErrorReporter::Instance().SetFlag(plotix_err::CErrorReporter::FLAG_SHOW_BOXES);
        QCoreApplication::processEvents();
    }
    ~StartedProgram()
    {
        if (CPlotixDoc* doc = app.GetDoc(true)) doc->SetModifiedFlag(FALSE);
        app.ExitInstance();
        plotix_err::SetMessagePresenter(nullptr);
    }
    RecordingPresenter presenter;
    CPlotixApp app;
    bool started = false;
};

TEST(ProjectCommands, OpeningAFileThatIsNoProjectSaysSoAndKeepsTheOpenProject)
{
    StartedProgram program;
    ASSERT_TRUE(program.started);
    CPlotixDoc* doc = program.app.GetDoc(true);
    ASSERT_NE(doc, nullptr);
    AddCentredSquare(*doc);
    doc->SetModifiedFlag(TRUE);

    QTemporaryDir folder;
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"points.csv", "x,y,z\n1,2,3\n4,5,6\n"},  // a table, chosen through "All Files"
        {"short.pjt", "ab"},                      // too short for any project
        {"future.pjt", std::string("\x20\x01\x00\x00", 4) + std::string(60, '\0')},  // version 288, newer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.filePath(c.name).toStdString();
        std::ofstream(path, std::ios::binary) << c.bytes;
        program.presenter.Clear();
        Answer pick(IsFileDialog, PickFile(path, QStringLiteral("All Files")));
        ASSERT_TRUE(Choose({QStringLiteral("File"), QStringLiteral("Open...")}));
        EXPECT_TRUE(pick.Seen());
        // one message, and the project that was open is still open, unsaved
        EXPECT_EQ(program.presenter.texts.size(), 1u);
        EXPECT_EQ(program.app.GetDoc(true), doc);
        EXPECT_EQ(doc->m_DispList.GetCount(), 1);
        EXPECT_TRUE(doc->IsModified());
    }
}

TEST(ProjectCommands, RecentFileListsTheRecentProjectsByNameAndOpensThem)
{
    StartedProgram program;
    ASSERT_TRUE(program.started);
    QTemporaryDir folder;
    const QString first = folder.filePath(QStringLiteral("first map.pjt"));
    const QString second = folder.filePath(QStringLiteral("second & last.pjt"));
    for (const QString& path : {first, second}) {
        CPlotixDoc* doc = program.app.GetDoc(true);
        ASSERT_NE(doc, nullptr);
        ASSERT_TRUE(doc->DoSave(mfc::FromQ(path)));
        ASSERT_NE(program.app.OpenDocumentFile(nullptr), nullptr);
    }

    // in the File menu, the newest first, each by its name (an ampersand
    // shows as itself)
    ASSERT_NE(MenuItem({QStringLiteral("File")}), nullptr);
    QMenu* file = MenuItem({QStringLiteral("File")})->menu();
    ASSERT_NE(file, nullptr);
    QStringList shown;
    std::vector<QAction*> items;
    for (QAction* action : file->actions()) {
        const UINT id = mfcwnd::ActionCommand(action);
        if (id >= ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_FILE16) {
            shown << action->text();
            items.push_back(action);
            EXPECT_TRUE(action->isEnabled());
        }
    }
    // (earlier projects of this test program may follow)
    ASSERT_GE(shown.size(), 2) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("&1 "))) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].endsWith(QStringLiteral("second && last.pjt"))) << shown[0].toStdString();
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("&2 "))) << shown[1].toStdString();
    EXPECT_TRUE(shown[1].endsWith(QStringLiteral("first map.pjt"))) << shown[1].toStdString();

    // choosing the second opens it
    items[1]->trigger();
    QCoreApplication::processEvents();
    ASSERT_NE(program.app.GetDoc(true), nullptr);
    EXPECT_EQ(mfc::ToQ(program.app.GetDoc(true)->GetPathName()), first);
    for (const CString& text : program.presenter.texts) ADD_FAILURE() << text.ToUtf8();
}

TEST(ProjectCommands, AboutShowsTheVersionThatReportsAndCrashReportsGive)
{
    StartedProgram program;
    ASSERT_TRUE(program.started);
    QString texts;
    Answer about([](QWidget* w) { return qobject_cast<QDialog*>(w) != nullptr; },
                 [&texts](QWidget* w) {
                     texts = w->windowTitle();
                     for (QLabel* label : w->findChildren<QLabel*>()) texts += QLatin1Char('|') + label->text();
                     static_cast<QDialog*>(w)->reject();
                 });
    ASSERT_TRUE(Choose({QStringLiteral("Help"), QStringLiteral("About Plotix...")}));
    EXPECT_TRUE(about.Seen());
    EXPECT_TRUE(texts.contains(mfc::ToQ(plotix_app::kVersionText))) << texts.toStdString();
}

// File > Import... leaves the project unmodified while its file dialog is
// open, and after Cancel there.
TEST(ProjectCommands, TheImportDialogLeavesTheProjectUnmodified)
{
    StartedProgram program;
    ASSERT_TRUE(program.started);
    CPlotixDoc* doc = program.app.GetDoc(true);
    ASSERT_NE(doc, nullptr);
    AddCentredSquare(*doc);
    doc->SetModifiedFlag(FALSE);
    const auto undo = doc->GetUndoList().GetCount();
    bool modifiedWhileOpen = true;
    Answer cancel(IsFileDialog, [&](QWidget* w) {
        modifiedWhileOpen = doc->IsModified();
        static_cast<QDialog*>(w)->reject();
    });
    ASSERT_TRUE(Choose({QStringLiteral("File"), QStringLiteral("Import...")}));
    ASSERT_TRUE(cancel.Seen());
    EXPECT_FALSE(modifiedWhileOpen);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetUndoList().GetCount(), undo);
}

TEST(ProjectCommands, CancelledSettingsLeaveTheProjectAsItWas)
{
    StartedProgram program;
    ASSERT_TRUE(program.started);
    CPlotixDoc* doc = program.app.GetDoc(true);
    ASSERT_NE(doc, nullptr);
    AddCentredSquare(*doc);
    doc->SetModifiedFlag(FALSE);
    const auto undo = doc->GetUndoList().GetCount();
    // the user looks at every page, then presses Cancel
    int pages = 0;
    Answer cancel([](QWidget* w) { return qobject_cast<QDialog*>(w) != nullptr; },
                  [&pages](QWidget* w) {
                      if (auto* tabs = w->findChild<QTabWidget*>())
                          for (int i = 0; i < tabs->count(); ++i) {
                              tabs->setCurrentIndex(i);
                              QCoreApplication::processEvents();
                              ++pages;
                          }
                      if (QAbstractButton* button = Button(w, QStringLiteral("Cancel"))) button->click();
                      else static_cast<QDialog*>(w)->reject();
                  });
    ASSERT_TRUE(Choose({QStringLiteral("Draw"), QStringLiteral("Project Settings...")}));
    EXPECT_TRUE(cancel.Seen());
    EXPECT_GE(pages, 7);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetUndoList().GetCount(), undo);
}

}  // namespace
