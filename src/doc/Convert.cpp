/*
 * Turns the streams of a Plotix 1.0 compound file into the calibration, limits and drawing objects
 * of a document. Convert runs ReadSettings first, because its counts, axis flags and limits steer
 * what follows, then ReadCalibration and ReadObjects. Objects gather with their labels in m_pList
 * and move to the document only once the limits have passed their checks and the transforms are
 * set. A reader ends the conversion by returning false; damaged records go through Refuse, which
 * stores and logs the reason. ReadCalibrationPoints uses the settings and point readers alone.
 */
#include "Convert.h"

#include "CompoundFile.h"
#include "DocSettings.h"
#include "PlotixDoc.h"
#include "ProjectLimits.h"

#include "objects/DrawMarkLabel.h"
#include "objects/DrawMarker.h"
#include "objects/DrawPgonLabel.h"
#include "objects/DrawPlineLabel.h"
#include "objects/DrawPolygon.h"
#include "objects/DrawPolyline.h"

#include <commonlib/Logger.h>
#include <mfc/Format.h>
#include <mfcwnd/WaitCursor.h>
#include <plotix_err/ErrorReporter.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Record sizes in bytes. They are 64-bit so that size times index cannot overflow: 180 times the
// largest 32-bit index still fits, and Has can then judge the offset.
constexpr std::int64_t kSettingsFixedSize = 128;
constexpr std::int64_t kCalibRecordSize = 48;
constexpr std::int64_t kObjectRecordSize = 180;
constexpr std::int64_t kVertexRecordSize = 20;
constexpr std::int64_t kSymbolRecordSize = 12;
constexpr std::int64_t kLineRecordSize = 44;
constexpr std::int64_t kPolygonRecordSize = 20;

CString Source() { return plotix_err::SourceName(__FILE__); }

}  // namespace

// One whole stream of the root storage with checked little-endian reads.
struct CConvert::Stream {
    const char* name = "";
    std::vector<std::uint8_t> bytes;

    std::int64_t Size() const { return static_cast<std::int64_t>(bytes.size()); }
    // Whether n bytes lie at `at`.
    bool Has(std::int64_t at, std::int64_t n) const { return at >= 0 && n >= 0 && at <= Size() && n <= Size() - at; }
    // Get checks nothing itself: the caller must have tested the range, with Has or, as
    // ReadSettings does, by the stream's size. memcpy is needed because fields can start at
    // unaligned offsets such as 69.
    template <typename T>
    T Get(std::int64_t at) const
    {
        T v{};
        std::memcpy(&v, bytes.data() + at, sizeof v);
        return v;
    }
    // An 8-bit text field: up to its first NUL or its width.
    CString Text(std::int64_t at, std::size_t width) const
    {
        // The search ends at the field's width, so a full field needs no NUL: 24 letters in a
        // 24-byte field all come back.
        const char* begin = reinterpret_cast<const char*>(bytes.data() + at);
        const void* nul = std::memchr(begin, 0, width);
        const std::size_t n = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - begin) : width;
        return CString(mfc::FromCp1252(std::string_view(begin, n)));
    }
};

CConvert::CConvert() = default;

CConvert::CConvert(CPlotixDoc* pDoc, const compound::CStorage* pStg) : m_pDoc(pDoc), m_pStg(pStg)
{
    Passert(pDoc);
    Passert(pStg);
    // This list holds the objects until the conversion can hand them to the document. Of the
    // default text attributes loaded next, ReadSettings later replaces size, bold and italic.
    m_pList = std::make_unique<CDisplayList>();
    GetDocSettings().LoadDefaultTextAttr(m_labelAttr);
}

CConvert::~CConvert() = default;

bool CConvert::Refuse(const CString& why)
{
    m_failure = why;
    shr::g_Logger.SendVA(shr::LOG_WARNING, u"Converting the Plotix 1.0 project failed: %s", why);
    return false;
}

