/*
 * Copies, compares and stores the symbol attribute and chooses its font face. Loading reads the
 * fields shared by all records, then a tail that depends on the project-file version, and last
 * converts symbols that are counted the other way. SetFace and SetDefaultFace keep the face from
 * becoming empty along the way.
 */
#include "MarkerAttr.h"

#include "AttrConvert.h"
#include "AttrServices.h"

#include <plotix_err/ErrorReporter.h>

IMPLEMENT_SERIAL(CMarkerAttr, CObject, 0)

CMarkerAttr::CMarkerAttr() { SetDefaultFace(); }

CMarkerAttr::CMarkerAttr(const CMarkerAttr& other) : CObject() { *this = other; }

CMarkerAttr& CMarkerAttr::operator=(const CMarkerAttr& other)
{
    if (this == &other) return *this;
    m_style = other.m_style;
    m_code = other.m_code;
    m_size = other.m_size;
    m_fillColor = other.m_fillColor;
    m_extra = other.m_extra;
    m_flags = other.m_flags;
    m_face = other.m_face;
    m_lineColor = other.m_lineColor;
    m_fillAlpha = other.m_fillAlpha;
    m_lineAlpha = other.m_lineAlpha;
    return *this;
}

CMarkerAttr::~CMarkerAttr() = default;

bool CMarkerAttr::operator==(const CMarkerAttr& other) const
{
    return m_style == other.m_style && m_code == other.m_code && m_size == other.m_size &&
           m_fillColor == other.m_fillColor && m_extra == other.m_extra && m_flags == other.m_flags &&
           m_face == other.m_face && m_lineColor == other.m_lineColor && m_fillAlpha == other.m_fillAlpha &&
           m_lineAlpha == other.m_lineAlpha;
}

void CMarkerAttr::SetDefaultFace()
{
    m_style = 0;
    m_face = plotix::AttrServices().IsFaceAvailable(kDefaultFace) ? kDefaultFace : kFallbackFace;
}

// An empty name is ignored, so a record without a face leaves the present one in place.
void CMarkerAttr::SetFace(const CString& face)
{
    if (!face.IsEmpty()) m_face = face;
}

void CMarkerAttr::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << m_style << m_code << m_size << m_fillColor << m_face << m_extra << m_flags << m_lineColor << m_fillAlpha
           << m_lineAlpha;
        return;
    }

    const int version = GetCurrentFileVersion();
    CString face;
    ar >> m_style >> m_code >> m_size >> m_fillColor >> face >> m_extra;
    m_size = HoldStyleSize(m_size, kMaxSize);
    SetFace(face);
    if (version >= 277) {
        ar >> m_flags >> m_lineColor >> m_fillAlpha >> m_lineAlpha;
    } else {
        // Older records have one WORD here, which must be read to keep the archive in step. They
        // bring no line colour or alphas, so those members keep their values and the line colour
        // flag is cleared.
        WORD dropped = 0;
        ar >> dropped;
        m_flags &= ~FLAG_USE_LINE_COLOR;
        m_style = 0;
    }
    // Records of earlier product versions count their symbols the other way.
    if (m_style == -1 && m_face != u"Default Symbols") {
        // Code 5 becomes 26. SetDefaultFace also sets m_style to 0, so the symbol is not turned
        // round again after it is next saved and loaded.
        SetDefaultFace();
        m_code = 31 - m_code;
    }
    Passert(!m_face.IsEmpty());
}
