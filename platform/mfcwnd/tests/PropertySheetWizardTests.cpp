// A property sheet in wizard mode: pages made when first shown, the
// buttons the pages turn on, Back and Next asking the page, Finish ending
// with ID_WIZFINISH, Cancel with IDCANCEL, and the help button's
// SC_CONTEXTHELP.
#include "TestApp.h"

#include <mfcwnd/DialogProc.h>
#include <mfcwnd/PropertySheet.h>

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTimer>
#include <QWhatsThis>

#include <functional>
#include <string>
#include <vector>

namespace {

// Every step uses this one template, so the pages differ only in the name they write to the log.
const DlgTemplate kWizardPage{3001, u"Step", 120, 60, u"MS Shell Dlg", 8, {{100, DlgItemKind::Edit, u"", 10, 10, 60, 12}}};

// One log is shared by all pages of a sheet, so its lines give the order of calls across pages.
// The pages keep a reference to it, so it has to be declared before them and outlive them.
struct Log {
    std::vector<std::string> lines;
};

class StepPage : public CPropertyPage {
public:
    StepPage(Log& log, std::string name, DWORD buttons) : CPropertyPage(kWizardPage), m_log(log), m_name(std::move(name)), m_buttons(buttons) {}
    bool refuseNext = false;
    bool refuseFinish = false;

    BOOL OnInitDialog() override
    {
        m_log.lines.push_back(m_name + " made");
        return CPropertyPage::OnInitDialog();
    }
    BOOL OnSetActive() override
    {
        m_log.lines.push_back(m_name + " shown");
        // Posted, not sent: the sheet sets its buttons only when the event loop next runs, so a
        // test has to call Pump before it looks at them.
        GetSheet()->PostMessage(PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(m_buttons));
        return TRUE;
    }
    BOOL OnKillActive() override
    {
        m_log.lines.push_back(m_name + " left");
        return TRUE;
    }
    // -1 keeps the sheet on this page and 0 lets it move on to the following one.
    LRESULT OnWizardNext() override { return refuseNext ? -1 : 0; }
    BOOL OnWizardFinish() override { return refuseFinish ? FALSE : TRUE; }

private:
    Log& m_log;
    std::string m_name;
    DWORD m_buttons;
};

class HelpSheet : public CPropertySheet {
public:
    using CPropertySheet::CPropertySheet;
    int helpCalls = 0;

protected:
    BOOL OnInitDialog() override
    {
        EnableContextHelp();
        return TRUE;
    }
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        // Counts the command and still passes it on, so the sheet's own handling is unchanged.
        if (message == WM_SYSCOMMAND && wParam == SC_CONTEXTHELP) ++helpCalls;
        return CPropertySheet::OnWndMsg(message, wParam, lParam, result);
    }
};

// Runs several rounds so that work queued by one round, such as the posted button message of a
// page just shown, is done before the test looks at the result.
void Pump()
{
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Compares the whole text including the ampersand, so "&Next >" is found and "Next >" is not.
// Callers use the result without a null check.
QPushButton* Button(CPropertySheet& sheet, const char* text)
{
    for (QPushButton* b : sheet.GetWidget()->findChildren<QPushButton*>())
        if (b->text() == QString::fromUtf8(text)) return b;
    return nullptr;
}

// DoModal blocks until the sheet ends, so the steps are queued first and run inside its modal
// loop. If they leave the sheet open, Cancel is pressed here, as otherwise DoModal would not
// return; after an accepted Finish the sheet is no longer visible and that press is left out.
INT_PTR RunWizard(CPropertySheet& sheet, const std::function<void()>& act)
{
    QTimer::singleShot(0, [&sheet, act] {
        Pump();
        act();
        if (sheet.GetWidget() && sheet.GetWidget()->isVisible()) Button(sheet, "Cancel")->click();
    });
    return sheet.DoModal();
}

}  // namespace

TEST(PropertySheetWizard, PagesFollowOneAnotherWithTheButtonsTheyTurnOn)
{
    EnsureApp();
    Log log;
    StepPage one(log, "one", PSWIZB_NEXT), two(log, "two", PSWIZB_BACK | PSWIZB_NEXT), three(log, "three", PSWIZB_BACK | PSWIZB_FINISH);
    HelpSheet sheet(u"Wizard");
    sheet.AddPage(&one);
    sheet.AddPage(&two);
    sheet.AddPage(&three);
    sheet.SetWizardMode();
    const INT_PTR result = RunWizard(sheet, [&] {
        // Pages two and three were added too but have no line yet, since a page is made only when
        // first shown.
        EXPECT_EQ(log.lines, (std::vector<std::string>{"one made", "one shown"}));
        EXPECT_FALSE(Button(sheet, "< &Back")->isEnabled());
        EXPECT_FALSE(Button(sheet, "Finish")->isVisible());
        // the title bar's help button
        QEvent whatsThis(QEvent::EnterWhatsThisMode);
        QApplication::sendEvent(sheet.GetWidget(), &whatsThis);
        EXPECT_EQ(sheet.helpCalls, 1);
        // Next asks the page: a refusal stays
        two.refuseNext = true;
        // Page one does not refuse, so this press still leads to page two; the next press is the
        // one that is refused.
        Button(sheet, "&Next >")->click();
        Pump();
        EXPECT_EQ(sheet.GetActiveIndex(), 1);
        Button(sheet, "&Next >")->click();
        Pump();
        EXPECT_EQ(sheet.GetActiveIndex(), 1);
        two.refuseNext = false;
        // Enter presses Next
        sheet.SendMessage(WM_COMMAND, MAKELONG(IDOK, BN_CLICKED), 0);
        Pump();
        EXPECT_EQ(sheet.GetActiveIndex(), 2);
        EXPECT_TRUE(Button(sheet, "Finish")->isEnabled());
        // The last page turns on Finish without Next, and Finish then stands in for Next instead
        // of appearing beside it.
        EXPECT_FALSE(Button(sheet, "&Next >")->isVisible());
        Button(sheet, "< &Back")->click();
        Pump();
        EXPECT_EQ(sheet.GetActiveIndex(), 1);
        Button(sheet, "&Next >")->click();
        Pump();
        three.refuseFinish = true;
        Button(sheet, "Finish")->click();
        Pump();
        EXPECT_TRUE(sheet.GetWidget()->isVisible());
        three.refuseFinish = false;
        Button(sheet, "Finish")->click();
    });
    EXPECT_EQ(result, static_cast<INT_PTR>(ID_WIZFINISH));
    // "made" comes once for each page, while "shown" repeats on every return. The refused Next
    // left no "two left", so the page is asked before it is deactivated, and neither press of
    // Finish adds a "three left".
    EXPECT_EQ(log.lines, (std::vector<std::string>{"one made", "one shown", "one left", "two made", "two shown",
                                                    "two left", "three made", "three shown", "three left",
                                                    "two shown", "two left", "three shown"}));
    // Cancel ends with IDCANCEL
    Log again;
    // The steps are empty, so it is RunWizard's own press of Cancel that ends this sheet.
    StepPage only(again, "only", PSWIZB_FINISH);
    CPropertySheet other(u"Wizard");
    other.AddPage(&only);
    other.SetWizardMode();
    EXPECT_EQ(RunWizard(other, [] {}), static_cast<INT_PTR>(IDCANCEL));
}
