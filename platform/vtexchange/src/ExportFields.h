// The fields of an exported drawing: names that the format takes and that
// stay distinct (a shapefile holds ten bytes, XML formats hold element
// names), names for the exporter's own fields that no data field holds,
// and the type and width that every value of a field allows; the part of
// a value that a format of limited texts holds. It knows nothing of the
// transfer objects.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <ogr_core.h>

namespace vtio::detail {

// Names already given, compared without case.
class FieldNames {
public:
    // At most maxBytes bytes of UTF-8 (0: no limit).
    explicit FieldNames(std::size_t maxBytes = 0, bool xml = false) : m_maxBytes(maxBytes), m_xml(xml) {}

    // The name for a data field: the name itself where the format takes it
    // and it is free; else a form of it that the format takes (characters
    // that GDAL's XML writers refuse in an element name, "-" among them,
    // become "_"; a long name keeps its end of digits and as much of its
    // start as fits), numbered where still taken.
    std::string Add(const std::string& name);
    // The name for a field of the exporter's own: the base where no field
    // holds it, else the base numbered "_1", "_2", ... as GDAL's tools do.
    std::string AddOwn(const std::string& base) { return Add(base); }
    bool Taken(const std::string& name) const;

private:
    std::string Fit(const std::string& name) const;
    std::set<std::string> m_taken;  // upper case
    std::size_t m_maxBytes;
    bool m_xml;
};

// What the values of one field allow: whole numbers, decimal numbers,
// dates, times of day, dates with times or text, and the widths of each. A
// field whose source declared it text stays text; one declared decimal
// stays decimal while every value is a number that keeps its text
// (ValueAsNumber: in exponent form too, not "069"); one
// declared a date, a time of day or a date with its time stays so while
// every value is one of that kind as GDAL's writers read it ("2008/11/15",
// "10:09:34", "2008/11/15 10:09:34+00"; "-" and "T" too), else text; one
// declared whole is typed by its values as below. A field declared a
// number or a date of some kind that holds no value keeps its kind.
// Otherwise a value is taken as a number only when it is written as the
// number would be written back (no leading zeros, no trailing zeros after
// the point, no exponent, no more digits than the shortest form of its
// double), so that no text changes.
class FieldProfile {
public:
    enum Declared { BY_VALUES, TEXT, DECIMAL, WHOLE, DATE, TIME, DATE_TIME };
    // A format of fixed widths holds decimal numbers of at most maxWidth
    // characters with at most maxPrecision decimals (0: no limit); wider
    // ones stay text, or, in a field declared decimal, go in exponent form
    // (NeedsExponent).
    FieldProfile() = default;
    FieldProfile(int maxWidth, int maxPrecision, Declared declared = BY_VALUES)
        : m_maxWidth(maxWidth), m_maxPrecision(maxPrecision), m_declared(declared)
    {
    }
    void Observe(const std::string& value);
    OGRFieldType Type() const;
    // Width and precision for a format of fixed widths (dBASE); text is
    // limited to maxText bytes.
    int Width(int maxText) const;
    int Precision() const;
    // A field declared decimal some of whose numbers do not fit the fixed
    // widths: it takes the widest width and precision, and its values go
    // into the file as CellText gives them (a dBASE writer would write
    // every number without its exponent).
    bool HoldsExponents() const { return m_exponent && Type() == OFTReal; }
    // A number as its shortest decimal form where that fits the width and
    // precision, else its shortest exponent form ("-3.49243701062749e-04").
    static std::string CellText(const std::string& value, int width, int precision);

private:
    void ObserveDecimal(const std::string& value);
    void ObserveDate(const std::string& value);
    int m_maxWidth = 0;
    int m_maxPrecision = 0;
    Declared m_declared = BY_VALUES;
    bool m_exponent = false;  // some value needs its exponent form
    bool m_any = false;
    bool m_dated = true;  // every value is of the declared date's kind
    bool m_integer = true;
    bool m_real = true;
    bool m_int32 = true;
    int m_longest = 0;    // bytes of the longest value
    int m_intDigits = 1;  // most digits before the point, with a sign
    int m_decimals = 0;   // most digits after the point
};

// The longest start of UTF-8 text of at most so many bytes, or UTF-16
// units (a character past U+FFFF counts two), that cuts no character
// apart: a value as a format of such a limit holds it.
std::string_view Utf8Prefix(std::string_view text, std::size_t bytes);

// The name of a shapefile's layer past the first (its points, lines or
// areas beside the file): the file's stem and the suffix of its geometry
// ("_points"), the stem cut at a whole character where the layer's files
// (an extension of four bytes) would pass the file system's 255 bytes.
std::string ShapefileSideStem(const std::string& stem, const std::string& suffix);
std::string_view Utf16Prefix(std::string_view text, std::size_t units);

// A cell of a dBASE file to be written as given: record (from 0), field
// name, and the text, at most the field's width, put right-aligned.
struct DbfCell {
    std::size_t record;
    std::string field;
    std::string text;
};
// Writes the cells into a closed dBASE file; false, with the reason, when
// the file or a field cannot be found or written.
bool WriteDbfCells(const std::string& path, const std::vector<DbfCell>& cells, std::string& error);

}  // namespace vtio::detail
