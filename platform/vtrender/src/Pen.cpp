/*
 * Gives each pen its own copy of a complex line style, on copying, assigning and setting, so pens
 * never share one and the caller keeps ownership of the style passed in.
 */
#include <vtrender/Pen.h>

namespace vtd {

Pen::Pen(const Pen& o)
    : m_color(o.m_color), m_width(o.m_width), m_style(o.m_style), m_dashes(o.m_dashes), m_dashCap(o.m_dashCap),
      m_join(o.m_join), m_startCap(o.m_startCap), m_endCap(o.m_endCap),
      m_complex(o.m_complex ? new CXLineStyle(*o.m_complex) : nullptr)
{
}

Pen& Pen::operator=(const Pen& o)
{
    // A field added to the pen must be copied here and in the copy constructor.
    if (this != &o) {
        m_color = o.m_color;
        m_width = o.m_width;
        m_style = o.m_style;
        m_dashes = o.m_dashes;
        m_dashCap = o.m_dashCap;
        m_join = o.m_join;
        m_startCap = o.m_startCap;
        m_endCap = o.m_endCap;
        m_complex.reset(o.m_complex ? new CXLineStyle(*o.m_complex) : nullptr);
    }
    return *this;
}

Pen Pen::Null()
{
    Pen p;
    p.SetStyle(PenStyleNull);
    return p;
}

void Pen::SetDashPattern(const float* lengths, std::size_t count)
{
    // Null lengths clear the pattern, whatever the count says.
    m_dashes.assign(lengths, lengths + (lengths ? count : 0));
}

void Pen::SetCXLStyle(const CXLineStyle* style)
{
    // Null removes the complex style.
    m_complex.reset(style ? new CXLineStyle(*style) : nullptr);
}

}  // namespace vtd
