/*
 * Defines jobs that are queued on a document and run later, and the queue loop that runs them. The
 * Queue functions wrap an action in a WorkItem with a name and a WORKITEM code and hand it to the
 * document; RunAll then takes items off until none is left. The largest job converts old
 * latitude/longitude documents: it checks the coordinates, reprojects the objects, installs the
 * projection again and rescales the limits, in that order. Test switches on the command line can
 * queue a dump of the limits and a program exit.
 */
#include "WorkItems.h"

#include "PlotixDoc.h"
#include "ProjectLimits.h"

#include "calib/UnitConversions.h"

#include "objects/DrawBitmapBase.h"
#include "objects/DrawObject.h"

#include <plotix_err/ErrorReporter.h>
#include <positionlib/CoordinateSystem.h>

#include <commonlib/Logger.h>
#include <mfcwnd/CWnd.h>
#include <plotix_util/Environment.h>

#include <QCoreApplication>
#include <QStringList>

#include <cmath>
#include <cstdio>
#include <fstream>

void WorkItemQueue::RunAll()
{
    while (!m_Items.empty()) {
        // The item is copied and removed before it runs, so its action may queue further items
        // without disturbing this one; the loop then runs those too.
        WorkItem item = m_Items.top();
        m_Items.pop();
        shr::g_Logger.Send(shr::LOG_INFO, CString(u"Executing work item ") + item.name);
        if (item.action) item.action();
    }
}

void QueueLabelRecalc(CPlotixDoc& doc)
{
    doc.AddWorkItem({u"Label Recalc",
                     [] {
                         // The current document is looked up when the item runs, not when it is
                         // queued, so the job does nothing if none is open by then.
                         CPlotixDoc* current = CPlotixDoc::GetCurrent();
                         if (!current) return;
                         current->m_DispList.ForEach([](CDrawObject* obj) {
                             obj->RecalcBounds();
                             obj->UpdateLabels();
                             // The bounds are computed a second time because UpdateLabels may have
                             // changed what they must enclose.
                             obj->RecalcBounds();
                             obj->RecalcMeasures();
                         });
                     },
                     WORKITEM_LABEL_RECALC});
}

void QueueMTextMatrixFix(CPlotixDoc& doc)
{
    // The lambda keeps only a pointer, so the document must still exist when the item runs.
    CPlotixDoc* pDoc = &doc;
    doc.AddWorkItem({u"DrawMText Fix Matrix",
                     [pDoc] {
                         pDoc->m_DispList.ForEach([pDoc](CDrawObject* obj) {
                             if (obj->Type() != VTOBJ_MTTEXT || obj->GetPointCount() < 1) return;
                             DMat2 m = obj->GetMatrix();
                             DPoint2 t, scale;
                             double angle = 0, shear = 0;
                             // A matrix that cannot be decomposed leaves the object as it was.
                             if (!m.Decompose(&t, &scale, &angle, &shear)) return;
                             DPoint2& logical = obj->GetLogicalPoints()[0];
                             DPoint2& world = obj->GetRealPoints()[0];
                             // Moves the matrix's translation into the anchor point: an anchor of
                             // (100, 200) with a translation of (5, -3) becomes (105, 197).
                             logical.x += t.x;
                             logical.y += t.y;
                             world = logical;
                             // The stored point is derived afresh from the moved logical one,
                             // first to world and then through axes and projection to storage
                             // coordinates, so that the two stay in step.
                             pDoc->LogicalToWorld(&world, 1);
                             pDoc->GetTabCalib().ApplyAxesAndProjection(&world, 1, true);
                             // Cleared because the anchor now holds the translation; leaving it
                             // would shift the text twice.
                             m.dx = 0;
                             m.dy = 0;
                             obj->SetMatrix(m, 0);
                         });
                     },
                     WORKITEM_MTEXT_MATRIX_FIX});
}

