// The sender's dialogs at their size: every text shows whole, from the
// shortest message to the longest question and prompts.
#include "Dialogs.h"

#include "Options.h"
#include "TestSupport.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using namespace vtcrash;
using vtcrash_test::DialogAnswerer;

namespace {

// Records the clipped texts of the window, then presses the button.
DialogAnswerer::Answer CheckThenPress(QStringList& clipped, int controlId)
{
    return [&clipped, controlId](QWidget* window) {
        if (!window) return false;
        const QString texts = vtcrash_test::ClippedTexts(window);
        if (!texts.isEmpty()) clipped << window->objectName() + QStringLiteral(" ") + texts;
        return vtcrash_test::Press(window, controlId);
    };
}

class SenderDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ui.LoadResources());
        SetDefaultPrompts(state);
    }

    SenderState state;
    SenderUi ui{state};
};

}  // namespace

TEST_F(SenderDialogs, TextsShowWholeAtTheDialogsSize)
{
    state.SetText("PRODUCT", "Plotix Professional Edition");
    state.Option("EMAILNAG")->flag = true;
    QStringList clipped;
    {
        DialogAnswerer answerer;
        answerer.Then(CheckThenPress(clipped, IDOK));
        EXPECT_EQ(ui.AskToSend(), SenderUi::Answer::Send);  // "... until after the error report has been sent."
        state.Option("NONFATAL")->flag = true;
        answerer.Then(CheckThenPress(clipped, IDOK));
        EXPECT_EQ(ui.AskToSend(), SenderUi::Answer::Send);
        EXPECT_EQ(answerer.Pending(), 0);
    }
    {
        DialogAnswerer answerer;
        answerer.Then(CheckThenPress(clipped, IDOK));  // both prompts over their boxes
        answerer.Then(CheckThenPress(clipped, IDOK));  // the e-mail reminder
        QString comments, email;
        EXPECT_TRUE(ui.CollectComments(comments, email));
        EXPECT_EQ(answerer.Pending(), 0);
    }
    {
        // An error text of several servers, with long paths.
        QString errors;
        for (int i = 0; i < 3; ++i)
            errors += QStringLiteral("Failed receiving response from server 'https://reports%1.vantrel.example/crash/submit'\n"
                                     "Unable to establish communication.\nCommon/CHttpUtil(3%1) Error Code -13, Reason:  "
                                     "InternetReadFile() system call failed\nSystem Message:  Connection refused (CODE:1)\n")
                          .arg(i);
        DialogAnswerer answerer;
        answerer.Then(CheckThenPress(clipped, IDOK));
        answerer.Then(CheckThenPress(clipped, IDOK));
        ui.ShowError(errors);
        ui.ShowTextBox(QStringLiteral("ATTENTION:  The error report was not successfully transmitted to Vantrel Software.  "
                                      "The response message from the server is displayed in the space below."),
                       QStringLiteral("Product unknown."), false, false);
        EXPECT_EQ(answerer.Pending(), 0);
    }
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join("\n").toStdString();
}

// The answerer of the tests fails a case at once on a dialog that its
// script does not expect, and closes it, so that the case ends instead of
// waiting in it: one that comes after the last answer, and one that the
// next answer is not for (the question too, which asks before it closes).
TEST_F(SenderDialogs, ADialogThatTheScriptDoesNotExpectFailsTheCaseAndEnds)
{
    state.SetText("PRODUCT", "Plotix");
    QStringList seen;
    EXPECT_NONFATAL_FAILURE(
        {
            DialogAnswerer answerer;
            answerer.ThenPress(IDOK);
            ui.ShowError(QStringLiteral("the first"));
            EXPECT_FALSE(ui.ShowMessage(QStringLiteral("the closing message")));
            seen = answerer.Seen();
        },
        "(no answer is left): the closing message");
    EXPECT_EQ(seen, (QStringList{"ERROR:\n\nthe first", "the closing message"}));
    EXPECT_NONFATAL_FAILURE(
        {
            DialogAnswerer answerer;
            answerer.ThenYes();
            EXPECT_FALSE(ui.ShowMessage(QStringLiteral("a message, not a question")));
            EXPECT_EQ(answerer.Pending(), 1);
        },
        "(answer 1 of 1 is not for it): a message, not a question");
    EXPECT_NONFATAL_FAILURE(
        {
            DialogAnswerer answerer;
            answerer.ThenWithoutModal([] { return false; });
            EXPECT_EQ(ui.AskToSend(), SenderUi::Answer::DontSend);
        },
        "(answer 1 of 1 is not for it): ATTENTION:");
}
