// Unit names and the number utilities that the whole program uses: the
// names of linear and area units, the unit of a factor, page units, rounding and fixed-decimal formatting, and small
// path helpers. The factors, conversions and great-circle
// lengths are in calib/UnitConversions.h.
#pragma once

#include "calib/UnitConversions.h"

#include <plotix_util/Rounding.h>

#include <mfc/CString.h>
#include <mfc/Format.h>

class CPlotixDoc;

// "None" ... "Yard"; "Unknown" outside 0 to 14.
CString GetLinearUnitName(int code);
// "None" ... "Square Inches"; "Unknown" outside 0 to 8.
CString GetArealUnitName(int code);
// "ac", "sq km" ...; empty for 0; an unknown code is an internal error.
CString GetArealUnitAbbreviation(int code);
// The abbreviation of the unit that the objects' lengths are given in
// (CDrawObject::GetLength), as the Data Manager names it: only where the
// project's calibration uses a coordinate system, empty otherwise and for a
// unit without an abbreviation. Lengths of longitudes and latitudes are
// measured on the ellipsoid, in GeographicLengthUnit.
CString LengthUnitAbbreviation(CPlotixDoc& doc);
// The code whose factor lies within 1e-10 of the value (exactly 1 is
// "Meter"); 0 when none does.
int GetUnitTypeFromFactor(double unitsPerMeter);

// A length in the current page units in the document's logical units.
double PageUnitsToLogical(double length);
// Thousandths of an inch, clamped to 32 bits, rounded half away from zero.
int PageUnitsToThousandthsInch(double length);
double ThousandthsInchToPageUnits(int value);

using plotix_util::RoundHalfAwayFromZero;
using plotix_util::RoundToSignificantDigits;
using plotix_util::TruncateToSignificantDigits;
// The smallest multiple of 10^(floor(log10|x|) - n + 1) above x; 0 for 0.
double NextValueAbove(double x, int n);
int RoundToMultiple(int value, int step);
double RoundToMultiple(double value, double step);
int RoundedMidpoint(int a, int b);
// "%.2lf" with the digit replaced by the decimals when they lie in 0 to 9.
CString FormatFixed(int decimals, double x);
// FormatFixed for lists of many numbers: the locale's decimal point is
// looked up once, and each text is written into the caller's buffer.
class FixedFormatter {
public:
    // Room for any text.
    static constexpr int kRoom = 512;
    FixedFormatter();
    // FormatFixed's text of x written into `out` (kRoom characters); its length.
    int Format(char16_t* out, int decimals, double x) const;

private:
    bool m_pointIsDot;
};
template <typename... Args>
CString FormatString(const char16_t* format, const Args&... args)
{
    return CString(mfc::Format(format, args...));
}

// The part after the last ':', '\' or '/'.
CString GetFileNamePart(const CString& path);
// From the last '.' of the file-name part; empty when it has none.
CString GetExtensionPart(const CString& path);
// Equal ignoring case, or the same full path.
bool IsSamePath(const CString& a, const CString& b);
bool IsDirectory(const CString& path);
// An existing file opens for reading and writing, or a missing one can be
// created (and is removed again).
bool CanWriteFile(const CString& path);
