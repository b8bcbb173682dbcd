// corlau's whole run for the start-up tests, with every message box
// answered (its title and text printed as "box: <title> | <text>") and the
// main dialog driven by CORLA_TEST_ACTION once its page is ready:
//   cancel    prints the dialog's place ("geometry: x,y,w,h frame: x,y,w,h"),
//             moves its frame to CORLA_TEST_MOVE ("x,y") when that is set,
//             and presses Cancel;
//   fail      hands the dialog a progress message it does not know, so a
//             page callback fails and the dialog closes.
#include "CorlaDlg.h"
#include "Startup.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWebFrame>

#include <cstdio>

namespace {

void Answer()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QDialog*>(widget);
        if (!box || !box->isVisible() || qobject_cast<corla::CorlaDlg*>(box)) continue;
        if (box->inherits("QProgressDialog")) continue;
        QString text;
        if (auto* message = qobject_cast<QMessageBox*>(box)) text = message->text();
        if (auto* edit = box->findChild<QPlainTextEdit*>()) text = edit->toPlainText();
        std::printf("box: %s | %s\n", qPrintable(box->windowTitle()), qPrintable(text.simplified()));
        std::fflush(stdout);
        box->reject();
    }
}

bool PageReady(corla::CorlaDlg* dialog)
{
    return dialog->GetPreviewFrame()->evaluateJavaScript(QStringLiteral("typeof map !== 'undefined' && !!map")).toBool();
}

void Drive()
{
    static bool done = false;
    if (done) return;
    corla::CorlaDlg* dialog = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<corla::CorlaDlg*>(widget); found && found->isVisible()) dialog = found;
    if (!dialog || !PageReady(dialog)) return;
    const QByteArray action = qgetenv("CORLA_TEST_ACTION");
    done = true;
    // Run apart from the answering timer, which must keep firing while the
    // action's boxes are open.
    if (action == "cancel") {
        const QRect window = dialog->geometry(), frame = dialog->frameGeometry();
        std::printf("geometry: %d,%d,%d,%d frame: %d,%d,%d,%d\n", window.x(), window.y(), window.width(), window.height(),
                    frame.x(), frame.y(), frame.width(), frame.height());
        std::fflush(stdout);
        const QList<QByteArray> to = qgetenv("CORLA_TEST_MOVE").split(',');
        if (to.size() == 2) dialog->move(to[0].toInt(), to[1].toInt());
        QTimer::singleShot(0, dialog, [dialog] { dialog->Form().okCancelBox->button(QDialogButtonBox::Cancel)->click(); });
    } else if (action == "fail") {
        QTimer::singleShot(0, dialog, [dialog] { dialog->OnProgress({}); });
    } else {
        done = false;
    }
}

void Install()
{
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [] {
        Answer();
        Drive();
    });
    timer->start(50);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(Install)

int main(int argc, char** argv) { return corla::RunProgram(argc, argv); }