bool CConvert::OpenStream(const char* name, Stream& out) const
{
    // The name is kept for the messages about records past the end. A missing stream gives plain
    // false, with no reason stored here.
    out.name = name;
    out.bytes.clear();
    // A stream cannot be longer than the storage it sits in.
    return m_pStg && m_pStg->HasStream(name) &&
           m_pStg->ReadStream(name, out.bytes, std::numeric_limits<std::uint32_t>::max());
}

// ---------------------------------------------------------------------------
// The conversion

bool CConvert::Convert()
{
    // The order is fixed: ReadSettings supplies the point count, the object count, the label
    // attributes and the logarithmic flags that the other two use.
    if (!ReadSettings() || !ReadCalibration() || !ReadObjects()) return false;

    // The raw limits are checked together with the logarithmic flags before log10 touches them,
    // since a limit of zero or less has no logarithm.
    CString reason;
    if (!AreLimitsUsable(m_xmin, m_xmax, m_ymin, m_ymax, m_xUnits, m_yUnits, m_pDoc->GetLogPerInch(), m_xLog, m_yLog,
                         &reason))
        return Refuse(CString(u"its limits cannot be used: ") + reason);
    // The limits become exponents of ten, and the units per inch change by the same ratio so that
    // the drawn length stays. Limits 1 to 1000 start with 99.9 units per inch; as 0 to 3 they get
    // 99.9 * 3 / 999 = 0.3, which is again ten inches.
    if (m_xLog) {
        const double oldWidth = m_xmax - m_xmin;
        m_xmin = std::log10(m_xmin);
        m_xmax = std::log10(m_xmax);
        m_xUnits *= (m_xmax - m_xmin) / oldWidth;
    }
    if (m_yLog) {
        const double oldHeight = m_ymax - m_ymin;
        m_ymin = std::log10(m_ymin);
        m_ymax = std::log10(m_ymax);
        m_yUnits *= (m_ymax - m_ymin) / oldHeight;
    }
    // The limits are logarithms by now, so both flags are false here; a negative limit such as
    // log10(0.1) = -1 is legitimate.
    if (!AreLimitsUsable(m_xmin, m_xmax, m_ymin, m_ymax, m_xUnits, m_yUnits, m_pDoc->GetLogPerInch(), false, false,
                         &reason))
        return Refuse(CString(u"its limits cannot be used: ") + reason);

    CPlotixDoc& doc = *m_pDoc;
    // Limits and units go in before RecalcTransforms, which gets nothing but the document to work
    // from; TransformAll below needs the resulting m_WorldToLog.
    doc.SetLimits(m_xmin, m_xmax, m_ymin, m_ymax);
    doc.m_XUnits = m_xUnits;
    doc.m_YUnits = m_yUnits;
    RecalcTransforms(doc);

    // Line widths follow the page's share of the limits.
    const CRect page = doc.GetPageRect();
    // The longer side of the limits decides the scale. A page 5000 wide for limits 10 wide gives r
    // = 500, and at 1000 logical units per inch the factor is 0.5.
    const double r = doc.GetLimitsWidth() > doc.GetLimitsHeight() ? page.Width() / doc.GetLimitsWidth()
                                                                  : page.Height() / doc.GetLimitsHeight();
    const double factor = std::fabs(r / doc.GetLogPerInch());
    {
        CWaitCursor wait;
        // Each object leaves m_pList before the document's list receives it, so it is in one list
        // at a time, and the loop ends when m_pList is empty.
        while (CDrawObject* obj = m_pList->GetFirstObject()) {
            obj->ScaleForImport(factor);
            obj->RecalcBounds();
            m_pList->RemoveObject(obj);
            doc.m_DispList.AddObjectToLayer(obj);
        }
    }
    // Real coordinates keep the legacy map values; logical ones become page positions.
    doc.m_DispList.TransformAll(doc.m_WorldToLog, true, true);
    return true;
}

