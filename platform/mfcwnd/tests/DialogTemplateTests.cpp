// A dialog built from a template exchanges its fields with DDX and refuses
// values outside their range with DDV.
#include "TestApp.h"

#include <mfcwnd/Dialog.h>
#include <plotix_test/ModalAnswer.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

const DlgTemplate kTemplate{2001,
                            u"Scale",
                            160,
                            60,
                            u"MS Shell Dlg",
                            8,
                            {{100, DlgItemKind::Edit, u"", 10, 10, 60, 12},
                             {101, DlgItemKind::CheckBox, u"Keep", 10, 28, 60, 10},
                             {IDOK, DlgItemKind::DefPushButton, u"OK", 100, 10, 50, 14}}};

class ScaleDlg : public CDialog {
public:
    ScaleDlg() : CDialog(kTemplate) {}
    int m_Scale = 7;
    int m_Keep = 1;

protected:
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Text(dx, 100, m_Scale);
        DDV_MinMaxInt(dx, m_Scale, 1, 2000);
        DDX_Check(dx, 101, m_Keep);
    }
};

void CloseMessageBoxesSoon()
{
    QTimer::singleShot(0, [] {
        if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
}

TEST(DialogTemplate, ExchangesFieldsAndValidatesRanges)
{
    EnsureApp();
    ScaleDlg dlg;
    ASSERT_TRUE(dlg.Create(nullptr));
    auto* edit = qobject_cast<QLineEdit*>(dlg.GetDlgItem(100)->GetWidget());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text().toStdString(), "7");  // values into the controls at start

    struct Case {
        const char* typed;
        bool accepted;
        int value;
    };
    // the member takes a number before its range is checked (as the class
    // library does); text that is no number leaves it alone
    const Case cases[] = {{"250", true, 250}, {"2000", true, 2000}, {"0", false, 0}, {"2001", false, 2001},
                          {"abc", false, 2001}};
    for (const Case& c : cases) {
        edit->setText(QString::fromLatin1(c.typed));
        if (!c.accepted) CloseMessageBoxesSoon();
        EXPECT_EQ(dlg.UpdateData(TRUE) != FALSE, c.accepted) << c.typed;
        EXPECT_EQ(dlg.m_Scale, c.value) << c.typed;
    }
    dlg.m_Keep = 0;
    dlg.UpdateData(FALSE);
    dlg.m_Keep = 1;
    edit->setText(QStringLiteral("5"));
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.m_Keep, 0);
    EXPECT_EQ(dlg.m_Scale, 5);
    dlg.DestroyWindow();
}

// The same fields, exchanged also each time the scale is left.
class ScaleOnLeaveDlg : public ScaleDlg {
protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        if (HIWORD(wParam) == EN_KILLFOCUS && LOWORD(wParam) == 100) {
            UpdateData(TRUE);
            return TRUE;
        }
        return ScaleDlg::OnCommand(wParam, lParam);
    }
};

// A refused exchange gives the focus back to the field, its text selected,
// once its box (a real modal one, answered when active) is gone: whether
// the field was left by Tab for the next control or by a click on OK. The
// digits typed next replace the refused entry.
TEST(DialogTemplate, ARefusedFieldHasTheFocusBackWithItsTextSelected)
{
    EnsureApp();
    const plotix_test::AcceptModalsOnceActive boxes;
    ScaleOnLeaveDlg onLeave;
    ScaleDlg onOk;
    for (ScaleDlg* dlg : {static_cast<ScaleDlg*>(&onLeave), &onOk}) {
        const bool leaving = dlg == &onLeave;
        SCOPED_TRACE(leaving ? "Tab" : "OK");
        ASSERT_TRUE(dlg->Create(nullptr));
        QWidget* window = dlg->GetWidget();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        auto* scale = qobject_cast<QLineEdit*>(dlg->GetDlgItem(100)->GetWidget());
        ASSERT_NE(scale, nullptr);
        scale->setFocus(Qt::MouseFocusReason);
        scale->selectAll();
        QTest::keyClicks(scale, QStringLiteral("0"));

        if (leaving)
            QTest::keyClick(scale, Qt::Key_Tab);
        else
            QTest::mouseClick(dlg->GetDlgItem(IDOK)->GetWidget(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        EXPECT_EQ(QApplication::focusWidget(), scale);
        EXPECT_EQ(scale->selectedText(), QStringLiteral("0"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("25"));
        EXPECT_EQ(scale->text(), QStringLiteral("25"));
        EXPECT_TRUE(dlg->UpdateData(TRUE));
        EXPECT_EQ(dlg->m_Scale, 25);
        dlg->DestroyWindow();
    }
}

}  // namespace

namespace {

// A box over a window that is deleted while the box is open goes with it,
// and the call answers Cancel, instead of freeing the box twice.
TEST(MessageBoxTest, ABoxWhoseParentIsDeletedWhileOpenEndsAsCancel)
{
    EnsureApp();
    auto* window = new QWidget;
    window->show();
    QApplication::setActiveWindow(window);
    QTimer::singleShot(0, window, [window] { window->deleteLater(); });
    EXPECT_EQ(MessageBox(nullptr, u"text", u"caption", MB_OK), IDCANCEL);
}

// The active window already queued for deletion (or hidden) is passed over:
// the box opens without it, stays until answered, and is freed once.
TEST(MessageBoxTest, AWindowOnItsWayOutTakesNoBox)
{
    EnsureApp();
    for (const bool queued : {true, false}) {
        QPointer<QWidget> window = new QWidget;
        window->show();
        QApplication::setActiveWindow(window);
        if (queued)
            window->deleteLater();
        else
            window->hide();
        QPointer<QWidget> parent;
        QTimer::singleShot(0, [&parent] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                parent = box->parentWidget();
                box->close();
            }
        });
        EXPECT_EQ(MessageBox(nullptr, u"text", u"caption", MB_OK), IDOK) << queued;
        EXPECT_EQ(parent, nullptr) << queued;
        EXPECT_EQ(mfcwnd::LiveOwnerWindow(), nullptr) << queued;
        delete window.data();
    }
}

}  // namespace
