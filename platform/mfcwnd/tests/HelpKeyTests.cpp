// The help keys in property sheets: F1 and Shift+F1 reach the page that
// holds the focus (else the sheet) as WM_HELP and the context-help system
// command, and a window's help opens the help on its dialog template.
#include "TestApp.h"

#include <mfcwnd/AfxRes.h>
#include <mfcwnd/DialogProc.h>
#include <mfcwnd/PropertySheet.h>
#include <mfcwnd/WinApp.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <utility>
#include <vector>

namespace {

const DlgTemplate kPage{2301, u"First", 120, 60, u"MS Shell Dlg", 8, {{100, DlgItemKind::Edit, u"", 10, 10, 60, 12}}};

// A window that remembers the help messages it receives.
template <class Base>
class Listening : public Base {
public:
    using Base::Base;
    std::vector<std::pair<UINT, WPARAM>> heard;

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        if (message == WM_HELP || message == WM_SYSCOMMAND) heard.emplace_back(message, wParam);
        return Base::OnWndMsg(message, wParam, lParam, result);
    }
};

class Sheet : public Listening<CPropertySheet> {
public:
    Sheet() : Listening(u"Help keys") { AddPage(&page); }
    Listening<CPropertyPage> page{kPage};
};

class HelpApp : public CWinApp {
public:
    HelpApp() : CWinApp(u"help keys") {}
    std::vector<std::pair<DWORD_PTR, UINT>> calls;
    void HtmlHelp(DWORD_PTR data, UINT command) override { calls.emplace_back(data, command); }
};

}  // namespace

TEST(HelpKeys, ReachThePageWithTheFocusElseTheSheet)
{
    EnsureApp();
    Sheet sheet;
    QTimer::singleShot(0, [&sheet] {
        QWidget* edit = sheet.page.GetDlgItem(100)->GetWidget();
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_F1, Qt::ShiftModifier);
        QTest::keyClick(edit, Qt::Key_F1);
        QPushButton* ok = nullptr;
        for (QPushButton* b : sheet.GetWidget()->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("OK")) ok = b;
        ASSERT_NE(ok, nullptr);
        QTest::keyClick(ok, Qt::Key_F1, Qt::ShiftModifier);
        sheet.SendMessage(WM_COMMAND, MAKELONG(IDCANCEL, BN_CLICKED), 0);
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    const std::vector<std::pair<UINT, WPARAM>> onPage = {{WM_SYSCOMMAND, SC_CONTEXTHELP}, {WM_HELP, 0}};
    EXPECT_EQ(sheet.page.heard, onPage);
    const std::vector<std::pair<UINT, WPARAM>> onSheet = {{WM_SYSCOMMAND, SC_CONTEXTHELP}};
    EXPECT_EQ(sheet.heard, onSheet);
}

TEST(HelpKeys, AWindowsHelpIsTheHelpOnItsTemplate)
{
    EnsureApp();
    HelpApp app;
    Sheet sheet;
    QTimer::singleShot(0, [&sheet] {
        AfxShowWindowHelp(&sheet.page);
        AfxShowWindowHelp(&sheet);  // the active page's
        sheet.SendMessage(WM_COMMAND, MAKELONG(IDCANCEL, BN_CLICKED), 0);
    });
    sheet.DoModal();
    AfxShowWindowHelp(nullptr);  // no template: the contents
    const std::vector<std::pair<DWORD_PTR, UINT>> calls = {
        {HID_BASE_RESOURCE + 2301, HH_HELP_CONTEXT}, {HID_BASE_RESOURCE + 2301, HH_HELP_CONTEXT}, {0, HH_DISPLAY_TOPIC}};
    EXPECT_EQ(app.calls, calls);
}

namespace {

// A page that answers ID_HELP itself.
class HelpfulPage : public CPropertyPage {
    DECLARE_MESSAGE_MAP()
public:
    HelpfulPage() : CPropertyPage(kPage) {}
    int asked = 0;
    void OnHelp() { ++asked; }
};

BEGIN_MESSAGE_MAP(HelpfulPage, CPropertyPage)
ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

// Clicks the sheet's Help button once it runs, then cancels the sheet;
// whether the button was there.
bool ClickHelpThenCancel(CPropertySheet& sheet)
{
    bool found = false;
    QTimer::singleShot(0, [&sheet, &found] {
        for (QPushButton* b : sheet.GetWidget()->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Help")) {
                found = true;
                QTest::mouseClick(b, Qt::LeftButton);
            }
        sheet.SendMessage(WM_COMMAND, MAKELONG(IDCANCEL, BN_CLICKED), 0);
    });
    sheet.DoModal();
    return found;
}

}  // namespace

TEST(HelpKeys, TheHelpButtonOpensTheActivePagesHelp)
{
    EnsureApp();
    HelpApp app;
    Sheet plain;
    EXPECT_FALSE(ClickHelpThenCancel(plain));  // not asked for: none
    EXPECT_TRUE(app.calls.empty());

    Sheet sheet;
    sheet.SetHelpButton(true);
    EXPECT_TRUE(ClickHelpThenCancel(sheet));
    const std::vector<std::pair<DWORD_PTR, UINT>> calls = {{HID_BASE_RESOURCE + 2301, HH_HELP_CONTEXT}};
    EXPECT_EQ(app.calls, calls);

    // A page with help of its own shows it instead.
    app.calls.clear();
    CPropertySheet own(u"Own help");
    HelpfulPage page;
    own.AddPage(&page);
    own.SetHelpButton(true);
    EXPECT_TRUE(ClickHelpThenCancel(own));
    EXPECT_EQ(page.asked, 1);
    EXPECT_TRUE(app.calls.empty());
}
