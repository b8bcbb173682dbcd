#include "SpatialCommands.h"

#include "MovetoLayer.h"
#include "ObjectEditCommands.h"
#include "ShapeEditCommands.h"
#include "SpatEditFunc.h"

#include "calib/CalibrationObject.h"
#include "doc/DocDialogs.h"
#include "doc/PlotixDoc.h"
#include "objects/DrawPolygon.h"
#include "objects/DrawPolyline.h"
#include "ToleranceSettings.h"
#include "tools/BreakTrimTool.h"
#include "tools/ProjectSettings.h"
#include "tools/RotateTool.h"
#include "doc/undo/Undo.h"
#include "view/PlotixView.h"
#include "view/ViewCommands.h"

#include <mfc/CString.h>
#include <mfcwnd/CmdUI.h>
#include <mfcwnd/WaitCursor.h>
#include <plotix_err/ErrorReporter.h>

#include <vector>

namespace spatial {

namespace {

enum : unsigned {
    ID_POLYGON_TO_POLYLINE = 32845,
    ID_POLYLINE_TO_POLYGON = 32847,
    ID_CONNECT_POLYLINES = 32848,
    ID_COMBINE_ISLANDS = 32858,
    ID_SPLIT_ISLANDS = 32860,
    ID_UNION_POLYGONS = 32972,
    ID_INTERSECT_POLYGONS = 32973,
    ID_DIFFERENCE_OF_POLYGONS = 33000,
    ID_DIVIDE_POLYGONS = 33001,
    ID_CONVEX_HULL = 33002,
    ID_POLYGONS_FROM_SHARED_SEGMENTS = 33104,
    ID_SNAP_ALL_SEGMENTS = 32849,
    ID_CREATE_LINE_INTERSECTIONS = 32853,
    ID_SNAP_UNDERSHOOTS = 32854,
    ID_TRIM_OVERSHOOTS = 32855,
    ID_CREATE_INTERSECTION_POINTS = 33023,
    ID_REMOVE_DUPLICATES = 32856,
    ID_REMOVE_BY_LENGTH = 32857,
    ID_RESAMPLE_POLYLINE = 32886,
    ID_COORDINATE_CONVERSION = 32836,
    ID_THIN_AND_SMOOTH = 32861,
    ID_CREATE_POLYGONS_BY_LOCATOR = 32862,
    ID_CREATE_POLYGONS_BY_IDS = 32864,
    ID_REVERSE_DIRECTION = 32865,
    ID_POINTS_TO_POLYLINE = 32996,
    ID_POLYLINE_TO_POINTS = 32997,
    ID_ROTATE = 33040,
};

constexpr short kTypePolyline = 1;
constexpr short kTypePolygon = 2;
constexpr short kTypeBitmap = 5;
constexpr short kTypeSymbol = 6;

CDisplayList& List(CPlotixView& view) { return view.GetDocument()->m_DispList; }

bool NoneInvalid(const CDisplayList& list)
{
    for (CDrawObject* obj = list.GetFirstSelected(); obj; obj = list.GetNextSelected(obj))
        if (!obj->IsGeometryValid()) return false;
    return true;
}

void RedrawAndRefresh(CPlotixView& view)
{
    view.Redraw();
    view.GetDocument()->UpdateAllViews(nullptr, 0, nullptr);
}

// ---- handlers

void OnUnionPolygons(CPlotixView& view) { CSpatEditFunc(&view).UnionPolygons(); }
void OnIntersectPolygons(CPlotixView& view) { CSpatEditFunc(&view).IntersectPolygons(); }
void OnDifferenceOfPolygons(CPlotixView& view) { CSpatEditFunc(&view).DifferenceOfPolygons(); }
void OnDividePolygons(CPlotixView& view) { CSpatEditFunc(&view).DividePolygons(); }
void OnConvexHull(CPlotixView& view) { CSpatEditFunc(&view).ConvexHull(); }
void OnPolylineToPolygon(CPlotixView& view) { CSpatEditFunc(&view).PolylineToPolygon(); }
void OnPolygonToPolyline(CPlotixView& view)
{
    {
        CSpatEditFunc(&view).PolygonToPolyline();
    }
    RedrawAndRefresh(view);
}
void OnConnectPolylines(CPlotixView& view)
{
    CWaitCursor wait;
    CSpatEditFunc(&view).ConnectPolylines();
}
void OnCreatePolygonsFromSharedSegments(CPlotixView& view)
{
    {
        CSpatEditFunc(&view).CreatePolygonsFromSharedSegments();
    }
    view.GetDocument()->SetModifiedFlag(TRUE);
    RedrawAndRefresh(view);
}
void OnCombineIslands(CPlotixView& view)
{
    {
        CWaitCursor wait;
        CombineIslandsLakes(*view.GetDocument());
    }
    RedrawAndRefresh(view);
}
void OnSplitIslands(CPlotixView& view)
{
    {
        CWaitCursor wait;
        SplitIslandsLakes(*view.GetDocument());
    }
    RedrawAndRefresh(view);
}

void OnCreateLineIntersections(CPlotixView& view) { CSpatEditFunc(&view).CreateLineIntersections(); }
void OnSnapAllSegments(CPlotixView& view) { CSpatEditFunc(&view).SnapAllSegments(); }
void OnSnapUndershoots(CPlotixView& view) { CSpatEditFunc(&view).SnapUndershoots(); }
void OnTrimOvershoots(CPlotixView& view) { CSpatEditFunc(&view).TrimOvershoots(); }
void OnRemoveDuplicates(CPlotixView& view) { CSpatEditFunc(&view).RemoveDuplicates(); }
void OnRemoveByLength(CPlotixView& view) { CSpatEditFunc(&view).RemoveByLength(); }
void OnResamplePolyline(CPlotixView& view) { CSpatEditFunc(&view).ResamplePolylines(); }
void OnCoordinateConversion(CPlotixView& view) { CSpatEditFunc(&view).RunCoordinateConversion(); }
void OnCreateIntersectionPoints(CPlotixView& view)
{
    List(view).DeselectAll();
    CSpatEditFunc(&view).CreateIntersectionPoints();
}

// The engine's cut for the break and trim tool.
class SpatialLineBreaker : public tools::ILineBreaker {
public:
    void BreakPolyline(CPlotixView* view, CDrawPolyline* line, const DPoint2& at, int undoCode,
                       bool retainBoth) override
    {
        CUndo* undo = view->GetDocument()->AddUndo(undoCode, nullptr, view, nullptr);
        CSpatEditFunc(view).BreakPolylineAt(line, at, undo, retainBoth);
    }
};

// The "Tolerance Settings" page of the Project Settings sheet.
class TolerancePage : public IProjectSettingsPage {
public:
    CPropertyPage& Page() override { return m_page; }
    void Load(const ProjectSettingsValues& v, const CPlotixDoc& doc) override
    {
        m_page.Load(doc);  // the limits the tolerances are checked against
        m_page.m_snapTolerance = v.snapTol;
        m_page.m_vertexTolerance = v.vertexTol;
        m_page.m_snapColor = v.snapColor;
        m_page.m_vertexColor = v.weedColor;
        m_page.m_autoSnapNodes = v.autoSnapNodes;
        m_page.m_showLineNodes = v.showLineNodes;
        m_page.m_showSnapCircles = v.showSnapCircles;
        m_page.m_showVertexCircles = v.showVertexCircles;
    }
    void Store(ProjectSettingsValues& v) const override
    {
        v.snapTol = m_page.m_snapTolerance;
        v.vertexTol = m_page.m_vertexTolerance;
        v.snapColor = m_page.m_snapColor;
        v.weedColor = m_page.m_vertexColor;
        v.autoSnapNodes = m_page.m_autoSnapNodes;
        v.showLineNodes = m_page.m_showLineNodes;
        v.showSnapCircles = m_page.m_showSnapCircles;
        v.showVertexCircles = m_page.m_showVertexCircles;
    }

private:
    CToleranceSettings m_page;
};
std::unique_ptr<IProjectSettingsPage> MakeTolerancePage() { return std::make_unique<TolerancePage>(); }

void OnBreakPolyline(CPlotixView& view) { view.GetDocument()->PushTool(new CBreakTrimTool(ID_BREAK_POLYLINE)); }
void OnTrimPolyline(CPlotixView& view) { view.GetDocument()->PushTool(new CBreakTrimTool(ID_TRIM_POLYLINE)); }

// ---- enable rules

// One selected polyline, on the current layer.
bool CanBreakOrTrim(CPlotixView& view)
{
    CPlotixDoc* doc = view.GetDocument();
    const CDisplayList& list = doc->m_DispList;
    if (list.GetSelCount() != 1) return false;
    const CDrawObject* obj = list.GetFirstSelected();
    return dynamic_cast<const CDrawPolyline*>(obj) && obj->GetLayer() == doc->GetCurrentLayerId();
}

// Every selected object valid and a polyline or a single-ring polygon.
bool CanThinAndSmooth(CPlotixView& view)
{
    const std::vector<CDrawObject*> selected =
        List(view).FindAll([](const CDrawObject* obj) { return obj->IsSelected(); });
    if (selected.empty()) return false;
    for (const CDrawObject* so : selected) {
        Passert(so != nullptr);
        if (!so->IsGeometryValid()) return false;
        const auto* polygon = dynamic_cast<const CDrawPolygon*>(so);
        if (polygon ? polygon->HasMultipleParts() : so->Type() != kTypePolyline) return false;
    }
    return true;
}

// Rotate and Free Rotate: never a selected image; the first selected object valid.
bool CanRotate(CPlotixView& view)
{
    const CDisplayList& list = List(view);
    const CDrawObject* first = list.GetFirstSelected();
    return list.GetSelCountOfType(kTypeBitmap) == 0 && first && first->IsGeometryValid();
}

void OnUpdateAlways(CPlotixView&, CCmdUI& ui) { ui.Enable(true); }
void OnUpdateReshape(CPlotixView& view, CCmdUI& ui)
{
    const CDisplayList& list = List(view);
    const CDrawObject* obj = list.GetSelCount() == 1 ? list.GetFirstSelected() : nullptr;
    ui.Enable(obj && obj->IsGeometryValid() &&
              (dynamic_cast<const CDrawPolyline*>(obj) || dynamic_cast<const CDrawPolygon*>(obj)));
}
void OnUpdateThinAndSmooth(CPlotixView& view, CCmdUI& ui) { ui.Enable(CanThinAndSmooth(view)); }
void OnUpdateBreakPolyline(CPlotixView& view, CCmdUI& ui)
{
    ui.Enable(CanBreakOrTrim(view) && NoneInvalid(List(view)));
}
void OnUpdateTrimPolyline(CPlotixView& view, CCmdUI& ui) { ui.Enable(CanBreakOrTrim(view)); }
void OnUpdateResamplePolyline(CPlotixView& view, CCmdUI& ui)
{
    CPlotixDoc* doc = view.GetDocument();
    const CDisplayList& list = doc->m_DispList;
    const CDrawObject* obj = list.GetFirstSelected();
    ui.Enable(list.GetSelCount() == 1 && !doc->GetTabCalib().m_CoordSysActive && NoneInvalid(list) &&
              dynamic_cast<const CDrawPolyline*>(obj) && obj->IsGeometryValid());
}
// At least `count` selected objects of the type code, none invalid.
template <short type, int count>
void OnUpdateTypeCount(CPlotixView& view, CCmdUI& ui)
{
    const CDisplayList& list = List(view);
    ui.Enable(list.GetSelCountOfType(type) >= count && NoneInvalid(list));
}
void OnUpdateLinesOrPolygons(CPlotixView& view, CCmdUI& ui)
{
    const CDisplayList& list = List(view);
    ui.Enable((list.GetSelCountOfType(kTypePolyline) >= 1 || list.GetSelCountOfType(kTypePolygon) >= 1) &&
              NoneInvalid(list));
}
void OnUpdatePolygonSetOperation(CPlotixView& view, CCmdUI& ui)
{
    ui.Enable(List(view).FindAll(&IsSelectedPolygon).size() >= 2);
}
void OnUpdateDividePolygons(CPlotixView& view, CCmdUI& ui)
{
    const CDisplayList& list = List(view);
    ui.Enable(list.GetSelCountOfType(kTypePolyline) == 1 && list.GetSelCountOfType(kTypePolygon) >= 1 &&
              NoneInvalid(list));
}
void OnUpdateConvexHull(CPlotixView& view, CCmdUI& ui)
{
    const CDisplayList& list = List(view);
    ui.Enable(list.GetSelCount() >= 1 && NoneInvalid(list));
}
void OnUpdateCombineIslands(CPlotixView& view, CCmdUI& ui)
{
    const CDisplayList& list = List(view);
    ui.Enable(list.GetSelCount() >= 2 && list.GetSelCountOfType(kTypePolygon) == list.GetSelCount() &&
              NoneInvalid(list));
}
void OnUpdateSplitIslands(CPlotixView& view, CCmdUI& ui)
{
    const CDisplayList& list = List(view);
    ui.Enable(list.GetSelCount() == 1 && list.GetSelCountOfType(kTypePolygon) == 1 && NoneInvalid(list));
}
void OnUpdateRotate(CPlotixView& view, CCmdUI& ui) { ui.Enable(CanRotate(view)); }
void OnUpdateFreeRotate(CPlotixView& view, CCmdUI& ui)
{
    ui.Enable(CanRotate(view));
    const CTool* tool = view.GetDocument()->GetTool();
    ui.SetCheck(tool && tool->GetToolId() == ID_FREE_ROTATE ? 1 : 0);
}
void OnUpdateCoordinateConversion(CPlotixView& view, CCmdUI& ui)
{
    const CDisplayList& list = List(view);
    ui.Enable(list.GetCount() >= 1 && NoneInvalid(list));
}
void OnUpdateCreatePolygonsFromSharedSegments(CPlotixView& view, CCmdUI& ui)
{
    ui.Enable(List(view).GetSelCountOfType(kTypePolyline) >= 3);
}

void OnThinAndSmooth(CPlotixView& view) { CSpatEditFunc(&view).ThinAndSmooth(); }
void OnCreatePolygonsByLocator(CPlotixView& view) { CSpatEditFunc(&view).CreatePolygonsByLocator(); }
void OnCreatePolygonsByIds(CPlotixView& view) { CSpatEditFunc(&view).CreatePolygonsByIds(); }

// Every spatial-edit command of the view: its handler, its rule and its
// status text (the prompt, then the tooltip).
const std::vector<SpatialCommand>& Commands()
{
    static const std::vector<SpatialCommand> table = {
        {ID_RESHAPE, &RunReshape, &OnUpdateReshape, u"Reshape Polyline and Polygon objects\nReshape"},
        {ID_THIN_AND_SMOOTH, &OnThinAndSmooth, &OnUpdateThinAndSmooth,
         u"Thin and smooth polylines and polygons\nThin and Smooth Lines"},
        {ID_RESAMPLE_POLYLINE, &OnResamplePolyline, &OnUpdateResamplePolyline,
         u"Resample line based on interval settings\nResample Line"},
        {ID_REMOVE_DUPLICATES, &OnRemoveDuplicates, &OnUpdateAlways,
         u"Remove all objects that have the exact same position\nRemove Duplicate"},
        {ID_REMOVE_BY_LENGTH, &OnRemoveByLength, &OnUpdateAlways,
         u"Remove all polyline objects based on the supplied length\nRemove by Length"},
        {ID_POLYGON_TO_POLYLINE, &OnPolygonToPolyline, &OnUpdateTypeCount<kTypePolygon, 1>,
         u"Convert a Polygon to a Polyline\nConvert Polygon"},
        {ID_POLYLINE_TO_POLYGON, &OnPolylineToPolygon, &OnUpdateTypeCount<kTypePolyline, 1>,
         u"Convert a Polyline to a Polygon\nConvert Polyline"},
        {ID_POINTS_TO_POLYLINE, &OnPointsToPolyline, &OnUpdateTypeCount<kTypeSymbol, 2>,
         u"Convert point objects to a polyline\nPoints to Polyline"},
        {ID_POLYLINE_TO_POINTS, &OnPolylineToPoints, &OnUpdateTypeCount<kTypePolyline, 1>,
         u"Convert a polyline to points\nPolyline to Points"},
        {ID_CONNECT_POLYLINES, &OnConnectPolylines, &OnUpdateTypeCount<kTypePolyline, 2>,
         u"Connect two polylines\nConnect Polylines"},
        {ID_BREAK_POLYLINE, &OnBreakPolyline, &OnUpdateBreakPolyline,
         u"Break Polyline at user specified location\nBreak Polyline"},
        {ID_TRIM_POLYLINE, &OnTrimPolyline, &OnUpdateTrimPolyline,
         u"Trim Polyline at user specified location\nTrim Polyline"},
        {ID_CREATE_LINE_INTERSECTIONS, &OnCreateLineIntersections, &OnUpdateTypeCount<kTypePolyline, 2>,
         u"Create line intersections from crossing polylines\nCreate Line Intersections"},
        {ID_SNAP_ALL_SEGMENTS, &OnSnapAllSegments, &OnUpdateAlways,
         u"Snap All Polyline Segments based upon current snapping tolerance\nSnap All Segments"},
        {ID_SNAP_UNDERSHOOTS, &OnSnapUndershoots, &OnUpdateAlways, u"Snaps undershoot polylines\nSnap undershoot"},
        {ID_TRIM_OVERSHOOTS, &OnTrimOvershoots, &OnUpdateAlways, u"Trim Overshoot polylines\nTrim Overshoot "},
        {ID_CREATE_POLYGONS_BY_LOCATOR, &OnCreatePolygonsByLocator, &OnUpdateAlways,
         u"Create Polygons using Polygon Locators\nCreate Polygons by Locator"},
        {ID_CREATE_POLYGONS_BY_IDS, &OnCreatePolygonsByIds, &OnUpdateAlways,
         u"Create Polygons using Polyline Object IDs\nCreate Polygons by IDs"},
        {ID_UNION_POLYGONS, &OnUnionPolygons, &OnUpdatePolygonSetOperation,
         u"Take union of overlapped or commonly bordered polygons\nUnion Polygons"},
        {ID_INTERSECT_POLYGONS, &OnIntersectPolygons, &OnUpdatePolygonSetOperation,
         u"Take intersection of overlapped polygons\nIntersect Polygons"},
        {ID_DIFFERENCE_OF_POLYGONS, &OnDifferenceOfPolygons, &OnUpdatePolygonSetOperation,
         u"Create difference of a selected polygon with the other selected polygon\nDifference of Polygons"},
        {ID_DIVIDE_POLYGONS, &OnDividePolygons, &OnUpdateDividePolygons,
         u"Divide the selected polygon with the selected polyline\nDivide Polygon"},
        {ID_CONVEX_HULL, &OnConvexHull, &OnUpdateConvexHull,
         u"Create convex hull from the selected polygons/polylines/points\nConvex Hull"},
        {ID_CREATE_INTERSECTION_POINTS, &OnCreateIntersectionPoints, &OnUpdateLinesOrPolygons,
         u"Create intersection points from the selected polygons or polylines\nIntersection Points"},
        {ID_COMBINE_ISLANDS, &OnCombineIslands, &OnUpdateCombineIslands,
         u"Combine multiple polygons into one polygon object\nCombine Islands"},
        {ID_SPLIT_ISLANDS, &OnSplitIslands, &OnUpdateSplitIslands,
         u"Split multiple polygons into individual polygon objects\nSplit Islands"},
        {ID_REVERSE_DIRECTION, &OnReverseDirection, &OnUpdateLinesOrPolygons,
         u"Reverse Direction of Selected Polygons\nReverse Direction"},
        {ID_ROTATE, &OnRotate, &OnUpdateRotate, u"Rotate selected objects by selecting the angle\nRotate by dialog"},
        {ID_FREE_ROTATE_COMMAND, &OnFreeRotate, &OnUpdateFreeRotate, u"Rotate selected objects with the mouse\nRotate"},
        {ID_COORDINATE_CONVERSION, &OnCoordinateConversion, &OnUpdateCoordinateConversion,
         u"Convert all object coordinates\nCoordinate Conversion"},
        {ID_POLYGONS_FROM_SHARED_SEGMENTS, &OnCreatePolygonsFromSharedSegments, &OnUpdateCreatePolygonsFromSharedSegments,
         u"Create Polygons Automatically using shared line segments\nCreate Polygons by Connected Segments"},
        {ID_CRITERIA_SELECT, &OnCriteriaSelect, &OnUpdateAlways, nullptr},
    };
    return table;
}

}  // namespace

bool IsSelectedPolygon(const CDrawObject* obj)
{
    return obj && obj->IsSelected() && dynamic_cast<const CDrawPolygon*>(obj) != nullptr;
}

const std::vector<SpatialCommand>& GetSpatialCommands() { return Commands(); }

void InstallSpatialCommands()
{
    InstallLayerChooser();
    static bool done = false;
    if (done) return;
    done = true;
    AddProjectSettingsPage(&MakeTolerancePage, SETTINGS_TAB_TOLERANCE);
    static SpatialLineBreaker breaker;
    tools::SetLineBreaker(&breaker);
    for (const SpatialCommand& c : Commands()) {
        SetViewCommand(c.id, c.run, c.update);
        if (c.status) AfxRegisterString(c.id, c.status);
    }
}

}  // namespace spatial
