// printf-style formatting into UTF-16 text, with the class library's wide
// conventions: in a wide format %s takes wide text and %S (or %hs) narrow
// text, %c a wide character. Arguments travel as typed values, so a format
// that does not match its arguments prints what it can and never reads
// beyond them.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace mfc {

template <typename T>
concept HasWideText = requires(const T& t) {
    { t.GetString() } -> std::convertible_to<const char16_t*>;
};

struct FormatArg {
    enum class Kind { Int, UInt, Double, WideText, NarrowText, Pointer };
    Kind kind = Kind::Int;
    union {
        long long i;
        unsigned long long u;
        double d;
        const char16_t* ws;
        const char* ns;
        const void* p;
    };

    FormatArg() : i(0) {}
    template <typename T>
        requires(std::is_integral_v<T> && std::is_signed_v<T> && !std::is_same_v<T, char>)
    FormatArg(T v) : kind(Kind::Int), i(v) {}
    template <typename T>
        requires(std::is_integral_v<T> && std::is_unsigned_v<T>)
    FormatArg(T v) : kind(Kind::UInt), u(v) {}
    FormatArg(char v) : kind(Kind::Int), i(static_cast<unsigned char>(v)) {}
    FormatArg(bool v) : kind(Kind::Int), i(v ? 1 : 0) {}
    template <typename T>
        requires std::is_enum_v<T>
    FormatArg(T v) : kind(Kind::Int), i(static_cast<long long>(v)) {}
    FormatArg(double v) : kind(Kind::Double), d(v) {}
    FormatArg(float v) : kind(Kind::Double), d(v) {}
    FormatArg(long double v) : kind(Kind::Double), d(static_cast<double>(v)) {}
    FormatArg(const char16_t* v) : kind(Kind::WideText), ws(v) {}
    FormatArg(char16_t* v) : kind(Kind::WideText), ws(v) {}
    FormatArg(const char* v) : kind(Kind::NarrowText), ns(v) {}
    FormatArg(char* v) : kind(Kind::NarrowText), ns(v) {}
    FormatArg(const std::u16string& v) : kind(Kind::WideText), ws(v.c_str()) {}
    FormatArg(const std::string& v) : kind(Kind::NarrowText), ns(v.c_str()) {}
    template <HasWideText T>
    FormatArg(const T& v) : kind(Kind::WideText), ws(v.GetString()) {}
    FormatArg(std::nullptr_t) : kind(Kind::Pointer), p(nullptr) {}
    template <typename T>
        requires(!std::is_same_v<std::remove_cv_t<T>, char> && !std::is_same_v<std::remove_cv_t<T>, char16_t>)
    FormatArg(T* v) : kind(Kind::Pointer), p(v) {}
};

// Formats `fmt` with `count` arguments into UTF-16 text.
std::u16string FormatArgs(std::u16string_view fmt, const FormatArg* args, std::size_t count);

template <typename... Args>
std::u16string Format(std::u16string_view fmt, const Args&... args)
{
    if constexpr (sizeof...(Args) == 0) {
        return FormatArgs(fmt, nullptr, 0);
    } else {
        const FormatArg list[] = {FormatArg(args)...};
        return FormatArgs(fmt, list, sizeof...(Args));
    }
}

// Text conversions at the edges: UTF-8 for the file system and the console,
// Windows-1252 for narrow text found in old archives.
std::string ToUtf8(std::u16string_view text);
// Whether XML 1.0 holds the character: not the controls other than tab,
// line feed and carriage return, nor a surrogate, U+FFFE or U+FFFF.
bool IsXmlChar(char32_t cp);
// UTF-8 for the text of an XML file: what XML 1.0 does not hold becomes
// U+FFFD, as a lone surrogate does in ToUtf8.
std::string ToXmlUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);
std::u16string FromCp1252(std::string_view text);
std::string ToCp1252(std::u16string_view text);  // '?' for what the code page lacks

// Decodes 8-bit text one byte at a time: UTF-8 sequences become their
// characters, and each byte that does not belong to a valid sequence is
// taken as Windows-1252. Characters come out whole: nothing is appended
// while a sequence is still open.
class Utf8Or1252Decoder {
public:
    // Appends the UTF-16 units that the byte completes.
    void Put(unsigned char byte, std::u16string& out);
    // Takes the bytes of a sequence left open as Windows-1252.
    void Finish(std::u16string& out);
    bool Pending() const { return m_count > 0; }

private:
    void FlushAs1252(std::u16string& out);
    unsigned char m_bytes[4] = {};
    int m_count = 0;
    int m_need = 0;
};
// The whole text through Utf8Or1252Decoder.
std::u16string FromUtf8Or1252(std::string_view text);

}  // namespace mfc
