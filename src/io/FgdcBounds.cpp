#include "FgdcBounds.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// The value of an element that a bounds side file did not give.
constexpr double kNoBound = -9999.0;
// Bounds side files larger than this, or with longer lines, are not read.
constexpr std::streamoff kMaxFgdcBytes = 1 << 20;
constexpr std::size_t kMaxFgdcLine = 1 << 16;

}  // namespace

bool ReadFGDCBounds(const CString& path, double& west, double& east, double& north, double& south)
{
    west = east = north = south = kNoBound;
    CString fgd = path;
    const int dot = fgd.ReverseFind(u'.');
    if (dot < 0) return false;
    fgd = fgd.Left(dot + 1) + u"fgd";
    std::ifstream in(fgd.ToUtf8(), std::ios::binary | std::ios::ate);
    if (!in || in.tellg() > kMaxFgdcBytes) return false;
    in.seekg(0);
    static const char* const kElements[4] = {"1.5.1.1", "1.5.1.2", "1.5.1.3", "1.5.1.4"};
    double* const values[4] = {&west, &east, &north, &south};
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() > kMaxFgdcLine) return false;
        for (int e = 0; e < 4; ++e) {
            // Each element's value follows the ":" after its own number.
            for (std::size_t at = line.find(kElements[e]); at != std::string::npos;
                 at = line.find(kElements[e], at + 1)) {
                const std::size_t colon = line.find(':', at);
                if (colon == std::string::npos) break;
                const char* text = line.c_str() + colon + 1;
                char* end = nullptr;
                const double v = std::strtod(text, &end);
                if (end != text && std::isfinite(v)) *values[e] = v;
                break;
            }
        }
    }
    return west != kNoBound && east != kNoBound && north != kNoBound && south != kNoBound;
}

