#include <vtexchange/DrawingUnits.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <string_view>

namespace vtio {

namespace {

// $INSUNITS codes of lengths: inches, feet, miles, millimetres,
// centimetres, metres, kilometres, yards, decimetres, US survey feet.
const struct {
    double metres;
    int code;
} kDxfUnits[] = {{0.0254, 1}, {0.3048, 2}, {1609.344, 3}, {0.001, 4}, {0.01, 5},
                 {1.0, 6},    {1000.0, 7}, {0.9144, 10},  {0.1, 14},  {1200.0 / 3937.0, 21}};

// A header holds some hundreds of variables: a file whose header has not
// ended within so many lines names no unit.
constexpr int kMaxHeaderLines = 100000;

std::string_view Trimmed(std::string_view s)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

int DxfUnitCode(double metres)
{
    for (const auto& u : kDxfUnits)
        if (std::abs(metres - u.metres) <= 1e-9 * u.metres) return u.code;
    return 0;
}

double DrawingUnitMetres(const std::string& path)
{
    // A text DXF is pairs of lines, a group code and its value; the header
    // gives each variable as code 9 and its name, then its value.
    // The header ends where the next section begins: some writers (the
    // dxflib of librecad's sheets) put an ENDSEC within it and go on with
    // its variables.
    std::ifstream in(path, std::ios::binary);
    std::string code, value;
    bool units = false;
    int sections = 0;
    for (int n = 0; n < kMaxHeaderLines && std::getline(in, code) && std::getline(in, value); ++n) {
        const std::string_view c = Trimmed(code), v = Trimmed(value);
        if (c == "0" && (v == "EOF" || (v == "SECTION" && ++sections > 1))) break;
        if (c == "9") {
            units = v == "$INSUNITS";
            continue;
        }
        if (!units || c != "70") continue;
        int number = 0;
        if (std::from_chars(v.data(), v.data() + v.size(), number).ec != std::errc()) return 0;
        for (const auto& u : kDxfUnits)
            if (u.code == number) return u.metres;
        return 0;
    }
    return 0;
}

}  // namespace vtio