namespace {

void WarnLatLon(const char16_t* text)
{
    plotix_err::CErrorReporter::Instance().WarnMsg(plotix_err::CErrorReporter::STYLE_WARNING, text, nullptr,
                                                   plotix_err::SourceName(__FILE__), __LINE__);
}

// Whether two rectangles (normalized here) overlap or one holds the other.
bool RectsMeet(DRect a, DRect b)
{
    a.Normalize();
    b.Normalize();
    // Touching edges count as meeting. Bottom is the smaller y after Normalize, so the order in
    // which the corners were given does not matter.
    return a.left <= b.right && b.left <= a.right && a.bottom <= b.top && b.bottom <= a.top;
}

bool HasInvalidStoredCoordinates(CPlotixDoc& doc)
{
    const DRect limits(doc.m_Xmin, doc.m_Ymax, doc.m_Xmax, doc.m_Ymin);
    return doc.m_DispList.FindFirst([&](const CDrawObject* obj) {
        // Images are judged by their world extents against the document's limits, since the
        // storage check covers only polylines and polygons. An image type that is not a
        // CDrawBitmapBase counts as valid.
        if (IsImageObject(obj)) {
            const auto* image = dynamic_cast<const CDrawBitmapBase*>(obj);
            return image && !RectsMeet(*image->GetWorldExtentsPtr(), limits);
        }
        return !PassesStorageCheck(doc, *obj);
    }) != nullptr;
}

// Turns undo recording back on however the conversion ends.
struct UndoOff {
    explicit UndoOff(CPlotixDoc& d) : doc(d) { doc.DisableUndo(); }
    ~UndoOff() { doc.EnableUndo(); }
    UndoOff(const UndoOff&) = delete;
    UndoOff& operator=(const UndoOff&) = delete;
    CPlotixDoc& doc;
};

}  // namespace

// Recomputes the storage coordinates from the logical points and compares them with the stored
// ones. Other object types, objects with a nonzero status and objects without points pass
// untested.
bool PassesStorageCheck(CPlotixDoc& doc, const CDrawObject& obj)
{
    if (obj.Type() != VTOBJ_POLYLINE && obj.Type() != VTOBJ_POLYGON) return true;
    const int n = obj.GetPointCount();
    if (obj.GetStatus() != 0 || n <= 0) return true;
    const DPoint2* logical = obj.GetLogicalPoints();
    const DPoint2* stored = obj.GetRealPoints();
    if (!logical || !stored) return true;
    try {
        std::vector<DPoint2> pts(logical, logical + n);
        doc.LogicalToWorld(pts.data(), n);
        // The exception is an InvalidPoly, so the handler below turns a failed transform into a
        // failed check, just as it does for one raised inside the called functions.
        if (!doc.GetTabCalib().ApplyAxesAndProjection(pts.data(), n, true))
            throw MakeAppException(u"Failed to transform to storage coordinates.", u"src/WorkItemPostLoad", __LINE__);
        // Both axes must differ by less than 0.01: 5.000 against 5.009 passes, against 5.020
        // fails. The negated comparison also makes NaN fail, because a comparison with NaN is
        // false.
        for (int i = 0; i < n; ++i)
            if (!(std::fabs(stored[i].x - pts[i].x) < 0.01 && std::fabs(stored[i].y - pts[i].y) < 0.01)) return false;
        return true;
    } catch (const InvalidPoly&) {
        return false;
    }
}

