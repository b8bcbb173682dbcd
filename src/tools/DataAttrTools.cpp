/*
 * Two map tools write data into objects the user points at, and a modal dialog serves the second.
 * The attribute tool acts on single clicks: a hit takes the digitizing settings at once, and the
 * tool stays current until automatic numbering runs out. The elevation tool goes through phases:
 * press, rubber line, release, then it collects the crossed polylines, highlights them behind the
 * dialog, writes the values and ends. Its points, crossings and two flags are shared by the mouse
 * handlers, the overlay drawing and the destructor. EndTool deletes the tool, so both handlers
 * read their members before calling it.
 */
#include "DataAttrTools.h"

#include "DigitizeSupport.h"
#include "ToolResources.h"
#include "doc/DocDialogs.h"
#include "doc/PlotixDoc.h"
#include "doc/Units.h"
#include "doc/undo/Undo.h"
#include "doc/undo/UndoRecords.h"
#include "objects/DrawMarker.h"
#include "objects/DrawPolygon.h"
#include "objects/DrawPolyline.h"
#include "objects/GraphicsPX.h"
#include "view/PlotixView.h"
#include "view/PlxDocDataView.h"

#include <commonlib/StringConvert.h>
#include <mfcwnd/Dialog.h>
#include <plotix_geom/PolyRoutines.h>

#include <QPainter>

#include <cmath>

using namespace digitize;

