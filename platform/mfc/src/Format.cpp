/*
 * Formats printf-style text from a list of typed arguments and converts between UTF-16, UTF-8 and
 * Windows-1252. FormatArgs parses each conversion into a ConvSpec, takes arguments from left to
 * right, and leaves number formatting to the C library under the "C" locale. Because each argument
 * carries its own kind, a mismatched conversion is converted or shown as zero instead of
 * misreading memory. The decoders accept malformed input: the strict one inserts U+FFFD, and the
 * mixed one falls back to Windows-1252 byte by byte.
 */
#include <mfc/Format.h>

#include <climits>
#include <cstdio>
#include <locale.h>

namespace mfc {
namespace {

struct ConvSpec {
    std::string flags;
    // -1 means not given, which differs from an explicit 0: "%.0f" drops the decimals, while "%f"
    // keeps the default six.
    int width = -1;
    int precision = -1;
    enum class Len { None, hh, h, l, ll, L, z, w } len = Len::None;
    char16_t conv = 0;
};

void AppendAscii(std::u16string& out, const char* s)
{
    // The unsigned cast keeps a byte above 0x7F from being sign-extended into a character such as
    // 0xFFE9.
    for (; *s; ++s) out.push_back(static_cast<unsigned char>(*s));
}

std::u16string Pad(std::u16string body, const ConvSpec& cs)
{
    // Text longer than the width is kept whole; only precision shortens it. The fill is always
    // spaces, even with the 0 flag.
    if (cs.width > 0 && body.size() < static_cast<std::size_t>(cs.width)) {
        std::size_t fill = cs.width - body.size();
        if (cs.flags.find('-') != std::string::npos)
            body.append(fill, u' ');
        else
            body.insert(0, fill, u' ');
    }
    return body;
}

long long AsSigned(const FormatArg* a)
{
    if (!a) return 0;
    switch (a->kind) {
    case FormatArg::Kind::Int: return a->i;
    // Large unsigned values pass through as the same 64 bits, and the unsigned conversions cast
    // them back without loss.
    case FormatArg::Kind::UInt: return static_cast<long long>(a->u);
    case FormatArg::Kind::Double: return static_cast<long long>(a->d);
    case FormatArg::Kind::Pointer: return static_cast<long long>(reinterpret_cast<std::uintptr_t>(a->p));
    default: return 0;
    }
}

double AsDouble(const FormatArg* a)
{
    if (!a) return 0.0;
    switch (a->kind) {
    case FormatArg::Kind::Double: return a->d;
    case FormatArg::Kind::Int: return static_cast<double>(a->i);
    case FormatArg::Kind::UInt: return static_cast<double>(a->u);
    default: return 0.0;
    }
}

// Rebuilds the conversion as a narrow format string for snprintf. The length modifier comes from
// the caller and must match the C type of the value passed, not what the original format said.
std::string NarrowSpec(const ConvSpec& cs, const char* lenMod, char conv)
{
    std::string s = "%" + cs.flags;
    if (cs.width >= 0) s += std::to_string(cs.width);
    if (cs.precision >= 0) s += "." + std::to_string(cs.precision);
    s += lenMod;
    s += conv;
    return s;
}

// The program's texts always write numbers with a '.', whatever locale
// the toolkit took from the environment.
locale_t CLocale()
{
    // Created once and kept for the life of the process. If creation fails it is null, and
    // ScopedCLocale then changes nothing.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

class ScopedCLocale {
public:
    // uselocale affects the calling thread only, so other threads keep their locale while a number
    // is formatted.
    ScopedCLocale() : m_previous(CLocale() ? uselocale(CLocale()) : static_cast<locale_t>(nullptr)) {}
    ~ScopedCLocale()
    {
        if (m_previous) uselocale(m_previous);
    }
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    locale_t m_previous;
};

std::u16string Snprintf(const std::string& f, auto value)
{
    ScopedCLocale cLocale;
    char buf[512];
    // snprintf returns the full length needed even when the buffer is too small. A long result,
    // such as from "%.600f", is therefore formatted a second time into a string of exactly that
    // size.
    int n = std::snprintf(buf, sizeof buf, f.c_str(), value);
    std::u16string out;
    if (n < 0) return out;
    if (static_cast<std::size_t>(n) < sizeof buf) {
        AppendAscii(out, buf);
        return out;
    }
    // The extra character is room for the terminator, and the resize below removes it again.
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), f.c_str(), value);
    big.resize(n);
    AppendAscii(out, big.c_str());
    return out;
}

// The argument's kind, not the conversion letter or length modifier, decides how the text is read.
// Thus "%s" and "%S" act alike, and a number given to "%s" prints as a number.
std::u16string TextArg(const FormatArg* a, const ConvSpec& cs)
{
    std::u16string body;
    if (!a) return body;
    switch (a->kind) {
    case FormatArg::Kind::WideText:
        body = a->ws ? std::u16string(a->ws) : std::u16string(u"(null)");
        break;
    case FormatArg::Kind::NarrowText:
        body = a->ns ? FromUtf8(a->ns) : std::u16string(u"(null)");
        break;
    case FormatArg::Kind::Int: AppendAscii(body, std::to_string(a->i).c_str()); break;
    case FormatArg::Kind::UInt: AppendAscii(body, std::to_string(a->u).c_str()); break;
    case FormatArg::Kind::Double: body = Snprintf("%g", a->d); break;
    case FormatArg::Kind::Pointer: body = a->p ? u"" : u"(null)"; break;
    }
    // Precision limits the number of UTF-16 units: "%.3s" with "abcdef" gives "abc".
    if (cs.precision >= 0 && body.size() > static_cast<std::size_t>(cs.precision))
        body.resize(cs.precision);
    return body;
}

}  // namespace