bool CConvert::ReadSettings()
{
    Stream s;
    if (!OpenStream("Settings", s)) return false;
    if (s.Size() < kSettingsFixedSize)
        return Refuse(mfc::Format(u"its \"Settings\" stream holds %lld bytes, fewer than 128.",
                                  static_cast<long long>(s.Size())));
    // L is the length of a variable part inside the stream. Fields up to offset 44 lie before it,
    // and those from 69 on are shifted by it: in a stream of 140 bytes L is 12, and the object
    // count is read at 117.
    const std::int64_t L = s.Size() - kSettingsFixedSize;
    m_xmin = s.Get<double>(0);
    m_xmax = s.Get<double>(16);
    m_ymin = s.Get<double>(24);
    m_ymax = s.Get<double>(32);
    m_calibPointCount = s.Get<std::int16_t>(40);
    // A zero byte marks a logarithmic axis, any other value a linear one.
    m_xLog = s.Get<std::uint8_t>(43) == 0;
    m_yLog = s.Get<std::uint8_t>(44) == 0;
    m_labelAttr.m_size = static_cast<float>(s.Get<std::int32_t>(69 + L));
    m_labelAttr.SetBold(s.Get<std::int16_t>(73 + L) != 0);
    m_labelAttr.SetItalic(s.Get<std::int16_t>(75 + L) != 0);
    m_objectCount = s.Get<std::int32_t>(105 + L);
    // The drawing spans 10 inches along each axis.
    m_xUnits = std::fabs(m_xmax - m_xmin) / 10.0;
    m_yUnits = std::fabs(m_ymax - m_ymin) / 10.0;
    return true;
}

bool CConvert::ReadCalibPointRecords(CCalibrationObject& calib, int count)
{
    Stream s;
    if (!OpenStream("Calibration", s)) return false;
    for (int i = 0; i < count; ++i) {
        // The record at index 2 starts at byte 96. Of its 48 bytes the first 40 are used: a
        // 16-byte name, two 32-bit source coordinates and two doubles, which serve as both the
        // world and the calculated position.
        const std::int64_t at = kCalibRecordSize * i;
        if (!s.Has(at, kCalibRecordSize))
            return Refuse(mfc::Format(u"its \"Calibration\" stream ends before point %d of %d.", i + 1, count));
        CCalibPoint point;
        point.m_Id = s.Text(at, 16);
        point.m_Id.TrimRight(u' ');
        point.m_SrcX = s.Get<std::int32_t>(at + 16);
        point.m_SrcY = s.Get<std::int32_t>(at + 20);
        point.m_WorldX = point.m_CalcX = s.Get<double>(at + 24);
        point.m_WorldY = point.m_CalcY = s.Get<double>(at + 32);
        point.m_InUse = true;
        calib.SetPoint(i, point);
    }
    calib.SetNumPoints(count);
    calib.m_WarpMethod = CCalibrationObject::kDefaultWarpMethod;
    return true;
}

bool CConvert::ReadCalibration()
{
    // The unique_ptr frees the calibration when its points cannot be read; release at the end
    // hands it to the document.
    auto calib = std::make_unique<CCalibrationObject>();
    if (!ReadCalibPointRecords(*calib, m_calibPointCount)) return false;
    calib->m_XAxisType = m_xLog ? AXIS_LOGARITHMIC : AXIS_LINEAR;
    calib->m_YAxisType = m_yLog ? AXIS_LOGARITHMIC : AXIS_LINEAR;
    calib->SetCalibUnits(0);
    calib->m_UseCoordSys = 0;
    calib->GetProjCalib().m_ProjType = 1;
    // Calibrated as a stored project would open.
    if (m_calibPointCount >= 3) calib->BuildGeoRef(calib->m_WarpMethod, false);
    m_pDoc->PushTabCalib(calib.release());
    return true;
}

