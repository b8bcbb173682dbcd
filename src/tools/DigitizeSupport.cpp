/*
 * Shared services for the digitizing tools: settings, clock and beeps, mouse capture, navigation
 * keys, tablet switching and the finishing of new objects. Most of them work on the current
 * document through Doc(), which asserts that one is open. A finished polygon passes through a
 * fixed chain: it is created and listed with its undo step, given data and labels, measured again,
 * repainted and announced by a beep. ToolStaysAfterObject then tells a tool whether it goes on
 * with another object.
 */
#include "DigitizeSupport.h"

#include "EnterDataAttr.h"
#include "ToolResources.h"
#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"
#include "doc/Tablet.h"
#include "objects/DrawPolygon.h"
#include "view/PlotixView.h"

#include <plotix_err/ErrorReporter.h>
#include <winapi/VirtualKeys.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>

namespace digitize {

// Only the low 16 bits of the stored number are used as the cursor's resource ID.
UINT GetCursorId() { return static_cast<UINT>(GetDocSettings().GetSettingInt(u"Settings", u"DigIcon", 1034)) & 0xFFFF; }
bool GetVertexBeep() { return GetDocSettings().GetSettingInt(u"Settings", u"VertBeep", 0) != 0; }
bool GetObjectBeep() { return GetDocSettings().GetSettingInt(u"Settings", u"ObjBeep", 1) != 0; }

HCURSOR LoadDigitizeCursor() { return LoadToolCursor(GetCursorId()); }

namespace {

IToolClock* g_clock = nullptr;
int g_beeps = 0;

}  // namespace

void SetToolClock(IToolClock* clock) { g_clock = clock; }

long long ToolClockMs()
{
    // An installed clock replaces the real one. Otherwise time counts from the first call, so only
    // differences between readings mean anything.
    if (g_clock) return g_clock->NowMs();
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

void Beep()
{
    ++g_beeps;
    QApplication::beep();
}

int BeepCount() { return g_beeps; }

void VertexBeep()
{
    static long long last = 0;
    static bool beeped = false;
    const long long now = ToolClockMs();
    // At most one beep sounds per second: after one at 5000 ms, a call at 6000 is silent and one
    // at 6001 sounds. The flag lets the very first call through even when the clock is still below
    // 1000. The VertBeep setting is not consulted here.
    if (beeped && now - last <= 1000) return;
    beeped = true;
    last = now;
    Beep();
}

void ObjectBeep()
{
    if (GetObjectBeep()) Beep();
}

namespace {

QWidget* ViewWidget(CPlotixView* view) { return view ? view->GetWidget() : nullptr; }

// While a tool holds the mouse, a press outside the view (on a toolbar
// button, the menu bar or a pane) is no point of the tool: the view lets
// the mouse go and the press goes to the widget under the cursor, so that
// the button or menu the user clicked does its work.
class OutsidePressFilter : public QObject {
public:
    // The view is the filter's parent, so Qt deletes the filter together with it.
    explicit OutsidePressFilter(QWidget* view) : QObject(view), m_view(view) {}

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched != m_view || (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonDblClick))
            return false;
        auto* press = static_cast<QMouseEvent*>(e);
        // Without the grab, or with the press inside the view, the event takes its normal course.
        if (QWidget::mouseGrabber() != m_view || m_view->rect().contains(press->pos())) return false;
        // the view's own window first, then any other top-level window
        QWidget* window = m_view->window();
        const QPoint inWindow = window->mapFromGlobal(press->globalPos());
        QWidget* target = window->rect().contains(inWindow) ? window->childAt(inWindow) : nullptr;
        if (!target) target = QApplication::widgetAt(press->globalPos());
        // With no other widget under the cursor, the view keeps both the press and the grab.
        if (!target || target == m_view || m_view->isAncestorOf(target)) return false;
        // The grab is given up before the press is sent on, so that the target can take the mouse
        // itself, as a button or menu does.
        m_view->releaseMouse();
        // A double-click is also forwarded as a plain press. The position is converted to the
        // target's own coordinates.
        QMouseEvent forwarded(QEvent::MouseButtonPress, target->mapFromGlobal(press->globalPos()), press->windowPos(),
                              press->screenPos(), press->button(), press->buttons(), press->modifiers(),
                              Qt::MouseEventSynthesizedByApplication);
        QApplication::sendEvent(target, &forwarded);
        return true;
    }

private:
    QWidget* m_view;
};

}  // namespace

