/*
 * Keeps name and value pairs in the order they were first set; Set overwrites the value of a known
 * name, and lookups scan from the front.
 */
#include <commonlib/ParamList.h>

namespace shr {

void CParamList::Set(const GString& name, const GString& value)
{
    for (Entry& e : m_entries)
        if (e.first == name) {
            e.second = value;
            return;
        }
    m_entries.emplace_back(name, value);
}

const GString* CParamList::Find(const GString& name) const
{
    for (const Entry& e : m_entries)
        if (e.first == name) return &e.second;
    return nullptr;
}

GString CParamList::Get(const GString& name) const
{
    // An unknown name and an empty value look alike here; Find tells them apart.
    const GString* v = Find(name);
    return v ? *v : GString();
}

}  // namespace shr
