/*
 * Exports polylines as log curves to a LAS file, where each line becomes a column of values
 * sampled at one common set of depths. DoModal proposes a depth range from the extents of the
 * objects, shows the pages and, after OK, calls WriteFile. WriteFile collects the well entries,
 * the comments if there are some and, through WriteCurveSections, the curve definitions and data
 * in one writer, and writes the file last. The depth curve must be the first in the data section,
 * because AddDataCurve takes the depths for each line from there.
 */
#include "LASExport.h"

#include "IoExport.h"
#include "IoModule.h"

#include "doc/PlotixDoc.h"
#include "objects/DisplayList.h"
#include "objects/DrawPolyline.h"

#include <mfc/Format.h>
#include <mfcwnd/WaitCursor.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_err/Messages.h>

#include <algorithm>
#include <cmath>

namespace {

// The tolerance of the last depth of a range.
constexpr double kDepthTolerance = 1e-5;

void LasExportError(const CString& message, int line)
{
    plotix_err::CErrorReporter::Instance().ErrorMsg(message, kIoModule, plotix_err::SourceName(__FILE__), line);
}

// The writer takes narrow strings, so the texts and the file name alike reach it as UTF-8.
std::string Narrow(const CString& s) { return s.ToUtf8(); }

// The format prints six decimals: 0.5 becomes "0.500000".
std::string Fixed(double v) { return CString(mfc::Format(u"%lf", v)).ToUtf8(); }

vtlas::CLasParameter Entry(const std::string& mnemonic, const std::string& unit, const std::string& value,
                           const std::string& description = std::string())
{
    return {mnemonic, unit, value, description, {}, {}};
}

// Replaces one character by one, so the length is kept: CleanLasName turns "Sand A.1" into
// "Sand_A_1", while CleanLasDescription leaves it alone.
CString Replace(const CString& text, const char16_t* chars)
{
    std::u16string s(text.GetString());
    for (char16_t& c : s)
        if (std::u16string_view(chars).find(c) != std::u16string_view::npos) c = u'_';
    return CString(s);
}

// The value at depth d on the segment from p to q (x the value, y the depth).
double ValueAt(const DPoint2& p, const DPoint2& q, double d)
{
    // The value is constant along such a segment, and the slope below would divide by zero.
    if (q.x == p.x) return q.x;
    const double m = (q.y - p.y) / (q.x - p.x);
    // A segment at a single depth can't be solved for its value, so its end point stands for it.
    if (m == 0) return q.x;
    // From (1, 0) to (3, 10) the slope is 5, so depth 5 gives 3 - 5 / 5 = 2. A depth outside the
    // segment is extrapolated: 15 gives 4.
    return q.x - (q.y - d) / m;
}

}  // namespace

// Widens a span to round limits with a round step. For 1003 to 1250 the span is 247 and its power
// of ten 100; steps of 5 and 10 would make 49.4 and 24.7 intervals, so 20 is taken and the range
// becomes 1000 to 1260.
LasDepthRange NiceDepthRange(double a, double b)
{
    const double c = std::fabs(b - a);
    // An empty, infinite or NaN span has no usable logarithm, so the limits go back untouched with
    // a step of 1.
    if (!(c > 2.220446049250313e-16) || !std::isfinite(c)) return {a, b, 1.0};
    const double d = std::pow(10.0, std::floor(std::log10(c)));
    double f = 1.0;
    for (double factor : {0.05, 0.1, 0.2, 0.4, 0.5, 1.0}) {
        if (c / (factor * d) < 22) {
            f = factor;
            break;
        }
    }
    const double e = f * d;
    // The upper limit always lies one step above the rounded-down value, even for an exact
    // multiple: 0 to 100 with step 5 ends at 105.
    const double low = std::floor(std::min(a, b) / e) * e, high = std::floor(std::max(a, b) / e) * e + e;
    return a <= b ? LasDepthRange{low, high, e} : LasDepthRange{high, low, e};
}

