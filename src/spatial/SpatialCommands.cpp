#include "SpatialCommands.h"

#include "MovetoLayer.h"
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
#include "doc/undo/Undo.h"
#include "view/PlotixView.h"
#include "view/ViewCommands.h"

#include <mfc/CString.h>
#include <mfcwnd/CmdUI.h>
#include <mfcwnd/WaitCursor.h>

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
};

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
void OnUpdateBreakPolyline(CPlotixView& view, CCmdUI& ui)
{
    ui.Enable(CanBreakOrTrim(view) && NoneInvalid(List(view)));
}
void OnUpdateResamplePolyline(CPlotixView& view, CCmdUI& ui)
{
    CPlotixDoc* doc = view.GetDocument();
    const CDisplayList& list = doc->m_DispList;
    const CDrawObject* obj = list.GetFirstSelected();
    ui.Enable(list.GetSelCount() == 1 && !doc->GetTabCalib().m_CoordSysActive && NoneInvalid(list) &&
              dynamic_cast<const CDrawPolyline*>(obj) && obj->IsGeometryValid());
}
void OnUpdateTrimPolyline(CPlotixView& view, CCmdUI& ui) { ui.Enable(CanBreakOrTrim(view)); }

void OnUpdateAlways(CPlotixView&, CCmdUI& ui) { ui.Enable(true); }
void OnUpdateCreateLineIntersections(CPlotixView& view, CCmdUI& ui)
{
    const CDisplayList& list = List(view);
    ui.Enable(list.GetSelCountOfType(1) >= 2 && NoneInvalid(list));
}
void OnUpdateCreateIntersectionPoints(CPlotixView& view, CCmdUI& ui)
{
    const CDisplayList& list = List(view);
    ui.Enable((list.GetSelCountOfType(1) >= 1 || list.GetSelCountOfType(2) >= 1) && NoneInvalid(list));
}

void OnUpdatePolygonSetOperation(CPlotixView& view, CCmdUI& ui)
{
    ui.Enable(List(view).FindAll(&IsSelectedPolygon).size() >= 2);
}
void OnUpdateDividePolygons(CPlotixView& view, CCmdUI& ui)
{
    const CDisplayList& list = List(view);
    ui.Enable(list.GetSelCountOfType(1) == 1 && list.GetSelCountOfType(2) >= 1 && NoneInvalid(list));
}
void OnUpdateConvexHull(CPlotixView& view, CCmdUI& ui)
{
    const CDisplayList& list = List(view);
    ui.Enable(list.GetSelCount() >= 1 && NoneInvalid(list));
}
void OnUpdatePolygonToPolyline(CPlotixView& view, CCmdUI& ui)
{
    const CDisplayList& list = List(view);
    ui.Enable(list.GetSelCountOfType(2) >= 1 && NoneInvalid(list));
}
void OnUpdatePolylineToPolygon(CPlotixView& view, CCmdUI& ui)
{
    const CDisplayList& list = List(view);
    ui.Enable(list.GetSelCountOfType(1) >= 1 && NoneInvalid(list));
}
void OnUpdateConnectPolylines(CPlotixView& view, CCmdUI& ui)
{
    const CDisplayList& list = List(view);
    ui.Enable(list.GetSelCountOfType(1) >= 2 && NoneInvalid(list));
}
void OnUpdateCombineIslands(CPlotixView& view, CCmdUI& ui)
{
    const CDisplayList& list = List(view);
    ui.Enable(list.GetSelCount() >= 2 && list.GetSelCountOfType(2) == list.GetSelCount() && NoneInvalid(list));
}
void OnUpdateSplitIslands(CPlotixView& view, CCmdUI& ui)
{
    const CDisplayList& list = List(view);
    ui.Enable(list.GetSelCount() == 1 && list.GetSelCountOfType(2) == 1 && NoneInvalid(list));
}
void OnUpdateCoordinateConversion(CPlotixView& view, CCmdUI& ui)
{
    const CDisplayList& list = List(view);
    ui.Enable(list.GetCount() >= 1 && NoneInvalid(list));
}
void OnUpdateCreatePolygonsFromSharedSegments(CPlotixView& view, CCmdUI& ui)
{
    ui.Enable(List(view).GetSelCountOfType(1) >= 3);
}

}  // namespace

bool IsSelectedPolygon(const CDrawObject* obj)
{
    return obj && obj->IsSelected() && dynamic_cast<const CDrawPolygon*>(obj) != nullptr;
}