namespace {

constexpr UINT kDataAttrCursor = 399;
constexpr UINT kElevationCursor = 400;
constexpr COLORREF kRubberColor = RGB(0, 0, 0);
constexpr const char16_t* kElevationPrompt = u"Specify a start and end line to specify elevation data";

// The combo box's height of 120 covers its dropped-down list, not just the closed box.
const DlgTemplate kAssignElevTemplate{CAssignElevDlg::IDD,
                                      u"Assign Elevations",
                                      232,
                                      98,
                                      u"MS Shell Dlg",
                                      8,
                                      {{IDOK, DlgItemKind::DefPushButton, u"OK", 175, 7, 50, 14},
                                       {IDCANCEL, DlgItemKind::PushButton, u"Cancel", 175, 24, 50, 14},
                                       {-1, DlgItemKind::Text, u"Starting Elevation:", 13, 14, 60, 8},
                                       {-1, DlgItemKind::Text, u"Increment Value:", 13, 43, 60, 8},
                                       {-1, DlgItemKind::Text, u"Assign to Data Field:", 13, 72, 60, 8},
                                       {CAssignElevDlg::IDC_START, DlgItemKind::Edit, u"", 75, 12, 92, 12},
                                       {CAssignElevDlg::IDC_INCREMENT, DlgItemKind::Edit, u"", 75, 41, 92, 12},
                                       {CAssignElevDlg::IDC_FIELD, DlgItemKind::ComboBox, u"", 75, 69, 92, 120,
                                        CBS_DROPDOWNLIST}}};

// "Editing- " and the next automatic ID in pane 0 and as the idle text.
void ShowEditingStatus(CPlotixView* view)
{
    if (!view) return;
    view->SetIdleStatusText(u"Editing- " + Doc().GetDigitObjSett().GetPrimaryValue());
}

// An object whose layer ID finds no layer counts as unlocked.
bool OnLockedLayer(CPlotixDoc& doc, const CDrawObject& obj)
{
    std::shared_ptr<CLayer> layer = doc.GetLayerById(obj.GetLayer());
    return layer && layer->m_Locked != 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Assign Attributes

CDataAttrTool::CDataAttrTool() : CTool(ID_ASSIGN_ATTRIBUTES)
{
    m_hCursor = LoadToolCursor(kDataAttrCursor);
    // The current document is tested first because Doc() asserts that there is one.
    if (CPlotixDoc::GetCurrent() && Doc().GetDigitObjSett().m_bAutoIncrement) ShowEditingStatus(HookedView());
}

CDataAttrTool::~CDataAttrTool()
{
    if (m_hCursor) DestroyIcon(m_hCursor);
    // The idle text set by ShowEditingStatus would otherwise outlive the tool.
    if (CPlotixView* view = HookedView()) view->ResetStatusBar();
}

void CDataAttrTool::OnKeyDown(CPlotixView* view, UINT nChar, UINT nRepCnt, UINT nFlags)
{
    // The keypad's scroll and zoom keys are used up here; other keys take the base tool's
    // handling.
    if (HandleViewNavigationKey(view, nChar)) return;
    CTool::OnKeyDown(view, nChar, nRepCnt, nFlags);
}

void CDataAttrTool::OnLButtonDown(CPlotixView* view, UINT, const CPoint& point)
{
    if (!view || !view->IsInPage(point)) return;
    CPlotixDoc& doc = Doc();
    CDrawObject* obj = doc.m_DispList.FindObjectAtPoint(nullptr, point);
    if (!obj) return;
    CDigitObjSett& sett = doc.GetDigitObjSett();
    sett.ApplyDataToObject(*obj);
    // the labels of the object's own kind
    if (dynamic_cast<CDrawPolyline*>(obj))
        sett.AddPolylineLabels(*obj);
    else if (dynamic_cast<CDrawPolygon*>(obj))
        sett.AddPolygonLabels(*obj);
    else if (dynamic_cast<CDrawMarker*>(obj))
        sett.AddSymbolLabels(*obj);
    // The end of numbering is only noted at first, because ending the tool here would delete it
    // before the document is marked and the views are refreshed.
    bool numberingEnded = false;
    if (sett.m_bAutoIncrement) {
        // The clicked object already carries the current ID, so the advance is for the next click.
        // When it fails, this object still keeps its data and labels.
        if (sett.NextAutoID(false))
            ShowEditingStatus(view);
        else
            numberingEnded = true;
    }
    // no undo step marks the change, so the project is marked here
    doc.SetModifiedFlag(TRUE);
    CRect bounds = obj->GetBounds();
    doc.UpdateAllViews(&bounds);
    // The data pane may not exist or may have no window yet. It is refreshed before scrolling so
    // that the row scrolled to shows the new values.
    CPlxDocDataView* pane = CPlxDocDataView::GetInstance();
    if (pane && pane->GetSafeHwnd()) {
        pane->Refresh(false);
        pane->ScrollToObject(obj);
    }
    if (numberingEnded) EndTool();  // deletes this tool
}

bool CDataAttrTool::OnCommand(CPlotixView*, UINT id) { return EndingCommandFilter(id); }

// ---------------------------------------------------------------------------
// The elevation dialog

BEGIN_MESSAGE_MAP(CAssignElevDlg, shrgui::CDialogEx)
ON_CBN_SELCHANGE(CAssignElevDlg::IDC_FIELD, OnFieldChanged)
END_MESSAGE_MAP()

CAssignElevDlg::CAssignElevDlg(CWnd* parent, CPlotixDoc* doc)
    : shrgui::CDialogEx(kAssignElevTemplate, parent), m_pDoc(doc ? doc : CPlotixDoc::GetCurrent())
{
}

// The two numbers travel both ways through this exchange. The field name does not: OnFieldChanged
// reads it from the list.
void CAssignElevDlg::DoDataExchange(CDataExchange* dx)
{
    shrgui::CDialogEx::DoDataExchange(dx);
    DDX_Control(dx, IDC_FIELD, m_FieldList);
    DDX_Text(dx, IDC_START, m_StartValue);
    DDX_Text(dx, IDC_INCREMENT, m_Increment);
}

BOOL CAssignElevDlg::OnInitDialog()
{
    shrgui::CDialogEx::OnInitDialog();
    if (!m_pDoc) return TRUE;
    const CDataListManager& fields = m_pDoc->m_DataListMgr;
    // The names are kept in the order they enter the list, which has no sort style. An index into
    // this vector is therefore also the list's index, and the lookup result can go straight to
    // SetCurSel.
    std::vector<CString> names;
    for (int i = 0; i < fields.GetFieldCount(); ++i) {
        names.push_back(fields.GetFieldName(i));
        m_FieldList.AddString(names.back().GetString());
    }
    int selected = FindRoleEntry(names, fields.GetPrimaryIdName());
    // The Z level field, where the document names one, takes precedence over the primary ID field
    // as the preselected target.
    if (!fields.GetZLevelName().IsEmpty()) selected = FindRoleEntry(names, fields.GetZLevelName());
    m_FieldList.SetCurSel(selected);
    // SetCurSel sends no selection-change notification, so the name is fetched by hand.
    OnFieldChanged();
    return TRUE;
}

void CAssignElevDlg::OnFieldChanged()
{
    const int selected = m_FieldList.GetCurSel();
    // Emptied first, so that a list without a selection (-1) leaves no earlier name behind.
    m_FieldName.Empty();
    if (selected >= 0) m_FieldList.GetLBText(selected, m_FieldName);
}

void CAssignElevDlg::OnOK()
{
    // The name is taken while the list still exists; the caller reads m_FieldName after DoModal
    // has returned.
    OnFieldChanged();
    shrgui::CDialogEx::OnOK();
}

// ---------------------------------------------------------------------------
// Assign Elevations

CElevDataAttrTool::CElevDataAttrTool() : CTool(ID_ASSIGN_ELEVATIONS)
{
    m_hCursor = LoadToolCursor(kElevationCursor);
    // what to do next, in the tool's pane while the tool is current
    if (CPlotixDoc::GetCurrent())
        if (CPlotixView* view = HookedView()) view->SetToolStatusText(kElevationPrompt);
}

CElevDataAttrTool::~CElevDataAttrTool()
{
    if (m_hCursor) DestroyIcon(m_hCursor);
    if (CPlotixView* view = HookedView()) {
        // A drag cut short still has its line on the view. Inverting the same line once more
        // removes it.
        if (m_bDragging) ToggleRubberLine(view, m_CurPoint);
        view->ResetStatusBar();
    }
}

void CElevDataAttrTool::OnKeyDown(CPlotixView* view, UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (HandleViewNavigationKey(view, nChar)) return;
    CTool::OnKeyDown(view, nChar, nRepCnt, nFlags);
}

// Inverting a line twice restores what was under it, so one call draws and the next erases. That
// works only if the erasing call gets the same end point as the drawing one, and m_CurPoint holds
// it.
void CElevDataAttrTool::ToggleRubberLine(CPlotixView* view, const CPoint& to)
{
    if (view) view->GetToolOverlay().InvertLine(m_StartPoint, to, kRubberColor);
}

void CElevDataAttrTool::OnLButtonDown(CPlotixView* view, UINT, const CPoint& point)
{
    // A press outside the page leaves m_bDragging false, so the moves and the release that follow
    // it do nothing.
    if (!view || !view->IsInPage(point)) return;
    m_bDragging = true;
    m_StartPoint = m_CurPoint = point;
}

void CElevDataAttrTool::OnMouseMove(CPlotixView* view, UINT, const CPoint& point)
{
    if (!m_bDragging || point == m_CurPoint) return;
    // The old line must go before m_CurPoint changes, as its end point is known only from there.
    // For a move from (40, 40) to (50, 60) the line to (40, 40) is erased, then the line to (50,
    // 60) is drawn.
    ToggleRubberLine(view, m_CurPoint);
    m_CurPoint = point;
    ToggleRubberLine(view, m_CurPoint);
}

void CElevDataAttrTool::OnLButtonUp(CPlotixView* view, UINT, const CPoint& point)
{
    if (!m_bDragging) return;
    // The rubber line is erased and the flag cleared before the dialog opens. Mouse moves during
    // the dialog then draw nothing, and the destructor does not invert the line again.
    ToggleRubberLine(view, m_CurPoint);
    m_bDragging = false;
    m_EndPoint = point;
    CPlotixDoc& doc = Doc();
    m_Crossings = CollectCrossings(doc, m_StartPoint, m_EndPoint);
    if (!m_Crossings.empty()) {
        CAssignElevDlg dlg(nullptr, &doc);
        // DrawOverlay paints the crossings only while this flag is set. UpdateWindow forces that
        // paint now, so the user sees the affected polylines when the dialog appears.
        m_bShowCrossings = true;
        if (view) {
            view->Invalidate(FALSE);
            view->UpdateWindow();
        }
        if (WithTabletOff(view, [&dlg] { return dlg.DoModal() == IDOK; }))
            AssignElevations(doc, view, m_Crossings, dlg.m_StartValue, dlg.m_Increment, dlg.m_FieldName);
        // Cleared before the views are updated, so that the repaint drops the highlight, after
        // Cancel as well as after OK.
        m_bShowCrossings = false;
        doc.UpdateAllViews(nullptr, 0, nullptr);
    }
    // Read now because m_Crossings goes with the tool. The message itself has to wait until after
    // EndTool, since the destructor resets the status bar and would wipe it out.
    const bool crossedNone = m_Crossings.empty();
    EndTool();  // deletes this tool
    // why no dialog came, in the tool's pane until the next tool writes there
    if (crossedNone && view) view->SetToolStatusText(u"The line crossed no polyline: no elevations were assigned.");
}

bool CElevDataAttrTool::OnCommand(CPlotixView*, UINT id) { return EndingCommandFilter(id); }

std::vector<ELEV_DIST_LIST> CElevDataAttrTool::CollectCrossings(CPlotixDoc& doc, const CPoint& start,
                                                                const CPoint& end)
{
    std::vector<ELEV_DIST_LIST> out;
    // Ordering the corners lets the drag run in any direction and still give a rectangle with
    // positive sides.
    const CRect rect(std::min(start.x, end.x), std::min(start.y, end.y), std::max(start.x, end.x),
                     std::max(start.y, end.y));
    // A plain click, with start and end equal, also stops here.
    if (rect.Width() == 0 || rect.Height() == 0) return out;
    const DPoint2 segment[2] = {DPoint2(start.x, start.y), DPoint2(end.x, end.y)};
    for (POSITION pos = doc.m_DispList.GetHeadPosition(); pos;) {
        CDrawObject* obj = doc.m_DispList.GetNext(pos);
        if (!obj || OnLockedLayer(doc, *obj)) continue;
        CRect bounds = obj->GetBounds();
        bounds.NormalizeRect();
        // edges count: a polyline lying along the rectangle's side still meets the line
        if (bounds.left > rect.right || bounds.right < rect.left || bounds.top > rect.bottom ||
            bounds.bottom < rect.top)
            continue;
        if (!dynamic_cast<CDrawPolyline*>(obj)) continue;
        const DPoint2* pts = obj->GetLogicalPoints();
        const int count = obj->GetPointCount();
        DPoint2 meet;
        // One meeting point is taken per polyline, so one that is crossed several times still gets
        // a single entry, placed by the point that CalcPolyPolyIsect reports.
        if (!pts || count < 2 || !CalcPolyPolyIsect(pts, count, segment, 2, &meet)) continue;
        // The distance is straight from the press point: a start of (0, 0) and a meeting point of
        // (30, 40) give 50.
        const ELEV_DIST_LIST entry{obj, std::hypot(meet.x - start.x, meet.y - start.y)};
        auto at = out.begin();
        bool listed = false;
        // The search stops at the first entry that is strictly farther, and the new entry goes in
        // before it. Distances found as 50, 20, 50 end as 20, 50, 50, with the earlier 50 still
        // first. A repeated object has the same distance as before, so it is met before the search
        // can stop.
        for (; at != out.end(); ++at) {
            if (at->obj == obj) {
                listed = true;
                break;
            }
            if (at->dist > entry.dist) break;
        }
        if (!listed) out.insert(at, entry);
    }
    return out;
}

bool CElevDataAttrTool::AssignElevations(CPlotixDoc& doc, CPlotixView* view,
                                         const std::vector<ELEV_DIST_LIST>& crossings, double start,
                                         double increment, const CString& fieldName)
{
    // The field is resolved before the undo step is opened, so an unknown name leaves no empty
    // step behind.
    const int field = doc.FindField(fieldName);
    if (field < 0) return false;
    CUndo* step = doc.AddUndo(UNDO_DATA_ELEVATION, &doc.m_DispList, view, nullptr);
    // also when no step is kept (undo off)
    doc.SetModifiedFlag(TRUE);
    // With the dialog's initial 1000 and 20, three polylines get 1000, 1020 and 1040. A negative
    // increment counts down, and zero gives them all the same value.
    double value = start;
    for (const ELEV_DIST_LIST& crossing : crossings) {
        // The record is built while the object still holds its old value, so it must precede
        // SetAttribute.
        if (step) step->AddRecord(new CUndoDataAttrMods(crossing.obj));
        crossing.obj->SetAttribute(field, shr::DoubleToString(value));
        value += increment;
    }
    return true;
}

void CElevDataAttrTool::DrawOverlay(GraphicsPX& g)
{
    CPlotixView* view = HookedView();
    QPainter* p = g.GetPainter();
    if (!p || !view || !m_bShowCrossings) return;
    // Coordinates are rounded to whole logical units first, because LogicalToClient works on
    // integer points.
    const auto toClient = [view](double x, double y) {
        CPoint c(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
        view->LogicalToClient(&c, 1);
        return QPoint(c.x, c.y);
    };
    p->save();
    p->setBrush(Qt::NoBrush);
    p->setPen(QPen(QColor(55, 255, 55), 1));
    for (const ELEV_DIST_LIST& crossing : m_Crossings) {
        const DPoint2* pts = crossing.obj->GetLogicalPoints();
        const int count = crossing.obj->GetPointCount();
        if (!pts || count < 2) continue;
        QPolygon line;
        for (int i = 0; i < count; ++i) line << toClient(pts[i].x, pts[i].y);
        p->drawPolyline(line);
    }
    // The drag line is drawn again here because the release erased the rubber line. Coming last,
    // it lies over the highlighted polylines.
    p->setPen(QPen(QColor(255, 0, 0), 1));
    p->drawLine(toClient(m_StartPoint.x, m_StartPoint.y), toClient(m_EndPoint.x, m_EndPoint.y));
    p->restore();
}