// Walks the depths and the segments together in one pass, which takes for granted that y runs one
// way along the line. Depths before the first or after the last vertex are extrapolated from the
// nearest segment. Fewer than two vertices, a step that is not positive or a limit that is not
// finite gives an empty result.
std::vector<double> ResampleAlongY(const std::vector<DPoint2>& vertices, double lower, double upper, double step,
                                   bool reverse)
{
    std::vector<double> values;
    const std::size_t n = vertices.size();
    if (n < 2 || !(step > 0) || !std::isfinite(lower) || !std::isfinite(upper)) return values;
    std::vector<DPoint2> v = vertices;
    if (v.front().y > v.back().y) std::reverse(v.begin(), v.end());
    double d = lower;
    for (std::size_t i = 1; i < n; ++i) {
        // A segment answers for the depths below its far end, and d carries on into the next one,
        // so no depth is sampled twice. The tolerance keeps the last depth when repeated adding
        // overshoots it: three steps of 0.1 come out slightly above 0.3.
        while (v[i].y > d && d <= upper + kDepthTolerance) {
            values.push_back(ValueAt(v[i - 1], v[i], d));
            d += step;
        }
    }
    // The test above is strict, so the depth of the last vertex itself is also left to this loop.
    while (d <= upper + kDepthTolerance) {
        values.push_back(ValueAt(v[n - 2], v[n - 1], d));
        d += step;
    }
    // The values were made from the lowest depth up; a descending depth column needs them the
    // other way round.
    if (reverse) std::reverse(values.begin(), values.end());
    return values;
}

// Swaps the coordinates so that x plays the depth, and leaves the rest to ResampleAlongY.
std::vector<double> ResampleAlongX(const std::vector<DPoint2>& vertices, double lower, double upper, double step,
                                   bool reverse)
{
    std::vector<DPoint2> swapped;
    swapped.reserve(vertices.size());
    for (const DPoint2& p : vertices) swapped.emplace_back(p.y, p.x);
    return ResampleAlongY(swapped, lower, upper, step, reverse);
}

// In a LAS header line the dot, blanks and colon separate mnemonic, unit, value and description,
// so a name that held one would be split in the wrong place.
CString CleanLasName(const CString& name) { return Replace(name, u" \t.:{}|"); }

// The description is the last part of its line, so blanks, dots and colons can stay in it.
CString CleanLasDescription(const CString& text) { return Replace(text, u"{}|"); }

// Codes without a case, LAS_OK among them, share the last text; ReportLasError therefore filters
// out success first.
CString LasResultText(int code)
{
    switch (code) {
    case vtlas::LAS_FILE_IO: return u"File I/O error";
    case vtlas::LAS_OUT_OF_MEMORY: return u"Out of memory";
    case vtlas::LAS_INVALID_FILE: return u"Invalid or corrupt - not a valid LAS file";
    case vtlas::LAS_UNSUPPORTED_VERSION: return u"Unsupported LAS file version";
    case vtlas::LAS_NOT_PRESENT: return u"Requested data not present";
    case vtlas::LAS_NOT_READY: return u"Not ready";
    case vtlas::LAS_BAD_PARAMETER: return u"Bad parameter";
    case vtlas::LAS_USER_ABORT: return u"User abort";
    case vtlas::LAS_DUPLICATE_NAME: return u"An object with the same name already exists";
    case vtlas::LAS_INVALID_NAME: return u"Invalid name specified for a section, parameter, or definition";
    default: return u"Other / unknown error";
    }
}

void ReportLasError(int code)
{
    if (code != vtlas::LAS_OK) LasExportError(plotix_err::FmtMsg(plotix_err::MSG_TEXT, LasResultText(code)), __LINE__);
}

IMPLEMENT_DYNAMIC(CLASExport, CPropertySheet)

