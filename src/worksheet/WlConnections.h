// Recent database connections: the most-recently-used list of connection
// strings kept as numbered registry values ("Item00" the most recent),
// and the password stripping applied before a string is stored.
//
// Not here: the recent-connections dialog and the connection prompts.
#pragma once

#include "worksheet/WksLib.h"

#include <memory>
#include <vector>

struct HKEY__;

namespace wkslib2 {

class LRUCacheRegistry {
public:
    static constexpr int kMaxValueChars = 2048;

    // Opens (creating) HKEY_CURRENT_USER\keyPath and loads the list; a key
    // that cannot be opened, or a value longer than 2,048 characters,
    // throws shr::Exception.
    LRUCacheRegistry(const shr::GString& keyPath, unsigned capacity);
    ~LRUCacheRegistry();
    LRUCacheRegistry(const LRUCacheRegistry&) = delete;
    LRUCacheRegistry& operator=(const LRUCacheRegistry&) = delete;

    void Open();
    // Reads Item00 on; stops quietly at a missing, mistyped, odd-sized or
    // unterminated value.
    void Load();
    // Writes every entry as REG_SZ; values past the count are left alone.
    // A failed write throws shr::Exception.
    void Save();
    void AddFront(const shr::GString& entry);
    // Removes every entry equal to the text (with case).
    void Remove(const shr::GString& entry);
    void MoveToFront(const shr::GString& entry);
    // False for an index past the list.
    bool ItemAt(std::size_t index, shr::GString& entry) const;
    std::size_t Count() const { return m_entries.size(); }
    static shr::GString ValueName(unsigned index);
    shr::GString ValuePath(const shr::GString& valueName) const;

private:
    shr::GString m_keyPath;
    std::vector<shr::GString> m_entries;
    unsigned m_capacity;
    HKEY__* m_key = nullptr;
};

// The items of a connection string, split at each ";" that is not inside
// a braced value ("PWD={a;b}" is one item; "}}" in braces is one brace).
// Blanks stay part of the items; an empty text between two ";" is an item.
std::vector<shr::GString> SplitConnectionItems(const shr::GString& connection);

// The layer's list: its registry key followed by "\DBConnections", ten entries.
std::shared_ptr<LRUCacheRegistry> MakeRecentConnections();

// The connection string without its password items: items split as
// above, those whose name (blanks trimmed, any case) is "Password" or
// "Pwd" dropped, the rest joined with ";".
shr::GString StripPassword(const shr::GString& connection);

}  // namespace wkslib2
