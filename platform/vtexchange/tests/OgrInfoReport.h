// The import fixtures (written by GDAL's tools in the build) and what
// ogrinfo and gdalinfo report of them: the oracles of the import tests of
// the exchange library and of the import command.
#pragma once

#include <algorithm>
#include <cstdio>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace fixtures {

inline const std::string kFixtures = PLOTIX_IMPORT_FIXTURES;

inline std::string RunTool(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// The lines of a tool's output.
inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// What ogrinfo -al reports: every vertex of every geometry in order, the
// number of rings of each polygon, and the field values.
struct OgrReport {
    std::vector<double> coords;
    std::vector<int> polygonRings;
    std::vector<std::pair<std::string, std::string>> fields;
};

inline OgrReport ReadOgrInfo(const std::string& file)
{
    OgrReport r;
    const std::string text = RunTool("ogrinfo -ro -al -q '" + kFixtures + "/" + file + "' 2>/dev/null");
    const std::regex field(R"(^  (\S+) \(\w+(?:\(\w+\))?\) = (.*)$)");
    const std::regex number(R"(-?\d+(?:\.\d+)?(?:e[-+]?\d+)?)");
    for (const std::string& line : Lines(text)) {
        std::smatch m;
        if (std::regex_match(line, m, field)) {
            r.fields.emplace_back(m[1], m[2]);
            continue;
        }
        const bool geometry = line.rfind("  POINT", 0) == 0 || line.rfind("  LINESTRING", 0) == 0 ||
                              line.rfind("  POLYGON", 0) == 0 || line.rfind("  MULTI", 0) == 0;
        if (!geometry) continue;
        const bool z = line.find(" Z ") != std::string::npos;
        std::vector<double> values;
        for (auto it = std::sregex_iterator(line.begin(), line.end(), number); it != std::sregex_iterator(); ++it)
            values.push_back(std::stod(it->str()));
        for (std::size_t i = 0; i < values.size(); i += z ? 3 : 2) {
            r.coords.push_back(values[i]);
            r.coords.push_back(values[i + 1]);
        }
        if (line.rfind("  POLYGON", 0) == 0) {
            int rings = 0;
            for (char c : line) rings += c == '(';
            r.polygonRings.push_back(rings - 1);
        }
    }
    return r;
}

// The box of the four corners gdalinfo reports (x0, y0 the smallest).
inline bool GdalInfoCorners(const std::string& file, double& x0, double& y0, double& x1, double& y1)
{
    const std::string info = RunTool("gdalinfo '" + kFixtures + "/" + file + "'");
    const std::regex corner(R"(\(\s*(-?[\d.]+),\s*(-?[\d.]+)\))");
    x0 = y0 = 1e300;
    x1 = y1 = -1e300;
    for (const char* name : {"Upper Left", "Lower Left", "Upper Right", "Lower Right"}) {
        const std::size_t at = info.find(name);
        if (at == std::string::npos) return false;
        std::smatch m;
        const std::string line = info.substr(at, info.find('\n', at) - at);
        if (!std::regex_search(line, m, corner)) return false;
        const double x = std::stod(m[1]), y = std::stod(m[2]);
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    return true;
}

}  // namespace fixtures
