// The library's own functions, the run-time registry, and the text helpers.
#include "Internal.h"
#include "Registry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <mutex>

namespace vtexpr {

namespace detail {

// Compares unit by unit, so texts of different length are never equal. The case mapping of
// towupper follows the current C locale.
bool EqualNoCase(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towupper(static_cast<wint_t>(a[i])) != std::towupper(static_cast<wint_t>(b[i]))) return false;
    return true;
}

// Each unit maps to exactly one unit, so the length stays the same.
std::u16string UpperCase(std::u16string text)
{
    for (char16_t& c : text) c = static_cast<char16_t>(std::towupper(static_cast<wint_t>(c)));
    return text;
}

// Fifteen significant digits hide binary rounding: 0.1 + 0.2 becomes "0.3", and 3.0 becomes "3".
// From 1e15 on, the exponent form is used, as in "1e+15". The longest output is about 22
// characters, well within the buffer.
std::u16string NumberToText(double value)
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return std::u16string(buffer, buffer + std::char_traits<char>::length(buffer));
}

// Accepts one number with blanks or tabs around it and nothing else: " 12 " gives 12, while
// "12abc" and an empty text are refused. The value may have been written even when false is
// returned, so callers must look at the return first.
bool TextToNumber(const std::u16string& text, double& value)
{
    std::string ascii;
    for (char16_t c : text) {
        // strtod needs plain bytes, so a text with any character beyond ASCII is refused before it
        // is narrowed.
        if (c > 0x7F) return false;
        ascii.push_back(static_cast<char>(c));
    }
    const char* start = ascii.c_str();
    while (*start == ' ' || *start == '\t') ++start;
    if (*start == '\0') return false;
    char* end = nullptr;
    value = std::strtod(start, &end);
    while (*end == ' ' || *end == '\t') ++end;
    // strtod also reads "inf" and "nan", and turns "1e999" into infinity; the finite test refuses
    // them all.
    return *end == '\0' && std::isfinite(value);
}

// Iterative match with one back-track point: linear in practice, never recursive.
bool WildcardMatch(const std::u16string& text, const std::u16string& pattern)
{
    std::size_t t = 0, p = 0, star = std::u16string::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == text[t])) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            // Remembers the star and lets it stand for nothing at first; resume is where the text
            // continues after it.
            star = p++;
            resume = t;
        } else if (star != std::u16string::npos) {
            // On a mismatch the last star takes one more character and matching restarts behind
            // it. With "ABAC" against "*AC", "AB" fails at B, the restarts at 1 and then 2 follow,
            // and "AC" fits from 2.
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    // The text is used up here, so what is left of the pattern may only have been stars. An empty
    // text therefore fits an empty pattern or one made of stars.
    return p == pattern.size();
}

