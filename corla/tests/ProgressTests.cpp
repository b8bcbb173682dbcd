/*
 * Drives a progress object through its start, report and stop calls and reads the outcome from the
 * Qt dialog it exposes. One test follows the value and the texts shown; the other cancels the
 * dialog first and expects the reports to throw. Each test makes its own object, after EnsureGui.
 */
#include "CorlaProgress.h"
#include "CorlaTestSupport.h"

#include <commonlib/Exception.h>

#include <gtest/gtest.h>

namespace {

TEST(Progress, BarOnlyGrowsAndShowsAtOnce)
{
    corla_test::EnsureGui();
    corla::Progress progress(nullptr);
    progress.ProgressStart(u"Downloading", 0, 0);
    QProgressDialog* dialog = progress.Dialog();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->minimumDuration(), 0);
    EXPECT_EQ(dialog->labelText(), "Downloading");
    EXPECT_EQ(dialog->windowTitle(), "Downloading");
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    // The steps run in order on one dialog, so each result rests on those before it: 0.999 shows
    // 99 instead of rounding up to 100, and the later 0.3 leaves that 99 standing.
    struct Step {
        double fraction;
        int shown;
    } steps[] = {{0.5, 50}, {0.999, 99}, {0.3, 99}, {1.0, 100}, {-1.0, 100}};
    for (const Step& s : steps) {
        progress.ProgressProportion(s.fraction);
        EXPECT_EQ(dialog->value(), s.shown) << s.fraction;
    }
    progress.ProgressMessage(u"Piece 2 of 9");
    EXPECT_EQ(dialog->labelText(), "Piece 2 of 9");
}

TEST(Progress, CancelThrowsTheAbortAtEachReport)
{
    corla_test::EnsureGui();
    corla::Progress progress(nullptr);
    progress.ProgressStart(u"Work", 0, 0);
    progress.Dialog()->cancel();
    struct Report {
        const char* name;
        std::function<void()> call;
        // A line number in src/CorlaProgress.cpp, so an edit there that shifts the throwing lines
        // has to be followed here.
        int line;
    } reports[] = {
        {"proportion", [&] { progress.ProgressProportion(0.5); }, 67},
        {"indeterminate", [&] { progress.ProgressIndeterminate(); }, 74},
        {"message", [&] { progress.ProgressMessage(u"m"); }, 85},
    };
    for (const Report& r : reports) {
        SCOPED_TRACE(r.name);
        try {
            r.call();
            ADD_FAILURE() << "no abort";
        } catch (const shr::AbortException& e) {
            EXPECT_EQ(e.line, r.line);
            EXPECT_EQ(e.file, shr::GString(u"src/CorlaProgress.cpp"));
            EXPECT_EQ(e.module, shr::GString(u"Corla"));
        }
    }
    EXPECT_NO_THROW(progress.ProgressStop());
}

}  // namespace
