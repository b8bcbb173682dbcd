/*
 * Holds a colour ramp as a list of stops and answers for the colour at any position by finding the
 * two stops around it and mixing them. The palette fill is a series of such lookups at even steps,
 * and the archive code writes or replaces the whole list. The lookup walks the stops in list
 * order, so they must be in ascending position.
 */
#include "ColorMap.h"

#include <commonlib/Color4b.h>
#include <plotix_err/ErrorReporter.h>

#include <cstdint>
#include <limits>

IMPLEMENT_SERIAL(ColorMap, CObject, 1)

ColorMap::ColorMap() : m_Stops{{0.0, RGB(255, 0, 0)}, {1.0, RGB(0, 0, 255)}} {}

ColorMap::ColorMap(const ColorMap& other) : CObject(), m_Stops(other.m_Stops) {}

ColorMap& ColorMap::operator=(const ColorMap& other)
{
    m_Stops = other.m_Stops;
    return *this;
}

ColorMap::~ColorMap() = default;

COLORREF ColorMap::GetColor(double t) const
{
    if (m_Stops.size() < 2) return 0;
    if (t <= 0.0) return m_Stops.front().color;
    if (t >= 1.0) return m_Stops.back().color;
    // A ramp whose stops do not cover 0 to 1 reads its end colours outside
    // them (and a NaN reads the first stop).
    if (!(t >= m_Stops.front().position)) return m_Stops.front().color;
    if (t >= m_Stops.back().position) return m_Stops.back().color;

    // Finds the first stop beyond t. With stops at 0, 0.5 and 1, t = 0.5 stops at i = 2, so f is 0
    // and the middle stop's own colour comes out.
    std::size_t i = 1;
    while (i < m_Stops.size() && !(m_Stops[i].position > t)) ++i;
    if (i == m_Stops.size()) return m_Stops.back().color;
    const ColorStop& a = m_Stops[i - 1];
    const ColorStop& b = m_Stops[i];
    if (b.position == a.position) return a.color;
    const double f = (t - a.position) / (b.position - a.position);
    return shr::Color4b::Interpolate(shr::Color4b(a.color, 255), shr::Color4b(b.color, 255), f, 0).GetCOLORREF();
}

void ColorMap::FillPaletteTable(BYTE* table, int count) const
{
    if (!table || count < 2) return;
    for (int i = 0; i < count; ++i) {
        // Dividing by count - 1 puts the last entry exactly at t = 1: a count of 5 samples 0,
        // 0.25, 0.5, 0.75 and 1.
        const COLORREF c = GetColor(static_cast<double>(i) / (count - 1));
        table[4 * i + 0] = GetBValue(c);
        table[4 * i + 1] = GetGValue(c);
        table[4 * i + 2] = GetRValue(c);
        table[4 * i + 3] = 0;
    }
}

void ColorMap::Serialize(CArchive& ar)
{
    CObject::Serialize(ar);
    constexpr std::size_t kStopBytes = sizeof(double) + sizeof(std::uint32_t);
    if (ar.IsStoring()) {
        if (m_Stops.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
            plotix_err::CErrorReporter::Instance().ThrowWarn(u"Internal sequence too large to export!", nullptr,
                                                             u"src\\mfc_helpers", __LINE__);
        ar << static_cast<std::uint32_t>(m_Stops.size());
        for (const ColorStop& s : m_Stops) ar << s.position << static_cast<std::uint32_t>(s.color);
    } else {
        std::uint32_t count = 0;
        ar >> count;
        ar.EnsureAvailable(count, kStopBytes);
        // Read into a local list, so a read that throws part way leaves the present stops as they
        // were.
        std::vector<ColorStop> stops(count);
        for (ColorStop& s : stops) {
            std::uint32_t c = 0;
            ar >> s.position >> c;
            s.color = c;
        }
        m_Stops = std::move(stops);
    }
}
