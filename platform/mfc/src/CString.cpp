/*
 * Implements the string class's searching, slicing, trimming and editing on a UTF-16
 * std::u16string, and a process-wide table of strings looked up by number. Indexes and lengths
 * count 16-bit units, and searches return -1 when nothing is found. Out-of-range slice positions
 * are clamped instead of raising an error. The editing methods change m_str in place, while the
 * slicing ones return new strings.
 */
#include <mfc/CString.h>

#include <QChar>

#include <algorithm>
#include <map>
#include <mutex>

namespace {

// One unit goes in and one comes out, so changing case keeps the string's length.
char16_t Upper(char16_t c) { return static_cast<char16_t>(QChar::toUpper(static_cast<uint>(c))); }
char16_t Lower(char16_t c) { return static_cast<char16_t>(QChar::toLower(static_cast<uint>(c))); }

bool IsSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f';
}

bool InSet(char16_t c, const char16_t* set)
{
    // A null set matches nothing, so SpanIncluding(nullptr) is empty and SpanExcluding(nullptr) is
    // the whole string.
    if (!set) return false;
    for (; *set; ++set)
        if (*set == c) return true;
    return false;
}

int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

}  // namespace

char16_t* CString::GetBuffer(int minLength)
{
    // Growing adds NUL characters that count towards GetLength until ReleaseBuffer trims them. The
    // returned pointer is good only until the string is next resized or reassigned.
    if (minLength > GetLength()) m_str.resize(static_cast<std::size_t>(minLength));
    return m_str.data();
}

char16_t* CString::GetBufferSetLength(int length)
{
    m_str.resize(static_cast<std::size_t>(std::max(length, 0)));
    return m_str.data();
}

void CString::ReleaseBuffer(int newLength)
{
    if (newLength < 0) {
        // A negative length means the text ends at the first NUL the caller left in the buffer;
        // without one, the length stays as it is.
        std::size_t z = m_str.find(u'\0');
        if (z != std::u16string::npos) m_str.resize(z);
    } else {
        // The string can only shrink here, so a length larger than the buffer is cut to its size.
        m_str.resize(std::min<std::size_t>(static_cast<std::size_t>(newLength), m_str.size()));
    }
}

void CString::Truncate(int newLength)
{
    if (newLength >= 0 && newLength < GetLength()) m_str.resize(static_cast<std::size_t>(newLength));
}

