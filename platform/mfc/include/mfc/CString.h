// The class library's text string: UTF-16, value semantics, with the
// operations the program uses.
#pragma once

#include <mfc/Format.h>
#include <winapi/wintypes.h>

#include <compare>
#include <functional>
#include <string>
#include <string_view>

// Wraps a std::u16string in the interface of the class library's string, so copying and
// destruction follow the standard string. Lengths and indexes count UTF-16 code units, so a
// character outside the basic plane takes two. The inline members that take a text pointer treat
// null as empty text. Narrow text is converted from UTF-8 on the way in, formatting is passed to
// the mfc functions, and str() opens the underlying string to code that needs it directly.
class CString {
public:
    CString() = default;
    CString(const char16_t* text) : m_str(text ? text : u"") {}
    // Reads exactly `length` units without looking for a terminator, so the caller must have that
    // many. A negative length gives an empty string, not the whole text: (u"abc", -1) is empty and
    // (u"abc", 2) is "ab".
    CString(const char16_t* text, int length) : m_str(text ? std::u16string(text, length < 0 ? 0 : length) : std::u16string()) {}
    // A repeat count of zero or less gives an empty string; (u'x', 3) gives "xxx".
    CString(char16_t ch, int repeat = 1) : m_str(repeat > 0 ? repeat : 0, ch) {}
    // Narrow text is taken as UTF-8.
    CString(const char* text) : m_str(text ? mfc::FromUtf8(text) : std::u16string()) {}
    CString(std::u16string text) : m_str(std::move(text)) {}
    CString(std::u16string_view text) : m_str(text) {}

    // --- access
    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    const char16_t* GetString() const { return m_str.c_str(); }
    // The pointer belongs to m_str: it is good only until the string is changed or destroyed. One
    // taken from a temporary, such as the result of a + b, ends with the full expression.
    operator const char16_t*() const { return m_str.c_str(); }
    // at() throws std::out_of_range for a bad index, including i == GetLength(). A negative i
    // becomes a huge size_t and so fails the same check.
    char16_t GetAt(int i) const { return m_str.at(static_cast<std::size_t>(i)); }
    char16_t operator[](int i) const { return GetAt(i); }
    void SetAt(int i, char16_t ch) { m_str.at(static_cast<std::size_t>(i)) = ch; }
    const std::u16string& str() const { return m_str; }
    // Changes made through this reference act on the string itself, and may move its buffer and so
    // end pointers taken earlier.
    std::u16string& str() { return m_str; }

    // A writable buffer of at least `minLength` characters (plus a terminator);
    // ReleaseBuffer(-1) then takes the length up to the first zero.
    char16_t* GetBuffer(int minLength = 0);
    char16_t* GetBufferSetLength(int length);
    void ReleaseBuffer(int newLength = -1);
    void Truncate(int newLength);
    // Reserves room only; the text and its length stay as they are, and a negative length counts
    // as 0.
    void Preallocate(int length) { m_str.reserve(length > 0 ? length : 0); }

