// Field names that the formats take and field types that keep every value.
#include "../src/ExportFields.h"

#include <vtexchange/ValueNumber.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vtio::detail::FieldNames;
using vtio::detail::FieldProfile;

TEST(ExportFields, ShapefileNamesStayRecognisableAndDistinct)
{
    FieldNames names(10);
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Name", "Name"},
        {"RouboCor_95", "RouboCo_95"},  // GDAL itself makes "RouboCor_9" and then "RouboCor_1"
        {"RouboCor_96", "RouboCo_96"},
        {"Population", "Population"},
        {"Population_2020", "Popul_2020"},
        {"DescriptionOfSite", "Descriptio"},
        {"DescriptionOfRoad", "Descript_1"},
        {"name", "name_1"},                 // names are told apart without case
        {"Stra\xC3\x9F" "enname", "Stra\xC3\x9F" "enna"},  // not cut inside a character
        {"12345678901234", "1234567890"},
        {"", "field"},
    };
    for (const auto& c : cases) EXPECT_EQ(names.Add(c.in), c.out) << c.in;
    // The exporter's own fields give way to data fields of their name.
    FieldNames own(10);
    own.Add("Layer");
    own.Add("Text");
    EXPECT_EQ(own.AddOwn("Layer"), "Layer_1");
    EXPECT_EQ(own.AddOwn("Text"), "Text_1");
    EXPECT_EQ(own.AddOwn("Text"), "Text_2");
}

// Names that differ only in case are one name to GDAL and most formats:
// each later one is numbered past every name taken, renamed ones included.
TEST(ExportFields, NamesOfAnotherCaseAreNumbered)
{
    FieldNames names;
    std::vector<std::string> got;
    for (const char* name : {"name", "NAME", "Name", "NAME_1", "nAmE"}) got.push_back(names.Add(name));
    EXPECT_EQ(got, (std::vector<std::string>{"name", "NAME_1", "Name_2", "NAME_1_1", "nAmE_3"}));
}