void CaptureMouse(CPlotixView* view)
{
    QWidget* w = ViewWidget(view);
    if (!w || !w->isVisible() || QWidget::mouseGrabber() == w) return;
    // the filter declares no meta-object, so findChild would take any child
    // object of the view for it
    const QObjectList& children = w->children();
    // The filter is installed on the first capture and stays afterwards, so repeated captures do
    // not stack filters that would each forward the press.
    if (std::none_of(children.begin(), children.end(),
                     [](const QObject* child) { return dynamic_cast<const OutsidePressFilter*>(child) != nullptr; }))
        w->installEventFilter(new OutsidePressFilter(w));
    w->grabMouse();
}

void ReleaseMouse(CPlotixView* view)
{
    QWidget* w = ViewWidget(view);
    if (w && QWidget::mouseGrabber() == w) w->releaseMouse();
}

bool HasCapture(CPlotixView* view)
{
    QWidget* w = ViewWidget(view);
    return w && QWidget::mouseGrabber() == w;
}

CPlotixDoc& Doc()
{
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    Passert(doc != nullptr);
    return *doc;
}

bool InsidePage(const CPoint& logical)
{
    CRect page = Doc().GetPageRect();
    page.NormalizeRect();
    // Points on the page's edges count as inside.
    return page.left <= logical.x && logical.x <= page.right && page.top <= logical.y && logical.y <= page.bottom;
}

void ShowAutoIdStatus(CPlotixView* view)
{
    CDigitObjSett& sett = Doc().GetDigitObjSett();
    if (!sett.m_bAutoIncrement || !view || sett.GetDataCount() == 0) return;
    view->SetIdleStatusText(u"Digitizing- " + sett.GetPrimaryValue());
}

bool HandleViewNavigationKey(CPlotixView* view, UINT key)
{
    if (!view) return false;
    switch (key) {
    case VK_NUMPAD2: view->OnVScroll(SB_LINEDOWN, 0); break;
    case VK_NUMPAD8: view->OnVScroll(SB_LINEUP, 0); break;
    case VK_NUMPAD4: view->OnHScroll(SB_LINELEFT, 0); break;
    case VK_NUMPAD6: view->OnHScroll(SB_LINERIGHT, 0); break;
    case VK_ADD:
    case VK_SUBTRACT: {
        CRect client;
        view->GetClientRect(&client);
        // The logical point at the middle of the window stays there while the scale changes. The
        // two factors are not inverses: a zoom of 2 becomes 3 with plus and then 2.25 with minus.
        CPoint centre = client.CenterPoint();
        view->ClientToLogical(&centre, 1);
        view->CenterAndZoom(centre, view->GetZoom() * (key == VK_ADD ? 1.5 : 0.75));
        break;
    }
    default: return false;
    }
    // The visible area is worked out after the scroll or zoom, so it is the new one that gets
    // repainted, with a margin of a tenth of its width.
    CRect client;
    view->GetClientRect(&client);
    CRect logical = view->ClientRectToLogical(client);
    view->InvalidateLogicalRect(logical, FALSE, static_cast<int>(logical.Width() / 10));
    view->UpdateWindow();
    return true;
}

bool TabletActiveNow()
{
    Tablet* tablet = GetDocSettings().GetTablet();
    return tablet && tablet->IsActive();
}

void TabletOff()
{
    if (Tablet* tablet = GetDocSettings().GetTablet()) tablet->Deactivate();
}

void TabletOnFor(CPlotixView* view)
{
    Tablet* tablet = GetDocSettings().GetTablet();
    if (tablet && view) tablet->Activate(view->GetSafeHwnd());
}

