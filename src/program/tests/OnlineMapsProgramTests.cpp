// Download Online Maps chosen in the main window's File menu, for a project
// that cannot take a downloaded map: what the project needs is said before
// the downloader starts, and the project stays as it was.
#include "MenuDriving.h"
#include "ProgramTestSupport.h"

#include "doc/PlotixDoc.h"

#include <plotix_err/ErrorReporter.h>

#include <gtest/gtest.h>

#include <QTimer>

namespace {

using OnlineMapsProgram = program_test::ProgramTest;

TEST_F(OnlineMapsProgram, AProjectWithObjectsButNoSystemIsToldWhatItNeedsBeforeTheDownloaderStarts)
{
    // --quiet keeps boxes from the start-up only; the command's reach the presenter
    plotix_err::CErrorReporter::Instance().SetFlag(plotix_err::CErrorReporter::FLAG_SHOW_BOXES);
    program_test::AddCentredSquare(*doc);
    doc->SetModifiedFlag(FALSE);
    ASSERT_FALSE(doc->GetTabCalib().GetProjCalib().HasProjection());
    presenter.Clear();

    bool launched = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout,
                     [&launched] { launched = program_test::EndDownloaderChildren() || launched; });
    watch.start(100);
    EXPECT_TRUE(program_test::Choose({"File", "Download online maps"}));
    watch.stop();
    launched = program_test::EndDownloaderChildren() || launched;

    EXPECT_FALSE(launched);
    ASSERT_EQ(presenter.texts.size(), 1u);
    EXPECT_TRUE(presenter.Saw("This project has no coordinate system and already holds objects")) << presenter.Last();
    EXPECT_TRUE(presenter.Saw("Map > Coordinate Conversion"));
    EXPECT_FALSE(presenter.Saw("Passert"));
    EXPECT_EQ(doc->m_DispList.GetCount(), 1u);
    EXPECT_TRUE(doc->GetUndoList().IsEmpty());
    EXPECT_FALSE(doc->IsModified());
    EXPECT_FALSE(QApplication::activeModalWidget());
}

}  // namespace