namespace {

constexpr int N = OPTYPE_NUMBER;
constexpr int S = OPTYPE_STRING;

// Returns 0 when all count slots are numbers, else the recorded error code. Callers use "if (int e
// = ...) return e;", so the first failed check ends the function with its message already stored.
int NeedNumbers(EvalContext& c, Slot* a, int count, const char16_t* name)
{
    for (int i = 0; i < count; ++i)
        if (a[i].text >= 0)
            return c.Fail(EXPR_ERR_TYPE, std::u16string(u"Type mismatch: text given to '") + name + u"'");
    return 0;
}

// Last step of the numeric functions: writes the result over the first argument, so all arguments
// must have been read by then. NaN is tested first, because it is not finite either and would
// otherwise be reported as an overflow.
int SetNumber(EvalContext& c, Slot* a, double value)
{
    if (std::isnan(value)) return c.Fail(EXPR_ERR_DOMAIN, u"MATH ERROR: Invalid argument");
    if (!std::isfinite(value)) return c.Fail(EXPR_ERR_OVERFLOW, u"MATH ERROR: Overflow");
    a[0] = Slot{value, -1};
    return 0;
}

// Wraps a plain math function in the calling form of the table. It names itself just "function" in
// errors, since the template does not know the table name; OP_CALL_UNARY skips this wrapper and
// uses the name from the table.
template <double (*F)(double)>
int Unary(EvalContext& c, Slot* a, int)
{
    if (int e = NeedNumbers(c, a, 1, u"function")) return e;
    return SetNumber(c, a, F(a[0].number));
}

// Returning NaN is how these functions report an argument outside their domain; both SetNumber and
// OP_CALL_UNARY turn it into EXPR_ERR_DOMAIN.
double Sqrt(double x) { return x < 0.0 ? std::nan("") : std::sqrt(x); }
// Zero is refused along with negative numbers, because std::log gives minus infinity there, which
// would be reported as an overflow.
double Log(double x) { return x <= 0.0 ? std::nan("") : std::log(x); }
double Log10(double x) { return x <= 0.0 ? std::nan("") : std::log10(x); }
double Asin(double x) { return std::fabs(x) > 1.0 ? std::nan("") : std::asin(x); }
double Acos(double x) { return std::fabs(x) > 1.0 ? std::nan("") : std::acos(x); }
double Sign(double x) { return x > 0.0 ? 1.0 : x < 0.0 ? -1.0 : 0.0; }
double Abs(double x) { return std::fabs(x); }
double Exp(double x) { return std::exp(x); }
double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }
double Atan(double x) { return std::atan(x); }
double Sinh(double x) { return std::sinh(x); }
double Cosh(double x) { return std::cosh(x); }
double Tanh(double x) { return std::tanh(x); }
// Differs from Floor below zero: for -2.5 this gives -2 and Floor gives -3.
double Trunc(double x) { return std::trunc(x); }
double Floor(double x) { return std::floor(x); }
double Ceil(double x) { return std::ceil(x); }
double Round(double x) { return std::round(x); }

template <double (*F)(double, double)>
int Binary(EvalContext& c, Slot* a, int)
{
    if (int e = NeedNumbers(c, a, 2, u"function")) return e;
    return SetNumber(c, a, F(a[0].number, a[1].number));
}

double Min(double x, double y) { return x < y ? x : y; }
double Max(double x, double y) { return x > y ? x : y; }
// Takes y first, as std::atan2 does. A zero x is allowed, and the point 0, 0 gives an angle of
// zero, not an error.
double Atan2(double y, double x) { return std::atan2(y, x); }
// HUGE_VAL makes SetNumber report an overflow for pow(0, -1), whereas the ^ operator reports a
// division by zero for the same numbers.
double Pow(double x, double y) { return x == 0.0 && y < 0.0 ? HUGE_VAL : std::pow(x, y); }

// Not built with Binary, because a zero divisor needs its own error code; fmod would give NaN and
// so a domain error. The sign follows the first number: mod(-7, 3) is -1.
int Mod(EvalContext& c, Slot* a, int)
{
    if (int e = NeedNumbers(c, a, 2, u"mod")) return e;
    if (a[1].number == 0.0) return c.Fail(EXPR_ERR_DIVIDE_BY_ZERO, u"MATH ERROR: Division by zero");
    return SetNumber(c, a, std::fmod(a[0].number, a[1].number));
}

// Has no arguments to read; OP_CALL_OWN provides a[0] as a fresh slot for the result.
int Pi(EvalContext&, Slot* a, int)
{
    a[0] = Slot{3.14159265358979323846, -1};
    return 0;
}

// Checks only the slot it is given, so the functions below test their further arguments with
// NeedNumbers from a + 1 on.
int NeedText(EvalContext& c, Slot* a, const char16_t* name)
{
    if (a[0].text < 0) return c.Fail(EXPR_ERR_TYPE, std::u16string(u"Type mismatch: '") + name + u"' needs a text");
    return 0;
}

