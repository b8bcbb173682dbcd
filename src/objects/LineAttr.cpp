/*
 * Copies, compares and stores the line attribute, and converts its opacity between a byte and
 * percent. Serialize writes and reads the same field order, with the dash count ahead of the
 * dashes; the project-file version in effect decides whether dash lengths are converted or an
 * opacity byte follows.
 */
#include "LineAttr.h"

#include "AttrConvert.h"
#include "AttrServices.h"

#include <commonlib/AlmostEqual.h>

#include <algorithm>
#include <cmath>

IMPLEMENT_SERIAL(CLineAttr, CObject, 0)

CLineAttr::CLineAttr() = default;

CLineAttr::CLineAttr(const CLineAttr& other) : CObject() { *this = other; }

CLineAttr::CLineAttr(const plvc::CLineData& data) { FromLineData(data); }

// A new member must be added here, in operator== and in Serialize; the copy constructor gets it
// through this assignment.
CLineAttr& CLineAttr::operator=(const CLineAttr& other)
{
    if (this == &other) return *this;
    m_width = other.m_width;
    m_color = other.m_color;
    m_style = other.m_style;
    m_startCap = other.m_startCap;
    m_endCap = other.m_endCap;
    m_capScale = other.m_capScale;
    m_dashes = other.m_dashes;
    m_opacity = other.m_opacity;
    return *this;
}

CLineAttr::~CLineAttr() = default;

bool CLineAttr::operator==(const CLineAttr& other) const
{
    return m_width == other.m_width && m_color == other.m_color && m_style == other.m_style &&
           m_startCap == other.m_startCap && m_endCap == other.m_endCap && m_opacity == other.m_opacity &&
           shr::AlmostEqual(m_capScale, other.m_capScale, 4) && m_dashes == other.m_dashes;
}

void CLineAttr::SetColor4b(const shr::Color4b& color)
{
    m_color = color.GetCOLORREF();
    m_opacity = color.a;
}

double CLineAttr::GetOpacityPercent() const { return std::round(m_opacity * 100.0 / 255.0); }

void CLineAttr::SetOpacityPercent(double percent)
{
    if (!(percent >= 0.0)) percent = 0.0;  // also a NaN
    percent = std::min(percent, 100.0);
    m_opacity = static_cast<BYTE>(percent * 255.0 / 100.0);
}

void CLineAttr::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // The clamp keeps the loop inside the dash array and the stored count within what loading
        // accepts.
        const std::int32_t count = std::clamp<std::int32_t>(m_dashes.numDash, 0, plvc::IMALINESTYLE::kMaxDashes);
        ar << m_width << m_color << m_style << m_startCap << m_endCap << m_capScale << count;
        for (int i = 0; i < count; ++i) ar << m_dashes.dash[i];
        ar << m_opacity;
        return;
    }

    const int version = GetCurrentFileVersion();
    std::int32_t count = 0;
    ar >> m_width >> m_color >> m_style >> m_startCap >> m_endCap >> m_capScale >> count;
    m_width = HoldStyleSize(m_width, kMaxWidth);
    // The count must be checked before it is used as an index; a negative one is read as no
    // dashes.
    if (count > plvc::IMALINESTYLE::kMaxDashes) AfxThrowArchiveException(CArchiveException::badIndex);
    count = std::max<std::int32_t>(count, 0);
    ar.EnsureAvailable(static_cast<ULONGLONG>(count), sizeof(double));
    m_dashes = plvc::IMALINESTYLE();
    m_dashes.numDash = count;
    for (int i = 0; i < count; ++i) ar >> m_dashes.dash[i];
    // At 254 units per inch the factor is 0.254, so a stored 127 becomes 500 thousandths, half an
    // inch. These records hold no opacity, and m_opacity keeps the value it had.
    if (version < 277) {
        // Older files stored the lengths in their own logical units.
        const float perThousandth =
            static_cast<float>(plotix::AttrServices().GetDocLogPerInch()) / 1000.0f;
        if (perThousandth > 0.0f)
            for (int i = 0; i < count; ++i) m_dashes.dash[i] /= perThousandth;
    } else {
        ar >> m_opacity;
    }
}