void InstallSpatialCommands()
{
    InstallLayerChooser();
    static bool done = false;
    if (done) return;
    done = true;
    SetViewCommand(ID_POLYGON_TO_POLYLINE, &OnPolygonToPolyline, &OnUpdatePolygonToPolyline);
    SetViewCommand(ID_POLYLINE_TO_POLYGON, &OnPolylineToPolygon, &OnUpdatePolylineToPolygon);
    SetViewCommand(ID_CONNECT_POLYLINES, &OnConnectPolylines, &OnUpdateConnectPolylines);
    SetViewCommand(ID_COMBINE_ISLANDS, &OnCombineIslands, &OnUpdateCombineIslands);
    SetViewCommand(ID_SPLIT_ISLANDS, &OnSplitIslands, &OnUpdateSplitIslands);
    SetViewCommand(ID_UNION_POLYGONS, &OnUnionPolygons, &OnUpdatePolygonSetOperation);
    SetViewCommand(ID_INTERSECT_POLYGONS, &OnIntersectPolygons, &OnUpdatePolygonSetOperation);
    SetViewCommand(ID_DIFFERENCE_OF_POLYGONS, &OnDifferenceOfPolygons, &OnUpdatePolygonSetOperation);
    SetViewCommand(ID_DIVIDE_POLYGONS, &OnDividePolygons, &OnUpdateDividePolygons);
    SetViewCommand(ID_CONVEX_HULL, &OnConvexHull, &OnUpdateConvexHull);
    SetViewCommand(ID_POLYGONS_FROM_SHARED_SEGMENTS, &OnCreatePolygonsFromSharedSegments,
                   &OnUpdateCreatePolygonsFromSharedSegments);
    AddProjectSettingsPage(&MakeTolerancePage, SETTINGS_TAB_TOLERANCE);
    static SpatialLineBreaker breaker;
    tools::SetLineBreaker(&breaker);
    SetViewCommand(ID_BREAK_POLYLINE, &OnBreakPolyline, &OnUpdateBreakPolyline);
    SetViewCommand(ID_TRIM_POLYLINE, &OnTrimPolyline, &OnUpdateTrimPolyline);
    SetViewCommand(ID_REMOVE_DUPLICATES, &OnRemoveDuplicates, &OnUpdateAlways);
    SetViewCommand(ID_REMOVE_BY_LENGTH, &OnRemoveByLength, &OnUpdateAlways);
    SetViewCommand(ID_RESAMPLE_POLYLINE, &OnResamplePolyline, &OnUpdateResamplePolyline);
    SetViewCommand(ID_SNAP_ALL_SEGMENTS, &OnSnapAllSegments, &OnUpdateAlways);
    SetViewCommand(ID_CREATE_LINE_INTERSECTIONS, &OnCreateLineIntersections, &OnUpdateCreateLineIntersections);
    SetViewCommand(ID_SNAP_UNDERSHOOTS, &OnSnapUndershoots, &OnUpdateAlways);
    SetViewCommand(ID_TRIM_OVERSHOOTS, &OnTrimOvershoots, &OnUpdateAlways);
    SetViewCommand(ID_CREATE_INTERSECTION_POINTS, &OnCreateIntersectionPoints, &OnUpdateCreateIntersectionPoints);
    InstallShapeEditCommands();
    SetViewCommand(ID_COORDINATE_CONVERSION, &OnCoordinateConversion, &OnUpdateCoordinateConversion);

    AfxRegisterString(ID_POLYGON_TO_POLYLINE, u"Convert a Polygon to a Polyline\nConvert Polygon");
    AfxRegisterString(ID_POLYLINE_TO_POLYGON, u"Convert a Polyline to a Polygon\nConvert Polyline");
    AfxRegisterString(ID_CONNECT_POLYLINES, u"Connect two polylines\nConnect Polylines");
    AfxRegisterString(ID_COMBINE_ISLANDS, u"Combine multiple polygons into one polygon object\nCombine Islands");
    AfxRegisterString(ID_SPLIT_ISLANDS, u"Split multiple polygons into individual polygon objects\nSplit Islands");
    AfxRegisterString(ID_UNION_POLYGONS, u"Take union of overlapped or commonly bordered polygons\nUnion Polygons");
    AfxRegisterString(ID_INTERSECT_POLYGONS, u"Take intersection of overlapped polygons\nIntersect Polygons");
    AfxRegisterString(ID_DIFFERENCE_OF_POLYGONS,
                      u"Create difference of a selected polygon with the other selected polygon\nDifference of Polygons");
    AfxRegisterString(ID_DIVIDE_POLYGONS, u"Divide the selected polygon with the selected polyline\nDivide Polygon");
    AfxRegisterString(ID_CONVEX_HULL, u"Create convex hull from the selected polygons/polylines/points\nConvex Hull");
    AfxRegisterString(ID_POLYGONS_FROM_SHARED_SEGMENTS,
                      u"Create Polygons Automatically using shared line segments\nCreate Polygons by Connected Segments");
    AfxRegisterString(ID_BREAK_POLYLINE, u"Break Polyline at user specified location\nBreak Polyline");
    AfxRegisterString(ID_TRIM_POLYLINE, u"Trim Polyline at user specified location\nTrim Polyline");
    AfxRegisterString(ID_REMOVE_DUPLICATES,
                      u"Remove all objects that have the exact same position\nRemove Duplicate");
    AfxRegisterString(ID_REMOVE_BY_LENGTH,
                      u"Remove all polyline objects based on the supplied length\nRemove by Length");
    AfxRegisterString(ID_RESAMPLE_POLYLINE, u"Resample line based on interval settings\nResample Line");
    AfxRegisterString(ID_SNAP_ALL_SEGMENTS,
                      u"Snap All Polyline Segments based upon current snapping tolerance\nSnap All Segments");
    AfxRegisterString(ID_CREATE_LINE_INTERSECTIONS,
                      u"Create line intersections from crossing polylines\nCreate Line Intersections");
    AfxRegisterString(ID_SNAP_UNDERSHOOTS, u"Snaps undershoot polylines\nSnap undershoot");
    AfxRegisterString(ID_TRIM_OVERSHOOTS, u"Trim Overshoot polylines\nTrim Overshoot ");
    AfxRegisterString(ID_CREATE_INTERSECTION_POINTS,
                      u"Create intersection points from the selected polygons or polylines\nIntersection Points");
    AfxRegisterString(ID_COORDINATE_CONVERSION, u"Convert all object coordinates\nCoordinate Conversion");
}

}  // namespace spatial