// Needs no document, since neither reader it calls touches m_pDoc. Unreadable data warns and gives
// false, while a readable project without points warns and gives true.
bool CConvert::ReadCalibrationPoints(const compound::CStorage* pStgRoot, CCalibrationObject* pCalObj)
{
    Passert(pStgRoot);
    Passert(pCalObj);
    m_pStg = pStgRoot;
    const auto warn = [] {
        plotix_err::CErrorReporter::Instance().WarnMsg(plotix_err::CErrorReporter::STYLE_WARNING,
                                                       u"The current project contains no calibration points.", nullptr,
                                                       Source(), __LINE__);
    };
    if (!ReadSettings() || !ReadCalibPointRecords(*pCalObj, m_calibPointCount)) {
        warn();
        return false;
    }
    if (m_calibPointCount <= 0) warn();
    return true;
}

// ---------------------------------------------------------------------------
// Objects

bool CConvert::ReadObjects()
{
    // All five streams must be present, even when the project has no object of some kind, and they
    // are loaded before the first object is made.
    Stream group, vertices, symbols, lines, polygons;
    for (auto [name, stream] : {std::pair{"ObjectGroup", &group}, {"VertStorage", &vertices},
                                {"SymbolData", &symbols}, {"PolylineData", &lines}, {"PolygonData", &polygons}})
        if (!OpenStream(name, *stream)) return false;

    CDataListManager& fields = m_pDoc->m_DataListMgr;
    m_pDoc->EnsureLayer();
    const BYTE layer = static_cast<BYTE>(m_pDoc->GetCurrentLayerId());
    std::vector<DPoint2> pts;
    for (int i = 0; i < m_objectCount; ++i) {
        const std::int64_t at = kObjectRecordSize * i;
        if (!group.Has(at, kObjectRecordSize))
            return Refuse(mfc::Format(u"\"Settings\" counts %d objects, but \"ObjectGroup\" ends at record %d.",
                                      m_objectCount, i));
        const int kind = group.Get<std::int32_t>(at);
        // This is an index into the stream of the object's kind, not into "ObjectGroup". The four
        // texts that follow end at byte 176 of the 180, and the first of them is also the label's
        // text.
        const int record = group.Get<std::int32_t>(at + 4);
        const int position = group.Get<std::int32_t>(at + 24);
        const CString texts[4] = {group.Text(at + 28, 24), group.Text(at + 52, 24), group.Text(at + 76, 50),
                                  group.Text(at + 126, 50)};
        pts.clear();
        // Vertices are read before the kind is looked at, so that the shared cursor also moves
        // past those of unsupported objects. Skipping an object without vertices protects the
        // front() and back() calls below.
        if (!ReadVertices(i, vertices, pts)) return false;
        if (pts.empty()) continue;

        CDrawObject* made = nullptr;
        switch (kind) {
        case 1: {
            if (!ReadSymbolRecord(symbols, record)) return false;
            // A symbol stands at its first vertex; further ones are read but not used.
            auto* marker = new CDrawMarker(pts.front(), pts.front(), m_marker, layer);
            m_pList->AddObjectToLayer(marker);
            AddSymbolLabel(*marker, position, texts[0]);
            made = marker;
            break;
        }
        case 2: {
            if (!ReadLineRecord(lines, record)) return false;
            CArray<DPoint2> array;
            array.vec() = pts;
            auto* line = CDrawPolyline::CDrawPolylineSameCoords(&array, m_line, layer);
            line->SetCachedEndPoint(true, pts.front());
            line->SetCachedEndPoint(false, pts.back());
            m_pList->AddObjectToLayer(line);
            AddPolylineLabel(*line, position, texts[0]);
            made = line;
            break;
        }
        case 3: {
            if (!ReadPolygonRecord(polygons, record)) return false;
            CArray<DPoint2> array;
            array.vec() = pts;
            // Repeating the first vertex closes the ring: a triangle stored as three vertices
            // becomes four points.
            array.vec().push_back(pts.front());
            auto* polygon = CDrawPolygon::CDrawPolygonSameCoords(&array, m_line, m_fill, layer);
            m_pList->AddObjectToLayer(polygon);
            AddPolygonLabel(*polygon, position, texts[0]);
            made = polygon;
            break;
        }
        default: break;
        }
        // A record of another kind makes no object and does not end the conversion.
        if (!made) continue;
        const int primary = fields.GetPrimaryIdField();
        // A primary field of -1 must not become 0 by adding one, or the second text would land in
        // the first field. Targets outside the existing fields are passed over.
        const int targets[4] = {primary, primary < 0 ? -1 : primary + 1, fields.GetPolygonLeftField(),
                                fields.GetPolygonRightField()};
        for (int k = 0; k < 4; ++k)
            if (targets[k] >= 0 && targets[k] < fields.GetFieldCount()) made->SetAttribute(targets[k], texts[k]);
        made->RecalcMeasures();
    }
    return true;
}

