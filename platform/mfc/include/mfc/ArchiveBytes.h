// Archives in memory: storing into bytes and loading from them.
#pragma once

#include <mfc/CArchive.h>

#include <functional>
#include <vector>

namespace mfc {

using ArchiveBytes = std::vector<BYTE>;

// The bytes that `write` stores.
ArchiveBytes StoreToBytes(const std::function<void(CArchive&)>& write);

// Loads the bytes through `read`; exceptions pass to the caller. `left`
// (when given) gets the bytes not read.
void LoadFromBytes(const ArchiveBytes& bytes, const std::function<void(CArchive&)>& read, ULONGLONG* left = nullptr);

// As LoadFromBytes, but answers the cause of the CArchiveException raised,
// or -1 when none was.
int LoadCause(const ArchiveBytes& bytes, const std::function<void(CArchive&)>& read, ULONGLONG* left = nullptr);

}  // namespace mfc
