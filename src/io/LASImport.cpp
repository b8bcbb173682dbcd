/*
 * Turns the curves of a well log into polylines of (value, depth) and appends them to a display
 * list. Import validates and opens the file, finds the log data, its curve definitions and the
 * well headers, and settles the NULL value and the depth curve before anything in the project
 * changes. The remaining curves then go one by one through number recovery, NULL filtering and
 * AddCurvePolyline, which attaches the header texts. The extents are a member that keeps growing
 * over the curves. A failed check ends Import with false or a raised warning, while unreadable
 * values of single curves are gathered into one message at the end.
 */
#include "LASImport.h"

#include "IoModule.h"

#include "doc/PlotixDoc.h"
#include "doc/undo/Undo.h"
#include "doc/undo/UndoDocState.h"
#include "objects/DrawPolyline.h"

#include <commonlib/Logger.h>
#include <mfcwnd/WaitCursor.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_err/Messages.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// The line comes in as a parameter because __LINE__ written in here would give the same place for
// every report; callers pass their own.
void LasImportError(const CString& message, int line)
{
    plotix_err::CErrorReporter::Instance().ErrorMsg(message, kIoModule, plotix_err::SourceName(__FILE__), line);
}

// A NULL value text as a finite number in the C locale; in a file of
// decimal commas also with its one comma as the decimal mark.
bool ParseNullValue(const std::string& text, double& value, bool decimalComma)
{
    // A view is trimmed instead of a copy, so the text of a large curve is not duplicated for each
    // sample.
    std::string_view s(text);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    // std::from_chars accepts a minus sign but no plus, so "+5" would fail without this.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    // Declared outside the branch because s may point into it until the parsing is done.
    std::string dotted;
    // With decimal commas "-999,25" is read as -999.25. A text with two commas, or with a comma
    // and a point, is left as it is; from_chars then stops at the comma and the text is refused.
    if (decimalComma && std::count(s.begin(), s.end(), ',') == 1 && s.find('.') == std::string_view::npos) {
        dotted = std::string(s);
        dotted[dotted.find(',')] = '.';
        s = dotted;
    }
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The parse must reach the end of the text, so "12abc" is no number, and isfinite refuses
    // "nan" and "inf", which from_chars would accept. The output is written on success alone;
    // Import relies on this to keep its default NULL value.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// Whether a curve that is no numeric curve still holds numbers: one meant
// to be numeric, which is not left out without a word.
bool HoldsNumbers(const vtlas::CLasCurve& curve)
{
    double v = 0;
    // The comma is allowed here whatever the file's decimal mark, so a curve holding nothing but
    // values like "123,420" still counts as meant to be numeric. One such text is enough; a curve
    // without texts gives false.
    for (const std::string& t : curve.m_Texts)
        if (ParseNullValue(t, v, true)) return true;
    return false;
}

// The shortest text of a number.
CString NumberText(double v)
{
    char buf[32];
    // to_chars gives the shortest digits that read back as the same double, without regard to the
    // locale, and 32 characters are enough for any double. It writes no terminating zero, hence
    // the string built from the range up to r.ptr.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return CString::FromUtf8(std::string(buf, r.ptr));
}

// The samples of a curve that the reader holds as texts, as numbers where
// they are numbers (in the file's decimal mark) and NaN where they are
// not; the indexes of those are added to `unread`.
std::vector<double> ReadTextCurve(const vtlas::CLasCurve& curve, bool decimalComma, std::vector<std::size_t>& unread)
{
    std::vector<double> values;
    values.reserve(curve.m_Texts.size());
    for (std::size_t k = 0; k < curve.m_Texts.size(); ++k) {
        double v = 0;
        if (!ParseNullValue(curve.m_Texts[k], v, decimalComma)) {
            // The NaN keeps the place of the sample, so that entry k still belongs to row k of the
            // depth curve. Import skips it later as a missing value.
            v = std::numeric_limits<double>::quiet_NaN();
            unread.push_back(k);
        }
        values.push_back(v);
    }
    return values;
}

// Compares without regard to case, so "Null" and "null" match too. The cast to unsigned char is
// needed because toupper is undefined for the negative char values that non-ASCII bytes may have.
bool IsNull(const std::string& mnemonic)
{
    std::string upper = mnemonic;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper == "NULL";
}

}  // namespace