bool CConvert::ReadVertices(int record, const Stream& s, std::vector<DPoint2>& out)
{
    // m_vertexOffset carries over between calls, so the stream must list its vertices in the order
    // of the object records. With owners 0, 0, 1 the call for record 0 takes two and stops at byte
    // 40, where the call for record 1 goes on.
    while (m_vertexOffset < s.Size()) {
        if (!s.Has(m_vertexOffset, kVertexRecordSize))
            return Refuse(u"its \"VertStorage\" stream ends inside a vertex.");
        if (s.Get<std::int32_t>(m_vertexOffset) != record) break;
        out.emplace_back(s.Get<double>(m_vertexOffset + 4), s.Get<double>(m_vertexOffset + 12));
        m_vertexOffset += kVertexRecordSize;
    }
    return true;
}

namespace {

CString PastTheEnd(const char* stream, int record)
{
    return mfc::Format(u"record %d of \"%s\" lies past the end of that stream.", record, stream);
}

}  // namespace

bool CConvert::ReadSymbolRecord(const Stream& s, int record)
{
    // A negative record gives a negative offset, which Has refuses just like one past the end. The
    // line and polygon readers rely on the same test.
    const std::int64_t at = kSymbolRecordSize * record;
    if (!s.Has(at, kSymbolRecordSize)) return Refuse(PastTheEnd(s.name, record));
    m_marker.m_code = SymbolIndexToCharCode(s.Get<std::int32_t>(at));
    m_marker.m_size = s.Get<std::int32_t>(at + 4);
    m_marker.m_fillColor = s.Get<std::uint32_t>(at + 8);
    m_marker.m_style = 0;
    return true;
}

void CConvert::ApplyLineKind(int kind)
{
    // Kinds 0 to 5 become the style itself with width 0; kinds 6 to 9 become style 0 with widths
    // 10, 20, 30 and 40. For another kind m_line keeps the width and style it already has.
    if (kind >= 0 && kind <= 5) {
        m_line.m_width = 0;
        m_line.m_style = kind;
    } else if (kind >= 6 && kind <= 9) {
        m_line.m_width = (kind - 5) * 10;
        m_line.m_style = 0;
    }
}

bool CConvert::ReadLineRecord(const Stream& s, int record)
{
    const std::int64_t at = kLineRecordSize * record;
    if (!s.Has(at, kLineRecordSize)) return Refuse(PastTheEnd(s.name, record));
    m_line.m_color = s.Get<std::uint32_t>(at + 8);
    ApplyLineKind(s.Get<std::int32_t>(at));
    return true;
}