CLASExport::CLASExport(CPlotixDoc& doc, bool selectedOnly)
    : CPropertySheet(u"LAS Export", nullptr, 1),
      m_pDispList(&doc.m_DispList),
      m_bSelectedOnly(selectedOnly),
      m_Doc(doc)
{
    // The order of adding numbers the tabs from 0, so the 1 given to the CPropertySheet
    // constructor opens the sheet on the curve page.
    AddPage(&m_WellInfo);
    AddPage(&m_CurvInfo);
    m_CurvInfo.SetDocument(&doc);
}

// Fills the curve page with a proposed start, end and step. A first line with even spacing lends
// its own vertex depths; otherwise NiceDepthRange rounds the extents.
void CLASExport::InitDepthRange()
{
    const DRect e = m_bSelectedOnly ? m_pDispList->GetSelectedRealPointExtents(true)
                                    : m_pDispList->GetRealPointExtents(true);
    // Without usable extents the page keeps the values it already has.
    if (e.IsBogus()) return;
    auto regular = [](const CDrawObject* obj, bool alongX, std::vector<DPoint2>& pts) {
        // A null object fails the cast first, so it is not dereferenced.
        if (!dynamic_cast<const CDrawPolyline*>(obj) || obj->GetPointCount() < 4) return false;
        const DPoint2* p = obj->GetRealPoints();
        pts.assign(p, p + obj->GetPointCount());
        const double d0 = alongX ? p[1].x - p[0].x : p[1].y - p[0].y;
        const double d1 = alongX ? p[2].x - p[1].x : p[2].y - p[1].y;
        // Only the first two gaps are compared, and exactly: depths starting 10, 10.5, 11 count as
        // regular and give a step of 0.5.
        return std::fabs(d0) == std::fabs(d1);
    };
    std::vector<DPoint2> pts;
    LasDepthRange range;
    // The longer side of the extents is taken as the depth axis; equal sides go to y.
    if (std::fabs(e.Width()) > std::fabs(e.Height())) {
        m_CurvInfo.m_bUseXAxisForDepth = 1;
        if (regular(m_pDispList->GetFirstObject(), true, pts))
            range = {pts.front().x, pts.back().x, std::fabs(pts[1].x - pts[0].x)};
        else
            range = NiceDepthRange(e.left, e.right);
    } else {
        m_CurvInfo.m_bUseXAxisForDepth = 0;
        if (regular(m_pDispList->GetFirstSelected(), false, pts))
            range = {pts.back().y, pts.front().y, std::fabs(pts[1].y - pts[0].y)};
        else
            range = NiceDepthRange(e.top, e.bottom);
    }
    m_CurvInfo.m_StartDepth = range.start;
    m_CurvInfo.m_EndDepth = range.stop;
    m_CurvInfo.m_Step = range.step;
}

// The range must be set before the sheet appears, since its pages show it. A failed write also
// returns IDCANCEL, so ExportToFile sees IDOK only when the file was written.
INT_PTR CLASExport::DoModal()
{
    InitDepthRange();
    if (GetExportPrompts().RunLasSheet(*this) != IDOK) return IDCANCEL;
    return WriteFile() ? IDOK : IDCANCEL;
}

