// The export's own folder beside the target and the step that puts its
// files in place (see vtexchange/ExportCommit.h).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vtio::detail {

// Makes a new folder for the files of one export in `parent`, locked
// against the recovery of left folders while `lock` stays open; false with
// the reason.
bool MakeExportFolder(const std::filesystem::path& parent, std::filesystem::path& folder, int& lock,
                      std::string& error);

// Where the export makes its files in its folder ("new"), apart from the
// record of the step.
std::filesystem::path MadeFolder(const std::filesystem::path& folder);

// Removes the folder with what it holds (unless `keep`) and closes its lock.
void DropExportFolder(const std::filesystem::path& folder, int& lock, bool keep = false);

// Puts the files `made` of the folder's MadeFolder in place in `parent`, replacing the
// files of their names there; the `stale` files of `parent` go as well.
// False, with the reason, when the old files are kept: put back at once,
// or, when even that failed (`keep` then), left in the folder with the
// record that the next recovery takes.
bool CommitExport(const std::filesystem::path& folder, const std::filesystem::path& parent,
                  const std::vector<std::filesystem::path>& made, const std::vector<std::filesystem::path>& stale,
                  std::string& why, bool& keep);

}  // namespace vtio::detail