void ConvertLegacyLatLon(CPlotixDoc& doc)
{
    if (doc.m_LatLonConverted) return;
    // Set before the work starts, so the conversion is tried once even when it returns early or
    // throws.
    doc.m_LatLonConverted = 1;
    // Taken before SetNewProjection can fit new limits; the rescaling at the end starts from these
    // values.
    const ProjectLimits old = GetProjectLimits(doc);
    UndoOff undoOff(doc);

    CCalibrationObject& calib = doc.GetTabCalib();
    if (!calib.HasCoordSystem() || !calib.GetProjCalib().HasProjection()) return;

    // The checks come before the first object is changed. When one fails, the document becomes
    // Cartesian and its objects are not reprojected.
    if (!HasValidGeographicCoordinates(doc)) {
        WarnLatLon(u"The current projection is in Latitude / Longitude, but the coordinates of the objects are "
                   u"invalid.  Switching to a Cartesian coordinate system.");
        ResetCalibrationToCartesian(doc);
        return;
    }
    if (HasInvalidStoredCoordinates(doc)) {
        WarnLatLon(u"This document has objects in it that have invalid coordinates.  Switching to a Cartesian "
                   u"coordinate system.");
        ResetCalibrationToCartesian(doc);
        return;
    }

    shr::ScopedLogMessage scope(u"Converting old style lat/lon coordinates to match current calibration units.");
    const gcs::GCSDef& def = calib.GetProjCalib().GetGCSDef();
    // The source system shares the document's datum, so the transformer goes from plain
    // latitude/longitude on that datum to the document's own system.
    const PositionLib::CoordinateSystem geographic = MakeGeographicSystem(def.GetDatum());
    const PositionLib::CoordinateSystem system(def);
    CString reason;
    // Without a valid transformation the document keeps its objects and projection as they are,
    // and the user is only warned.
    if (!PositionLib::CoordinateSystemTransformer::IsValid(geographic, system, reason)) {
        WarnLatLon(u"Cannot update older document accurately, some errors may be present in calibration.");
        return;
    }
    const PositionLib::CoordinateSystemTransformer transformer(geographic, system);
    const int units = calib.GetCalibUnits();
    doc.m_DispList.ForEach([&](CDrawObject* obj) {
        if (IsImageObject(obj)) {
            if (auto* image = dynamic_cast<CDrawBitmapBase*>(obj)) {
                const DRect e = *image->GetWorldExtentsPtr();
                // Two opposite corners describe the whole rectangle. Images are only scaled from
                // meters to the calibration units, while the other objects go through the
                // transformer.
                DPoint2 corners[2] = {{e.left, e.top}, {e.right, e.bottom}};
                ConvertPointsFromMeters(units, corners, 2);
                image->SetWorldExtents(DRect(corners[0].x, corners[0].y, corners[1].x, corners[1].y));
            }
            return;
        }
        obj->ProjectToLogical(transformer);
    });

    // Runs after the objects are converted, and may change the limits, which is why the old ones
    // were saved above.
    SetNewProjection(doc, calib.GetProjCalib(), calib.m_UseCoordSys, true, true);

    CCalibrationObject& converted = doc.GetTabCalib();
    const bool geographicSystem = converted.GetProjCalib().GetGCSDef().IsGeographicSystem();
    // Units and coordinate system must agree before the limits are converted, because the unit
    // code read below selects the conversion: latitude/longitude goes with a geographic system,
    // meters with a projected one.
    if (converted.GetCalibUnits() == CALIB_LATLONG && !geographicSystem) {
        shr::g_Logger.Send(shr::LOG_DETAIL, u"Incoming calib units were lat/lon, even though GCS says !Geographic.");
        converted.SetCalibUnits(CALIB_METER);
    } else if (converted.GetCalibUnits() == CALIB_METER && geographicSystem) {
        shr::g_Logger.Send(shr::LOG_DETAIL, u"Incoming calib units were meters, even though GCS says Geographic.");
        converted.SetCalibUnits(CALIB_LATLONG);
    }

    if (IDocViewHooks* hooks = GetDocViewHooks()) hooks->ShowObjectVertices(doc.m_DispList.GetFirstSelected());

    const int code = converted.GetCalibUnits();
    ProjectLimits l = old;
    l.m_Xmin = ConvertFromMeters(code, old.m_Xmin);
    l.m_Xmax = ConvertFromMeters(code, old.m_Xmax);
    l.m_Ymin = ConvertFromMeters(code, old.m_Ymin);
    l.m_Ymax = ConvertFromMeters(code, old.m_Ymax);
    l.m_XUnits = ConvertFromMeters(code, old.m_XUnits);
    l.m_YUnits = ConvertFromMeters(code, old.m_YUnits);
    shr::g_Logger.SendVA(shr::LOG_DETAIL, u"Convert scales to calib units %g %g  ->  %g %g", old.m_XUnits,
                         old.m_YUnits, l.m_XUnits, l.m_YUnits);
    // Page size is the span divided by the scale. Where the unit is a plain factor it cancels:
    // 1000 m at 100 m per inch is 10 inches, and the same limits in feet, 3280.84 at 328.084, are
    // 10 inches again.
    l.widthInches_ = std::fabs(l.m_Xmax - l.m_Xmin) / l.m_XUnits;
    l.heightInches_ = std::fabs(l.m_Ymax - l.m_Ymin) / l.m_YUnits;
    // The objects keep their world coordinates under the converted limits;
    // limits that give no page keep the fitted ones.
    if (AreLimitsUsable(l.m_Xmin, l.m_Xmax, l.m_Ymin, l.m_Ymax, l.m_XUnits, l.m_YUnits, doc.m_LogPerInch,
                        converted.m_XAxisType == AXIS_LOGARITHMIC, converted.m_YAxisType == AXIS_LOGARITHMIC, &reason))
        SetProjectLimits(doc, l);
    else
        shr::g_Logger.Send(shr::LOG_ERROR, CString(u"Converted limits rejected: ") + reason);
    // Reached only after a full conversion, so that upgrading alone does not mark the document as
    // changed; the early returns above skip it.
    doc.SetModifiedFlag(FALSE);
}

