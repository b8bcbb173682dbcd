// Shared helpers of Corla's tests: the application object, the log lines of
// a test, the help pages asked for, and answering the modal box that a call
// under test opens.
#pragma once

#include "TextConversion.h"

#include <commonlib/IHelp.h>
#include <commonlib/Logger.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTimer>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace corla_test {

inline void EnsureGui()
{
    static int argc = 1;
    static char name[] = "corla_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

// Handles events until `done` holds; false when `ms` passed first.
inline bool WaitFor(const std::function<bool()>& done, int ms = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Collects the log lines written while it lives (in memory, every level).
class LogCapture {
public:
    LogCapture()
    {
        shr::g_Logger.SetOutputFile(shr::GString(), false);
        shr::g_Logger.Enable(true);
        shr::g_Logger.SetTypeMask(shr::LOG_ALL);
        shr::g_Logger.ClearBufferedMessages();
    }
    ~LogCapture() { shr::g_Logger.ClearBufferedMessages(); }
    std::string Text() const { return shr::g_Logger.GetBufferedMessages().ToUtf8(); }
    bool Has(const std::string& part) const { return Text().find(part) != std::string::npos; }
};

// Records the help asked for: topic and file of each call.
struct RecordingHelp : shr::IHelp {
    std::vector<std::pair<QString, QString>> shown;
    void ShowHelp(const shr::GString& topic, const shr::GString& file) override
    {
        shown.emplace_back(corla::GStringToQString(topic), corla::GStringToQString(file));
    }
};

// What a modal box showed.
struct SeenBox {
    std::string className;  // "QMessageBox" or "corla::CorlaMessageBox"
    std::string title;
    std::string text;
    int shown = 0;
};

// Answers every modal dialog that opens while it lives: records it and calls
// `answer` on it (by default the dialog is rejected).
class BoxAnswerer {
public:
    explicit BoxAnswerer(std::function<void(QDialog*)> answer = [](QDialog* d) { d->reject(); })
        : m_answer(std::move(answer))
    {
        EnsureGui();
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            seen.className = dialog->metaObject()->className();
            seen.title = dialog->windowTitle().toStdString();
            if (auto* box = qobject_cast<QMessageBox*>(dialog)) seen.text = box->text().toStdString();
            if (auto* edit = dialog->findChild<QPlainTextEdit*>(QStringLiteral("descriptionText")))
                seen.text = edit->toPlainText().toStdString();
            ++seen.shown;
            m_answer(dialog);
        });
        m_timer.start(10);
    }
    SeenBox seen;

private:
    std::function<void(QDialog*)> m_answer;
    QTimer m_timer;
};

}  // namespace corla_test
