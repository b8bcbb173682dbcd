// One run of the crash-report sender, from its argument vector to its end:
// the single-instance lock, start-up checks, the repeat check, the
// question, comments and send loops, and the clean-up of its temporary
// files. It always ends with 0.
#pragma once

#include <QString>
#include <QStringList>

namespace vtcrash {

struct RunEnvironment {
    QString programFolder;  // with its trailing "/"; holds VTCrash.ini
    QString currentFolder;  // empty when it cannot be read
    QString lockPath;       // the single-instance lock file
};

// The default environment of the running program.
RunEnvironment DefaultEnvironment();

// `arguments` is the whole argument vector; its first element (the program) is skipped.
int RunSender(const QStringList& arguments, const RunEnvironment& environment);

}  // namespace vtcrash
