// What a report holds besides the files it was started with: the comments
// file (comments, e-mail address, system description, file list), the
// last-report record that keeps one crash from being reported twice within
// 48 hours, the temporary file names, and the 8-bit text form that the whole
// sender uses for its output.
#pragma once

#include "SenderState.h"

#include <csignal>
#include <cstdint>
#include <ctime>
#include <string>

namespace vtcrash {

// UTF-16 to 8 bits, one code unit at a time: a unit up to 126 becomes its
// low seven bits, a larger one the six characters "\u" and four upper-case
// hexadecimal digits.
std::string WideToEscapedAscii(const QString& text);

// The user's temporary folder (TMPDIR, else /tmp) with its trailing "/";
// false when it is not an existing folder.
bool TemporaryFolder(QString& folder);

// "<temporary folder><prefix><tick count><suffix>", or empty without a
// temporary folder. A path where no file exists yet is remembered until
// DeleteTemporaryFile, so that a signal that ends the run deletes the file.
QString TemporaryPath(const SenderState& state, const char* prefix, const char* suffix);

// Deletes what runs of this user left in the temporary folder when they
// were killed: files named as the sender names its own ("~vtcrash<n>.zip",
// "UserComments<n>.txt", "image<n>.jpg"), owned by the user and open to the
// owner alone, as the sender makes them. Call it while holding the
// single-instance lock.
void RemoveStaleTemporaryFiles();

// While it lives, SIGHUP, SIGINT, SIGQUIT and SIGTERM first delete the
// temporary files of the run and then end the process as they would have
// (one that the process was started to ignore stays ignored).
class TemporaryFileGuard {
public:
    TemporaryFileGuard();
    ~TemporaryFileGuard();
    TemporaryFileGuard(const TemporaryFileGuard&) = delete;
    TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;

private:
    struct sigaction m_previous[4];
};

// Registry key of the last report, below the current user.
extern const char16_t kLastReportKey[];

// True when the last report sent names this module (any case) and offset
// and was sent at most 172,800 seconds before `now` (a time stamp in the
// future counts as recent).
bool IsRecentRepeat(const CrashLocation& location, std::int64_t now = std::time(nullptr));

// Records a report that reached the server; nothing for an empty location.
void StoreLastReport(const CrashLocation& location, std::int64_t now = std::time(nullptr));

// "Version %u.%u.%u, Platform %u" from the kernel release, or "Unknown".
QString DescribeSystem();

// The word that, given as e-mail address, sends the report as a test.
extern const char16_t kTestWord[];

// Writes the comments file and adds it to the report files. Returns false
// only when no temporary folder exists (the error text says so). A file
// that cannot be written is deleted and reported in `writeError`; the report
// then goes without it. Later calls of the same run do nothing.
bool WriteCommentsFile(SenderState& state, const QString& comments, const QString& email, QString& writeError);

// The comments file's text before conversion to 8 bits.
QString CommentsText(SenderState& state, const QString& comments, const QString& email);

// Writes 8-bit bytes to a new file readable by its owner only; false (and
// no file) on any failure.
bool WritePrivateFile(const QString& path, const char* data, std::size_t size);

// Deletes a temporary file the run made, after making it writable.
void DeleteTemporaryFile(const QString& path);

}  // namespace vtcrash
