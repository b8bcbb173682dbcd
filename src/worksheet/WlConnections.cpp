// The recent-connections list in the registry, and password stripping.
#include "worksheet/WlConnections.h"

#include <algorithm>

#include "worksheet/WlReport.h"

#include <commonlib/Exception.h>
#include <winapi/Registry.h>

namespace wkslib2 {

namespace {

constexpr const char16_t* kConnectionsSource = u"DBConnectionChooser";

// Every message ends with the path, a closing quote and a full stop, so the text passed in must
// end with the opening quote.
[[noreturn]] void ThrowRegistry(const char16_t* what, const shr::GString& path, int line)
{
    throw shr::Exception(kModuleName, kConnectionsSource, line, shr::GString(what) + path + u"'.");
}

}  // namespace

LRUCacheRegistry::LRUCacheRegistry(const shr::GString& keyPath, unsigned capacity)
    : m_keyPath(keyPath), m_capacity(capacity)
{
    // Load reads through the key that Open sets, so this order is required.
    Open();
    try {
        Load();
    } catch (...) {
        // the destructor does not run for an object that was never made
        RegCloseKey(m_key);
        m_key = nullptr;
        throw;
    }
}

LRUCacheRegistry::~LRUCacheRegistry()
{
    if (m_key) RegCloseKey(m_key);
}

void LRUCacheRegistry::Open()
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, m_keyPath.GetString(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_READ | KEY_WRITE, nullptr, &key, nullptr) != 0)
        ThrowRegistry(u"Unable to open registry key '", m_keyPath, __LINE__);
    // The old handle is closed only once the new one is in hand, so a failed reopen throws with
    // the previous key still held.
    if (m_key) RegCloseKey(m_key);
    m_key = key;
}

shr::GString LRUCacheRegistry::ValueName(unsigned index)
{
    shr::GString name;
    name.Format(u"Item%02u", index);
    return name;
}

shr::GString LRUCacheRegistry::ValuePath(const shr::GString& valueName) const
{
    return m_keyPath + u"\\" + valueName;
}

void LRUCacheRegistry::Load()
{
    m_entries.clear();
    for (unsigned position = 0; position < m_capacity; ++position) {
        const shr::GString name = ValueName(position);
        // The buffer has to hold the terminator too, so the longest entry that can be read has
        // 2,047 characters.
        char16_t buffer[kMaxValueChars] = {};
        DWORD type = REG_NONE, size = sizeof buffer;
        const LONG rc = RegQueryValueExW(m_key, name.GetString(), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
        if (rc == ERROR_MORE_DATA) ThrowRegistry(u"Unable to read registry value '", ValuePath(name), __LINE__);
        // The numbering must have no gaps: with Item00, Item01 and Item03 present, only two
        // entries load.
        if (rc != 0 || (type != REG_SZ && type != REG_EXPAND_SZ) || size % 2) return;
        const int chars = static_cast<int>(size / 2);
        if (chars > 0 && buffer[chars - 1] != 0) return;
        // The terminator is not part of the entry: 8 bytes are 4 characters, of which 3 are kept.
        // A value of zero bytes becomes an empty entry and does not end the list.
        m_entries.emplace_back(buffer, chars > 0 ? chars - 1 : 0);
    }
}

void LRUCacheRegistry::Save()
{
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const shr::GString name = ValueName(static_cast<unsigned>(i));
        const shr::GString& entry = m_entries[i];
        // The size counts the terminator because Load stops at a value without one: 3 characters
        // are written as 8 bytes.
        const DWORD size = static_cast<DWORD>((entry.GetLength() + 1) * sizeof(char16_t));
        if (RegSetValueExW(m_key, name.GetString(), 0, REG_SZ, reinterpret_cast<const BYTE*>(entry.GetString()), size) != 0)
            ThrowRegistry(u"Unable to write registry value '", ValuePath(name), __LINE__);
    }
}

void LRUCacheRegistry::AddFront(const shr::GString& entry)
{
    m_entries.insert(m_entries.begin(), entry);
    // The list is never more than one over its capacity here, so dropping the last, least recent
    // entry is enough. Equal entries are not looked for; MoveToFront does that.
    if (m_entries.size() > m_capacity) m_entries.pop_back();
}

void LRUCacheRegistry::Remove(const shr::GString& entry)
{
    std::erase(m_entries, entry);
}

void LRUCacheRegistry::MoveToFront(const shr::GString& entry)
{
    // Removing equal entries first keeps the text in the list once, and a repeated use does not
    // push out the oldest entry.
    Remove(entry);
    AddFront(entry);
}

bool LRUCacheRegistry::ItemAt(std::size_t index, shr::GString& entry) const
{
    if (index >= m_entries.size() || index > 0x7FFFFFFF) return false;
    entry = m_entries[index];
    return true;
}

std::shared_ptr<LRUCacheRegistry> MakeRecentConnections()
{
    // Trailing backslashes are cut so that the joined path has just one before DBConnections.
    shr::GString path = Wl().registryKey;
    while (!path.IsEmpty() && path[path.GetLength() - 1] == u'\\') path.Truncate(path.GetLength() - 1);
    return std::make_shared<LRUCacheRegistry>(path + u"\\DBConnections", 10);
}

std::vector<shr::GString> SplitConnectionItems(const shr::GString& connection)
{
    std::vector<shr::GString> items;
    const std::u16string& text = connection.str();
    const std::size_t n = text.size();
    std::size_t start = 0;
    while (start < n) {
        std::size_t i = start;
        bool valueSeen = false;
        while (i < n && text[i] != u';') {
            if (text[i] == u'=' && !valueSeen) {
                // Only the first equals sign of an item can open a braced value; a later one is
                // plain text.
                valueSeen = true;
                std::size_t j = i + 1;
                while (j < n && text[j] == u' ') ++j;
                if (j < n && text[j] == u'{') {
                    // a braced value runs to its closing brace
                    for (++j; j < n; ++j) {
                        if (text[j] != u'}') continue;
                        // A doubled brace does not close the value, so PWD={a}};b} stays one item.
                        if (j + 1 < n && text[j + 1] == u'}') {
                            ++j;
                            continue;
                        }
                        break;
                    }
                    // Scanning resumes behind the closing brace, so the semicolons inside are
                    // never tested: in PWD={a;b};X=1 the brace is at 8, i becomes 9 and the split
                    // falls there. Without a closing brace the limit sets i to n, and the rest of
                    // the string is one item.
                    i = std::min(j + 1, n);
                    continue;
                }
            }
            ++i;
        }
        const std::u16string item = text.substr(start, i - start);
        items.emplace_back(item);
        // Steps over the semicolon. One at the very end adds no empty item: "A=1;" gives one item,
        // "A=1;;B=2" gives three.
        start = i + 1;
    }
    return items;
}

shr::GString StripPassword(const shr::GString& connection)
{
    shr::GString result;
    for (const shr::GString& item : SplitConnectionItems(connection)) {
        shr::GString key = item.Left(item.Find(u'=') >= 0 ? item.Find(u'=') : 0);
        key.Trim();
        // An item without an equals sign has no key and is kept.
        const bool secret = item.Find(u'=') >= 0 && (key.CompareNoCase(u"Password") == 0 || key.CompareNoCase(u"Pwd") == 0);
        if (!secret) result += item + u";";
    }
    // Each kept item brought its own semicolon, so the last one goes: "A=1;Pwd=x;B=2" becomes
    // "A=1;B=2;" and then "A=1;B=2".
    if (!result.IsEmpty()) result.Truncate(result.GetLength() - 1);
    return result;
}

}  // namespace wkslib2