bool CConvert::ReadPolygonRecord(const Stream& s, int record)
{
    const std::int64_t at = kPolygonRecordSize * record;
    if (!s.Has(at, kPolygonRecordSize)) return Refuse(PastTheEnd(s.name, record));
    // The width has to be set before ApplyLineKind, which replaces it for kinds 0 to 9; the
    // record's own width stays only with another kind.
    m_line.m_width = s.Get<std::int32_t>(at + 4);
    m_line.m_color = s.Get<std::uint32_t>(at + 8);
    ApplyLineKind(s.Get<std::int32_t>(at));
    const int fill = s.Get<std::int32_t>(at + 12);
    // Stored fills 0 to 6 move up by one, so 3 becomes pattern 4, and 7 becomes pattern 0. With
    // another value the pattern index stays as it was.
    if (fill >= 0 && fill <= 6)
        m_fill.m_patternIndex = fill + 1;
    else if (fill == 7)
        m_fill.m_patternIndex = 0;
    m_fill.m_fgColor = s.Get<std::uint32_t>(at + 16);
    m_fill.m_fillType = 0;
    return true;
}

// ---------------------------------------------------------------------------
// Labels

void CConvert::AddAnchoredLabel(CDrawObject& obj, int position, CString text, bool symbol)
{
    // This trim comes before the test for empty text, so a symbol whose text is all blanks gets no
    // label.
    if (symbol) text.TrimLeft(u' ');
    if (!text.IsEmpty()) {
        static const LONG kAlign[] = {0x204, 0x203, 0x304, 0x104, 0x201};
        // The range test must stay ahead of the kAlign lookup, because the position comes straight
        // from the file.
        if (position < LabelCentre || position > LabelBelow) return;
        text.TrimRight(u' ');
        m_labelAttr.m_align = kAlign[position];
        const DPoint2 anchor = obj.GetAnchor(m_labelAttr.m_align);
        const BYTE layer = static_cast<BYTE>(m_pDoc->GetCurrentLayerId());
        CDrawObject* label = symbol ? static_cast<CDrawObject*>(
                                          new CDrawMarkLabel(anchor, anchor, m_labelAttr, 0, text, layer, 0.0))
                                    : new CDrawPgonLabel(anchor, anchor, m_labelAttr, 0, text, layer, 0.0);
        obj.GetLabels().AddTail(label);
    }
    if (symbol) obj.UpdateLabels();
    // The bounds are computed last, once the label is in the object's list.
    obj.RecalcBounds();
}

void CConvert::AddSymbolLabel(CDrawObject& obj, int position, CString text)
{
    AddAnchoredLabel(obj, position, std::move(text), true);
}

void CConvert::AddPolygonLabel(CDrawObject& obj, int position, CString text)
{
    AddAnchoredLabel(obj, position, std::move(text), false);
}

void CConvert::AddPolylineLabel(CDrawPolyline& line, int position, CString text)
{
    using Label = plotix_ui::CDrawPlineLabel;
    // An unknown position keeps this left placement and logs a warning, so the line still gets its
    // label; AddAnchoredLabel makes none in that case.
    int place = Label::ExtLeft;
    switch (position) {
    case LabelCentre: place = Label::ExtCenter; break;
    case LabelAbove: place = Label::ExtTop; break;
    case LabelLeft: place = Label::ExtLeft; break;
    case LabelRight: place = Label::ExtRight; break;
    case LabelBelow: place = Label::ExtBottom; break;
    default:
        shr::g_Logger.SendVA(shr::LOG_WARNING,
                             u"Converting CreatePolylineLabel position type (%d) unknown, setting to left.", position);
        break;
    }
    if (!text.IsEmpty()) {
        text.TrimRight(u' ');
        // The label starts at the origin and is placed in two steps: first the side is chosen,
        // then the line itself is given.
        auto* label = new Label(DPoint2(0, 0), DPoint2(0, 0), m_labelAttr, 0, text, 0.0,
                                static_cast<BYTE>(m_pDoc->GetCurrentLayerId()));
        label->PlaceFromExtents(place);
        label->PlaceOnPolyline(line);
        line.GetLabels().AddTail(label);
    }
    line.RecalcBounds();
}
