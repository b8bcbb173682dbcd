// A user's list of coordinate systems (favourites, for example), kept in a
// file of our own:
//
//   8 bytes  "PLXCSL\r\n"
//   u16      format version (1)
//   u32      number of definitions
//   then each definition as a stored block (CSStorage.h)
//
// Positions run from First() to Last(); 0 means "not in the list".
#pragma once

#include <crskernel/GCSDef.h>

#include <commonlib/GString.h>

#include <memory>
#include <vector>

namespace gcs {

class CSList {
public:
    static constexpr std::uint16_t kFormatVersion = 1;
    // A list file larger than this is refused before it is read.
    static constexpr std::uint64_t kMaxFileSize = 64u << 20;

    CSList() = default;
    CSList(const CSList&) = delete;
    CSList& operator=(const CSList&) = delete;

    int Count() const { return static_cast<int>(m_systems.size()); }
    int First() const { return 1; }
    int Last() const { return Count(); }
    // Null outside First()..Last().
    CSDef* Enum(int pos) const;
    // Takes the definition; returns its position (the new last one).
    int Add(std::unique_ptr<CSDef> def);
    // False outside the list.
    bool Replace(int pos, std::unique_ptr<CSDef> def);
    bool Remove(int pos);
    void Flush() { m_systems.clear(); }
    // The first entry that is the same system (SameSystem); 0 when none is.
    int FindSystem(const CSDef& def, bool ignoreName, bool ignoreWarp) const;

    // Adds the definitions of the file (append) or replaces the list with
    // them. False, with the reason, when the file cannot be opened or is
    // damaged, cut short, too large or of a newer format; the definitions
    // read before the damage stay in the list.
    bool Load(const shr::GString& path, bool append, shr::GString* error = nullptr);
    // Writes a temporary file beside the target and renames it over the
    // target, so that a failed save keeps the old file. False, with the
    // reason, when the file cannot be written.
    bool Save(const shr::GString& path, shr::GString* error = nullptr) const;
    // The same over bytes in memory.
    bool LoadBytes(const std::uint8_t* data, std::size_t size, bool append, shr::GString* error = nullptr);
    std::vector<std::uint8_t> SaveBytes() const;

private:
    std::vector<std::unique_ptr<CSDef>> m_systems;
};

}  // namespace gcs
