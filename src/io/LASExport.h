// LAS export: the "LAS Export" sheet (Well Info and Curve Info pages) and
// the writing of one well log through welllog. Every exported polyline (all,
// or the selected ones) becomes one curve, sampled at regular depths along Y
// (or X) with the value taken from the other coordinate; a DEPTH curve
// holds the depths, the WELL section the range, the NULL value and the
// well's texts, OTHER the comments.
#pragma once

#include "LASPages.h"

#include <plotix_geom/DPoint2.h>
#include <welllog/Las.h>

#include <vector>

class CDisplayList;
class CDrawObject;
class CPlotixDoc;

// A depth range with a round step from two bounds, running from a to b:
// the lower bound rounded down to the step, the upper one rounded down and
// a step added, so that every depth between a and b lies in the range
// whichever of the two is the greater. The step is positive.
struct LasDepthRange {
    double start = 0;
    double stop = 0;
    double step = 1.0;
};
LasDepthRange NiceDepthRange(double a, double b);

// The values at depths lower, lower + step, ... up to upper (+1e-5) along
// the polyline, extrapolated along its end segments; reversed when asked.
// Along Y a vertex's depth is y and its value x; along X the other way.
// Empty for fewer than 2 vertices or a step that is not positive.
std::vector<double> ResampleAlongY(const std::vector<DPoint2>& vertices, double lower, double upper, double step,
                                   bool reverse);
std::vector<double> ResampleAlongX(const std::vector<DPoint2>& vertices, double lower, double upper, double step,
                                   bool reverse);

// A curve mnemonic or unit without blanks, tabs, '.', ':', '{', '}', '|';
// a description without '{', '}', '|' (each replaced by '_').
CString CleanLasName(const CString& name);
CString CleanLasDescription(const CString& text);

// The text of a welllog result code, and its report (error MSG_TEXT; nothing for 0).
CString LasResultText(int code);
void ReportLasError(int code);

class CLASExport : public CPropertySheet {
    DECLARE_DYNAMIC(CLASExport)
public:
    CLASExport(CPlotixDoc& doc, bool selectedOnly);

    void SetFileName(const CString& path) { m_strFileName = path; }
    // Proposes the depth range, shows the sheet (Curve Info first) and, on
    // OK, writes the file. IDOK only when the file was written.
    INT_PTR DoModal();

    // The depth axis and range proposed from the exported objects.
    void InitDepthRange();
    // Writes the file from the pages' members; false after a reported error.
    bool WriteFile();

    CLASWellInfo m_WellInfo;
    CLASCurvInfo m_CurvInfo;
    CDisplayList* m_pDispList;
    CString m_strFileName;
    bool m_bSelectedOnly;

private:
    bool WriteCurveSections(vtlas::CLasWriter& writer);
    void AddDepthCurve(vtlas::CLasSection& data, const vtlas::CLasParameter& header) const;
    void AddDataCurve(vtlas::CLasSection& data, const CDrawObject& line, const vtlas::CLasParameter& header) const;

    CPlotixDoc& m_Doc;
};