    // --- assignment and concatenation
    CString& operator=(const char16_t* text)
    {
        m_str = text ? text : u"";
        return *this;
    }
    CString& operator=(const char* text)
    {
        m_str = text ? mfc::FromUtf8(text) : std::u16string();
        return *this;
    }
    CString& operator=(char16_t ch)
    {
        m_str.assign(1, ch);
        return *this;
    }
    CString& operator+=(const CString& s)
    {
        m_str += s.m_str;
        return *this;
    }
    CString& operator+=(const char16_t* s)
    {
        // A null pointer appends nothing.
        if (s) m_str += s;
        return *this;
    }
    CString& operator+=(char16_t ch)
    {
        m_str.push_back(ch);
        return *this;
    }
    void Append(const CString& s) { m_str += s.m_str; }
    void AppendChar(char16_t ch) { m_str.push_back(ch); }

    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_str + b.m_str); }
    friend CString operator+(const CString& a, const char16_t* b) { return CString(a.m_str + (b ? b : u"")); }
    friend CString operator+(const char16_t* a, const CString& b) { return CString((a ? a : u"") + b.m_str); }
    // An exact match for a character. Without it, the built-in pointer plus integer, reachable
    // through the conversion to const char16_t*, would compete for a + ch.
    friend CString operator+(const CString& a, char16_t b) { return CString(a.m_str + b); }
    friend CString operator+(char16_t a, const CString& b) { return CString(a + b.m_str); }

    // --- comparison (ordinal, as the class library's Compare)
    int Compare(const char16_t* other) const;
    int CompareNoCase(const char16_t* other) const;
    friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
    // A null pointer equals an empty string. The exact match also keeps s == u"ab" a comparison of
    // text, with no contest from the built-in comparison of pointers.
    friend bool operator==(const CString& a, const char16_t* b) { return a.m_str == (b ? b : u""); }
    // Orders by code unit value without regard to language, so "Z" (0x5A) comes before "a" (0x61).
    friend std::strong_ordering operator<=>(const CString& a, const CString& b) { return a.m_str <=> b.m_str; }

    // --- extraction and search
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Left(int count) const;
    CString Right(int count) const;
    CString SpanIncluding(const char16_t* set) const;
    CString SpanExcluding(const char16_t* set) const;
    int Find(char16_t ch, int start = 0) const;
    int Find(const char16_t* sub, int start = 0) const;
    int ReverseFind(char16_t ch) const;
    int FindOneOf(const char16_t* set) const;
    CString Tokenize(const char16_t* delimiters, int& start) const;

    // --- changes
    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();
    CString& Trim();
    CString& Trim(char16_t ch);
    CString& Trim(const char16_t* set);
    CString& TrimLeft();
    CString& TrimLeft(char16_t ch);
    CString& TrimLeft(const char16_t* set);
    CString& TrimRight();
    CString& TrimRight(char16_t ch);
    CString& TrimRight(const char16_t* set);
    int Replace(char16_t oldCh, char16_t newCh);
    int Replace(const char16_t* oldText, const char16_t* newText);
    int Remove(char16_t ch);
    int Insert(int index, char16_t ch);
    int Insert(int index, const char16_t* text);
    int Delete(int index, int count = 1);

    // --- formatting
    template <typename... Args>
    void Format(const char16_t* fmt, const Args&... args)
    {
        // The new text is built before m_str is assigned, so the arguments are read while the old
        // text is still in place.
        m_str = mfc::Format(fmt ? fmt : u"", args...);
    }
    template <typename... Args>
    void AppendFormat(const char16_t* fmt, const Args&... args)
    {
        m_str += mfc::Format(fmt ? fmt : u"", args...);
    }
    void FormatArgs(const char16_t* fmt, const mfc::FormatArg* args, std::size_t count)
    {
        m_str = mfc::FormatArgs(fmt ? fmt : u"", args, count);
    }

    // String resources: the program's string table (see AfxRegisterString).
    BOOL LoadString(UINT id);

    // --- edges
    std::string ToUtf8() const { return mfc::ToUtf8(m_str); }
    std::string ToXmlUtf8() const { return mfc::ToXmlUtf8(m_str); }
    static CString FromUtf8(std::string_view text) { return CString(mfc::FromUtf8(text)); }

private:
    std::u16string m_str;
};

using CStringW = CString;

// Lets CString be a key in the unordered containers. It hashes the same string that operator==
// compares, so equal strings get equal hashes; a change to one must be matched in the other.
template <>
struct std::hash<CString> {
    std::size_t operator()(const CString& s) const noexcept { return std::hash<std::u16string>()(s.str()); }
};

// The program's string table: ids to texts, filled by each module's resources.
void AfxRegisterString(UINT id, const char16_t* text);
bool AfxLookupString(UINT id, CString& out);
