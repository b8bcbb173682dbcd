// The text editor of multi-line texts (the formatted-text table's dialog)
// offscreen: a text past the length that a project can store is refused
// when OK is pressed, with a message, and the dialog stays open for it to
// be shortened.
#include "UiTestSupport.h"

#include <textlayoutctl/MTXArray.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(MtxEditor, ATextPastTheStoredLimitIsRefusedWhileTheEditorIsOpen)
{
    uitest::EnsureApp();
    tlx::CMTXArray text;
    text.SetText(u"short", tlx::MTXDefaultFont());
    // 16,385 lines of 64 characters: 1,065,024 with the line ends.
    QStringList lines;
    for (int i = 0; i < 16385; ++i) lines << QString(64, QLatin1Char('x'));
    std::vector<std::string> boxes;
    bool found = false, stayedOpen = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        auto* edit = dialog ? dialog->findChild<QTextEdit*>() : nullptr;
        auto* buttons = dialog ? dialog->findChild<QDialogButtonBox*>() : nullptr;
        if (!edit || !buttons) {
            if (dialog) dialog->reject();
            return;
        }
        found = true;
        edit->setPlainText(lines.join(QLatin1Char('\n')));
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxes.push_back(box->text().toStdString());
                box->done(QMessageBox::Ok);
            }
        });
        buttons->button(QDialogButtonBox::Ok)->click();
        stayedOpen = dialog->isVisible();
        edit->setPlainText(QString(64, QLatin1Char('y')));
        buttons->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_TRUE(text.Edit(u"Symbol", 0, false));
    ASSERT_TRUE(found);
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "A multi-line text holds 1065024 characters (line ends included), more than the 1,048,576 "
                        "that one text may hold. Please shorten it.");
    EXPECT_EQ(text.GetText(), CString(std::u16string(64, u'y').c_str()));
}

}  // namespace