// A value cut for a format of limited texts keeps whole characters.
TEST(ExportFields, CutValuesKeepWholeCharacters)
{
    using vtio::detail::Utf16Prefix;
    using vtio::detail::Utf8Prefix;
    const std::string strasse = "Stra\xC3\x9F" "e", face = "a\xF0\x9F\x98\x80" "b";  // U+1F600: 4 bytes, 2 units
    EXPECT_EQ(Utf8Prefix(strasse, 5), "Stra");
    EXPECT_EQ(Utf8Prefix(strasse, 6), "Stra\xC3\x9F");
    EXPECT_EQ(Utf8Prefix(strasse, 99), strasse);
    EXPECT_EQ(Utf16Prefix(face, 2), "a");
    EXPECT_EQ(Utf16Prefix(face, 3), "a\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf16Prefix(strasse, 5), "Stra\xC3\x9F");
    EXPECT_EQ(Utf16Prefix(strasse, 6), strasse);
}

TEST(ExportFields, XmlNamesHoldOnlyWhatAnElementNameMay)
{
    FieldNames names(0, true);
    EXPECT_EQ(names.Add("survey|depth"), "survey_depth");
    EXPECT_EQ(names.Add("2nd value"), "_2nd_value");
    EXPECT_EQ(names.Add("h\xC3\xB6he"), "h\xC3\xB6he");
    EXPECT_EQ(names.Add("survey_depth"), "survey_depth_1");
    // GDAL's XML writers refuse "-" in a name (an E00 coverage's item).
    EXPECT_EQ(names.Add("CO37_D90-ID"), "CO37_D90_ID");
    EXPECT_EQ(names.Add("CO37_D90_ID"), "CO37_D90_ID_1");
    EXPECT_EQ(names.Add("-x.y"), "_x.y");
    EXPECT_EQ(names.Add(".x"), "_.x");
}

TEST(ExportFields, TypesKeepEveryValueAsWritten)
{
    const struct {
        std::vector<const char*> values;
        OGRFieldType type;
        int width, precision;  // for a format of fixed widths
    } cases[] = {
        {{"1200", "-3", ""}, OFTInteger, 4, 0},
        {{"12.5", "0.25", "7"}, OFTReal, 5, 2},
        {{"-0.125"}, OFTReal, 6, 3},
        {{"5000000000"}, OFTInteger64, 10, 0},
        {{"007"}, OFTString, 3, 0},     // a leading zero is text
        {{"1.50"}, OFTString, 4, 0},    // so is a trailing one
        {{"1e5"}, OFTString, 3, 0},
        {{"12", "North"}, OFTString, 5, 0},
        {{"61692.307692307695"}, OFTReal, 18, 12},   // 17 digits: the shortest form of its double
        {{"0.1234567890123456"}, OFTReal, 18, 16},
        {{"0.000012345678901234568"}, OFTReal, 23, 21},
        {{"0.10000000000000001"}, OFTString, 19, 0},  // comes back as 0.1
        {{"1.2345678901234567891"}, OFTString, 21, 0},  // more digits than a double keeps
        {{}, OFTString, 1, 0},
    };
    for (const auto& c : cases) {
        FieldProfile p;
        std::string trace;
        for (const char* v : c.values) p.Observe(v), trace += std::string(v) + " ";
        SCOPED_TRACE(trace);
        EXPECT_EQ(p.Type(), c.type);
        EXPECT_EQ(p.Width(254), c.width);
        EXPECT_EQ(p.Precision(), c.precision);
    }
    // A shapefile holds decimal numbers of 24 characters and 15 decimals.
    const struct {
        const char* value;
        OGRFieldType type;
    } shapefile[] = {
        {"61692.307692307695", OFTReal},
        {"0.123456789012345", OFTReal},
        {"0.1234567890123456", OFTString},
        {"-1234567890123456.8", OFTReal},
        {"0.000012345678901234568", OFTString},
    };
    for (const auto& c : shapefile) {
        FieldProfile p(24, 15);
        p.Observe(c.value);
        EXPECT_EQ(p.Type(), c.type) << c.value;
    }
    FieldProfile longText;
    longText.Observe(std::string(300, 'x'));
    EXPECT_EQ(longText.Width(254), 254);
}

// A value goes out as a number only where the number says all that its
// text says; a field declared decimal stays so while every value does.
TEST(ExportFields, AValueIsANumberWhereTheNumberKeepsItsText)
{
    const struct {
        const char* text;
        bool number;
        double value;
    } cases[] = {
        {"12.5", true, 12.5},
        {"-7", true, -7},
        {"0", true, 0},
        {"0.25", true, 0.25},
        {".5", true, 0.5},
        {"1.50", true, 1.5},  // the same number, however many zeros end it
        {"2e-05", true, 2e-05},
        {"1E5", true, 1e5},
        {"1200", true, 1200},
        {"9007199254740992", true, 9007199254740992.0},
        {"61692.307692307695", true, 61692.307692307695},
        {"1e400", false, 0},
        {"069", false, 0},  // a county's code
        {"007", false, 0},
        {"-069", false, 0},
        {"00.5", false, 0},
        {"030101030106", false, 0},    // a watershed's
        {"01010002000001", false, 0},  // a reach's
        {"+5", false, 0},
        {"12345678901234567890", false, 0},  // more digits than a double holds
        {"9007199254740993", false, 0},
        {"0.10000000000000001", false, 0},
        {" 12", false, 0},
        {"12 ", false, 0},
        {"0x1A", false, 0},
        {"inf", false, 0},
        {"nan", false, 0},
        {"1,5", false, 0},
        {"-", false, 0},
        {".", false, 0},
        {"1e", false, 0},
        {"", false, 0},
        {"North", false, 0},
    };
    for (const auto& c : cases) {
        double v = -1;
        EXPECT_EQ(vtio::ValueAsNumber(c.text, v), c.number) << c.text;
        EXPECT_EQ(v, c.number ? c.value : -1) << c.text;
    }
    const struct {
        std::vector<const char*> values;
        OGRFieldType type;
    } decimal[] = {
        {{"3540", "2e-05", "-0.000349243701062749"}, OFTReal},
        {{"12.5", "069"}, OFTString},
        {{"12345678901234567890"}, OFTString},
    };
    for (const auto& c : decimal) {
        FieldProfile p(0, 0, FieldProfile::DECIMAL);
        for (const char* v : c.values) p.Observe(v);
        EXPECT_EQ(p.Type(), c.type) << c.values.back();
    }
}

// A field declared a date, a time of day or a date with its time keeps its
// kind while every value is one of that kind as GDAL's writers take it;
// a value that would change or lose a part on the way makes it text.
TEST(ExportFields, DatesAndTimesStaySoWhileEveryValueIsOne)
{
    const struct {
        FieldProfile::Declared declared;
        std::vector<const char*> values;
        OGRFieldType type;
    } cases[] = {
        {FieldProfile::DATE, {"2008/11/15", "1999-01-02", ""}, OFTDate},
        {FieldProfile::DATE, {}, OFTDate},
        {FieldProfile::DATE, {"2008/11/15 10:09:34"}, OFTString},  // its time would be cut off
        {FieldProfile::DATE, {"15.11.2008"}, OFTString},
        {FieldProfile::DATE, {" 2008/11/15"}, OFTString},  // the blank would go
        {FieldProfile::TIME, {"10:09:34", "23:59:59.500"}, OFTTime},
        {FieldProfile::TIME, {"2008/11/15"}, OFTString},
        {FieldProfile::DATE_TIME, {"2008/11/15 10:09:34+00", "1999-01-02T00:00:00.250+01:30", "2008/11/15"}, OFTDateTime},
        {FieldProfile::DATE_TIME, {}, OFTDateTime},
        {FieldProfile::DATE_TIME, {"2008/11/15 10:09:34 ", "2008/11/15"}, OFTString},
        {FieldProfile::DATE_TIME, {"10:09:34"}, OFTString},  // no day
        {FieldProfile::DATE_TIME, {"unknown"}, OFTString},
    };
    for (const auto& c : cases) {
        FieldProfile p(0, 0, c.declared);
        std::string trace;
        for (const char* v : c.values) p.Observe(v), trace += std::string(v) + "|";
        SCOPED_TRACE(trace);
        EXPECT_EQ(p.Type(), c.type);
    }
    // A dBASE date is eight characters wide.
    FieldProfile shapefile(24, 15, FieldProfile::DATE);
    shapefile.Observe("2008/11/15");
    EXPECT_EQ(shapefile.Width(254), 8);
}