void ApplyNewObjectData(CPlotixView* view, CDrawObject& obj)
{
    CPlotixDoc& doc = Doc();
    CDigitObjSett& sett = doc.GetDigitObjSett();
    if (!sett.m_bEnterData) {
        sett.ApplyDataToObject(obj);
        return;
    }
    CEnterDataAttr dlg(nullptr, &doc);
    const bool ok = WithTabletOff(view, [&dlg] { return dlg.DoModal() == IDOK; });
    // Cancel does not discard the object; it gets the default data, as if the dialog were switched
    // off.
    if (!ok) {
        sett.ApplyDataToObject(obj);
        return;
    }
    // The smaller count bounds the loop: six values for four fields write only the first four.
    const int count = std::min(doc.GetFieldCount(), static_cast<int>(dlg.m_Values.GetSize()));
    for (int i = 0; i < count; ++i) obj.SetAttribute(i, dlg.m_Values[i]);
}

void RepaintNewObject(CPlotixView* view, CDrawObject& obj, double marginPart, bool updateNow)
{
    if (!view) {
        Doc().SetModifiedFlag(TRUE);
        return;
    }
    CRect bounds = obj.GetBounds();
    bounds.NormalizeRect();
    // The margin is a fraction of the object's width: 500 units at 0.1 give 50. A perfectly
    // vertical object gets none.
    view->InvalidateLogicalRect(bounds, FALSE, static_cast<int>(bounds.Width() * marginPart));
    view->SetModifiedAndUpdate(&bounds);
    if (updateNow) view->UpdateWindow();
}

bool ToolStaysAfterObject(CPlotixView* view)
{
    CDigitObjSett& sett = Doc().GetDigitObjSett();
    // Automatic numbering outranks the create-several setting: while it is on, the tool stays
    // exactly as long as a next ID can be had.
    if (sett.m_bAutoIncrement) {
        if (!sett.NextAutoID(false)) return false;
        ShowAutoIdStatus(view);
        return true;
    }
    return sett.m_bCreateSeveral;
}

StreamModeOff::StreamModeOff() : m_saved(Doc().m_WintabButton.GetStreamMode()) { Doc().m_WintabButton.SetStreamMode(0); }

StreamModeOff::~StreamModeOff()
{
    // The current document is asked for directly because none may be left when the guard ends, and
    // Doc() would assert.
    if (CPlotixDoc* doc = CPlotixDoc::GetCurrent()) doc->m_WintabButton.SetStreamMode(m_saved);
}

DPoint2 LogicalToMap(const CPoint& p)
{
    DPoint2 map(p.x, p.y);
    Doc().LogicalToMap(&map, 1);
    return map;
}

CDrawObject* NewDigitizedPolygon(CPlotixView* view, CArray<CPoint>& logical, CArray<DPoint2>& map)
{
    // Both arrays need three points; otherwise nothing is created and no undo step is added.
    if (logical.GetSize() < 3 || map.GetSize() < 3) return nullptr;
    CPlotixDoc& doc = Doc();
    auto* polygon = new CDrawPolygon(&logical, &map, doc.GetDefaultLineAttr(), doc.GetDefaultFillAttr(),
                                     static_cast<BYTE>(doc.GetCurrentLayerId()));
    doc.m_DispList.AddObjectToLayer(polygon);
    polygon->RecalcMeasures();
    doc.AddUndo(UNDO_CREATION, &doc.m_DispList, view, polygon);
    return polygon;
}

void CreateDigitizedPolygon(CPlotixView* view, CArray<CPoint>& logical, CArray<DPoint2>& map)
{
    CDrawObject* polygon = NewDigitizedPolygon(view, logical, map);
    if (polygon) {
        ApplyNewObjectData(view, *polygon);
        Doc().GetDigitObjSett().AddPolygonLabels(*polygon);
        // Measured a second time, now that the data and labels are in place.
        polygon->RecalcMeasures();
        RepaintNewObject(view, *polygon, 0.1, true);
    }
    // The caller's arrays are emptied even when no polygon came of them, so the next object starts
    // with no vertices.
    logical.RemoveAll();
    map.RemoveAll();
    if (polygon) ObjectBeep();
}

}  // namespace digitize
