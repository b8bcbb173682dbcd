// How an export's files go in place. An export writes its files into a
// folder of its own beside the target (".plotix-export-<16 hex digits>",
// the files in its folder "new").
// When it ends well they replace the old files of their names, with the
// side files of a shapefile that the new set has none of, in one step:
//   1. the folder gets a record of the step, "journal": the old files that
//      go and the new ones that come, ended by a line "end";
//   2. each old file moves into the folder's ".replaced";
//   3. the folder gets an empty file "commit": from here the new set wins;
//   4. each new file moves beside the target;
//   5. the folder goes.
// A kill or crash in between leaves the folder. Whoever finds it later
// (the next export into that folder, as it begins and again before its own
// step, the next start of the program for the folders of its recent
// exports) finishes the step when "commit" is there, and otherwise puts the
// old files back; then the folder goes. A failure met while the program
// runs is undone at once in the same way.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vtio {

// The start of the name of an export's own folder.
inline constexpr const char* kExportFolderPrefix = ".plotix-export-";

// Finishes or undoes what the exports left in `folder` that no running
// export holds, and removes their folders. The number of folders removed;
// what could not be mended is added to `problems` (the folder then stays).
int RecoverExports(const std::filesystem::path& folder, std::vector<std::string>* problems = nullptr);

// What is wrong with the program's secret, which tells the export folders
// it made from others (a file that it cannot use and leaves as it is, or
// none that can be kept), once; empty when nothing is.
std::string TakeExportSecretProblem();

// The folders of the recent exports, newest first, as recorded in the
// user's data folder ("plotix/export-folders"). The list names an export's
// own folder from before it is made until it is gone, then the folder it
// was made in.
std::vector<std::filesystem::path> RecentExportFolders();
// Records the folder at the head of that list.
void RememberExportFolder(const std::filesystem::path& folder);
// RecoverExports for each folder of the list; for the start of the
// program. An export's own folder whose folder is no longer there (renamed
// or moved since) is said once, with where its files are.
int RecoverRecentExports(std::vector<std::string>* problems = nullptr);

}  // namespace vtio
