// The state of one run of the crash-report sender: the option table with its
// values, the report files, the error text that collects the run's failures,
// and what the run has made so far (crash location, temporary files, the
// current report-server slot, the stop flag).
//
// Wide text is QString (UTF-16); texts that go onto the wire or into the
// archive are 8-bit std::string made by WideToEscapedAscii (ReportContents.h).
// Helpers that other files of the sender need about the state live here.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vtcrash {

enum class OptionKind { Text, Flag, Number };

// One row of the option table; its name is also its key in the option file.
struct CrashOption {
    QString name;
    OptionKind kind = OptionKind::Text;
    int capacity = 0;  // text rows: characters including the terminator
    QString text;
    bool flag = false;
    std::uint32_t number = 0;
};

// One file of the report; excluded files are listed but not packed.
struct ReportFile {
    QString path;
    bool excluded = false;
};

// Where the crash happened: the module's cleaned file name and the offset in it.
struct CrashLocation {
    std::string module;
    std::uint64_t offset = 0;
};

constexpr int kUrlSlots = 10;

class SenderState {
public:
    SenderState();

    // The row of that name (exact upper-case name), or null.
    CrashOption* Option(const QString& name);
    const CrashOption* Option(const QString& name) const;
    QString Text(const QString& name) const;
    bool Flag(const QString& name) const;
    std::uint32_t Number(const QString& name) const;
    void SetText(const QString& name, const QString& value);

    // "URL" for slot 0, "URL1" .. "URL9" for the others.
    static QString UrlOptionName(int slot);
    QString Url(int slot) const { return Text(UrlOptionName(slot)); }

    // The product as messages name it; `generic` is the wording used when
    // DISPLAYPRODUCT is "generic".
    QString DisplayName(const QString& generic) const;

    // The report files that are not excluded, in order.
    std::vector<QString> IncludedFiles() const;

    std::vector<CrashOption> options;  // the 21 rows in table order
    std::vector<ReportFile> reportFiles;
    QString errorText;
    QString programFolder;  // with its trailing "/"
    int urlSlot = 0;
    bool stop = false;

    CrashLocation location;
    QString picturePath;        // set once the picture was written
    QString commentsPath;       // set once the comments file's path was formed
    bool commentsWritten = false;
    QString archivePath;        // the archive of the latest attempt

    // The system tick count behind the temporary file names (milliseconds
    // since boot); tests replace it.
    std::function<std::uint32_t()> tickCount;
};

// Milliseconds since the system started, cut to 32 bits.
std::uint32_t SystemTickCount();

}  // namespace vtcrash
