/*
 * Lays out the lines of a graticule or grid and adds them to a document as polylines with labels,
 * end ticks and undo records. CheckOverlayOptions judges the settings without touching the
 * document; PrepareOverlayLayer then supplies an emptied layer, whose number BuildOverlayLines
 * needs. BuildOverlayLines computes all vertices in overlay units, hands them to the caller's
 * toWorld in one batch, and makes each polyline from the world points and their logical
 * counterparts. It does not repeat the checks, and its stepping relies on an increment that really
 * advances. Records are added here only when a CUndo is given.
 */
#include "Overlay.h"

#include "doc/DocHooks.h"
#include "doc/DocLayerList.h"
#include "doc/PlotixDoc.h"
#include "doc/Units.h"
#include "doc/undo/UndoDocState.h"
#include "doc/undo/UndoRecords.h"

#include "objects/DrawPlineLabel.h"
#include "objects/DrawPolyline.h"
#include "objects/Layer.h"

#include <plotix_err/MessageIds.h>
#include <plotix_err/Messages.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace plotix_grid {

Range NiceRange(double a, double b)
{
    const double r = std::fabs(b - a);
    // Equal ends would send zero to log10, so they come back unchanged with a step of 1.
    if (r <= DBL_EPSILON) return {a, b, 1.0};
    // d is the power of ten at or below the range, so r / d lies from 1 up to 10 and a factor of
    // 0.5 at the latest gives fewer than 22 steps.
    const double d = std::pow(10.0, std::floor(std::log10(r)));
    double e = d;
    for (double s : {0.05, 0.1, 0.2, 0.4, 0.5, 1.0}) {
        if (r / (s * d) < 22.0) {
            e = s * d;
            break;
        }
    }
    // For 3 to 50, r is 47 and d is 10: factor 0.2 gives 23.5 steps, 0.4 gives 11.75, so e is 4.
    // The start becomes 0 * 4 = 0 and the end 12 * 4 + 4 = 52.
    return {std::floor(a / e) * e, std::floor(b / e) * e + e, e};
}

CString PadLabelText(const CString& text) { return CString(u"  ") + text + u"  "; }

std::vector<double> LinePositions(double start, double end, double incr, OverlayKind kind)
{
    std::vector<double> out;
    double v = start;
    bool reached = false;
    // A start above the end gives no values, and equal ends give one. An increment too small to
    // change v would keep this loop running for ever, which CheckOverlayOptions rules out
    // beforehand.
    while (v <= end) {
        out.push_back(v);
        // A line on the end itself is the last one.
        if (v == end) break;
        v += incr;
        // Repeated addition drifts: ten steps of 0.1 from 0 reach 0.9999999999999999. The
        // graticule's tolerance counts that as the end 1, so no second line is laid almost on top
        // of it.
        if (kind == OverlayKind::Graticule ? std::fabs(v - end) <= 0.01 : v == end) reached = true;
        // The step has jumped over the end, so one more round is made on the end itself: 0 to 10
        // by 4 gives 0, 4, 8 and then 10 instead of 12.
        if (v > end && !reached) {
            v = end;
            reached = true;
        }
    }
    return out;
}

double MinimumIncrement(OverlayKind kind)
{
    // The graticule's limit is 0.001 times 0.01 taken in single precision.
    return kind == OverlayKind::Graticule ? 0.001 * static_cast<double>(0.01f) : 0.001;
}