void QueueLegacyLatLonConversion(CPlotixDoc& doc)
{
    // As with the other captured documents, the pointer must outlive the queued item.
    CPlotixDoc* pDoc = &doc;
    doc.AddWorkItem({u"P4 Convert Lat/Lon", [pDoc] { ConvertLegacyLatLon(*pDoc); }, WORKITEM_LATLON_CONVERSION});
}

std::string FormatProjectLimitDump(const CPlotixDoc& doc)
{
    const ProjectLimits l = GetProjectLimits(doc);
    const std::pair<const char*, double> lines[] = {
        {"m_Xmin ", l.m_Xmin},   {"m_Xmax ", l.m_Xmax},   {"m_Ymin ", l.m_Ymin},           {"m_Ymax ", l.m_Ymax},
        {"m_XUnits ", l.m_XUnits}, {"m_YUnits ", l.m_YUnits}, {"widthInches_ ", l.widthInches_}, {"heightInches_ ", l.heightInches_}};
    std::string text;
    for (const auto& [name, value] : lines) {
        char number[64];
        // Scientific form with four decimals: 1234.5 is written as 1.2345e+03. The names already
        // end in the separating space.
        std::snprintf(number, sizeof number, "%1.4e", value);
        text += name;
        text += number;
        text += '\n';
    }
    return text;
}

void QueueProjectLimitDump(CPlotixDoc& doc, const CString& path)
{
    CPlotixDoc* pDoc = &doc;
    doc.AddWorkItem({u"Project Limit Dump",
                     [pDoc, path] {
                         // Binary mode keeps each line end a single '\n' on every platform, and an
                         // existing file is replaced.
                         std::ofstream out(path.ToUtf8(), std::ios::binary | std::ios::trunc);
                         out << FormatProjectLimitDump(*pDoc);
                     },
                     WORKITEM_PROJECT_LIMIT_DUMP});
}

void QueueApplicationExit(CPlotixDoc& doc)
{
    doc.AddWorkItem({u"Application Exit",
                     [] {
                         // Posted rather than sent, so this action returns at once and the close
                         // is handled later by the message loop.
                         if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_CLOSE);
                     },
                     WORKITEM_APPLICATION_EXIT});
}

void ParseTestSwitches(CPlotixDoc& doc, const std::vector<CString>& arguments)
{
    if (!plotix_util::IsProgrammerEnvironment()) return;
    static const std::u16string kSwitch = u"--testDumpProjLimits=";
    for (const CString& argument : arguments) {
        const std::u16string arg = argument.GetString();
        // Only an argument that begins with the switch counts; the first one found ends the
        // search, even when its path is empty.
        if (arg.compare(0, kSwitch.size(), kSwitch) != 0) continue;
        // The path runs to the next space: "--testDumpProjLimits=a.txt x" gives "a.txt". Without a
        // space, find returns npos, the count becomes huge and substr stops at the end of the
        // text.
        const std::u16string path = arg.substr(kSwitch.size(), arg.find(u' ', kSwitch.size()) - kSwitch.size());
        if (path.empty()) return;
        QueueProjectLimitDump(doc, CString(path.c_str()));
        QueueApplicationExit(doc);
        return;
    }
}

std::vector<CString> ProcessArguments()
{
    std::vector<CString> out;
    // Qt's argument list needs an application object; without one the result is empty.
    if (!QCoreApplication::instance()) return out;
    for (const QString& arg : QCoreApplication::arguments())
        out.emplace_back(reinterpret_cast<const char16_t*>(arg.utf16()), arg.size());
    return out;
}

InvalidPoly MakeAppException(const CString& message, const CString& file, int line)
{
    // Returned rather than thrown, so the throw stays visible at the call; the type is the one
    // that PassesStorageCheck catches.
    return InvalidPoly(u"Plotix", file, line, message, false);
}