std::u16string FormatArgs(std::u16string_view fmt, const FormatArg* args, std::size_t count)
{
    std::u16string out;
    out.reserve(fmt.size() + 16);
    std::size_t next = 0;
    // Past the last argument this yields null, which the As... helpers read as zero and TextArg as
    // empty text.
    auto take = [&]() -> const FormatArg* { return next < count ? &args[next++] : nullptr; };

    for (std::size_t i = 0; i < fmt.size();) {
        char16_t c = fmt[i];
        if (c != u'%') {
            out.push_back(c);
            ++i;
            continue;
        }
        // The position of the percent sign is kept so that an unknown or unfinished conversion can
        // be copied out as written.
        std::size_t start = i++;
        if (i < fmt.size() && fmt[i] == u'%') {
            out.push_back(u'%');
            ++i;
            continue;
        }
        ConvSpec cs;
        while (i < fmt.size() && (fmt[i] == u'-' || fmt[i] == u'+' || fmt[i] == u' ' || fmt[i] == u'#' || fmt[i] == u'0'))
            cs.flags.push_back(static_cast<char>(fmt[i++]));
        auto readNumber = [&](int& target) {
            if (i < fmt.size() && fmt[i] == u'*') {
                long long v = AsSigned(take());
                // A negative '*' width means left alignment, as in C: -5 becomes the '-' flag and
                // width 5. The address comparison limits this to the width, since the lambda also
                // reads the precision.
                if (v < 0 && &target == &cs.width) {
                    cs.flags.push_back('-');
                    v = -v;
                }
                target = v < 0 ? -1 : static_cast<int>(v > 4096 ? 4096 : v);
                ++i;
                return;
            }
            long long v = -1;
            while (i < fmt.size() && fmt[i] >= u'0' && fmt[i] <= u'9') {
                v = (v < 0 ? 0 : v) * 10 + (fmt[i] - u'0');
                // The cap stops a long run of digits from overflowing and bounds the padding:
                // "%99999d" is padded to 4096.
                if (v > 4096) v = 4096;
                ++i;
            }
            target = static_cast<int>(v);
        };
        readNumber(cs.width);
        if (i < fmt.size() && fmt[i] == u'.') {
            ++i;
            cs.precision = 0;
            readNumber(cs.precision);
            // A dot without digits means precision 0, so "%.f" prints no decimals.
            if (cs.precision < 0) cs.precision = 0;
        }
        // length modifiers, the class library's I64/I32/I among them
        while (i < fmt.size()) {
            char16_t m = fmt[i];
            if (m == u'h') {
                // A second h turns short into char; l and ll work the same way below.
                cs.len = cs.len == ConvSpec::Len::h ? ConvSpec::Len::hh : ConvSpec::Len::h;
                ++i;
            } else if (m == u'l') {
                cs.len = cs.len == ConvSpec::Len::l ? ConvSpec::Len::ll : ConvSpec::Len::l;
                ++i;
            } else if (m == u'L') {
                cs.len = ConvSpec::Len::L;
                ++i;
            } else if (m == u'w') {
                cs.len = ConvSpec::Len::w;
                ++i;
            } else if (m == u'z' || m == u'j' || m == u't') {
                cs.len = ConvSpec::Len::z;
                ++i;
            } else if (m == u'I') {
                if (fmt.substr(i, 3) == u"I64") {
                    cs.len = ConvSpec::Len::ll;
                    i += 3;
                } else if (fmt.substr(i, 3) == u"I32") {
                    cs.len = ConvSpec::Len::None;
                    i += 3;
                } else {
                    cs.len = ConvSpec::Len::z;
                    ++i;
                }
            } else {
                break;
            }
        }
        // The format ended inside a conversion, so its text is copied from the percent sign on.
        if (i >= fmt.size()) {
            out.append(fmt.substr(start));
            break;
        }
        cs.conv = fmt[i++];
        bool numeric = std::u16string_view(u"diuxXofFeEgGaAcCp").find(cs.conv) != std::u16string_view::npos;
        // Only the numeric conversions are skipped this way. A "%5s" without an argument still
        // prints its five spaces.
        if (numeric && next >= count) continue;  // a missing argument prints nothing
        switch (cs.conv) {
        case u'd':
        case u'i': {
            long long v = AsSigned(take());
            // The value is cut to the size the format names, so "%hhd" with 300 prints 44. A
            // single l counts as 32 bits, as a long does on Windows.
            if (cs.len == ConvSpec::Len::hh) v = static_cast<signed char>(v);
            else if (cs.len == ConvSpec::Len::h) v = static_cast<short>(v);
            else if (cs.len != ConvSpec::Len::ll && cs.len != ConvSpec::Len::z) v = static_cast<int>(v);
            // After the cut the value is still a long long, so the rebuilt format always uses
            // "ll".
            out += Snprintf(NarrowSpec(cs, "ll", 'd'), v);
            break;
        }
        case u'u':
        case u'x':
        case u'X':
        case u'o': {
            unsigned long long v = static_cast<unsigned long long>(AsSigned(take()));
            if (cs.len == ConvSpec::Len::hh) v = static_cast<unsigned char>(v);
            else if (cs.len == ConvSpec::Len::h) v = static_cast<unsigned short>(v);
            else if (cs.len != ConvSpec::Len::ll && cs.len != ConvSpec::Len::z) v = static_cast<unsigned int>(v);
            out += Snprintf(NarrowSpec(cs, "ll", static_cast<char>(cs.conv)), v);
            break;
        }
        case u'f':
        case u'F':
        case u'e':
        case u'E':
        case u'g':
        case u'G':
        case u'a':
        case u'A':
            out += Snprintf(NarrowSpec(cs, "", static_cast<char>(cs.conv)), AsDouble(take()));
            break;
        case u'c':
        case u'C': {
            const FormatArg* a = take();
            char16_t ch = static_cast<char16_t>(AsSigned(a));
            // A zero character adds no NUL to the text, only the padding.
            out += Pad(ch ? std::u16string(1, ch) : std::u16string(), cs);
            break;
        }
        case u's':
        case u'S':
            out += Pad(TextArg(take(), cs), cs);
            break;
        case u'p': {
            const FormatArg* a = take();
            auto v = static_cast<unsigned long long>(AsSigned(a));
            // Pointers always print as 16 upper-case hex digits; flags, width and precision have
            // no effect.
            out += Snprintf("%016llX", v);
            break;
        }
        case u'n':
            // The argument is still consumed, so that later conversions stay matched with theirs.
            take();  // never writes through an argument
            break;
        default:
            // An unknown conversion appears as written and takes no argument of its own.
            out.append(fmt.substr(start, i - start));
            break;
        }
    }
    return out;
}

