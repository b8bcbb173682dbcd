// Coordinate conversion of every object: by a math operation per axis or
// through the georeference of the Coordinate Conversion dialog, as one undo
// step, with the project limits moved onto the converted objects.
#include "SpatEditFunc.h"

#include "ImageWarpHook.h"

#include "calib/CalibrationObject.h"
#include "doc/PlotixDoc.h"
#include "doc/ProjectLimits.h"
#include "doc/undo/Undo.h"
#include "objects/BitmapBackdrop.h"
#include "tools/CoordConv.h"
#include "view/PlotixView.h"
#include "view/ProgressGauge.h"

#include <commonlib/Logger.h>
#include <mfcwnd/WaitCursor.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_err/Messages.h>

#include <cmath>
#include <vector>

namespace {

// True for an empty vector as well, so callers test for emptiness separately.
bool AllFinite(const std::vector<DPoint2>& pts)
{
    for (const DPoint2& p : pts)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    return true;
}

// The object's real points when it has valid, finite ones; empty otherwise.
std::vector<DPoint2> ConvertiblePoints(const CDrawObject* obj)
{
    const int n = obj->GetPointCount();
    const DPoint2* real = obj->GetRealPoints();
    // The pointer and count tests come before the copy below, which reads n points from real.
    if (n <= 0 || !real || !obj->IsGeometryValid() || !obj->GetLogicalPoints()) return {};
    std::vector<DPoint2> pts(real, real + n);
    if (!AllFinite(pts)) return {};
    return pts;
}

// The source position reported is the one in this helper, whichever caller raised the warning.
void Warn(const CString& message)
{
    plotix_err::CErrorReporter::Instance().WarnMsg(plotix_err::CErrorReporter::STYLE_WARNING, message, nullptr,
                                                   plotix_err::SourceName(__FILE__), __LINE__);
}

}  // namespace

// Starts the conversion tool or returns to one already on the tool stack. Nothing is converted
// here: the tool receives a callback that runs ConvertCoordinates with the dialog's values.
void CSpatEditFunc::RunCoordinateConversion()
{
    CPlotixDoc& doc = Doc();
    // A conversion already under way keeps its tool and dialog.
    for (POSITION pos = doc.m_ToolStack.GetHeadPosition(); pos;) {
        CTool* tool = doc.m_ToolStack.GetNext(pos);
        if (tool->GetToolId() != coordconv::kToolId) continue;
        doc.PushTool(new CTool(coordconv::kToolId));  // brings the existing tool back on top
        if (auto* current = dynamic_cast<CCoordConvTool*>(doc.GetTool())) current->SetDialogFocus();
        return;
    }
    CPlotixView* view = m_pView;
    // Captures the view pointer by value instead of this object, since the tool can call back
    // after this function has returned. Each call builds its own CSpatEditFunc on that view.
    auto converter = [view](CCoordConv& dlg) { CSpatEditFunc(view).ConvertCoordinates(dlg); };
    doc.PushTool(new CCoordConvTool(&doc, converter));
    if (auto* current = dynamic_cast<CCoordConvTool*>(doc.GetTool())) current->SetDialogFocus();
}

// Runs one conversion with the dialog's settings: type 0 applies the math operations, type 1 goes
// through the calibration. The undo step is opened before either of them changes an object.
void CSpatEditFunc::ConvertCoordinates(CCoordConv& dlg)
{
    CWaitCursor wait;
    CPlotixDoc& doc = Doc();
    CUndo* undo = doc.AddUndo(UNDO_COORD_CONVERSION, &doc.m_DispList, m_pView, nullptr);
    const bool projected = doc.GetTabCalib().HasCoordSystem() && dlg.m_inputUnits != coordconv::kUnitsLatLong;
    if (dlg.m_convType == 0) ConvertByMath(dlg, projected, undo);
    else if (dlg.m_convType == 1) ConvertByCalibration(dlg, projected);
    else Passert(!"Unknown conversion type!");

    // The page keeps its size and scale and moves onto the converted objects.
    ProjectLimits kept = GetProjectLimits(doc);
    // Overwrites the document's limits, so the old ones are read before this call and the fitted
    // ones after it; CenterOn needs both.
    SetLimitsFromObjects(doc);
    const ProjectLimits fitted = GetProjectLimits(doc);
    ProjectLimits::CenterOn(doc, kept, fitted);
}

// Applies the two axis operations to the real coordinates and works out the logical ones from the
// result. Images have their world extents converted instead, and the calibration's source points
// follow at the end. The unnamed flag has no influence here.
void CSpatEditFunc::ConvertByMath(CCoordConv& dlg, bool, CUndo* undo)
{
    CProgressGauge gauge(u"Converting Coordinates...", spatial::kGaugeFlags, spatial::kGaugeDelayMs);
    const coordconv::MathOp& xOp = coordconv::FindMathOp(dlg.m_xOp);
    const coordconv::MathOp& yOp = coordconv::FindMathOp(dlg.m_yOp);
    const double xa = dlg.m_xOperand, ya = dlg.m_yOperand;
    shr::g_Logger.SendVA(4, u"X Math coord conv: %s %g", xOp.name, xa);
    shr::g_Logger.SendVA(4, u"Y Math coord conv: %s %g", yOp.name, ya);
    CPlotixDoc& doc = Doc();
    const CCalibrationObject& calib = doc.GetTabCalib();
    doc.m_DispList.ForEach([&](CDrawObject* obj) {
        if (auto* image = dynamic_cast<CBitmapBackdrop*>(obj)) {
            // Works on a copy of the extents, so the image keeps its old ones when a converted
            // edge is not finite.
            DRect r = *image->GetWorldExtentsPtr();
            xOp.apply(r.left, xa);
            xOp.apply(r.right, xa);
            yOp.apply(r.top, ya);
            yOp.apply(r.bottom, ya);
            if (std::isfinite(r.left) && std::isfinite(r.right) && std::isfinite(r.top) && std::isfinite(r.bottom))
                image->SetWorldExtents(r);
            return;
        }
        std::vector<DPoint2> real = ConvertiblePoints(obj);
        if (real.empty()) return;
        for (DPoint2& p : real) {
            xOp.apply(p.x, xa);
            yOp.apply(p.y, ya);
        }
        // One bad coordinate leaves the whole object as it was; it is never converted in part.
        if (!AllFinite(real)) return;
        std::vector<DPoint2> logical = real;
        coordconv::MapToLogical(doc, calib, logical.data(), static_cast<int>(logical.size()));
        obj->SetPoints(logical.data(), real.data(), static_cast<int>(real.size()), undo);
    });
    // Changed only after the loop, because the objects above are placed with this same calibration
    // as it stood before the conversion.
    CCalibrationObject& active = doc.GetTabCalib();
    std::vector<CCalibPoint> points = active.GetPointArray();
    for (CCalibPoint& p : points) {
        xOp.apply(p.m_SrcX, xa);
        yOp.apply(p.m_SrcY, ya);
    }
    active.SetPoints(active.GetNumPoints(), points);
}

