/*
 * Names units, converts page lengths, rounds and formats numbers, and answers simple questions
 * about paths. The page conversions read the global page unit on each call, and PageUnitsToLogical
 * also reads the current document's scale, so equal arguments can give different results after
 * either changes. FormatFixed builds a FixedFormatter for a single number, while long lists keep
 * one and reuse it. The path helpers build on each other: the extension is searched for only
 * within the file-name part.
 */
#include "Units.h"

#include "GlobalOptions.h"
#include "PlotixDoc.h"

#include <plotix_err/ErrorReporter.h>

#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <mfc/QtText.h>

namespace {

constexpr const char16_t* kLinearNames[15] = {
    u"None",  u"Centimeter", u"Chain",         u"Feet", u"Inch",    u"Kilometer", u"Latitude / Longitude", u"Link",
    u"Meter", u"Mile",       u"Millimeter",    u"Nautical Mile", u"Rods", u"US Feet", u"Yard"};
constexpr const char16_t* kArealNames[9] = {u"None",         u"Acres",        u"Square Kilometers",
                                            u"Square Miles", u"Square Yards", u"Square Meters",
                                            u"Square Feet",  u"Square Centimeters", u"Square Inches"};
constexpr const char16_t* kArealAbbrev[9] = {u"", u"ac", u"sq km", u"sq mi", u"sq yd", u"sq m", u"sq ft", u"sq cm",
                                             u"sq in"};


using mfc::ToQ;

std::filesystem::path ToPath(const CString& s) { return std::filesystem::path(s.ToUtf8()); }

// Callers have no return after their default case, so this must leave by the reporter's exception.
[[noreturn]] void PageUnitsFailed()
{
    plotix_err::CErrorReporter::Instance().Throw(u"Passert failed: false", nullptr, u"src/utility", __LINE__);
}

}  // namespace

CString GetLinearUnitName(int code) { return code >= 0 && code <= 14 ? kLinearNames[code] : u"Unknown"; }

CString GetArealUnitName(int code) { return code >= 0 && code <= 8 ? kArealNames[code] : u"Unknown"; }

CString GetArealUnitAbbreviation(int code)
{
    if (code < 0 || code > 8)
        plotix_err::CErrorReporter::Instance().Throw(u"Passert failed: Unknown Areal units!", nullptr, u"src/utility",
                                                     __LINE__);
    return kArealAbbrev[code];
}

CString LengthUnitAbbreviation(CPlotixDoc& doc)
{
    const CCalibrationObject& calib = doc.GetTabCalib();
    if (!calib.m_UseCoordSys) return {};
    // Latitude and longitude in either the document's units or the calibration's units selects the
    // geographic length unit.
    const bool geographic = doc.m_CalibUnits == CALIB_LATLONG || calib.GetCalibUnits() == CALIB_LATLONG;
    return GetCalibUnitAbbreviation(geographic ? GeographicLengthUnit(doc.m_CalibUnits) : doc.m_CalibUnits);
}

int GetUnitTypeFromFactor(double unitsPerMeter)
{
    // Tested before the scan, so that no lower code with the same factor can win; the scan itself
    // returns the first match.
    if (unitsPerMeter == 1.0) return CALIB_METER;
    for (int code = 0; code <= 14; ++code)
        if (std::fabs(GetCalibUnitsPerMeter(code) - unitsPerMeter) < 1e-10) return code;
    return 0;
}

double PageUnitsToLogical(double length)
{
    // Page unit 2 is centimeters: 5.08 becomes 2 inches, which is 2000000 logical units at the
    // fallback scale used without a document.
    if (GetPageUnits() == 2) length /= 2.54;
    const CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    return length * (doc ? doc->GetLogPerInch() : 1000000);
}

