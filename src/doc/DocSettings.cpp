/*
 * Answers setting requests from the installed store, or from an in-memory one while none is
 * installed. The in-memory store keeps integers and strings in separate maps, so a value written
 * as one type is not found as the other.
 */
#include "DocSettings.h"

#include <cstdlib>

namespace {

std::pair<CString, CString> Key(const char16_t* section, const char16_t* key)
{
    // A null section or key counts as the empty text.
    return {CString(section ? section : u""), CString(key ? key : u"")};
}

CMemoryDocSettings& MemoryStore()
{
    // Lives for the whole run, so its values are still there when an installed store is taken
    // away.
    static CMemoryDocSettings store;
    return store;
}

IDocSettings* g_settings = nullptr;

}  // namespace

int CMemoryDocSettings::GetSettingInt(const char16_t* section, const char16_t* key, int defaultValue)
{
    auto it = m_ints.find(Key(section, key));
    return it == m_ints.end() ? defaultValue : it->second;
}

bool CMemoryDocSettings::SetSettingInt(const char16_t* section, const char16_t* key, int value)
{
    m_ints[Key(section, key)] = value;
    return true;
}

CString CMemoryDocSettings::GetSettingString(const char16_t* section, const char16_t* key,
                                             const char16_t* defaultValue)
{
    auto it = m_strings.find(Key(section, key));
    return it == m_strings.end() ? CString(defaultValue ? defaultValue : u"") : it->second;
}

void CMemoryDocSettings::SetSettingString(const char16_t* section, const char16_t* key, const char16_t* value)
{
    m_strings[Key(section, key)] = CString(value ? value : u"");
}

IDocSettings& GetDocSettings() { return g_settings ? *g_settings : MemoryStore(); }

namespace {

// An integer of the product INI file: its text's leading number, 0 for none.
int ProductIniInt(const char16_t* key, const char16_t* defaultValue)
{
    const CString text = GetDocSettings().GetProductIniString(key, defaultValue);
    // For example "12abc" gives 12. The in-memory store returns the default text, so there
    // GetUndoObjCount gives 10000.
    return std::atoi(text.Left(255).ToUtf8().c_str());
}

}  // namespace

int GetUndoObjCount() { return ProductIniInt(u"Undo Obj Count", u"10000"); }
int GetErrFlags() { return ProductIniInt(u"ErrFlags", u"0"); }

void SetDocSettings(IDocSettings* settings) { g_settings = settings; }
