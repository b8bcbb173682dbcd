// The report archive: a classic ZIP file (local headers, central directory,
// end record; no data descriptors, extra fields, ZIP64 records or comment)
// written through minizip with raw deflate at level 5. Each input is read
// and compressed in blocks, so memory use does not grow with its size.
// Entry names are the inputs' file names made 8-bit by WideToEscapedAscii,
// times the files' local modification times in DOS form.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace vtcrash {

// Results of ZipFiles.
constexpr int kZipOk = 0;
constexpr int kZipBadArguments = -1;
constexpr int kZipCannotOpen = -2;
constexpr int kZipIoError = -3;
constexpr int kZipCancelled = -4;
constexpr int kZipDeflateError = -5;
constexpr int kZipNoMemory = -6;

// Called with (user data, text, total, done) before each input and as its
// bytes are packed; returns false to cancel.
using ZipProgress = bool (*)(void* user, const QString& text, std::int64_t total, std::int64_t done);

// Packs the inputs, in order, into a new archive at `archive` (an existing
// file there is deleted first; the new one is readable by its owner only).
// With `skipUnreadable` an input that is missing, unreadable or too large
// for the format is left out and only described in `details`. On any result
// but 0 the partial archive is deleted; `failedIndex` names the input that
// ended the call, or -1.
int ZipFiles(const QString& archive, const std::vector<QString>& inputs, ZipProgress progress, void* user,
             bool compress, bool skipUnreadable, int& failedIndex, QString& details);

// The DOS date and time of a local time (1980 and later).
std::uint16_t DosDate(int year, int month, int day);
std::uint16_t DosTime(int hour, int minute, int second);

// The entry name of a path: its part after the last "/" or "\", escaped to
// 8 bits, at most 259 characters of the file name.
std::string ZipEntryName(const QString& path);

}  // namespace vtcrash