// Bogus extents mark that no sample has been accepted yet; the first one sets all four sides
// instead of being merged with zeros.
CLASImport::CLASImport(CPlotixDoc& doc) : m_Doc(doc) { m_Extents.SetBogus(); }

CLASImport::~CLASImport() { m_Reader.Close(); }

// Maps several codes to one message: trouble with reading or resources gives the invalid entry
// text, trouble with the content the invalid format text. A code not listed is shown by its
// number.
void CLASImport::ReportOpenError(int code)
{
    switch (code) {
    case vtlas::LAS_OK:
    case vtlas::LAS_USER_ABORT: return;
    case vtlas::LAS_FILE_IO:
    case vtlas::LAS_OUT_OF_MEMORY:
    case vtlas::LAS_NOT_READY:
    case vtlas::LAS_BAD_PARAMETER:
    case vtlas::LAS_OTHER_ERROR: LasImportError(plotix_err::FmtMsg(plotix_err::MSG_LAS_INVALID_ENTRY), __LINE__); return;
    case vtlas::LAS_INVALID_FILE:
    case vtlas::LAS_NOT_PRESENT: LasImportError(plotix_err::FmtMsg(plotix_err::MSG_LAS_INVALID_FORMAT), __LINE__); return;
    default: LasImportError(plotix_err::FmtMsg(u"LAS Import, unknown result code %d", code), __LINE__); return;
    }
}

// Swaps the project's data fields for the four that AddCurvePolyline fills by position, so the
// order of the names here must match the attribute indexes there. A null undo means the change is
// not recorded.
void CLASImport::ReplaceFields(CUndo* undo)
{
    CDataListManager& fields = m_Doc.m_DataListMgr;
    // The record is made from the list before the removal starts, while the old fields are still
    // there.
    if (undo) undo->AddRecord(new CUndoDataListManager(fields));
    while (fields.GetFieldCount() > 0) fields.RemoveField(0);
    for (const char16_t* name : {u"CURVE_NAME", u"CURVE_UNIT", u"CURVE_DESC", u"CURVE_FILE"})
        fields.AddField({CString(name), 1});
}

