// Corla's process-wide settings: the owner window and parent process given
// on the command line, the initial extents, the folders Corla keeps its
// files in, and the window that reports raised outside the main dialog's
// own code use as their parent. ReadCommandLine fills the settings once at
// start-up; afterwards every thread only reads them.
#pragma once

#include <QString>

#include <cstdint>
#include <string>

class QWidget;

namespace corla {

// The box of the initial extents: longitudes and latitudes.
struct Extents {
    double minX;
    double minY;
    double maxX;
    double maxY;
};

// The value following `prefix` in the first argument (the program path
// included) that holds the prefix anywhere with text after it: the first
// whitespace-delimited word of that text. Empty when there is none.
std::string GetCommandLineValue(int argc, const char* const* argv, const std::string& prefix);

// Fills the settings from "--owner=", "--parent=" and "--extents=", in that
// order, starting from empty settings. A bad extents value is an internal
// error; a bad owner or parent value leaves that setting at 0.
void ReadCommandLine(int argc, const char* const* argv);

// The owner window's id (0: none) and the parent process id (0: run alone).
std::int64_t GetOwnerWindow();
std::uint32_t GetParentProcessId();

// Copies the extents and returns true when the command line gave them;
// otherwise returns false and leaves `extents` alone.
bool GetExtents(Extents& extents);

// The user's application-data folder (the XDG data home), created when
// missing; an exception when it cannot be found.
QString GetUserAppDataFolder();

// "<application-data folder>/Vantrel Software/Shared": the log, the dump
// and the web storage. Not created here.
QString GetSharedFolder();

// The INI file of Corla's own settings and of the user's catalogue:
// "<XDG config home>/Vantrel Software/Shared/Corla.ini".
QString GetUserSettingsFile();

// The folder of the running program.
QString GetProgramFolder();

// The parent of reports raised outside the main dialog's own code (null
// until the start-up stores the main dialog).
void SetReportParent(QWidget* parent);
QWidget* GetReportParent();

// The window icons of Corla's boxes and dialogs, and of the main dialog.
inline constexpr const char* kDialogIcon = ":/QtTest/dialog/corla-dlg-icon.png";
inline constexpr const char* kSmallDialogIcon = ":/QtTest/dialog/corla-dlg-icon-sm.png";

}  // namespace corla