// A count argument as a non-negative index into a text.
std::size_t Count(double value) { return value <= 0.0 ? 0 : value >= double(kMaxText) ? kMaxText : std::size_t(value); }

int Len(EvalContext& c, Slot* a, int)
{
    if (int e = NeedText(c, a, u"len")) return e;
    a[0] = Slot{static_cast<double>(c.Text(a[0]).size()), -1};
    return 0;
}

int Left(EvalContext& c, Slot* a, int)
{
    if (int e = NeedText(c, a, u"left")) return e;
    if (int e = NeedNumbers(c, a + 1, 1, u"left")) return e;
    // Count turns a negative number into 0 and drops a fraction, and substr stops at the end:
    // left("abc", 10) is "abc" and left("abc", -1) is empty.
    a[0] = c.NewText(c.Text(a[0]).substr(0, Count(a[1].number)));
    return 0;
}

int Right(EvalContext& c, Slot* a, int)
{
    if (int e = NeedText(c, a, u"right")) return e;
    if (int e = NeedNumbers(c, a + 1, 1, u"right")) return e;
    const std::u16string& t = c.Text(a[0]);
    // Limits the count to the text's length, since the subtraction below would wrap around for a
    // larger one. right("abc", 10) gives n = 3 and so the whole text.
    const std::size_t n = std::min(Count(a[1].number), t.size());
    // substr makes its copy before NewText adds to the arena, so t is no longer needed when the
    // arena grows.
    a[0] = c.NewText(t.substr(t.size() - n));
    return 0;
}

int Mid(EvalContext& c, Slot* a, int)
{
    if (int e = NeedText(c, a, u"mid")) return e;
    if (int e = NeedNumbers(c, a + 1, 2, u"mid")) return e;
    const std::u16string& t = c.Text(a[0]);
    // Positions start at 1 and indexes at 0. mid("hello", 2, 3) starts at index 1 and gives "ell";
    // a position of 0 or below counts as 1.
    const std::size_t start = Count(a[1].number - 1.0);
    // A start beyond the end gives an empty text here, because substr would throw for it.
    a[0] = c.NewText(start >= t.size() ? std::u16string() : t.substr(start, Count(a[2].number)));
    return 0;
}

int Upper(EvalContext& c, Slot* a, int)
{
    if (int e = NeedText(c, a, u"upper")) return e;
    a[0] = c.NewText(UpperCase(c.Text(a[0])));
    return 0;
}

int Lower(EvalContext& c, Slot* a, int)
{
    if (int e = NeedText(c, a, u"lower")) return e;
    // Works on a copy, so the argument's text in the arena stays as it was.
    std::u16string t = c.Text(a[0]);
    for (char16_t& ch : t) ch = static_cast<char16_t>(std::towlower(static_cast<wint_t>(ch)));
    a[0] = c.NewText(std::move(t));
    return 0;
}

int Trim(EvalContext& c, Slot* a, int)
{
    if (int e = NeedText(c, a, u"trim")) return e;
    const std::u16string& t = c.Text(a[0]);
    // Only spaces and tabs count as blanks. For "  ab " the first other character is at 2 and the
    // last at 3, which gives a length of 2; a text of blanks alone has none and becomes empty.
    const std::size_t first = t.find_first_not_of(u" \t");
    a[0] = c.NewText(first == std::u16string::npos ? std::u16string()
                                                   : t.substr(first, t.find_last_not_of(u" \t") - first + 1));
    return 0;
}

int Str(EvalContext& c, Slot* a, int)
{
    // A text is passed through unchanged, although the table lists a number as the argument.
    if (a[0].text < 0) a[0] = c.NewText(NumberToText(a[0].number));
    return 0;
}

int Val(EvalContext& c, Slot* a, int)
{
    // The counterpart of Str: a number is already the result and stays in place.
    if (a[0].text < 0) return 0;
    double value = 0.0;
    if (!TextToNumber(c.Text(a[0]), value)) return c.Fail(EXPR_ERR_TYPE, u"Type mismatch: the text is not a number");
    a[0] = Slot{value, -1};
    return 0;
}

