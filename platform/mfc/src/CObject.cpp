/*
 * Provides run-time class information: a name-to-class registry, creation by name, ancestry tests,
 * and the class record written to archives. Register fills the map that FromName reads, and both
 * hold the same lock. Store and Load must agree on the record's layout.
 */
#include <mfc/CArchive.h>
#include <mfc/CObject.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

// The null base getter is what ends the walk in IsDerivedFrom.
CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF, nullptr, nullptr};

CRuntimeClass* CObject::GetRuntimeClass() const { return RUNTIME_CLASS(CObject); }

void CObject::Serialize(CArchive&) {}

namespace {
std::mutex& RegistryLock()
{
    static std::mutex m;
    return m;
}
std::map<std::string, CRuntimeClass*>& Registry()
{
    // Building the map on first use lets Register run from static initializers in other source
    // files, whatever their order.
    static std::map<std::string, CRuntimeClass*> classes;
    return classes;
}
}  // namespace

CObject* CRuntimeClass::CreateObject() const
{
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const
{
    // The walk starts at the class itself, so a class counts as derived from itself.
    for (const CRuntimeClass* c = this; c; c = c->m_pfnGetBaseClass ? c->m_pfnGetBaseClass() : nullptr)
        if (c == base) return true;
    return false;
}

void CRuntimeClass::Register(CRuntimeClass* cls)
{
    std::lock_guard lock(RegistryLock());
    // The map keeps the pointer, so cls must outlive its entry. A second class with the same name
    // replaces the first.
    Registry()[cls->m_lpszClassName] = cls;
}

CRuntimeClass* CRuntimeClass::FromName(const char* name)
{
    if (!name) return nullptr;
    std::lock_guard lock(RegistryLock());
    auto it = Registry().find(name);
    return it == Registry().end() ? nullptr : it->second;
}

CObject* CRuntimeClass::CreateObject(const char* name)
{
    // FromName has released the lock by the time the object is created, so a constructor may use
    // the registry without deadlock.
    CRuntimeClass* cls = FromName(name);
    return cls ? cls->CreateObject() : nullptr;
}

void CRuntimeClass::Store(CArchive& ar) const
{
    WORD length = static_cast<WORD>(std::strlen(m_lpszClassName));
    ar << static_cast<WORD>(m_wSchema);
    ar << length;
    // The name goes out without a terminator, and Load adds one after reading.
    ar.Write(m_lpszClassName, length);
}

CRuntimeClass* CRuntimeClass::Load(CArchive& ar, UINT* schema)
{
    WORD storedSchema = 0;
    WORD length = 0;
    ar >> storedSchema;
    ar >> length;
    // class names are short identifiers; anything longer is not ours
    char name[64];
    if (length >= sizeof name || ar.Read(name, length) != length) return nullptr;
    name[length] = '\0';
    if (schema) *schema = storedSchema;
    // The schema is already set when the name turns out to be unregistered, but stays untouched if
    // the record itself is malformed.
    return FromName(name);
}
