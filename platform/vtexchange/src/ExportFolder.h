// The export's own folder beside the target and the step that puts its
// files in place (see vtexchange/ExportCommit.h).
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vtio::detail {

// What the record of one step may hold: a larger one is refused when it is
// written and taken for a damaged one when it is read.
inline constexpr std::size_t kJournalBytes = 1 << 20;
inline constexpr std::size_t kJournalEntries = 10000;

// The name of an export's folder for the 16 hex digits `nonce`: the
// prefix, the nonce and 16 hex digits that only this program's secret
// gives for them.
std::string ExportFolderName(const std::string& nonce);

// The folder that an export's files go into, as the record of its step
// names it: its canonical path, and its device and inode.
struct Place {
    std::string path;
    unsigned long long device = 0;
    unsigned long long inode = 0;
};

// The place of the open folder `fd`; false when it cannot be looked at.
bool PlaceOf(int fd, Place& place);

// The record of the step in the folder named `folderName` beside the
// target in `place`: the old files that go and the new ones that come,
// sealed with the program's secret together with the place, so that a copy
// of the folder elsewhere is no record there. Empty when it would hold more
// than a record may.
std::string JournalText(const Place& place, const std::string& folderName,
                        const std::vector<std::filesystem::path>& old, const std::vector<std::filesystem::path>& made);

// Makes a new folder for the files of one export in `parent`, locked
// against the recovery of left folders while `lock` (its descriptor) stays
// open, and listed among the recent exports before it is made; false with
// the reason.
bool MakeExportFolder(const std::filesystem::path& parent, std::filesystem::path& folder, int& lock,
                      std::string& error);

// Where the export makes its files in its folder ("new"), apart from the
// record of the step.
std::filesystem::path MadeFolder(const std::filesystem::path& folder);

// Removes the folder with what it holds (unless `keep`) and closes its
// lock; a folder that went is named in the list of recent exports by the
// folder it was in.
void DropExportFolder(const std::filesystem::path& folder, int& lock, bool keep = false);

// The folder of a target, open and locked against the commits and the
// recoveries of other exports into it (in this process or another) while
// this lives.
class TargetFolder {
public:
    TargetFolder() = default;
    ~TargetFolder();
    TargetFolder(const TargetFolder&) = delete;
    TargetFolder& operator=(const TargetFolder&) = delete;

    // Opens and locks the folder, waiting a while for another export's
    // commit there to end; false with the reason. While it waits, `waiting`
    // (when given) is told every few milliseconds how much of the longest
    // wait has passed (0 to 1); its false gives the wait up (Cancelled()).
    bool Lock(const std::filesystem::path& folder, std::string& why,
              const std::function<bool(double passed)>& waiting = nullptr);
    bool Cancelled() const { return m_cancelled; }
    int Descriptor() const { return m_fd; }
    const std::filesystem::path& Path() const { return m_path; }

private:
    int m_fd = -1;
    std::filesystem::path m_path;
    bool m_cancelled = false;
};

// Finishes or undoes what the exports left in the target's folder, which
// `target` holds locked, as vtio::RecoverExports does; the export folder
// that the caller holds stays. What stays of a step that a later recovery
// would take up again (its record whole) is added to `pending`, one line
// each: a commit now would be overtaken by it. The number of folders
// removed.
int RecoverExports(const TargetFolder& target, std::vector<std::string>& pending);

// Puts the files `made` of the folder's MadeFolder in place in the
// target's folder, replacing the files of their names there; the `stale`
// files there go as well. `lock` is the folder's descriptor. False, with
// the reason, when the old files are kept: put back at once, or, when even
// that failed (`keep` then), left in the folder with the record that the
// next recovery takes.
bool CommitExport(const std::filesystem::path& folder, int lock, const TargetFolder& target,
                  const std::vector<std::filesystem::path>& made, const std::vector<std::filesystem::path>& stale,
                  std::string& why, bool& keep);

}  // namespace vtio::detail