bool CLASExport::WriteFile()
{
    if (m_strFileName.IsEmpty()) return false;
    const CLASCurvInfo& c = m_CurvInfo;
    const CLASWellInfo& w = m_WellInfo;
    vtlas::CLasWriter writer;
    if (writer.SetFormat(false, ' ') != vtlas::LAS_OK) {
        LasExportError(plotix_err::FmtMsg(plotix_err::MSG_LAS_CREATE_FAILED), __LINE__);
        return false;
    }
    const std::string units = Narrow(c.m_strDepthUnits);
    vtlas::CLasSection well;
    well.m_strName = "WELL";
    well.m_Parameters = {Entry("STRT", units, Fixed(c.m_StartDepth)), Entry("STOP", units, Fixed(c.m_EndDepth)),
                         Entry("STEP", units, Fixed(c.m_Step)),       Entry("NULL", units, Fixed(c.m_NullValue)),
                         Entry("COMP", "", Narrow(w.m_strCompany)),   Entry("WELL", "", Narrow(w.m_strWell)),
                         Entry("FLD", "", Narrow(w.m_strField)),      Entry("LOC", "", Narrow(w.m_strLocation)),
                         Entry("PROV", "", Narrow(w.m_strProvince)),  Entry("CTRY", "", Narrow(w.m_strCountry)),
                         Entry("STAT", "", Narrow(w.m_strState)),     Entry("CNTY", "", Narrow(w.m_strCounty)),
                         Entry("SRVC", "", Narrow(w.m_strService)),   Entry("DATE", "", Narrow(w.m_strDate)),
                         Entry("API", "", Narrow(w.m_strAPI)),        Entry("UWI", "", Narrow(w.m_strWellID)),
                         Entry("LAT", "", Narrow(w.m_strLatitude)),   Entry("LONG", "", Narrow(w.m_strLongitude)),
                         Entry("MISC1", "", Narrow(w.m_strMisc1)),    Entry("MISC2", "", Narrow(w.m_strMisc2)),
                         Entry("MISC3", "", Narrow(w.m_strMisc3)),    Entry("MISC4", "", Narrow(w.m_strMisc4))};
    if (writer.AddSection(well) != vtlas::LAS_OK) {
        LasExportError(plotix_err::FmtMsg(plotix_err::MSG_LAS_WELL_INFO_WRITE_FAILED), __LINE__);
        return false;
    }
    if (!c.m_strComments.IsEmpty()) {
        vtlas::CLasSection other;
        other.m_strName = "OTHER";
        other.m_Parameters = {Entry("OTHER", "", Narrow(c.m_strComments))};
        if (writer.AddSection(other) != vtlas::LAS_OK) {
            LasExportError(plotix_err::FmtMsg(plotix_err::MSG_LAS_OTHER_WRITE_FAILED), __LINE__);
            return false;
        }
    }
    // The function has already reported its own failure, so a second message is not needed.
    if (!WriteCurveSections(writer)) return false;
    // Validation comes before writing, so sections that do not pass leave the target file
    // untouched.
    vtlas::ELASFILEERROR rc = writer.Validate();
    if (rc == vtlas::LAS_OK) rc = writer.Write(Narrow(m_strFileName));
    ReportLasError(rc);
    return rc == vtlas::LAS_OK;
}

// Fills two sections side by side: each entry in the curve definitions has its column at the same
// position in the data, with the depth first. Both lists must therefore be extended together and
// in the same order.
bool CLASExport::WriteCurveSections(vtlas::CLasWriter& writer)
{
    CWaitCursor wait;
    const CLASCurvInfo& c = m_CurvInfo;
    vtlas::CLasSection data;
    data.m_strName = "A";
    data.m_Type = vtlas::LAS_SECTION_DATA;
    data.m_ContentType = vtlas::LAS_CONTENT_LOG_DATA;
    data.m_strAssociated = "CURVE";
    vtlas::CLasSection curves;
    curves.m_strName = "CURVE";
    curves.m_Type = vtlas::LAS_SECTION_PARAMETER;
    curves.m_ContentType = vtlas::LAS_CONTENT_LOG_DEFINITION;

    const vtlas::CLasParameter depth = Entry("DEPTH", Narrow(c.m_strDepthUnits), "", "Depth Data");
    curves.m_Parameters.push_back(depth);
    AddDepthCurve(data, depth);

    const CDataListManager& fields = m_Doc.m_DataListMgr;
    const int typeField = fields.FindField(c.m_strCurveType);
    const int unitField = fields.FindField(c.m_strCurveUnits);
    const int descField = fields.FindField(c.m_strCurveDesc);
    std::vector<const CDrawObject*> lines;
    m_pDispList->ForEachConst([&](const CDrawObject* obj) {
        if (dynamic_cast<const CDrawPolyline*>(obj) && (!m_bSelectedOnly || obj->IsSelected())) lines.push_back(obj);
    });
    int counter = 1;
    for (const CDrawObject* line : lines) {
        CString mnemonic = typeField >= 0 ? line->GetAttribute(typeField) : CString();
        // The counter also advances for lines that have a name, so the number is the line's
        // position: an unnamed line after one named GR becomes Curve2.
        if (mnemonic.IsEmpty()) mnemonic = CString(mfc::Format(u"Curve%i", counter));
        const CString unit = unitField >= 0 ? CleanLasName(line->GetAttribute(unitField)) : CString();
        const CString desc = descField >= 0 ? CleanLasDescription(line->GetAttribute(descField)) : CString();
        const vtlas::CLasParameter header = Entry(Narrow(CleanLasName(mnemonic)), Narrow(unit), "", Narrow(desc));
        curves.m_Parameters.push_back(header);
        AddDataCurve(data, *line, header);
        ++counter;
    }
    // The definitions go in before the data section, which refers to them by the name CURVE.
    vtlas::ELASFILEERROR rc = writer.AddSection(curves);
    if (rc == vtlas::LAS_OK) rc = writer.AddSection(data);
    ReportLasError(rc);
    return rc == vtlas::LAS_OK;
}

