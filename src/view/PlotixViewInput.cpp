// The plot view's input: mouse and keys to the current tool in logical
// units, the tablet's packet message and the Activate Tablet command, the
// conversions that tools call, and the status-bar feedback they show.
#include "PlotixView.h"

#include "PlotixStatusBar.h"
#include "PlxDocDataView.h"
#include "ViewAppHooks.h"
#include "ViewResources.h"
#include "calib/UnitConversions.h"
#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"
#include "doc/PropertyInspector.h"
#include "doc/Tablet.h"
#include "doc/Units.h"
#include "objects/DrawObject.h"

#include <commonlib/Logger.h>
#include <mfcwnd/CmdUI.h>
#include <mfcwnd/Menu.h>
#include <mfcwnd/ResourceTables.h>
#include <plotix_err/ErrorReporter.h>
#include <winapi/KeyState.h>

#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <typeinfo>

namespace {

CTool* CurrentTool()
{
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    return doc ? doc->GetTool() : nullptr;
}

Tablet* AppTablet() { return GetDocSettings().GetTablet(); }

void SetPane(int pane, const CString& text)
{
    if (CPlotixStatusBar* bar = GetPlotixStatusBar()) bar->SetPaneTextIfCreated(pane, text);
}

}  // namespace

// --- mouse and keys

namespace {

using ButtonHandler = void (CTool::*)(CPlotixView*, UINT, const CPoint&);

void ToTool(CPlotixView* view, ButtonHandler handler, const char16_t* name, UINT flags, CPoint point)
{
    CTool* tool = CurrentTool();
    if (!tool) return;
    CPoint logical = point;
    view->ClientToLogical(&logical, 1);
    if (name)
        shr::g_Logger.SendVA(4, u"%s,x:%d,y:%d,toolName:%s", name, point.x, point.y,
                             CString(typeid(*tool).name()));
    (tool->*handler)(view, flags, logical);
}

}  // namespace

void CPlotixView::OnLButtonDown(UINT flags, CPoint point)
{
    ToTool(this, &CTool::OnLButtonDown, u"lbd", flags, point);
    Default();
}

void CPlotixView::OnLButtonDblClk(UINT flags, CPoint point)
{
    ToTool(this, &CTool::OnLButtonDblClk, u"lbdbl", flags, point);
    Default();
}

void CPlotixView::OnLButtonUp(UINT flags, CPoint point)
{
    ToTool(this, &CTool::OnLButtonUp, u"lbu", flags, point);
    Default();
}

void CPlotixView::OnRButtonDown(UINT flags, CPoint point)
{
    ToTool(this, &CTool::OnRButtonDown, nullptr, flags, point);
    Default();
}

void CPlotixView::OnMouseMove(UINT flags, CPoint point)
{
    // errors while the mouse moves go to the log, never into a box
    ScopedErrorReporterFlags quiet(plotix_err::CErrorReporter::FLAG_SHOW_BOXES, 0);
    // the move that the packet handler's cursor placement caused
    if (m_bSkipMouseMove) {
        m_bSkipMouseMove = false;
        return;
    }
    ToTool(this, &CTool::OnMouseMove, nullptr, flags, point);
    CZoomView::OnMouseMove(flags, point);
    CPoint logical = point;
    ClientToLogical(&logical, 1);
    if (!IsInPage(logical)) return;
    // map coordinates: the document matrix, the calibration's logarithmic
    // axes, then the document's units
    CPlotixDoc* doc = GetDocument();
    CCalibrationObject& calib = doc->GetTabCalib();
    const auto toMap = [&](const CPoint& at) {
        DPoint2 map(at.x, at.y);
        doc->LogicalToWorld(&map, 1);
        if (calib.m_XAxisType == AXIS_LOGARITHMIC) CCalibrationObject::AntiLogAxis(&map, 1, true);
        if (calib.m_YAxisType == AXIS_LOGARITHMIC) CCalibrationObject::AntiLogAxis(&map, 1, false);
        calib.ToDocUnits(&map, 1);
        return map;
    };
    const DPoint2 map = toMap(logical);
    // the span of the next pixel, for the decimals the zoom needs
    CPoint next(point.x + 1, point.y + 1);
    ClientToLogical(&next, 1);
    const DPoint2 nextMap = toMap(next);
    ShowCoordinates(map, std::max(std::fabs(nextMap.x - map.x), std::fabs(nextMap.y - map.y)));
}

