/*
 * Binds the spatial-editing commands of the drawing view to their handlers, enable rules, status
 * texts, menu places, keys and buttons. One static table holds a row per command; installation
 * walks it once to bind the rows by id and then registers the table as a whole. Many handlers do
 * no geometry themselves: they build a temporary CSpatEditFunc on the view and call one method of
 * it. The enable rules work mainly from the document's display list and its selection, and change
 * nothing but the state of the menu item or button. Installation also adds the tolerance page to
 * the project settings and hands the break and trim tool its line breaker.
 */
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

#include <algorithm>
#include <vector>

namespace spatial {

namespace {

// The table rows, the view bindings and the status strings are all keyed by these ids, so a new
// value must not clash with any other command. The values follow no order. Other ids used in the
// table, such as ID_RESHAPE and ID_BREAK_POLYLINE, come from the included headers.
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

// Gives the document's own list by reference, not a copy, so a change made through it is a change
// to the document.
CDisplayList& List(CPlotixView& view) { return view.GetDocument()->m_DispList; }

// An empty selection also gives true, because no selected object fails the test. A rule that needs
// something selected must therefore check a count as well.
bool NoneInvalid(const CDisplayList& list)
{
    return !list.AnySelected([](const CDrawObject* obj) { return !obj->IsGeometryValid(); });
}

void RedrawAndRefreshAllViews(CPlotixView& view)
{
    view.Redraw();
    // The null sender means that no view is skipped, so the other views of the document show the
    // change too.
    view.GetDocument()->UpdateAllViews(nullptr, 0, nullptr);
}

// ---- handlers

void OnUnionPolygons(CPlotixView& view) { CSpatEditFunc(&view).UnionPolygons(); }
void OnIntersectPolygons(CPlotixView& view) { CSpatEditFunc(&view).IntersectPolygons(); }
void OnDifferenceOfPolygons(CPlotixView& view) { CSpatEditFunc(&view).DifferenceOfPolygons(); }
void OnDividePolygons(CPlotixView& view) { CSpatEditFunc(&view).DividePolygons(); }
void OnConvexHull(CPlotixView& view) { CSpatEditFunc(&view).ConvexHull(); }
void OnPolylineToPolygon(CPlotixView& view) { CSpatEditFunc(&view).PolylineToPolygon(); }
// Converts first and refreshes afterwards, so that the views are drawn from the converted objects.
void OnPolygonToPolyline(CPlotixView& view)
{
    {
        CSpatEditFunc(&view).PolygonToPolyline();
    }
    RedrawAndRefreshAllViews(view);
}
void OnConnectPolylines(CPlotixView& view)
{
    // The wait cursor lasts until the function returns, which covers the whole of the connect
    // step.
    CWaitCursor wait;
    CSpatEditFunc(&view).ConnectPolylines();
}
void OnCreatePolygonsFromSharedSegments(CPlotixView& view)
{
    {
        CSpatEditFunc(&view).CreatePolygonsFromSharedSegments();
    }
    view.GetDocument()->SetModifiedFlag(TRUE);
    RedrawAndRefreshAllViews(view);
}
// CombineIslandsLakes takes the document and not the view, so the refresh has to be done here.
void OnCombineIslands(CPlotixView& view)
{
    {
        // The inner block ends the wait cursor's life before the views are redrawn; without the
        // block it would last until the handler returns.
        CWaitCursor wait;
        CombineIslandsLakes(*view.GetDocument());
    }
    RedrawAndRefreshAllViews(view);
}
void OnSplitIslands(CPlotixView& view)
{
    {
        // Scoped as in OnCombineIslands: the wait cursor covers the split but not the redraw.
        CWaitCursor wait;
        SplitIslandsLakes(*view.GetDocument());
    }
    RedrawAndRefreshAllViews(view);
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
        // The record is opened before the cut and passed on to it, so that the cut can be entered
        // there. The caller chooses the undo code, which lets one function serve both breaking and
        // trimming.
        CUndo* undo = view->GetDocument()->AddUndo(undoCode, nullptr, view, nullptr);
        CSpatEditFunc(view).BreakPolylineAt(line, at, undo, retainBoth);
    }
};

// The "Tolerance Settings" page of the Project Settings sheet.
class TolerancePage : public IProjectSettingsPage {
public:
    // Hands out the member itself, so the sheet edits the same page object that Load fills and
    // Store reads. The reference is good only while this TolerancePage exists.
    CPropertyPage& Page() override { return m_page; }
    // Load and Store mirror each other over the same eight values. A new setting has to be added
    // to both, or it would either never be shown or never be saved.
    void Load(const ProjectSettingsValues& v, const CPlotixDoc& doc) override
    {
        m_page.Load(doc);  // the limits the tolerances are checked against
        m_page.m_snapTolerance = v.snapTol;
        m_page.m_vertexTolerance = v.vertexTol;
        m_page.m_snapColor = v.snapColor;
        // The two sides use different names for this value: weedColor in the project settings is
        // m_vertexColor on the page. Store makes the same crossing in the other direction.
        m_page.m_vertexColor = v.weedColor;
        m_page.m_autoSnapNodes = v.autoSnapNodes;
        m_page.m_showLineNodes = v.showLineNodes;
        m_page.m_showSnapCircles = v.showSnapCircles;
        m_page.m_showVertexCircles = v.showVertexCircles;
    }
    // Only copies fields out of the page and leaves the page unchanged. Members of the settings
    // values that this page does not handle keep what they held.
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
    // Held by value, so the property page lives exactly as long as its wrapper.
    CToleranceSettings m_page;
};
// Passed by address at installation, so no page is built until the settings code calls it. Each
// call makes a new page that the caller owns.
std::unique_ptr<IProjectSettingsPage> MakeTolerancePage() { return std::make_unique<TolerancePage>(); }

// The handler only pushes a tool and cuts nothing itself. Break and trim share one tool class, and
// the id given to the constructor tells them apart.
void OnBreakPolyline(CPlotixView& view) { view.GetDocument()->PushTool(new CBreakTrimTool(ID_BREAK_POLYLINE)); }
void OnTrimPolyline(CPlotixView& view) { view.GetDocument()->PushTool(new CBreakTrimTool(ID_TRIM_POLYLINE)); }

// ---- enable rules

// One selected polyline, on the current layer.
bool CanBreakOrTrim(CPlotixView& view)
{
    CPlotixDoc* doc = view.GetDocument();
    const CDisplayList& list = doc->m_DispList;
    // With exactly one object selected, the first selected object is the whole selection, and the
    // tests below need to look at nothing else.
    if (list.GetSelCount() != 1) return false;
    const CDrawObject* obj = list.GetFirstSelected();
    // A dynamic_cast of null gives null, so the && stops before GetLayer is called on a missing
    // object. A polyline on a layer other than the current one is refused even though it is
    // selected.
    return dynamic_cast<const CDrawPolyline*>(obj) && obj->GetLayer() == doc->GetCurrentLayerId();
}

// Every selected object valid and a polyline or a single-ring polygon.
bool CanThinAndSmooth(CPlotixView& view)
{
    const std::vector<CDrawObject*> selected = List(view).GetSelectedUnordered();
    // Without this test the loop would have nothing to reject, and the rule would return true for
    // an empty selection.
    if (selected.empty()) return false;
    for (const CDrawObject* so : selected) {
        Passert(so != nullptr);
        if (!so->IsGeometryValid()) return false;
        const auto* polygon = dynamic_cast<const CDrawPolygon*>(so);
        // Polygons are recognised by class and polylines by type code. A polygon with two rings is
        // refused by HasMultipleParts; a marker is no polygon and has another type code, so it is
        // refused as well. Single rings matter because ThinSelectedObjects calls ClearParts on
        // each object it has processed.
        if (polygon ? polygon->HasMultipleParts() : so->Type() != VTOBJ_POLYLINE) return false;
    }
    return true;
}

// Rotate and Free Rotate: never a selected image; the first selected object valid.
bool CanRotate(CPlotixView& view)
{
    const CDisplayList& list = List(view);
    const CDrawObject* first = list.GetFirstSelected();
    // With nothing selected the backdrop count is 0 and passes, so it is the null test on first
    // that disables the command. One image anywhere in the selection is enough to refuse it,
    // whereas validity is asked of the first object only.
    return list.GetSelCountOfType(VTOBJ_BACKDROP) == 0 && first && first->IsGeometryValid();
}

// Takes a view it does not use, because the update field of a command row expects this signature.
void OnUpdateAlways(CPlotixView&, CCmdUI& ui) { ui.Enable(true); }
void OnUpdateReshape(CPlotixView& view, CCmdUI& ui)
{
    const CDisplayList& list = List(view);
    // Any count other than one leaves obj null, and the test below then disables the command
    // without touching an object.
    const CDrawObject* obj = list.GetSelCount() == 1 ? list.GetFirstSelected() : nullptr;
    // The casts accept classes derived from the two types as well, which a comparison of type
    // codes might not.
    ui.Enable(obj && obj->IsGeometryValid() &&
              (dynamic_cast<const CDrawPolyline*>(obj) || dynamic_cast<const CDrawPolygon*>(obj)));
}
void OnUpdateThinAndSmooth(CPlotixView& view, CCmdUI& ui) { ui.Enable(CanThinAndSmooth(view)); }
void OnUpdateBreakPolyline(CPlotixView& view, CCmdUI& ui)
{
    // CanBreakOrTrim has already limited the selection to one polyline, so NoneInvalid here is a
    // check of that polyline's geometry.
    ui.Enable(CanBreakOrTrim(view) && NoneInvalid(List(view)));
}
void OnUpdateTrimPolyline(CPlotixView& view, CCmdUI& ui) { ui.Enable(CanBreakOrTrim(view)); }
void OnUpdateResamplePolyline(CPlotixView& view, CCmdUI& ui)
{
    CPlotixDoc* doc = view.GetDocument();
    const CDisplayList& list = doc->m_DispList;
    const CDrawObject* obj = list.GetFirstSelected();
    // The count comes first, so obj is only used when one object is selected. The command is also
    // disabled while m_CoordSysActive is set in the document's calibration, whatever is selected.
    ui.Enable(list.GetSelCount() == 1 && !doc->GetTabCalib().m_CoordSysActive && NoneInvalid(list) &&
              dynamic_cast<const CDrawPolyline*>(obj) && obj->IsGeometryValid());
}
// At least `count` selected objects of the type code, none invalid.
template <short type, int count>
void OnUpdateTypeCount(CPlotixView& view, CCmdUI& ui)
{
    // The type and the count are template arguments, so each combination is an ordinary function
    // whose address fits a command row. OnUpdateTypeCount<VTOBJ_MARKER, 2>, for example, stays
    // disabled for one selected marker and is enabled from two on.
    const CDisplayList& list = List(view);
    // Objects of other types do not count towards the minimum and do not disable the command, but
    // NoneInvalid looks at the whole selection, so an invalid one among them does.
    ui.Enable(list.GetSelCountOfType(type) >= count && NoneInvalid(list));
}
void OnUpdateLinesOrPolygons(CPlotixView& view, CCmdUI& ui)
{
    const CDisplayList& list = List(view);
    // One object of either type is enough: a polyline selected together with several markers
    // passes. The rule is shared by the intersection points and the reverse direction commands.
    ui.Enable((list.GetSelCountOfType(VTOBJ_POLYLINE) >= 1 || list.GetSelCountOfType(VTOBJ_POLYGON) >= 1) &&
              NoneInvalid(list));
}
void OnUpdatePolygonSetOperation(CPlotixView& view, CCmdUI& ui)
{
    const CDisplayList& list = List(view);
    // Polygons are counted by class through IsSelectedPolygon, not by type code. Two polygons and
    // one polyline pass, as 2 of the 3 objects match. The plain count in front avoids building the
    // selection vector when fewer than two objects are selected.
    ui.Enable(list.GetSelCount() >= 2 && std::ranges::count_if(list.GetSelectedUnordered(), &IsSelectedPolygon) >= 2);
}
void OnUpdateDividePolygons(CPlotixView& view, CCmdUI& ui)
{
    const CDisplayList& list = List(view);
    // Exactly one polyline may be selected, so there is no doubt which line does the dividing; the
    // number of polygons has no upper limit.
    ui.Enable(list.GetSelCountOfType(VTOBJ_POLYLINE) == 1 && list.GetSelCountOfType(VTOBJ_POLYGON) >= 1 &&
              NoneInvalid(list));
}
void OnUpdateConvexHull(CPlotixView& view, CCmdUI& ui)
{
    const CDisplayList& list = List(view);
    // The count is needed because NoneInvalid alone is true when nothing is selected. The types of
    // the selected objects are not examined.
    ui.Enable(list.GetSelCount() >= 1 && NoneInvalid(list));
}
void OnUpdateCombineIslands(CPlotixView& view, CCmdUI& ui)
{
    const CDisplayList& list = List(view);
    // Comparing the polygon count with the full count means that nothing but polygons may be
    // selected. With 2 polygons and 1 polyline the test is 2 == 3, and the command is disabled.
    ui.Enable(list.GetSelCount() >= 2 && list.GetSelCountOfType(VTOBJ_POLYGON) == list.GetSelCount() &&
              NoneInvalid(list));
}
void OnUpdateSplitIslands(CPlotixView& view, CCmdUI& ui)
{
    const CDisplayList& list = List(view);
    // Asks only for a single valid polygon. Whether it has more than one part is not tested, so a
    // polygon with one ring enables the command too.
    ui.Enable(list.GetSelCount() == 1 && list.GetSelCountOfType(VTOBJ_POLYGON) == 1 && NoneInvalid(list));
}
void OnUpdateRotate(CPlotixView& view, CCmdUI& ui) { ui.Enable(CanRotate(view)); }
void OnUpdateFreeRotate(CPlotixView& view, CCmdUI& ui)
{
    ui.Enable(CanRotate(view));
    const CTool* tool = view.GetDocument()->GetTool();
    // The check mark follows the active tool, whose id is ID_FREE_ROTATE; the command that starts
    // it has the separate id ID_FREE_ROTATE_COMMAND. With no active tool the mark is cleared.
    ui.SetCheck(tool && tool->GetToolId() == ID_FREE_ROTATE ? 1 : 0);
}
void OnUpdateCoordinateConversion(CPlotixView& view, CCmdUI& ui)
{
    const CDisplayList& list = List(view);
    // Uses GetCount, the size of the whole list, and not the selection count, so the command is
    // available with nothing selected as long as the drawing holds an object.
    ui.Enable(list.GetCount() >= 1 && NoneInvalid(list));
}
void OnUpdateCreatePolygonsFromSharedSegments(CPlotixView& view, CCmdUI& ui)
{
    // Only the number of selected polylines matters; other selected objects neither count nor
    // stand in the way.
    ui.Enable(List(view).GetSelCountOfType(VTOBJ_POLYLINE) >= 3);
}

void OnThinAndSmooth(CPlotixView& view) { CSpatEditFunc(&view).ThinAndSmooth(); }
void OnCreatePolygonsByLocator(CPlotixView& view) { CSpatEditFunc(&view).CreatePolygonsByLocator(); }
void OnCreatePolygonsByIds(CPlotixView& view) { CSpatEditFunc(&view).CreatePolygonsByIds(); }

// Every spatial-edit command of the view: its handler, its rule, its status
// text (the prompt, then the tooltip), its menu item, keys and button.
std::vector<MenuPlace> Draw(const char16_t* popup, int order, const char16_t* text)
{
    // Builds the usual list of one place on the project menu. The popup can be any menu path, and
    // rows for Arrange and Map use it too. A command with places on two menus, such as Criteria
    // Select, writes its list out instead.
    return {{MENU_PROJECT, popup, order, text}};
}

const std::vector<CommandRow>& Commands()
{
    // A slash in a path leads into a nested popup, so the next two are submenus of this one, and
    // an ampersand marks the access key. The rows refer to these constants so that a path is spelt
    // the same way each time.
    static const char16_t* const kDraw = u"&Draw";
    static const char16_t* const kType = u"&Draw/Change Bo&undary Type";
    static const char16_t* const kEdit = u"&Draw/E&dit Boundaries";
    // Built on the first call and kept until the process ends, so references to it stay good.
    // Designated initialisers must follow the order in which CommandRow declares its fields; a
    // field left out takes its default, as with the resample row, which has no button. Menu and
    // bar positions are independent: Union has 200 in its menu and 210 on the bar, Intersect the
    // reverse. The gaps between numbers leave room for new items.
    static const std::vector<CommandRow> table = {
        {.id = ID_RESHAPE, .run = &RunReshape, .update = &OnUpdateReshape,
         .status = u"Reshape Polyline and Polygon objects\nReshape", .menus = Draw(kDraw, 400, u"Res&hape\tCtrl+R"),
         .keys = {{FCONTROL, 'R'}}, .bar = {BAR_BOUNDARY, 100}, .picture = ":/commands/reshape.svg"},
        {.id = ID_THIN_AND_SMOOTH, .run = &OnThinAndSmooth, .update = &OnUpdateThinAndSmooth,
         .status = u"Thin and smooth polylines and polygons\nThin and Smooth Lines",
         .menus = Draw(kDraw, 410, u"Thin &and Smooth..."), .bar = {BAR_BOUNDARY, 300},
         .picture = ":/commands/thin-smooth.svg"},
        {.id = ID_RESAMPLE_POLYLINE, .run = &OnResamplePolyline, .update = &OnUpdateResamplePolyline,
         .status = u"Resample line based on interval settings\nResample Line",
         .menus = Draw(kDraw, 420, u"R&esample Polyline...")},
        {.id = ID_REMOVE_DUPLICATES, .run = &OnRemoveDuplicates, .update = &OnUpdateAlways,
         .status = u"Remove all objects that have the exact same position\nRemove Duplicate",
         .menus = Draw(kDraw, 430, u"Remo&ve Duplicate Objects")},
        {.id = ID_REMOVE_BY_LENGTH, .run = &OnRemoveByLength, .update = &OnUpdateAlways,
         .status = u"Remove all polyline objects based on the supplied length\nRemove by Length",
         .menus = Draw(kDraw, 440, u"Rem&ove Polyline by Length")},
        {.id = ID_POLYGON_TO_POLYLINE, .run = &OnPolygonToPolyline, .update = &OnUpdateTypeCount<VTOBJ_POLYGON, 1>,
         .status = u"Convert a Polygon to a Polyline\nConvert Polygon", .menus = Draw(kType, 100, u"Pol&ygon to Polyline")},
        {.id = ID_POLYLINE_TO_POLYGON, .run = &OnPolylineToPolygon, .update = &OnUpdateTypeCount<VTOBJ_POLYLINE, 1>,
         .status = u"Convert a Polyline to a Polygon\nConvert Polyline", .menus = Draw(kType, 110, u"Polyline to Poly&gon")},
        {.id = ID_POINTS_TO_POLYLINE, .run = &OnPointsToPolyline, .update = &OnUpdateTypeCount<VTOBJ_MARKER, 2>,
         .status = u"Convert point objects to a polyline\nPoints to Polyline",
         .menus = Draw(kType, 120, u"Poin&ts to Polyline")},
        {.id = ID_POLYLINE_TO_POINTS, .run = &OnPolylineToPoints, .update = &OnUpdateTypeCount<VTOBJ_POLYLINE, 1>,
         .status = u"Convert a polyline to points\nPolyline to Points", .menus = Draw(kType, 130, u"P&olyline to Points")},
        {.id = ID_CONNECT_POLYLINES, .run = &OnConnectPolylines, .update = &OnUpdateTypeCount<VTOBJ_POLYLINE, 2>,
         .status = u"Connect two polylines\nConnect Polylines", .menus = Draw(kEdit, 100, u"Co&nnect Polylines")},
        {.id = ID_BREAK_POLYLINE, .run = &OnBreakPolyline, .update = &OnUpdateBreakPolyline,
         .status = u"Break Polyline at user specified location\nBreak Polyline",
         .menus = Draw(kEdit, 110, u"&Break Polyline"), .bar = {BAR_BOUNDARY, 110},
         .picture = ":/commands/break-polyline.svg"},
        {.id = ID_TRIM_POLYLINE, .run = &OnTrimPolyline, .update = &OnUpdateTrimPolyline,
         .status = u"Trim Polyline at user specified location\nTrim Polyline",
         .menus = Draw(kEdit, 120, u"Tri&m Polyline"), .bar = {BAR_BOUNDARY, 120},
         .picture = ":/commands/trim-polyline.svg"},
        {.id = ID_CREATE_LINE_INTERSECTIONS, .run = &OnCreateLineIntersections,
         .update = &OnUpdateTypeCount<VTOBJ_POLYLINE, 2>,
         .status = u"Create line intersections from crossing polylines\nCreate Line Intersections",
         .menus = Draw(kEdit, 130, u"Create Line &Intersections")},
        {.id = ID_SNAP_ALL_SEGMENTS, .run = &OnSnapAllSegments, .update = &OnUpdateAlways,
         .status = u"Snap All Polyline Segments based upon current snapping tolerance\nSnap All Segments",
         .menus = Draw(kEdit, 140, u"Snap All Polyline Segmen&ts")},
        {.id = ID_SNAP_UNDERSHOOTS, .run = &OnSnapUndershoots, .update = &OnUpdateAlways,
         .status = u"Snaps undershoot polylines\nSnap undershoot", .menus = Draw(kEdit, 150, u"Snap Unders&hoot Polylines")},
        {.id = ID_TRIM_OVERSHOOTS, .run = &OnTrimOvershoots, .update = &OnUpdateAlways,
         .status = u"Trim Overshoot polylines\nTrim Overshoot ", .menus = Draw(kEdit, 160, u"Trim &Overshoot Polylines")},
        {.id = ID_CREATE_POLYGONS_BY_LOCATOR, .run = &OnCreatePolygonsByLocator, .update = &OnUpdateAlways,
         .status = u"Create Polygons using Polygon Locators\nCreate Polygons by Locator",
         .menus = Draw(kEdit, 170, u"Create &Polygons by Locator")},
        {.id = ID_CREATE_POLYGONS_BY_IDS, .run = &OnCreatePolygonsByIds, .update = &OnUpdateAlways,
         .status = u"Create Polygons using Polyline Object IDs\nCreate Polygons by IDs",
         .menus = Draw(kEdit, 180, u"Create Polygon&s by IDs")},
        {.id = ID_UNION_POLYGONS, .run = &OnUnionPolygons, .update = &OnUpdatePolygonSetOperation,
         .status = u"Take union of overlapped or commonly bordered polygons\nUnion Polygons",
         .menus = Draw(kEdit, 200, u"&Union Polygons"), .bar = {BAR_BOUNDARY, 210},
         .picture = ":/commands/union-polygons.svg"},
        {.id = ID_INTERSECT_POLYGONS, .run = &OnIntersectPolygons, .update = &OnUpdatePolygonSetOperation,
         .status = u"Take intersection of overlapped polygons\nIntersect Polygons",
         .menus = Draw(kEdit, 210, u"Intersect Poly&gons"), .bar = {BAR_BOUNDARY, 200},
         .picture = ":/commands/intersect-polygons.svg"},
        {.id = ID_DIFFERENCE_OF_POLYGONS, .run = &OnDifferenceOfPolygons, .update = &OnUpdatePolygonSetOperation,
         .status = u"Create difference of a selected polygon with the other selected polygon\nDifference of Polygons",
         .menus = Draw(kEdit, 220, u"&Difference of Polygons"), .bar = {BAR_BOUNDARY, 220},
         .picture = ":/commands/difference-polygons.svg"},
        {.id = ID_DIVIDE_POLYGONS, .run = &OnDividePolygons, .update = &OnUpdateDividePolygons,
         .status = u"Divide the selected polygon with the selected polyline\nDivide Polygon",
         .menus = Draw(kEdit, 230, u"Di&vide Polygons"), .bar = {BAR_BOUNDARY, 230},
         .picture = ":/commands/divide-polygon.svg"},
        {.id = ID_CONVEX_HULL, .run = &OnConvexHull, .update = &OnUpdateConvexHull,
         .status = u"Create convex hull from the selected polygons/polylines/points\nConvex Hull",
         .menus = Draw(kEdit, 240, u"&Convex Hull"), .bar = {BAR_BOUNDARY, 250}, .picture = ":/commands/convex-hull.svg"},
        {.id = ID_CREATE_INTERSECTION_POINTS, .run = &OnCreateIntersectionPoints, .update = &OnUpdateLinesOrPolygons,
         .status = u"Create intersection points from the selected polygons or polylines\nIntersection Points",
         .menus = Draw(kEdit, 250, u"Cre&ate Intersection Points"), .bar = {BAR_BOUNDARY, 240},
         .picture = ":/commands/intersection-points.svg"},
        {.id = ID_COMBINE_ISLANDS, .run = &OnCombineIslands, .update = &OnUpdateCombineIslands,
         .status = u"Combine multiple polygons into one polygon object\nCombine Islands",
         .menus = Draw(kDraw, 470, u"Combine Islands/La&kes")},
        {.id = ID_SPLIT_ISLANDS, .run = &OnSplitIslands, .update = &OnUpdateSplitIslands,
         .status = u"Split multiple polygons into individual polygon objects\nSplit Islands",
         .menus = Draw(kDraw, 480, u"Split &Islands/Lakes")},
        {.id = ID_REVERSE_DIRECTION, .run = &OnReverseDirection, .update = &OnUpdateLinesOrPolygons,
         .status = u"Reverse Direction of Selected Polygons\nReverse Direction",
         .menus = Draw(kDraw, 490, u"Reverse Directio&n"), .picture = ":/commands/reverse-direction.svg"},
        {.id = ID_ROTATE, .run = &OnRotate, .update = &OnUpdateRotate,
         .status = u"Rotate selected objects by selecting the angle\nRotate by dialog",
         .menus = Draw(u"&Arrange", 300, u"&Rotate..."), .picture = "object-rotate-left"},
        {.id = ID_FREE_ROTATE_COMMAND, .run = &OnFreeRotate, .update = &OnUpdateFreeRotate,
         .status = u"Rotate selected objects with the mouse\nRotate", .menus = Draw(u"&Arrange", 310, u"&Free Rotate"),
         .bar = {BAR_ARRANGE, 200}, .picture = "object-rotate-right"},
        {.id = ID_COORDINATE_CONVERSION, .run = &OnCoordinateConversion, .update = &OnUpdateCoordinateConversion,
         .status = u"Convert all object coordinates\nCoordinate Conversion",
         .menus = Draw(u"&Map", 300, u"&Coordinate Conversion"), .bar = {BAR_BOUNDARY, 500},
         .picture = ":/commands/coordinate-conversion.svg"},
        {.id = ID_POLYGONS_FROM_SHARED_SEGMENTS, .run = &OnCreatePolygonsFromSharedSegments,
         .update = &OnUpdateCreatePolygonsFromSharedSegments,
         .status = u"Create Polygons Automatically using shared line segments\nCreate Polygons by Connected Segments"},
        {.id = ID_CRITERIA_SELECT, .run = &OnCriteriaSelect, .update = &OnUpdateAlways,
         .status = u"Select objects by their data, layer, type, length and area\nCriteria Select",
         .menus = {{MENU_PROJECT, u"&Edit", 330, u"Criteria &Select..."}, {MENU_VIEW_CONTEXT, u"View", 200, u"Criteria &Select..."}}},
    };
    return table;
}

}  // namespace