// The bytecode refers to an entry by its position in this table. The listed argument types are not
// enforced by the machine; each function checks its own slots. The last column is the bare
// function that OP_CALL_UNARY calls without a null test, so only entries that have it may be run
// that way.
const std::vector<OwnEntry> kOwn = {
    {u"abs", 1, {N}, N, u"Absolute value", &Unary<Abs>, &Abs},
    {u"sqrt", 1, {N}, N, u"Square root", &Unary<Sqrt>, &Sqrt},
    {u"exp", 1, {N}, N, u"Exponential (e to the power X)", &Unary<Exp>, &Exp},
    {u"ln", 1, {N}, N, u"Natural logarithm", &Unary<Log>, &Log},
    {u"log", 1, {N}, N, u"Natural logarithm", &Unary<Log>, &Log},
    {u"log10", 1, {N}, N, u"Logarithm to base 10", &Unary<Log10>, &Log10},
    {u"sin", 1, {N}, N, u"Sine of an angle in radians", &Unary<Sin>, &Sin},
    {u"cos", 1, {N}, N, u"Cosine of an angle in radians", &Unary<Cos>, &Cos},
    {u"tan", 1, {N}, N, u"Tangent of an angle in radians", &Unary<Tan>, &Tan},
    {u"asin", 1, {N}, N, u"Arc sine, in radians", &Unary<Asin>, &Asin},
    {u"acos", 1, {N}, N, u"Arc cosine, in radians", &Unary<Acos>, &Acos},
    {u"atan", 1, {N}, N, u"Arc tangent, in radians", &Unary<Atan>, &Atan},
    {u"atan2", 2, {N, N}, N, u"Arc tangent of Y / X, in radians, in the quadrant of the point", &Binary<Atan2>},
    {u"sinh", 1, {N}, N, u"Hyperbolic sine", &Unary<Sinh>, &Sinh},
    {u"cosh", 1, {N}, N, u"Hyperbolic cosine", &Unary<Cosh>, &Cosh},
    {u"tanh", 1, {N}, N, u"Hyperbolic tangent", &Unary<Tanh>, &Tanh},
    {u"int", 1, {N}, N, u"Integer part (toward zero)", &Unary<Trunc>, &Trunc},
    {u"floor", 1, {N}, N, u"Largest integer not above X", &Unary<Floor>, &Floor},
    {u"ceil", 1, {N}, N, u"Smallest integer not below X", &Unary<Ceil>, &Ceil},
    {u"round", 1, {N}, N, u"Nearest integer (halves away from zero)", &Unary<Round>, &Round},
    {u"sign", 1, {N}, N, u"Sign: -1, 0 or 1", &Unary<Sign>, &Sign},
    {u"min", 2, {N, N}, N, u"The smaller of two numbers", &Binary<Min>},
    {u"max", 2, {N, N}, N, u"The larger of two numbers", &Binary<Max>},
    {u"pow", 2, {N, N}, N, u"X to the power Y", &Binary<Pow>},
    {u"mod", 2, {N, N}, N, u"Remainder of X / Y, with the sign of X", &Mod},
    {u"pi", 0, {}, N, u"The number pi", &Pi},
    {u"len", 1, {S}, N, u"Number of characters of a text", &Len},
    {u"left", 2, {S, N}, S, u"The first Y characters of a text", &Left},
    {u"right", 2, {S, N}, S, u"The last Y characters of a text", &Right},
    {u"mid", 3, {S, N, N}, S, u"Z characters of a text from position Y (1 is the first)", &Mid},
    {u"upper", 1, {S}, S, u"A text in capitals", &Upper},
    {u"lower", 1, {S}, S, u"A text in small letters", &Lower},
    {u"trim", 1, {S}, S, u"A text without the blanks around it", &Trim},
    {u"str", 1, {N}, S, u"A number as text", &Str},
    {u"val", 1, {S}, N, u"A text as a number", &Val},
};

