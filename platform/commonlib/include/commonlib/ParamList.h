// commonlib's parameter list: names with text values, in the order they were
// first set. A name appears once; setting it again replaces its value.
// Names compare exactly (case matters).
#pragma once

#include <commonlib/GString.h>

#include <utility>
#include <vector>

namespace shr {

class CParamList {
public:
    using Entry = std::pair<GString, GString>;

    bool IsEmpty() const { return m_entries.empty(); }
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    const std::vector<Entry>& GetEntries() const { return m_entries; }

    void Reserve(int count) { m_entries.reserve(static_cast<std::size_t>(count > 0 ? count : 0)); }
    // Adds the name or replaces its value.
    void Set(const GString& name, const GString& value);
    bool Has(const GString& name) const { return Find(name) != nullptr; }
    // The value, or null when the name is not in the list.
    const GString* Find(const GString& name) const;
    // The value, or empty text when the name is not in the list.
    GString Get(const GString& name) const;
    void Clear() { m_entries.clear(); }

    bool operator==(const CParamList& o) const { return m_entries == o.m_entries; }

private:
    std::vector<Entry> m_entries;
};

}  // namespace shr
