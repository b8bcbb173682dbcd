// Batches of registry changes (winapi/Registry.h writes every change at
// once): while a batch lives, changes are kept in memory, and a changed
// file is not read again over them when another process rewrites it; when
// the last batch ends, each changed file is written once, by the same
// replace-by-rename as a single change. Batches nest.
#pragma once

namespace winapi {

// A file that cannot be written at the end gives the registry's notice and
// stays pending until its next write.
class RegistryBatch {
public:
    RegistryBatch();
    ~RegistryBatch();
    RegistryBatch(const RegistryBatch&) = delete;
    RegistryBatch& operator=(const RegistryBatch&) = delete;
};

// How many times this process has written a registry file.
unsigned long RegistryFileWrites();

}  // namespace winapi