void CPlotixView::OnKeyDown(UINT ch, UINT repeat, UINT flags)
{
    // Delete is the Delete command's
    if (ch == VK_DELETE) return;
    if (CTool* tool = CurrentTool()) tool->OnKeyDown(this, ch, repeat, flags);
    EmulateMouse(WM_KEYDOWN, ch, repeat, flags);
    Default();
}

void CPlotixView::OnKeyUp(UINT ch, UINT repeat, UINT flags)
{
    if (CTool* tool = CurrentTool()) tool->OnKeyUp(this, ch, repeat, flags);
    EmulateMouse(WM_KEYUP, ch, repeat, flags);
    Default();
}

void CPlotixView::EmulateMouse(UINT message, UINT ch, UINT repeat, UINT flags)
{
    if (const ViewAppHooks* hooks = GetViewAppHooks(); hooks && hooks->emulateMouse)
        hooks->emulateMouse(GetSafeHwnd(), message, ch, static_cast<LPARAM>(MAKELONG(repeat, flags)));
}

void CPlotixView::OnSysKey(bool down, UINT ch, UINT repeat, UINT flags)
{
    CTool* tool = CurrentTool();
    if (tool) {
        if (down)
            tool->OnKeyDown(this, ch, repeat, flags);
        else
            tool->OnKeyUp(this, ch, repeat, flags);
    }
    // Alt belongs to a digitizing tool, not to the menu bar
    if (ch == static_cast<UINT>(VK_MENU) && ToolKeepsAlt()) return;
    Default();
}

bool CPlotixView::ToolKeepsAlt()
{
    const CTool* current = CurrentTool();
    return current && current->GetToolId() != ID_TOOL_SELECT;
}

