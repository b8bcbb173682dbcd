/*
 * Fills the options of one overlay with defaults and stores or loads them as one record. The
 * record has no field names, so the reading branch must take the values in exactly the order and
 * types in which the storing branch writes them.
 */
#include "GridGratOpts.h"

#include "DocSettings.h"

IMPLEMENT_SERIAL(CGridGratOpts, CObject, 0)

CGridGratOpts::CGridGratOpts()
{
    IDocSettings& settings = GetDocSettings();
    settings.LoadDefaultLineAttr(m_YLineStyle);
    // Y is loaded once and copied, so both directions start out alike.
    m_XLineStyle = m_YLineStyle;
    settings.LoadDefaultTextAttr(m_YLabelFont);
    m_XLabelFont = m_YLabelFont;
}

void CGridGratOpts::Serialize(CArchive& ar)
{
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_bApplied;
        ar << m_YLinesOn << m_XLinesOn;
        ar << m_XStart << m_XEnd << m_XIncr << m_YStart << m_YEnd << m_YIncr;
        ar << m_ShowXTicks << m_ShowYTicks;
        ar << m_XTickSize << m_YTickSize << m_XTickLength << m_YTickLength;
        ar << m_XLabelFreq << m_YLabelFreq;
        ar << m_YLabelStart << m_YLabelEnd << m_XLabelStart << m_XLabelEnd << m_XDecimals << m_YDecimals;
        ar << m_XAngle << m_YAngle;
        ar << m_UseDefaultAngles;
        ar << m_XPrefix << m_XSuffix << m_YPrefix << m_YSuffix;
        ar << m_Units;
    } else {
        ar >> m_bApplied;
        ar >> m_YLinesOn >> m_XLinesOn;
        ar >> m_XStart >> m_XEnd >> m_XIncr >> m_YStart >> m_YEnd >> m_YIncr;
        ar >> m_ShowXTicks >> m_ShowYTicks;
        ar >> m_XTickSize >> m_YTickSize >> m_XTickLength >> m_YTickLength;
        ar >> m_XLabelFreq >> m_YLabelFreq;
        ar >> m_YLabelStart >> m_YLabelEnd >> m_XLabelStart >> m_XLabelEnd >> m_XDecimals >> m_YDecimals;
        ar >> m_XAngle >> m_YAngle;
        ar >> m_UseDefaultAngles;
        // The stored angles are read first even when they are replaced, because skipping them
        // would shift every later value in the archive.
        if (m_UseDefaultAngles) {
            m_XAngle = 90.0;
            m_YAngle = 0.0;
        }
        ar >> m_XPrefix >> m_XSuffix >> m_YPrefix >> m_YSuffix;
        ar >> m_Units;
    }
    // These calls serve both directions; each attribute checks the archive itself.
    m_YLineStyle.Serialize(ar);
    m_XLineStyle.Serialize(ar);
    m_YLabelFont.Serialize(ar);
    m_XLabelFont.Serialize(ar);
}