namespace {

// UTF-8 of the text; a character that the target cannot hold (a lone
// surrogate always, and what held() refuses) becomes U+FFFD.
template <typename Held>
std::string EncodeUtf8(std::u16string_view text, Held held)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // A valid surrogate pair is joined into one code point and uses up two units. D83D DE00
        // gives 0x10000 + 0xF400 + 0x200 = U+1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if ((cp >= 0xD800 && cp <= 0xDFFF) || !held(cp)) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            // The lead byte carries the top bits and each following byte six more: U+20AC becomes
            // E2 82 AC.
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace

std::string ToUtf8(std::u16string_view text)
{
    // This filter accepts every code point, so only lone surrogates are replaced.
    return EncodeUtf8(text, [](char32_t) { return true; });
}

bool IsXmlChar(char32_t cp)
{
    // Below the space, XML 1.0 allows only tab, line feed and carriage return; ToXmlUtf8 replaces
    // the others with U+FFFD.
    if (cp < 0x20) return cp == 0x09 || cp == 0x0A || cp == 0x0D;
    return (cp < 0xD800 || cp > 0xDFFF) && cp != 0xFFFE && cp != 0xFFFF && cp <= 0x10FFFF;
}

std::string ToXmlUtf8(std::u16string_view text) { return EncodeUtf8(text, IsXmlChar); }

std::u16string FromUtf8(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        char32_t cp;
        std::size_t extra;
        if (b < 0x80) {
            cp = b;
            extra = 0;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            extra = 3;
        } else {
            // A stray continuation byte or an impossible lead byte gives one U+FFFD, and decoding
            // goes on at the next byte.
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        bool ok = true;
        for (std::size_t k = 1; k <= extra; ++k) {
            if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            // Only the lead byte is skipped, so the bytes after it are examined again. A text cut
            // off after E2 82 therefore yields two U+FFFD, while a valid character after a broken
            // lead is kept.
            ++i;
            continue;
        }
        i += extra + 1;
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            // UTF-16 needs two units above U+FFFF. U+1F600 less 0x10000 is 0xF600, whose upper ten
            // bits give D83D and lower ten DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else if (cp > 0x10FFFF) {
            out.push_back(0xFFFD);
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

namespace {
// Windows-1252 bytes 0x80..0x9F; the rest is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
}  // namespace

std::u16string FromCp1252(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (char ch : text) {
        unsigned char b = static_cast<unsigned char>(ch);
        // Every byte yields exactly one character, so this conversion cannot fail.
        out.push_back(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : static_cast<char16_t>(b));
    }
    return out;
}

void Utf8Or1252Decoder::FlushAs1252(std::u16string& out)
{
    // Bytes held back as a possible UTF-8 sequence are released as one character each, and both
    // counters return to zero for the next byte.
    out += FromCp1252(std::string_view(reinterpret_cast<const char*>(m_bytes), static_cast<std::size_t>(m_count)));
    m_count = 0;
    m_need = 0;
}

// Takes one byte at a time, so input may arrive in pieces of any size. Bytes of an unfinished
// sequence wait in m_bytes; m_count says how many there are and m_need how many the sequence
// requires. Call Finish after the last byte, or waiting bytes are lost.
void Utf8Or1252Decoder::Put(unsigned char b, std::u16string& out)
{
    if (m_count > 0) {
        // the second byte of E0, ED, F0 and F4 sequences is narrower (no
        // overlong forms, no surrogates, nothing above U+10FFFF)
        unsigned char lo = 0x80, hi = 0xBF;
        if (m_count == 1) {
            if (m_bytes[0] == 0xE0) lo = 0xA0;
            if (m_bytes[0] == 0xED) hi = 0x9F;
            if (m_bytes[0] == 0xF0) lo = 0x90;
            if (m_bytes[0] == 0xF4) hi = 0x8F;
        }
        if (b >= lo && b <= hi) {
            m_bytes[m_count++] = b;
            if (m_count < m_need) return;
            char32_t cp = m_need == 2 ? (m_bytes[0] & 0x1F) : m_need == 3 ? (m_bytes[0] & 0x0F) : (m_bytes[0] & 0x07);
            // Each further byte adds its low six bits: C3 A9 gives (3 << 6) | 0x29 = U+00E9.
            for (int k = 1; k < m_need; ++k) cp = (cp << 6) | (m_bytes[k] & 0x3F);
            if (cp >= 0x10000) {
                cp -= 0x10000;
                out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
                out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
            } else {
                out.push_back(static_cast<char16_t>(cp));
            }
            m_count = 0;
            m_need = 0;
            return;
        }
        // For E9 followed by a space, E9 comes out as U+00E9 and the space is then handled as a
        // byte of its own.
        FlushAs1252(out);  // a broken sequence; the byte starts afresh
    }
    // C0, C1 and F5 to FF cannot begin valid UTF-8, so they are left to the Windows-1252 path at
    // the end. m_need is zero on arrival, because finishing or flushing a sequence resets it.
    if (b >= 0xC2 && b <= 0xDF) m_need = 2;
    else if (b >= 0xE0 && b <= 0xEF) m_need = 3;
    else if (b >= 0xF0 && b <= 0xF4) m_need = 4;
    if (m_need) {
        m_bytes[0] = b;
        m_count = 1;
        return;
    }
    out.push_back(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : static_cast<char16_t>(b));
}

void Utf8Or1252Decoder::Finish(std::u16string& out)
{
    // A text ending in a lone E9 gets its last character here.
    if (m_count > 0) FlushAs1252(out);
}

std::u16string FromUtf8Or1252(std::string_view text)
{
    // the plain ASCII start (often the whole text) is the same in both
    std::size_t ascii = 0;
    while (ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80) ++ascii;
    std::u16string out(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(ascii));
    if (ascii == text.size()) return out;
    out.reserve(text.size());
    Utf8Or1252Decoder decoder;
    // Starting at the first non-ASCII byte is sound because no sequence can be open at the end of
    // an ASCII run.
    for (char c : text.substr(ascii)) decoder.Put(static_cast<unsigned char>(c), out);
    decoder.Finish(out);
    return out;
}

std::string ToCp1252(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        // These ranges have the same value in both encodings. Characters from 0x80 to 0x9F must go
        // through the table, where U+0080 has no entry because that byte means U+20AC.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        // Characters without a Windows-1252 byte become '?', so the conversion can lose text. A
        // surrogate pair gives two question marks, one for each unit.
        char mapped = '?';
        for (int k = 0; k < 32; ++k)
            if (kCp1252High[k] == c) mapped = static_cast<char>(0x80 + k);
        out.push_back(mapped);
    }
    return out;
}

}  // namespace mfc
