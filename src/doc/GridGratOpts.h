// The options of one overlay (grid lines or graticule) as the document
// keeps them: the document holds one for each and stores both in the
// project file. The overlay pages copy the fields in and out; the overlays
// themselves are ordinary objects, so nothing else reads these.
//
// "X" means the lines of constant X (longitudes, vertical grid lines) and
// their labels, "Y" the lines of constant Y.
#pragma once

#include <mfc/CArchive.h>
#include <mfc/CObject.h>
#include <mfc/CString.h>

#include "objects/LineAttr.h"
#include "objects/TextAttr.h"

class CGridGratOpts : public CObject {
    DECLARE_SERIAL(CGridGratOpts)
public:
    // The defaults; the line styles and fonts are the application's
    // defaults for new objects.
    CGridGratOpts();
    CGridGratOpts(const CGridGratOpts&) = default;
    CGridGratOpts& operator=(const CGridGratOpts&) = default;

    // The record: scalars, texts, units, then the Y and X line styles and
    // the Y and X label fonts. With use default angles set, loading forces
    // the angles to 90 (X) and 0 (Y).
    void Serialize(CArchive& ar) override;

    bool m_bApplied = false;
    int m_YLinesOn = 0;
    int m_XLinesOn = 0;
    double m_XStart = 0.0, m_XEnd = 1000.0, m_XIncr = 100.0;
    double m_YStart = 0.0, m_YEnd = 1000.0, m_YIncr = 100.0;
    CLineAttr m_YLineStyle;
    CLineAttr m_XLineStyle;
    int m_ShowXTicks = 1, m_ShowYTicks = 1;
    double m_XTickSize = 0.01, m_YTickSize = 0.01;         // page units, as typed
    double m_XTickLength = 10000.0, m_YTickLength = 10000.0;  // logical units
    int m_XLabelFreq = 1, m_YLabelFreq = 1;
    CTextAttr m_YLabelFont;
    CTextAttr m_XLabelFont;
    int m_YLabelStart = 1, m_YLabelEnd = 1, m_XLabelStart = 1, m_XLabelEnd = 1;
    int m_XDecimals = 0, m_YDecimals = 0;
    double m_XAngle = 90.0, m_YAngle = 0.0;
    int m_UseDefaultAngles = 1;
    CString m_XPrefix, m_XSuffix, m_YPrefix, m_YSuffix;
    int m_Units = 0;
};