// Accepts null and answers false for it. It stands outside the unnamed namespace because the
// header declares it for other code, and that declaration is also what lets the enable rules above
// use it.
bool IsSelectedPolygon(const CDrawObject* obj)
{
    return obj && obj->IsSelected() && dynamic_cast<const CDrawPolygon*>(obj) != nullptr;
}

// Returns the same table that installation binds, not a copy.
const std::vector<CommandRow>& GetSpatialCommands() { return Commands(); }

void InstallSpatialCommands()
{
    // Stands before the guard, so it runs on every call, while everything below runs only on the
    // first.
    InstallLayerChooser();
    static bool done = false;
    if (done) return;
    // Set before the work starts, so a nested call during installation returns at once and does
    // not register things twice.
    done = true;
    AddProjectSettingsPage(&MakeTolerancePage, SETTINGS_TAB_TOLERANCE);
    // Static because only its address is passed on, and the breaker has to outlive this function.
    // It holds no data and gets the view with each call, so one object serves all views.
    static SpatialLineBreaker breaker;
    tools::SetLineBreaker(&breaker);
    for (const CommandRow& c : Commands()) {
        SetViewCommand(c.id, c.run, c.update);
        // The test allows a row without a status text; such a command is still bound by the line
        // above.
        if (c.status) AfxRegisterString(c.id, c.status);
    }
    // Comes after the loop, when each row already has its handler and rule bound in the view.
    RegisterCommandTable(CommandTable{"spatial", Commands(), {}});
}

}  // namespace spatial