int CString::Compare(const char16_t* other) const
{
    int r = m_str.compare(other ? other : u"");
    // Callers get exactly -1, 0 or 1, whatever size of number the library returns.
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CString::CompareNoCase(const char16_t* other) const
{
    std::u16string_view b(other ? other : u"");
    std::size_t n = std::min(m_str.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Both sides are compared in lower case, so '_' sorts before the letters. If one text is
        // the start of the other, the shorter comes first.
        char16_t x = Lower(m_str[i]), y = Lower(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (m_str.size() == b.size()) return 0;
    return m_str.size() < b.size() ? -1 : 1;
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const
{
    // The start is clamped first so that the limit for count cannot be negative. On "hello",
    // Mid(3, 10) becomes start 3 and count 2, giving "lo".
    first = Clamp(first, 0, GetLength());
    count = Clamp(count, 0, GetLength() - first);
    return CString(m_str.substr(first, count));
}

CString CString::Left(int count) const { return Mid(0, count); }

CString CString::Right(int count) const
{
    count = Clamp(count, 0, GetLength());
    // After the clamp, count is at most the size, so the subtraction cannot wrap.
    return CString(m_str.substr(m_str.size() - count));
}

CString CString::SpanIncluding(const char16_t* set) const
{
    int i = 0;
    while (i < GetLength() && InSet(m_str[i], set)) ++i;
    return Left(i);
}

CString CString::SpanExcluding(const char16_t* set) const
{
    int i = 0;
    while (i < GetLength() && !InSet(m_str[i], set)) ++i;
    return Left(i);
}

int CString::Find(char16_t ch, int start) const
{
    if (start < 0 || start >= GetLength()) return -1;
    auto p = m_str.find(ch, static_cast<std::size_t>(start));
    return p == std::u16string::npos ? -1 : static_cast<int>(p);
}

int CString::Find(const char16_t* sub, int start) const
{
    // A start equal to the length is allowed here, unlike in the single-character search, because
    // an empty text matches at the very end.
    if (!sub || start < 0 || start > GetLength()) return -1;
    auto p = m_str.find(sub, static_cast<std::size_t>(start));
    return p == std::u16string::npos ? -1 : static_cast<int>(p);
}

int CString::ReverseFind(char16_t ch) const
{
    auto p = m_str.rfind(ch);
    return p == std::u16string::npos ? -1 : static_cast<int>(p);
}

int CString::FindOneOf(const char16_t* set) const
{
    for (int i = 0; i < GetLength(); ++i)
        if (InSet(m_str[i], set)) return i;
    return -1;
}

// Returns the next token and moves start past it; pass the same variable back until it is -1. Runs
// of delimiters count as one, so empty tokens are never returned. The end shows in start, not in
// the returned text.
CString CString::Tokenize(const char16_t* delimiters, int& start) const
{
    if (start < 0) {
        start = -1;
        return CString();
    }
    int i = start;
    while (i < GetLength() && InSet(m_str[i], delimiters)) ++i;
    if (i >= GetLength()) {
        start = -1;
        return CString();
    }
    int j = i;
    while (j < GetLength() && !InSet(m_str[j], delimiters)) ++j;
    start = j + 1 > GetLength() ? GetLength() : j + 1;
    // A token that reaches the end sets start beyond the length, so the next call finds nothing
    // and sets -1. For "a,b" with a comma, start goes 0, 2, 4, -1.
    if (j >= GetLength()) start = GetLength() + 1;
    return Mid(i, j - i);
}

CString& CString::MakeUpper()
{
    for (auto& c : m_str) c = Upper(c);
    return *this;
}

CString& CString::MakeLower()
{
    for (auto& c : m_str) c = Lower(c);
    return *this;
}

CString& CString::MakeReverse()
{
    std::reverse(m_str.begin(), m_str.end());
    return *this;
}

// Trimming the right end first leaves fewer characters to shift when the left end is erased.
CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(char16_t ch) { return TrimRight(ch).TrimLeft(ch); }
CString& CString::Trim(const char16_t* set) { return TrimRight(set).TrimLeft(set); }

CString& CString::TrimLeft()
{
    std::size_t i = 0;
    while (i < m_str.size() && IsSpace(m_str[i])) ++i;
    // One erase after counting avoids shifting the text once per character.
    m_str.erase(0, i);
    return *this;
}

CString& CString::TrimLeft(char16_t ch)
{
    std::size_t i = 0;
    while (i < m_str.size() && m_str[i] == ch) ++i;
    m_str.erase(0, i);
    return *this;
}

CString& CString::TrimLeft(const char16_t* set)
{
    std::size_t i = 0;
    while (i < m_str.size() && InSet(m_str[i], set)) ++i;
    m_str.erase(0, i);
    return *this;
}

CString& CString::TrimRight()
{
    while (!m_str.empty() && IsSpace(m_str.back())) m_str.pop_back();
    return *this;
}

CString& CString::TrimRight(char16_t ch)
{
    while (!m_str.empty() && m_str.back() == ch) m_str.pop_back();
    return *this;
}

CString& CString::TrimRight(const char16_t* set)
{
    while (!m_str.empty() && InSet(m_str.back(), set)) m_str.pop_back();
    return *this;
}

int CString::Replace(char16_t oldCh, char16_t newCh)
{
    int n = 0;
    for (auto& c : m_str)
        if (c == oldCh) {
            c = newCh;
            ++n;
        }
    return n;
}

int CString::Replace(const char16_t* oldText, const char16_t* newText)
{
    // An empty search text would match at the same position forever.
    if (!oldText || !*oldText) return 0;
    std::u16string_view from(oldText);
    std::u16string_view to(newText ? newText : u"");
    std::u16string out;
    int n = 0;
    std::size_t pos = 0;
    for (;;) {
        std::size_t hit = m_str.find(from, pos);
        if (hit == std::u16string::npos) break;
        out.append(m_str, pos, hit - pos);
        out.append(to);
        // The search resumes behind the match in the old text, so inserted text is not searched
        // again. Replacing "aa" with "a" in "aaa" gives "aa" and a count of 1.
        pos = hit + from.size();
        ++n;
    }
    if (n) {
        out.append(m_str, pos);
        m_str = std::move(out);
    }
    return n;
}

int CString::Remove(char16_t ch)
{
    auto before = m_str.size();
    std::erase(m_str, ch);
    return static_cast<int>(before - m_str.size());
}

int CString::Insert(int index, char16_t ch)
{
    // A negative index inserts at the front and one that is too large appends.
    index = Clamp(index, 0, GetLength());
    m_str.insert(m_str.begin() + index, ch);
    return GetLength();
}

int CString::Insert(int index, const char16_t* text)
{
    index = Clamp(index, 0, GetLength());
    if (text) m_str.insert(static_cast<std::size_t>(index), text);
    return GetLength();
}

int CString::Delete(int index, int count)
{
    if (index < 0) index = 0;
    // erase stops at the end of the string by itself, so count may be larger than what is left.
    if (count > 0 && index < GetLength()) m_str.erase(static_cast<std::size_t>(index), static_cast<std::size_t>(count));
    return GetLength();
}

namespace {
// Guards the table returned by Strings(); hold it for every access.
std::mutex g_stringsLock;
std::map<UINT, std::u16string>& Strings()
{
    static std::map<UINT, std::u16string> table;
    return table;
}
}  // namespace

void AfxRegisterString(UINT id, const char16_t* text)
{
    std::lock_guard lock(g_stringsLock);
    Strings()[id] = text ? text : u"";
}

bool AfxLookupString(UINT id, CString& out)
{
    std::lock_guard lock(g_stringsLock);
    auto it = Strings().find(id);
    if (it == Strings().end()) return false;
    // The text is copied while the lock is held, because another thread may replace the entry
    // afterwards. On an unknown id, out is left alone.
    out = CString(it->second);
    return true;
}

BOOL CString::LoadString(UINT id)
{
    CString text;
    // The lookup fills a temporary, so an unknown id leaves this string unchanged.
    if (!AfxLookupString(id, text)) return FALSE;
    *this = text;
    return TRUE;
}