void CLASExport::AddDepthCurve(vtlas::CLasSection& data, const vtlas::CLasParameter& header) const
{
    const CLASCurvInfo& c = m_CurvInfo;
    vtlas::CLasCurve curve;
    curve.m_Header = header;
    // The page refuses a zero step and ranges of too many samples; a range
    // that was never checked is bounded the same way.
    const double count = c.m_Step != 0 ? (c.m_EndDepth - c.m_StartDepth) / c.m_Step : 0;
    // The quotient is negative when the step points away from the end depth: 100 to 50 by -0.5
    // gives 100 and is filled, by 0.5 it gives -100 and the curve stays empty. The data curves are
    // then empty too.
    if (std::isfinite(count) && count >= 0 && count <= CLASCurvInfo::kMaxSamples) {
        double d = c.m_StartDepth;
        if (c.m_EndDepth > c.m_StartDepth) {
            for (; d <= c.m_EndDepth + kDepthTolerance; d += c.m_Step) curve.m_Values.push_back(d);
        } else {
            for (; d >= c.m_EndDepth - kDepthTolerance; d += c.m_Step) curve.m_Values.push_back(d);
        }
    }
    data.m_Curves.push_back(std::move(curve));
}

// Samples the line at the depths of the first curve, so AddDepthCurve must have run on the same
// section.
void CLASExport::AddDataCurve(vtlas::CLasSection& data, const CDrawObject& line,
                              const vtlas::CLasParameter& header) const
{
    const std::vector<double>& depths = data.m_Curves.front().m_Values;
    vtlas::CLasCurve curve;
    curve.m_Header = header;
    if (!depths.empty()) {
        // The last depth really stored is used and not m_EndDepth, which the steps may not hit: 0
        // to 10 by 3 ends at 9. A descending column is then resampled upwards from a depth that is
        // in it.
        const double start = depths.front(), end = depths.back();
        const double step = std::fabs(m_CurvInfo.m_Step);
        const DPoint2* p = line.GetRealPoints();
        const std::vector<DPoint2> vertices(p, p + line.GetPointCount());
        const bool reverse = !(end > start);
        const double lower = reverse ? end : start, upper = reverse ? start : end;
        curve.m_Values = m_CurvInfo.m_bUseXAxisForDepth ? ResampleAlongX(vertices, lower, upper, step, reverse)
                                                        : ResampleAlongY(vertices, lower, upper, step, reverse);
    }
    // The push comes after the last use of depths, because growing the list may move the curve
    // that this reference points into.
    data.m_Curves.push_back(std::move(curve));
}