int PageUnitsToThousandthsInch(double length)
{
    double v = 0;
    switch (GetPageUnits()) {
    case 1: v = length * 1000; break;
    // 0.00254 cm is a thousandth of an inch, so 2.54 gives 1000.
    case 2: v = length / 0.00254; break;
    default: PageUnitsFailed();
    }
    // Clamped before the cast, because converting a double outside the int range is undefined.
    if (v < static_cast<double>(INT_MIN)) return INT_MIN;
    if (v > static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(RoundHalfAwayFromZero(v));
}

double ThousandthsInchToPageUnits(int value)
{
    switch (GetPageUnits()) {
    case 1: return value * 0.001;
    case 2: return value * 0.00254;
    default: PageUnitsFailed();
    }
}

double NextValueAbove(double x, int n)
{
    if (x == 0) return 0;
    // The step b has the size of the n-th significant digit: for x = 1234 and n = 2 it is 10^(3 -
    // 2 + 1) = 100, and the result is (12 + 1) * 100 = 1300. An x of 1200 also gives 1300, since
    // the result lies strictly above x; -1234 gives -1200.
    const double b = std::pow(10.0, std::floor(std::log10(std::fabs(x))) - n + 1);
    double next = (std::floor(x / b) + 1) * b;
    // Guard against a quotient that rounding put a step low.
    if (next <= x) next += b;
    return next;
}

int RoundToMultiple(int value, int step)
{
    if (value == 0 || step == 0) return value;
    // Divides as double so that the fraction survives for rounding: 18 with step 5 is 3.6, rounds
    // to 4 and gives 20, while 17 gives 15.
    return static_cast<int>(RoundHalfAwayFromZero(static_cast<double>(value) / step)) * step;
}

double RoundToMultiple(double value, double step)
{
    if (value == 0 || step == 0) return value;
    const double q = value / step;
    // Halves move away from zero on both sides: with step 1, 2.5 gives 3 and -2.5 gives -3.
    return q > 0 ? std::floor(q + 0.5) * step : std::ceil(q - 0.5) * step;
}

// The sum is made in 64 bits so that two large ints cannot overflow; 3 and 4 give (3 + 4 + 1) / 2
// = 4.
int RoundedMidpoint(int a, int b) { return static_cast<int>((static_cast<long long>(a) + b + 1) / 2); }

FixedFormatter::FixedFormatter()
{
    const char* point = std::localeconv()->decimal_point;
    // std::to_chars writes a point whatever the locale, so Format may use it only when the locale
    // does too. A later locale change is not noticed by an existing formatter.
    m_pointIsDot = point && point[0] == '.' && point[1] == '\0';
}

int FixedFormatter::Format(char16_t* out, int decimals, double x) const
{
    const int places = decimals >= 0 && decimals <= 9 ? decimals : 2;
    char buffer[kRoom];
    // The printf text, made without printf's format parsing where the
    // locale writes a point: overlays format thousands of values.
    if (m_pointIsDot && std::isfinite(x)) {
        const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer - 1, x, std::chars_format::fixed, places);
        if (error == std::errc()) {
            std::copy(static_cast<const char*>(buffer), static_cast<const char*>(end), out);  // digits, sign and point only
            return static_cast<int>(end - buffer);
        }
    }
    char format[] = "%.2lf";
    // Index 2 is the digit in "%.2lf". This slower path serves other decimal separators,
    // infinities and NaN.
    format[2] = static_cast<char>('0' + places);
    std::snprintf(buffer, sizeof buffer, format, x);
    const std::u16string text = mfc::FromUtf8(buffer);
    const std::size_t length = std::min<std::size_t>(text.size(), kRoom);
    std::copy_n(text.data(), length, out);
    // No terminator is written; callers must use the returned length.
    return static_cast<int>(length);
}

CString FormatFixed(int decimals, double x)
{
    char16_t text[FixedFormatter::kRoom];
    return CString(text, FixedFormatter().Format(text, decimals, x));
}

CString GetFileNamePart(const CString& path)
{
    const std::u16string s = path.GetString();
    const auto at = s.find_last_of(u":\\/");
    // The colon counts as a separator, so "C:a.txt" gives "a.txt"; a path ending in a separator
    // gives an empty name.
    return at == std::u16string::npos ? path : CString(s.substr(at + 1).c_str());
}

CString GetExtensionPart(const CString& path)
{
    // Searching only the name keeps a dot in a folder from counting: "a.b/c" has no extension.
    const CString name = GetFileNamePart(path);
    const std::u16string s = name.GetString();
    const auto dot = s.find_last_of(u'.');
    return dot == std::u16string::npos ? CString() : CString(s.substr(dot).c_str());
}

bool IsSamePath(const CString& a, const CString& b)
{
    // Two empty paths match here; a single empty one is turned down below, before absolute paths
    // are compared.
    if (ToQ(a).compare(ToQ(b), Qt::CaseInsensitive) == 0) return true;
    const QFileInfo fa(ToQ(a)), fb(ToQ(b));
    if (ToQ(a).isEmpty() || ToQ(b).isEmpty()) return false;
    return fa.absoluteFilePath() == fb.absoluteFilePath();
}

bool IsDirectory(const CString& path)
{
    std::error_code ec;
    // The error_code overload makes a failed query answer false instead of throwing.
    return std::filesystem::is_directory(ToPath(path), ec);
}

bool CanWriteFile(const CString& path)
{
    const auto p = ToPath(path);
    std::error_code ec;
    if (std::filesystem::exists(p, ec)) {
        // Opening with both in and out does not truncate, so the existing contents survive the
        // test.
        std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
        return f.is_open();
    }
    // Mode "x" fails if the file has appeared since the check above, so a file made by another
    // program is neither emptied nor removed.
    std::FILE* f = std::fopen(p.c_str(), "wx");
    if (!f) return false;
    std::fclose(f);
    std::filesystem::remove(p, ec);
    return true;
}
