// Corla's crash reporting: the crash handler of plotix_erru set up with
// Corla's dump file and sender arguments, the handler of commonlib's internal
// errors (shows the error, sends a non-fatal report, then aborts the
// operation), and three debug shortcuts that try out those paths.
#pragma once

#ifndef Q_MOC_RUN  // moc cannot read the C++20 of commonlib
#include <commonlib/GString.h>
#endif

#include <QObject>

#include <vector>

class QShortcut;
class QWidget;

namespace corla {

// The sender's arguments: the log file, the "CORLA-appLog" file when set,
// then the product, version, process, screenshot and product-name switches.
std::vector<shr::GString> CrashSenderArguments(const QString& sharedFolder);

// Sets up crash reporting once, before the main dialog exists. Throws when
// the application-data folder cannot be found.
void InitCrashHandler();

// Keys that crash the program (Ctrl+Alt+Shift+F12), raise an internal error
// (F11) or a failed check (F10), while the widget's window is active.
class QtDebugCrasher : public QObject {
    Q_OBJECT
public:
    explicit QtDebugCrasher(QWidget* widget);

public slots:
    void OnCrash();
    void OnInternalError();
    void OnAssert();

private:
    QShortcut* m_crash = nullptr;
    QShortcut* m_internalError = nullptr;
    QShortcut* m_assert = nullptr;
};

}  // namespace corla