// "if" compiles into jumps; it is listed for the picker all the same.
const OwnEntry kIf = {u"if", 3, {N, OPTYPE_ANY, OPTYPE_ANY}, OPTYPE_ANY, u"Y when X is not zero, otherwise Z", nullptr};

// Guards each access to Registry and to the cached index in a call site.
std::mutex& RegistryMutex()
{
    static std::mutex m;
    return m;
}

// Entries are replaced or appended but never removed or moved to another index, which is what lets
// a call site keep an index.
std::vector<RegisteredFunction>& Registry()
{
    static std::vector<RegisteredFunction> functions;
    return functions;
}

}  // namespace

const std::vector<OwnEntry>& OwnFunctions() { return kOwn; }

// Searches the table without "if", so a caller that must treat that name as taken has to test for
// it separately.
int FindOwnFunction(const std::u16string& name)
{
    for (std::size_t i = 0; i < kOwn.size(); ++i)
        if (EqualNoCase(name, kOwn[i].name)) return static_cast<int>(i);
    return -1;
}

// Looks the name up once and keeps the index in the call site. A miss leaves the index negative,
// so a function registered later is found by the next evaluation.
bool FindRegistered(CallSite& site, RegisteredFunction& function)
{
    std::lock_guard<std::mutex> lock(RegistryMutex());
    auto& all = Registry();
    if (site.registered < 0) {
        for (std::size_t i = 0; i < all.size(); ++i)
            if (EqualNoCase(all[i].name, site.name)) site.registered = static_cast<int>(i);
        if (site.registered < 0) return false;
    }
    // Copied under the lock, so the caller can use it after the lock is gone, even if another
    // thread replaces the entry meanwhile.
    function = all[static_cast<std::size_t>(site.registered)];
    return true;
}

}  // namespace detail

using namespace detail;

// Checks the request, copies name and types, and replaces or appends the entry. The context is
// kept as a bare pointer, so it must stay valid for as long as the function can be called.
bool ExprRegisterFunction(const char16_t* name, int argCount, const int* argTypes, int resultType,
                          ExprFunction callback, void* context)
{
    if (!name || !*name || !callback || argCount < 0 || argCount > kMaxRegisteredArguments ||
        (argCount > 0 && !argTypes))
        return false;
    const std::u16string n(name);
    // Names of the library's own functions cannot be taken over, in any mix of capitals.
    if (FindOwnFunction(n) >= 0 || EqualNoCase(n, u"if")) return false;
    RegisteredFunction f;
    f.name = n;
    f.argCount = argCount;
    for (int i = 0; i < argCount; ++i) f.argTypes[i] = argTypes[i];
    f.resultType = resultType;
    f.callback = callback;
    f.context = context;
    // Search and append happen under one lock, so two threads cannot both add the same name.
    std::lock_guard<std::mutex> lock(RegistryMutex());
    for (RegisteredFunction& known : Registry()) {
        if (EqualNoCase(known.name, n)) {
            known = f;  // in place: call sites keep their index
            return true;
        }
    }
    Registry().push_back(f);
    return true;
}

int ExprEnumFunctions(ExprEnumCallback callback, void* context)
{
    // The extra one is "if", which lives outside the table and is reported first. Functions
    // registered at run time are neither counted nor reported.
    const int count = static_cast<int>(kOwn.size()) + 1;
    if (!callback) return count;
    callback(context, kIf.name, kIf.argCount, kIf.argTypes, kIf.resultType, kIf.description);
    for (const OwnEntry& f : kOwn) callback(context, f.name, f.argCount, f.argTypes, f.resultType, f.description);
    return count;
}

}  // namespace vtexpr