namespace {

// Qt's menu bar takes Alt on its way up from the view to the main window
// (the shortcut override of the key), and its release then starts the
// keyboard navigation of the menus. While the tool keeps Alt the view
// takes that override itself, so that Alt comes to the view as a key
// press and goes no further.
class AltKeptFromMenuBar : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Alt &&
            CPlotixView::ToolKeepsAlt()) {
            event->accept();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

int CPlotixView::OnCreate(LPCREATESTRUCT createStruct)
{
    if (CZoomView::OnCreate(createStruct) == -1) return -1;
    if (QWidget* w = GetWidget()) w->installEventFilter(new AltKeptFromMenuBar(w));
    return 0;
}

// --- the tablet

LRESULT CPlotixView::OnWintabPacket(WPARAM serial, LPARAM context)
{
    Tablet* tablet = AppTablet();
    TabletPacket packet;
    if (!tablet || !tablet->GetPacket(context, static_cast<UINT>(serial), &packet)) return 1;
    CPlotixDoc* doc = GetDocument();

    // map coordinates for the status bar, and the world point the document
    // matrix takes to logical units
    DPoint2 map(packet.pkX, packet.pkY);
    DPoint2 world = map;
    CCalibrationObject& calib = doc->GetTabCalib();
    calib.SourceToWorld(&map, 1, false, true);
    ShowCoordinates(map);
    calib.SourceToWorld(&world, 1, false, false);
    const DPoint2 logical = doc->GetWorldToLogicalMatrix().Transform(world);
    if (!std::isfinite(logical.x) || !std::isfinite(logical.y)) return 1;

    // the cursor follows the puck, kept inside the view's window
    CPoint client = TabletPointToLogical(logical);
    LogicalToClient(&client, 1);
    if (QWidget* w = GetWidget()) {
        const QPoint inside(std::clamp(client.x, 0, std::max(0, w->width() - 1)),
                            std::clamp(client.y, 0, std::max(0, w->height() - 1)));
        QCursor::setPos(w->mapToGlobal(inside));
        m_bSkipMouseMove = true;
    }

    CTool* tool = doc->GetTool();
    const UINT toolId = tool ? tool->GetToolId() : 0;
    const TAB_BUTTON function =
        doc->m_WintabButton.GetButtonFunction(HIWORD(packet.pkButtons), LOWORD(packet.pkButtons), toolId);
    if (tool) tool->OnTabletPoint(this, logical, function);

    UINT command = 0;
    switch (function) {
    case TB_TABLET_ON_OFF: OnActivateTablet(); break;
    case TB_NEW_POINT: command = ID_TOOL_SYMBOL; break;
    case TB_NEW_POLYLINE: command = ID_TOOL_POLYLINE; break;
    case TB_NEW_POLYGON: command = ID_TOOL_POLYGON; break;
    case TB_NEW_WRAPPED: command = ID_WRAPPED_POLYLINE; break;
    default: break;
    }
    if (command) {
        CTool* current = doc->GetTool();
        if (current && current->GetToolId() == ID_TOOL_SELECT) OnCmdMsg(command, CN_COMMAND, nullptr, nullptr);
    }
    return 1;
}

void CPlotixView::OnActivateTablet()
{
    Tablet* tablet = AppTablet();
    if (!tablet) return;
    if (tablet->IsActive())
        tablet->Deactivate();
    else
        tablet->Activate(GetSafeHwnd());
}

void CPlotixView::OnUpdateActivateTablet(CCmdUI* ui)
{
    Tablet* tablet = AppTablet();
    ui->Enable(tablet && tablet->IsAvailable());
    ui->SetCheck(tablet && tablet->IsActive() ? 1 : 0);
}

// --- conversions

DPoint2 CPlotixView::LogPointToReal(const CPoint& logical, bool calib) const
{
    CPlotixDoc* doc = GetDocument();
    DPoint2 p(logical.x, logical.y);
    doc->LogicalToWorld(&p, 1);
    if (calib) doc->GetTabCalib().ApplyAxesAndProjection(&p, 1, false);
    return p;
}

double CPlotixView::SegmentLength(const CPoint& a, const CPoint& b) const
{
    CPlotixDoc* doc = GetDocument();
    const DPoint2 pts[2] = {LogPointToReal(a, false), LogPointToReal(b, false)};
    return doc->GetTabCalib().GetPolylineLength(doc->m_CalibUnits, pts, 2);
}

// --- status bar

void CPlotixView::ShowCoordinates(const DPoint2& map, double pixel)
{
    CPlotixDoc* doc = GetDocument();
    int decimals = doc->GetDecimals();
    // a calibration that was set up names the unit
    const CCalibrationObject& calib = doc->GetTabCalib();
    CString unitText;
    if (!calib.IsDefault()) {
        const int unit = calib.HasCoordSystem() ? calib.GetDocUnits() : calib.GetCalibUnits();
        const CString abbreviation = GetCalibUnitAbbreviation(unit);
        if (!abbreviation.IsEmpty()) unitText = u" (" + abbreviation + u")";
        if (unit == CALIB_LATLONG) decimals = DegreeDecimals(decimals, pixel);
    }
    SetPane(1, u"x: = " + FormatFixed(decimals, map.x) + u" " + u"y: = " + FormatFixed(decimals, map.y) + unitText);
}

int CPlotixView::DegreeDecimals(int decimals, double pixel)
{
    // a metre along the equator, in degrees
    constexpr double kMetre = 1.0 / 111320.0;
    const double step = pixel > 0.0 && pixel < kMetre ? pixel : kMetre;
    const int needed = static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    return std::clamp(std::max(decimals, needed), 0, 9);
}

void CPlotixView::ShowLengths(double length, double segment)
{
    const int decimals = GetDocument()->GetDecimals();
    SetPane(0, u"Total Length:= " + FormatFixed(decimals, length + segment));
    SetPane(2, u"Segment:= " + FormatFixed(decimals, segment));
}

void CPlotixView::ShowLengthsCombined(double length, double segment)
{
    const int decimals = GetDocument()->GetDecimals();
    SetPane(0, u"Total Length:= " + FormatFixed(decimals, length + segment) + u"  " + u"Segment:= " +
                   FormatFixed(decimals, segment));
}

void CPlotixView::ShowWrapStatus(int level)
{
    CString text(u"Wrap Mode - Within Scale");
    if (level < 0) text.Format(u"Wrap Mode - Under Scale %i X", std::abs(level));
    if (level > 0) text.Format(u"Wrap Mode - Over Scale %i X", level);
    SetPane(2, text);
}

void CPlotixView::SetToolStatusText(const CString& text) { SetPane(2, text); }

void CPlotixView::ShowActiveLayerName()
{
    CPlotixStatusBar* bar = GetPlotixStatusBar();
    if (!bar || !bar->m_bFeedback) return;
    // the active layer, else the first; a document without layers (one
    // being emptied) shows none
    const CLayerList& layers = GetDocument()->GetLayerList();
    const CLayer* shown = layers.empty() ? nullptr : layers.front().get();
    for (const auto& layer : layers)
        if (layer->m_Active) {
            shown = layer.get();
            break;
        }
    bar->SetPaneTextIfCreated(2, shown ? shown->GetName() : CString());
}

void CPlotixView::ResetStatusBar()
{
    SetPane(2, CString());
    if (IDocViewHooks* hooks = GetDocViewHooks()) hooks->UpdateSelectionStatus(this);
    ShowActiveLayerName();
}

void CPlotixView::UpdateSelectionStatus() { UpdateSelectionStatus(GetDocument()->m_DispList.GetSelCount()); }

void CPlotixView::UpdateSelectionStatus(int count)
{
    CDisplayList& list = GetDocument()->m_DispList;
    // the Data Manager highlights the rows of the drawing's selection
    if (CPlxDocDataView* pane = CPlxDocDataView::GetInstance(); pane && pane->GetSafeHwnd()) pane->ClearGridSelection();
    CTool* tool = CurrentTool();
    if (CPropertyInspector* inspector = GetPropertyInspector(); inspector && tool && tool->GetToolId() == ID_TOOL_SELECT) {
        if (count > 0)
            inspector->ShowSelection(list, this);
        else
            inspector->Clear();
    }
    CPlotixStatusBar* bar = GetPlotixStatusBar();
    if (!bar || !bar->m_bFeedback) return;
    CString text(u"Nothing selected");
    if (count == 1) text = u"1 object selected";
    if (count > 1) text.Format(u"%i objects selected", count);
    SetIdleStatusText(text);
}

void CPlotixView::SetIdleStatusText(const CString& text)
{
    SetPane(0, text);
    if (CPlotixStatusBar* bar = GetPlotixStatusBar()) bar->SetIdleText(text);
}

// --- context menu

namespace {

// An object's own items, put before "&Properties" of the pop-up.
class PopupObjectMenu : public IObjectMenu {
public:
    explicit PopupObjectMenu(HMENU popup) : m_popup(popup) {}
    void InsertBefore(UINT before, UINT id, const char16_t* text) override
    {
        InsertMenuW(m_popup, before, MF_BYCOMMAND | MF_STRING, id, text);
    }

private:
    HMENU m_popup;
};

}  // namespace

void CPlotixView::OnContextMenu(CWnd*, CPoint screen)
{
    CTool* tool = CurrentTool();
    CPlotixDoc* doc = GetDocument();
    if (!tool || !doc || tool->GetToolId() != ID_TOOL_SELECT) return;
    CDisplayList& list = doc->m_DispList;
    const int selected = list.GetSelCount();
    CMenu menu;
    if (!menu.Attach(LoadMenuW(AfxGetInstanceHandle(), MAKEINTRESOURCE(selected > 0 ? IDR_VIEW_CONTEXT_SELECTION : IDR_VIEW_CONTEXT))))
        return;
    HMENU popup = GetSubMenu(menu, 0);
    if (!popup) return;
    if (selected == 1) {
        PopupObjectMenu items(popup);
        list.GetFirstSelected()->AddContextMenuItems(items);
    }
    if (screen.x == -1 && screen.y == -1) {
        const QPoint c = QCursor::pos();
        screen = CPoint(c.x(), c.y());
    }
    // the top-level window owns the menu, so that its command takes the
    // frame's route to the active view; a view outside our frames owns it
    CWnd* owner = nullptr;
    if (QWidget* w = GetWidget()) owner = CWnd::FromHandlePermanent(mfcwnd::HandleOf(w->window()));
    if (!owner) owner = this;
    TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, 0, owner->GetSafeHwnd(), nullptr);
}