namespace {

bool Finite(std::initializer_list<double> values)
{
    for (double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

OverlayCheck Refuse(const CString& message, int control) { return {false, message, control}; }

// An increment that leaves a value of the range unchanged would never
// reach the end; the values farthest from zero are the ends.
bool IncrementMoves(double start, double end, double incr) { return start + incr != start && end + incr != end; }

}  // namespace

OverlayCheck CheckOverlayOptions(const CGridGratOpts& o, OverlayKind kind)
{
    // Start, end, increment, angle, tick size and decimals controls, X then Y.
    struct Axis {
        // Both axes are filled by position below, so a member moved here must move in both
        // initialisers too; otherwise a message would put the focus on the wrong control.
        const char16_t* word;
        double start, end, incr, angle, tick;
        int decimals, startId, endId, incrId, angleId, tickId, decimalsId;
        bool on;
    };
    const Axis y{u"Latitude (Y):", o.m_YStart, o.m_YEnd, o.m_YIncr, o.m_YAngle, o.m_YTickSize, o.m_YDecimals,
                 1244, 1245, 1251, 1257, 1267, 1273, o.m_YLinesOn != 0};
    const Axis x{u"Longitude (X):", o.m_XStart, o.m_XEnd, o.m_XIncr, o.m_XAngle, o.m_XTickSize, o.m_XDecimals,
                 1246, 1247, 1250, 1255, 1264, 1269, o.m_XLinesOn != 0};
    // The finite tests come first because every ordered comparison with a NaN is false and would
    // let it slip through the range checks below. The first failure found is returned, and a
    // switched-off axis is checked as well, except for its line count.
    for (const Axis* a : {&x, &y}) {
        if (!Finite({a->start})) return Refuse(plotix_err::FmtMsg(plotix_err::MSG_INVALID_NUMBER, CString(u"")), a->startId);
        if (!Finite({a->end})) return Refuse(plotix_err::FmtMsg(plotix_err::MSG_INVALID_NUMBER, CString(u"")), a->endId);
        if (!Finite({a->incr})) return Refuse(plotix_err::FmtMsg(plotix_err::MSG_INVALID_NUMBER, CString(u"")), a->incrId);
        if (!Finite({a->angle}) || a->angle < -360.0 || a->angle > 360.0)
            return Refuse(plotix_err::FmtMsg(plotix_err::MSG_VALUE_RANGE, -360.0, 360.0), a->angleId);
        if (!Finite({a->tick}) || a->tick < 0.0 || a->tick > 10000.0)
            return Refuse(plotix_err::FmtMsg(plotix_err::MSG_VALUE_RANGE, 0.0, 10000.0), a->tickId);
    }
    for (const Axis* a : {&y, &x})
        if (a->decimals < 0 || a->decimals > 9) return Refuse(plotix_err::FmtMsg(plotix_err::MSG_VALUE_RANGE, 0.0, 9.0), a->decimalsId);
    for (const Axis* a : {&y, &x})
        if (a->start > a->end) return Refuse(plotix_err::FmtMsg(plotix_err::MSG_START_AFTER_END, CString(a->word)), a->startId);
    for (const Axis* a : {&x, &y}) {
        if (a->incr < MinimumIncrement(kind)) return Refuse(plotix_err::FmtMsg(plotix_err::MSG_VALUE_MIN, 0.001), a->incrId);
        // At 1e17 neighbouring doubles lie 16 apart, so adding 1 gives 1e17 again and
        // LinePositions would never end.
        if (!IncrementMoves(a->start, a->end, a->incr))
            return Refuse(CString(a->word) + u" the increment is too small to step from start to end.", a->incrId);
    }
    // Each line brings its ticks, labels and undo records: a tiny increment
    // over a wide range would never finish.
    for (const Axis* a : {&x, &y})
        if (a->on && (a->end - a->start) / a->incr >= kMaxLinesPerAxis) {
            // The quotient counts steps: 0 to 100 by 0.01 makes 10000 and is refused. The minimum
            // tested above keeps the divisor from being zero.
            CString message;
            message.Format(u"%s the increment makes more than %d lines; choose a larger increment.", a->word,
                           kMaxLinesPerAxis);
            return Refuse(message, a->incrId);
        }
    if (!Finite({o.m_XTickLength, o.m_YTickLength})) return Refuse(plotix_err::FmtMsg(plotix_err::MSG_INVALID_NUMBER, CString(u"")), 1264);
    return {};
}

bool PrepareOverlayLayer(CPlotixDoc& doc, const CString& name, CUndo* undo, BYTE& layerId)
{
    // The first lookup asks for an existing layer only; that is how a layer made by the second one
    // is known to be new and gets its undo record.
    std::shared_ptr<CLayer> layer = FindOrCreateLayer(doc, name, false, true, nullptr);
    if (!layer) {
        layer = FindOrCreateLayer(doc, name, true, true, nullptr);
        if (!layer) return false;  // every layer number is in use; the lookup has warned
        if (undo) undo->AddRecord(new CUndoLayerAdd(layer));
    }
    layerId = layer->GetID();
    if (IDocViewHooks* hooks = GetDocViewHooks()) hooks->FillLayerPane(&doc);

    CDisplayList& list = doc.m_DispList;
    // DeleteSelected takes the whole selection, so whatever was selected before must be let go
    // first, or objects on other layers would be deleted with the old overlay.
    list.DeselectAll();
    bool any = false;
    for (POSITION pos = list.GetTailPosition(); pos;) {
        CDrawObject* obj = list.GetPrev(pos);
        // Hidden objects on the layer are passed over and so survive the rebuild.
        if (obj->GetLayer() != layerId || !obj->IsVisible()) continue;
        obj->Select(false);
        // Select may not take effect on an object, so the result is read back; with nothing
        // selected, the deletion is not called at all.
        any = any || obj->IsSelected();
    }
    if (any) doc.DeleteSelected(undo);
    return true;
}

void AddTickLine(CPlotixDoc& doc, const DPoint2& p, CUndo* undo, double ox, double oy, BYTE layer,
                 const CLineAttr& style)
{
    // The offset is in logical units, so a tick keeps its drawn length whatever the world scale;
    // the world points are derived from the logical ones, the reverse of the way BuildOverlayLines
    // goes.
    const DPoint2 logical[2] = {p, DPoint2(p.x + ox, p.y + oy)};
    DPoint2 world[2] = {logical[0], logical[1]};
    doc.LogicalToWorld(world, 2);
    CDrawPolyline* tick = CDrawPolyline::CDrawPolylineFromArrays(logical, world, 2, style, layer);
    doc.m_DispList.AddObjectToLayer(tick);
    if (undo) undo->AddRecord(new CUndoCreate(tick, &doc.m_DispList));
}

void AddLineEndTicks(CPlotixDoc& doc, const CDrawPolyline& line, const CLineAttr& style, CUndo* undo, double dx,
                     double dy, BYTE layer)
{
    const int n = line.GetPointCount();
    // Both ends are read below, so a line without points must stop here.
    if (n <= 0) return;
    const DPoint2* pts = line.GetLogicalPoints();
    // The two ends get opposite offsets: with dx = 5 and dy = 0 the first point's tick runs to x -
    // 5 and the last point's to x + 5.
    AddTickLine(doc, pts[0], undo, -dx, dy, layer, style);
    AddTickLine(doc, pts[n - 1], undo, dx, -dy, layer, style);
}

namespace {

// The label text of a value as the axis shows it.
CString AxisLabelText(const CString& shown, bool yLine, const CGridGratOpts& o)
{
    // PadLabelText of prefix, value and suffix, made in one piece: a build
    // labels thousands of lines.
    const CString& prefix = yLine ? o.m_YPrefix : o.m_XPrefix;
    const CString& suffix = yLine ? o.m_YSuffix : o.m_XSuffix;
    CString text;
    // The 4 stands for the two blanks on each side.
    text.Preallocate(4 + prefix.GetLength() + shown.GetLength() + suffix.GetLength());
    text += u"  ";
    text += prefix;
    text += shown;
    text += suffix;
    text += u"  ";
    return text;
}

void AddLabelsWithText(CDrawPolyline& line, const CString& text, bool yLine, const CGridGratOpts& o)
{
    const CTextAttr& font = yLine ? o.m_YLabelFont : o.m_XLabelFont;
    const double angle = yLine ? o.m_YAngle : o.m_XAngle;
    const double tick = yLine ? o.m_YTickLength : o.m_XTickLength;

    const auto add = [&](bool atStart) {
        // The text starts where the tick ends; the line's bounds below take
        // the label's with its offset. Made without its text, so that
        // placing it measures nothing: the text comes last and is measured
        // once, where the label lands.
        const double sign = atStart ? 1.0 : -1.0;
        // The signs match those of AddLineEndTicks: for a tick length of 5, a Y line's start label
        // shifts by -5 in x and its end label by +5, while an X line's shift by +5 and -5 in y.
        // Change both together, or labels and ticks part. The length counts even when the ticks
        // are switched off.
        DPoint2 offset(0.0, 0.0);  // a new label's offset
        if (yLine)
            offset.x -= sign * tick;
        else
            offset.y += sign * tick;
        auto* label = plotix_ui::CDrawPlineLabel::ForLineEnd(font, line.GetLayer(), atStart, angle, offset);
        label->PlaceOnPolyline(line);
        label->SetLabelText(text);
        line.GetLabels().AddTail(label);
    };
    if (yLine ? o.m_YLabelStart : o.m_XLabelStart) add(true);
    if (yLine ? o.m_YLabelEnd : o.m_XLabelEnd) add(false);
    // Must follow both additions, as the line's bounds take in its labels.
    line.RecalcBounds();
}

}  // namespace

bool AddLineLabels(CPlotixDoc& doc, CDrawPolyline* line, bool yLine, const CGridGratOpts& opts)
{
    if (!line) return false;
    const int field = doc.GetPrimaryIdField();
    const std::string text = field >= 0 ? line->GetAttribute(field).ToUtf8() : std::string();
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // strtod leaves end at the start of the text when it finds no number. A missing primary field
    // or a text such as "abc" is therefore labelled as 0, while "12.5 N" gives 12.5.
    if (end == text.c_str()) value = 0.0;
    AddLabelsWithText(*line, AxisLabelText(FormatFixed(yLine ? opts.m_YDecimals : opts.m_XDecimals, value), yLine, opts),
                      yLine, opts);
    return true;
}

int BuildOverlayLines(CPlotixDoc& doc, const CGridGratOpts& o, OverlayKind kind, BYTE layer, CUndo* undo,
                      const ToWorld& toWorld)
{
    // Every line's vertices first, Y lines then X lines, so that they reach
    // world units together.
    struct Line {
        // Entry i here belongs to entry i of first and count in the points, the only link between
        // a line's value and its vertices.
        bool yLine;
        double value;
        bool labelled;
    };
    // Each axis's values first, so that every array is made once at its size.
    std::vector<double> axisValues[2];
    std::size_t lineCount = 0;
    for (bool yLine : {true, false}) {
        if (!(yLine ? o.m_YLinesOn : o.m_XLinesOn)) continue;
        const double start = yLine ? o.m_YStart : o.m_XStart, end = yLine ? o.m_YEnd : o.m_XEnd;
        const double incr = yLine ? o.m_YIncr : o.m_XIncr;
        // Index 0 holds the Y values and index 1 the X values; a switched-off axis leaves its
        // array empty.
        axisValues[yLine ? 0 : 1] = LinePositions(start, end, incr, kind);
        lineCount += axisValues[yLine ? 0 : 1].size();
    }
    std::vector<Line> lines;
    OverlayPoints points;
    lines.reserve(lineCount);
    points.first.reserve(lineCount);
    points.count.reserve(lineCount);
    points.pts.reserve(lineCount * 10);
    for (bool yLine : {true, false}) {
        if (!(yLine ? o.m_YLinesOn : o.m_XLinesOn)) continue;
        // The other axis spans each line.
        const double from = yLine ? o.m_XStart : o.m_YStart, to = yLine ? o.m_XEnd : o.m_YEnd;
        const double s = (to - from) / 10.0;
        // The vertices in between let a line follow a curve that toWorld may give it. They lie a
        // tenth of the span apart, and the end is added separately so that rounding cannot shift
        // it: over 0 to 100 a grid's Y line has 0, 10, ... 70, 100, the others 0, 10, ... 80, 100.
        const int inner = kind == OverlayKind::Grid && yLine ? 8 : 9;
        const int freq = yLine ? o.m_YLabelFreq : o.m_XLabelFreq;
        int counter = freq - 1;
        for (double v : axisValues[yLine ? 0 : 1]) {
            // An index rather than a pointer, so it stays valid when the point array grows.
            points.first.push_back(points.pts.size());
            points.count.push_back(inner + 1);
            for (int k = 0; k < inner; ++k) {
                const double along = from + k * s;
                points.pts.push_back(yLine ? DPoint2(along, v) : DPoint2(v, along));
            }
            points.pts.push_back(yLine ? DPoint2(to, v) : DPoint2(v, to));
            ++counter;
            const bool labelled = freq != 0 && counter == freq;
            if (labelled) counter = 0;
            lines.push_back({yLine, v, labelled});
        }
    }
    // toWorld may change points, starts and counts, but must keep one entry per line in the same
    // order, since the loop below pairs them by index. An empty function would throw here.
    toWorld(points);

    const int field = doc.GetPrimaryIdField();
    const DMat2 worldToLog = doc.GetWorldToLogicalMatrix();
    std::vector<DPoint2> logical;
    int made = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto [yLine, v, labelled] = lines[i];
        const int n = points.count[i];
        // One point makes no line. A dropped line is not counted, and its label is not passed on
        // to a neighbour, because labelled was settled before the conversion.
        if (n < 2) continue;
        const DPoint2* world = points.pts.data() + points.first[i];
        const CLineAttr& style = yLine ? o.m_YLineStyle : o.m_XLineStyle;
        const int decimals = yLine ? o.m_YDecimals : o.m_XDecimals;
        // The transform works in place, so it gets a copy; the polyline needs the world points
        // unchanged.
        logical.assign(world, world + n);
        worldToLog.Transform(logical.data(), logical.data(), static_cast<unsigned>(n));
        CDrawPolyline* line = CDrawPolyline::CDrawPolylineFromArrays(logical.data(), world, n, style, layer);
        doc.m_DispList.AddObjectToLayer(line);
        // The labels show the value as the attribute holds it.
        const CString shown = FormatFixed(decimals, v);
        if (field >= 0) line->SetAttribute(field, shown);
        if (labelled) AddLabelsWithText(*line, AxisLabelText(shown, yLine, o), yLine, o);
        if (undo) undo->AddRecord(new CUndoCreate(line, &doc.m_DispList));
        // The ticks read their places from the finished line, so they sit on the ends that toWorld
        // left, not on the limits in the options.
        if (yLine ? o.m_ShowYTicks : o.m_ShowXTicks) {
            if (yLine)
                AddLineEndTicks(doc, *line, style, undo, o.m_YTickLength, 0.0, layer);
            else
                AddLineEndTicks(doc, *line, style, undo, 0.0, o.m_XTickLength, layer);
        }
        // Counts lines alone; ticks and labels do not add to the result.
        ++made;
    }
    return made;
}

}  // namespace plotix_grid