// Takes each object's points through three steps: document coordinates to the fit space of the
// input units, the optional warp, then real and logical coordinates for the destination. A step
// that fails skips that object only, since SetPoints comes last.
void CSpatEditFunc::ConvertByCalibration(CCoordConv& dlg, bool projected)
{
    CPlotixDoc& doc = Doc();
    CDisplayList& list = doc.m_DispList;
    CProgressGauge gauge(u"Converting Coordinates...", spatial::kGaugeFlags, spatial::kGaugeDelayMs);
    const int total = list.GetCount();

    // A copy, so that setting the points and building the georeference do not alter the dialog's
    // own calibration.
    CCalibrationObject working(dlg.m_convCalib);
    const int n = static_cast<int>(dlg.m_convPoints.size());
    working.SetPoints(n, dlg.m_convPoints);
    const int method = dlg.m_warpMethod;
    working.m_WarpMethod = method;
    const bool warp = method != 0;
    // Method 0 means no warp. Without a warp, only a projected input leaves something to convert.
    if (!warp && !projected) return;
    // Built once before the loop; a failure ends the command while every object is still
    // unchanged.
    if (warp && !working.BuildGeoRef(method, false)) {
        Warn(plotix_err::FmtMsg(plotix_err::MSG_NO_GEOREFERENCE));
        return;
    }

    // The images are warped from their logical coordinates: the same points
    // with their sources placed as the document shows them.
    CCalibrationObject imageCalib(working);
    bool imagesPlaceable = true;
    {
        std::vector<CCalibPoint> pts = dlg.m_convPoints;
        for (CCalibPoint& p : pts) {
            DPoint2 at(p.m_SrcX, p.m_SrcY);
            // All images share this calibration, so a single control point that cannot be placed
            // makes the warp fail for each of them.
            if (!coordconv::FitSpaceToLogical(doc, dlg.m_inputUnits, at)) imagesPlaceable = false;
            p.m_SrcX = at.x;
            p.m_SrcY = at.y;
        }
        imageCalib.SetPoints(n, pts);
    }

    const CCalibrationObject& calib = doc.GetTabCalib();
    const CCalibrationObject& dest = dlg.m_destCalib;
    const bool destGeographic =
        dest.m_CoordSysActive && dest.GetProjCalib().GetCalibUnits() == coordconv::kUnitsLatLong;
    const spatial::ImageWarpHook* hook = spatial::GetImageWarpHook();
    bool toldNoWarper = false;
    int visited = 0;
    list.ForEach([&](CDrawObject* obj) {
        gauge.SetCount(visited++, total);
        if (auto* image = dynamic_cast<CBitmapBackdrop*>(obj)) {
            if (!warp) return;
            // The second test covers a hook whose function is empty; calling that would throw. The
            // flag limits this message to one per run, however many images there are.
            if (!hook || !hook->warpBackdrop) {
                if (!toldNoWarper) Warn(u"Images are not converted: no image warper is available.");
                toldNoWarper = true;
                return;
            }
            bool ok = imagesPlaceable;
            try {
                // The warper is not called when the control points could not be placed. An
                // exception is caught per image, so the remaining objects are still converted.
                ok = ok && hook->warpBackdrop(*image, imageCalib, method);
            } catch (...) {
                ok = false;
            }
            if (!ok) Warn(plotix_err::FmtMsg(plotix_err::MSG_IMAGE_CONVERSION_FAILED));
            return;
        }
        std::vector<DPoint2> pts = ConvertiblePoints(obj);
        if (pts.empty()) return;
        const int count = static_cast<int>(pts.size());
        if (!coordconv::MapToFitSpace(doc, dlg.m_inputUnits, pts.data(), count)) return;
        if (warp && !working.ApplyWarp(pts.data(), count)) return;
        if (!AllFinite(pts)) return;
        std::vector<DPoint2> real = pts, logical = pts;
        // At this point pts holds projected coordinates. For a geographic destination the real
        // points become geographic, while the logical ones are still placed from the projected
        // values through the world matrix.
        if (destGeographic) {
            if (!dest.GetProjCalib().ProjectedToGeographic(real.data(), count)) return;
            const DMat2 m = doc.GetWorldToLogicalMatrix();
            for (DPoint2& p : logical) p = m.Transform(p);
        } else {
            coordconv::MapToLogical(doc, calib, logical.data(), count);
        }
        obj->SetPoints(logical.data(), real.data(), count, nullptr);
    });
}
