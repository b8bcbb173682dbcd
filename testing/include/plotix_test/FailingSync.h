// A disk that does not keep what a folder lists: while a FailingFolderSync
// lives, the sync of any folder (fsync of a folder's descriptor) fails in
// this process with EIO, or only that of the one folder it names; files
// sync as ever. A save that puts its file in place by a rename and then
// syncs the folder fails after the rename, the new file in place. A test
// program links plotix_test_failing_sync to use it (its fsync stands in
// front of the system's).
#pragma once

#include <string>

namespace plotix_test {

class FailingFolderSync {
public:
    FailingFolderSync();
    // Only the syncs of the folder at `folder` (its canonical path) fail.
    explicit FailingFolderSync(const std::string& folder);
    ~FailingFolderSync();
    FailingFolderSync(const FailingFolderSync&) = delete;
    FailingFolderSync& operator=(const FailingFolderSync&) = delete;
};

}  // namespace plotix_test