// Runs in two phases: checks that can fail, then the building of polylines. It returns true even
// if no curve gave a polyline, so a caller that needs one has to look at the list.
bool CLASImport::Import(const CString& path, CDisplayList* list, CUndo* undo)
{
    CWaitCursor wait;
    const std::string file = path.ToUtf8();
    if (!vtlas::CLasReader::IsValidFile(file)) {
        // a file in an encoding the reader does not know looks like no LAS file at all
        if (const char* encoding = vtlas::CLasReader::UnsupportedEncoding(file)) {
            LasImportError(plotix_err::FmtMsg(u"The LAS file is written in %s, an encoding that is not supported.",
                                     CString::FromUtf8(encoding)),
                  __LINE__);
            return false;
        }
        LasImportError(plotix_err::FmtMsg(plotix_err::MSG_LAS_VERSION_UNSUPPORTED), __LINE__);
        return false;
    }
    // The reader's own text and line number go to the log, as the message shown to the user is a
    // general one chosen by the result code.
    if (const vtlas::ELASFILEERROR rc = m_Reader.Open(file); rc != vtlas::LAS_OK) {
        if (!m_Reader.GetErrorText().empty())
            shr::g_Logger.SendVA(shr::LOG_ERROR, u"LAS file '%s', line %d: %s", path,
                                 static_cast<int>(m_Reader.GetErrorLine()), CString::FromUtf8(m_Reader.GetErrorText()));
        ReportOpenError(rc);
        return false;
    }

    // The log data section: the first data section of content type 16.
    std::vector<vtlas::CLasString> names;
    m_Reader.GetSectionNames(vtlas::LAS_SECTION_DATA, names);
    vtlas::CLasSection data;
    bool found = false;
    for (const vtlas::CLasString& name : names) {
        // Each pass reads into the same section object, and the break leaves the matching one in
        // it for the rest of the method.
        if (m_Reader.GetSection(name, data) == vtlas::LAS_OK && data.m_ContentType == vtlas::LAS_CONTENT_LOG_DATA) {
            found = true;
            break;
        }
    }
    if (!found) {
        LasImportError(plotix_err::FmtMsg(plotix_err::MSG_LAS_INVALID_ENTRY), __LINE__);
        return false;
    }
    if (data.m_Curves.empty()) {
        LasImportError(plotix_err::FmtMsg(plotix_err::MSG_LAS_NO_CURVE_SECTION), __LINE__);
        return false;
    }
    // Read just to make sure that the curves are defined; the names and units used later come from
    // the header held by each curve.
    vtlas::CLasSection definitions;
    if (m_Reader.GetSection(data.m_strAssociated, definitions) != vtlas::LAS_OK || definitions.m_Parameters.empty()) {
        LasImportError(plotix_err::FmtMsg(plotix_err::MSG_LAS_NO_CURVE_SECTION), __LINE__);
        return false;
    }
    vtlas::CLasSection well;
    if (m_Reader.GetWellHeaders(well) != vtlas::LAS_OK) {
        LasImportError(plotix_err::FmtMsg(plotix_err::MSG_LAS_NO_CURVE_SECTION), __LINE__);
        return false;
    }

    // The default also stays when the entry is not a number, which is logged but does not stop the
    // import. If several NULL entries can be read, the last one counts.
    double nullValue = kDefaultNullValue;
    for (const vtlas::CLasParameter& entry : well.m_Parameters) {
        if (!IsNull(entry.m_strMnemonic)) continue;
        if (!ParseNullValue(entry.m_strValue, nullValue, m_Reader.UsesDecimalComma()))
            shr::g_Logger.SendVA(shr::LOG_ERROR, u"Could not parse LAS NULL value as a number '%s'",
                                 CString::FromUtf8(entry.m_strValue));
    }

    // The first curve supplies the depths of all the others, so the loop below can do nothing
    // without its numbers. Both warnings are raised as exceptions and leave the method here,
    // before fields or list have been touched.
    const vtlas::CLasCurve& index = data.m_Curves.front();
    if (index.size() < 2)
        plotix_err::CErrorReporter::Instance().ThrowWarn(u"Imported LAS file doesn't have any rows!", kIoModule,
                                                         plotix_err::SourceName(__FILE__), __LINE__);
    if (!index.m_bNumeric)
        plotix_err::CErrorReporter::Instance().ThrowWarn(u"Imported LAS file's first row is not numeric.!", kIoModule,
                                                         plotix_err::SourceName(__FILE__), __LINE__);

    // The file is checked: only now may the fields of an empty project change.
    if (m_Doc.m_DispList.IsEmpty()) ReplaceFields(undo);

    std::vector<DPoint2> vertices;
    CString refused;  // the curves of numbers left out because most of their values are none
    CString missing;  // the samples of the curves kept that are read as missing
    // Starts at 1 because curve 0 is the depth curve.
    for (std::size_t j = 1; j < data.m_Curves.size(); ++j) {
        const vtlas::CLasCurve& curve = data.m_Curves[j];
        const CString mnemonic = CString::FromUtf8(curve.m_Header.m_strMnemonic);
        // Points either at the reader's numbers or at the recovered ones in `read`, which is
        // declared at this level so that it outlives the branch that fills it.
        const std::vector<double>* values = &curve.m_Values;
        std::vector<double> read;
        if (!curve.m_bNumeric) {
            // A curve of numbers of which a few are none (a value written
            // "123,420" among decimal points) keeps its numbers, the others
            // missing; a curve mostly of texts is left out.
            if (!HoldsNumbers(curve)) continue;
            std::vector<std::size_t> unread;
            read = ReadTextCurve(curve, m_Reader.UsesDecimalComma(), unread);
            // Exactly half may be unreadable: of 10 samples 5 give 10 > 10, which is false, and
            // the curve is kept; 6 give 12 > 10 and it is left out.
            if (unread.size() * 2 > read.size()) {
                if (!refused.IsEmpty()) refused += u", ";
                refused += mnemonic;
                continue;
            }
            const std::size_t k = unread.front();
            // A curve can have more rows than the depth curve, and such a row has no depth to
            // show.
            const CString depth = index.m_bNumeric && k < index.m_Values.size() ? NumberText(index.m_Values[k])
                                                                                 : CString(u"unknown");
            const CString text = CString::FromUtf8(curve.m_Texts[k]);
            if (!missing.IsEmpty()) missing += u"\n";
            if (unread.size() == 1)
                missing += plotix_err::FmtMsg(
                    u"LAS curve '%s': the value '%s' in data row %d (depth %s) is not a number and is read as missing.",
                    mnemonic, text, static_cast<int>(k + 1), depth);
            else
                missing += plotix_err::FmtMsg(u"LAS curve '%s': %d values are not numbers and are read as missing, "
                                              u"the first '%s' in data row %d (depth %s).",
                                              mnemonic, static_cast<int>(unread.size()), text, static_cast<int>(k + 1),
                                              depth);
            values = &read;
        }
        vertices.clear();
        // Rows beyond the shorter of the two curves have no partner and are ignored.
        const std::size_t samples = std::min(index.size(), values->size());
        for (std::size_t k = 0; k < samples; ++k) {
            const double value = (*values)[k];
            const double depth = index.m_Values[k];
            // The comparison is exact, which works when sample and NULL entry are written with the
            // same number. A skipped row leaves no gap: with (3, 100), NULL at 101 and (5, 102)
            // the polyline runs straight from depth 100 to 102.
            if (std::isnan(value) || value == nullValue || depth == nullValue) continue;
            if (m_Extents.IsBogus()) {
                m_Extents.left = m_Extents.right = value;
                m_Extents.top = m_Extents.bottom = depth;
            } else {
                m_Extents.left = std::min(m_Extents.left, value);
                m_Extents.right = std::max(m_Extents.right, value);
                m_Extents.top = std::min(m_Extents.top, depth);
                m_Extents.bottom = std::max(m_Extents.bottom, depth);
            }
            vertices.emplace_back(value, depth);
        }
        // One vertex makes no line. This is only logged, not added to the message shown at the
        // end.
        if (vertices.size() < 2) {
            shr::g_Logger.SendVA(shr::LOG_WARNING, u"LAS curve '%s' has fewer than 2 samples and is left out", mnemonic);
            continue;
        }
        AddCurvePolyline(vertices, list, m_Doc.m_DataListMgr.GetFieldCount(), data, j, path);
    }
    // One message covers all curves, so a file with many bad values does not open a box for each.
    // The import still counts as done.
    if (!refused.IsEmpty() || !missing.IsEmpty()) {
        CString message;
        if (!refused.IsEmpty())
            message = plotix_err::FmtMsg(u"LAS curves left out because most of their values are not numbers: %s",
                                         refused);
        if (!missing.IsEmpty()) message += (message.IsEmpty() ? CString() : CString(u"\n")) + missing;
        shr::g_Logger.Send(shr::LOG_WARNING, message);
        plotix_err::CErrorReporter::Instance().WarnMsg(plotix_err::CErrorReporter::STYLE_WARNING, message, kIoModule,
                                                       plotix_err::SourceName(__FILE__), __LINE__);
    }
    return true;
}

void CLASImport::AddCurvePolyline(const std::vector<DPoint2>& vertices, CDisplayList* list, int fieldCount,
                                  const vtlas::CLasSection& data, std::size_t curve, const CString& path)
{
    const int n = static_cast<int>(vertices.size());
    CDrawPolyline* line = CDrawPolyline::CDrawPolylineFromArrays(vertices.data(), vertices.data(), n,
                                                                 m_Doc.GetDefaultLineAttr(),
                                                                 static_cast<BYTE>(m_Doc.GetCurrentLayerId()));
    list->AddTail(line);
    const vtlas::CLasParameter& header = data.m_Curves[curve].m_Header;
    // A project that already had objects keeps its own fields, perhaps fewer than four. The texts
    // go in by position whatever those fields are called; with two fields just mnemonic and unit
    // are stored.
    if (fieldCount > 0) line->SetAttribute(0, CString::FromUtf8(header.m_strMnemonic));
    if (fieldCount > 1) line->SetAttribute(1, CString::FromUtf8(header.m_strUnit));
    if (fieldCount > 2) line->SetAttribute(2, CString::FromUtf8(header.m_strDescription));
    if (fieldCount > 3) line->SetAttribute(3, path);
}
