/*
 * Draws the current document's page, its objects and the calibration points into an offscreen
 * picture that DrawItem copies to the screen. Fit scale, zoom and origin together map logical to
 * device coordinates, for the drawing and, reversed, for a pick. Zoom changes pass through
 * LimitZoom, which measures against the fit scale stored by ResetView, so ResetView has to run
 * after the window or the page changes size. Whatever alters the view calls Discard, and the next
 * paint renders again through GetPicture. Pick results stay in a public member that the parent
 * reads when the posted message arrives.
 */
#include "DlgMapCtrl.h"

#include "PlotixView.h"
#include "ScopedGuards.h"

#include "calib/CalibrationObject.h"
#include "doc/DocHooks.h"
#include "doc/PlotixDoc.h"
#include "objects/DisplayList.h"
#include "objects/DrawMarker.h"
#include "objects/DrawText.h"
#include "objects/GraphicsPX.h"
#include "objects/MarkerAttr.h"
#include "objects/TextAttr.h"

#include <plotix_err/ErrorReporter.h>
#include <plvc/LibraryState.h>

#include <commonlib/Logger.h>
#include <mfcwnd/Gdi.h>
#include <mfcwnd/ScrollBar.h>

#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

using plotix_geom::RoundToInt;

// The page takes the window colour of the current view, so the preview matches it; white stands in
// when there are no hooks or no view.
QColor PageColour()
{
    if (IDocViewHooks* hooks = GetDocViewHooks())
        if (CPlotixView* view = hooks->GetCurrentView()) {
            const shr::Color4b& c = view->GetWindowColor();
            return QColor(c.r, c.g, c.b, c.a);
        }
    return QColor(255, 255, 255);
}

}  // namespace

// CPreviewButton declares no runtime class of its own, so CButton is named as the base here.
IMPLEMENT_DYNAMIC(CDlgMapCtrl, CButton)

CDlgMapCtrl::CDlgMapCtrl() : CPreviewButton(MODE_PAN, MODE_ZOOM_IN, WM_MAPPREVIEW_RBUTTON)
{
    // The display list is taken once, while page size and matrices are asked from the current
    // document at each use. The control must therefore be created while its document is current
    // and must not draw after that document is gone.
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    m_pList = doc ? &doc->GetDisplayList() : nullptr;
    Passert(m_pList);
}

CDlgMapCtrl::~CDlgMapCtrl() = default;

CRect CDlgMapCtrl::ClientRect() const
{
    CRect r(0, 0, 0, 0);
    if (GetSafeHwnd()) GetClientRect(&r);
    return r;
}

// Page rectangle with its sides put in order, so that widths and heights come out non-negative.
// Without a document it is all zeros, which GetFitScale and LimitZoom treat as a page of no size.
DRect CDlgMapCtrl::PageBox() const
{
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    const CRect page = doc ? doc->GetPageRect() : CRect(0, 0, 0, 0);
    DRect box(page.left, page.top, page.right, page.bottom);
    if (box.left > box.right) std::swap(box.left, box.right);
    if (box.top > box.bottom) std::swap(box.top, box.bottom);
    return box;  // top is the minimum y here: logical y grows downwards
}

double CDlgMapCtrl::GetFitScale() const
{
    const CRect client = ClientRect();
    const DRect b = PageBox();
    const double bw = b.right - b.left, bh = b.bottom - b.top;
    if (bw <= 0 || bh <= 0) return 1.0;
    // With the larger ratio the page covers the client at zoom 1 and may overflow in one
    // direction. A client of 400 x 300 and a page of 10000000 x 5000000 give max(0.00004, 0.00006)
    // = 0.00006, so the page is 600 x 300 pixels.
    return std::max(client.Width() / bw, client.Height() / bh);
}

// ---- mappings

DPoint2 CDlgMapCtrl::LogicalToDevice(const DPoint2& logical) const
{
    const DRect b = PageBox();
    const double s = GetFitScale() * m_Zoom;
    return DPoint2((logical.x - b.left) * s + m_OriginX, (logical.y - b.top) * s + m_OriginY);
}

CPoint CDlgMapCtrl::LogicalToDevice(const CPoint& logical) const
{
    const DPoint2 d = LogicalToDevice(DPoint2(logical.x, logical.y));
    return CPoint(RoundToInt(d.x), RoundToInt(d.y));
}

// Exact inverse of the DPoint2 mapping above; a change to one needs the same change in the other,
// or picks miss what is drawn.
DPoint2 CDlgMapCtrl::DeviceToLogical(const DPoint2& device) const
{
    const DRect b = PageBox();
    const double s = GetFitScale() * m_Zoom;
    return DPoint2((device.x - m_OriginX) / s + b.left, (device.y - m_OriginY) / s + b.top);
}

// ---- view

bool CDlgMapCtrl::LimitZoom(double& z) const
{
    const CRect client = ClientRect();
    if (client.IsRectEmpty()) return false;
    const double maxBase = std::max(m_BaseX, m_BaseY);
    // Caps the magnification at one device pixel per logical unit.
    if (maxBase * z > 1.0) z = 1.0 / maxBase;
    const CRect page = CPlotixDoc::GetCurrent() ? CPlotixDoc::GetCurrent()->GetPageRect() : CRect(0, 0, 0, 0);
    // in doubles: a page spanning the whole integer range has no int width
    const double d = std::abs(double(page.right) - double(page.left)) * m_BaseX * z / client.Width();
    const double e = std::abs(double(page.bottom) - double(page.top)) * m_BaseY * z / client.Height();
    if (!(d > 0) || !(e > 0)) return false;
    // Here d and e are the page's width and height as fractions of the client's at this zoom; the
    // larger one decides.
    double f = std::max(d, e);
    // For a page shaped like the client f equals z, so a zoom under 0.5 jumps back to 1 / 1.1,
    // about 0.91. As f is proportional to z, the result does not depend on the zoom that came in.
    if (z * f < 0.25) {
        // too small: the page's larger relative side at 1 / 1.1 of the client
        f *= 1.1;
        z /= f;
    }
    return std::isfinite(z) && z > 0;
}

void CDlgMapCtrl::ResetView(bool force)
{
    // LimitZoom reads these two, so they must be refreshed before either branch sets a zoom.
    m_BaseX = m_BaseY = GetFitScale();
    if (m_bFitted || force)
        ZoomToFit();
    else
        SetView(CPoint(m_OriginX, m_OriginY), m_Zoom);
}

void CDlgMapCtrl::SetZoom(double z)
{
    if (z == m_Zoom || ClientRect().IsRectEmpty()) return;
    if (!LimitZoom(z)) return;
    // The zoom has to be stored first, because SetScrollSizes measures the page through
    // LogicalToDevice.
    m_Zoom = z;
    SetScrollSizes();
    Discard();
    if (GetSafeHwnd()) Invalidate(TRUE);
}

void CDlgMapCtrl::ZoomToFit()
{
    const CRect client = ClientRect();
    // Set before the size test, so that a control that has no area yet is fitted by a later
    // ResetView.
    m_bFitted = true;
    if (client.IsRectEmpty()) return;
    // The value passed is usually tiny and only triggers the enlarging rule in LimitZoom. With a
    // 400 x 300 client and a fit scale of 0.00006, a page 10000000 wide ends at zoom 0.606 and is
    // about 364 pixels wide, 400 / 1.1.
    SetZoom(GetFitScale() * 1.1);
    const DRect b = PageBox();
    const DPoint2 a = LogicalToDevice(DPoint2(b.left, b.top)), c = LogicalToDevice(DPoint2(b.right, b.bottom));
    const double w = std::fabs(c.x - a.x), h = std::fabs(c.y - a.y);
    // Centring needs the page's size at the new zoom, so it follows SetZoom.
    SetOrigin(CPoint(RoundToInt((client.Width() - w) * 0.5), RoundToInt((client.Height() - h) * 0.5)));
    m_bFitted = true;
}

// Sets origin and zoom together. The picture is dropped even when the view is then refused because
// the client or the page has no size.
void CDlgMapCtrl::SetView(CPoint origin, double z)
{
    Discard();
    const CRect client = ClientRect();
    if (client.IsRectEmpty()) return;
    if (!LimitZoom(z)) return;
    m_OriginX = origin.x;
    m_OriginY = origin.y;
    // The given origin holds only if the limited zoom equals the present one; otherwise the page
    // is centred in the client.
    if (z != m_Zoom) {
        // The document exists here, since LimitZoom fails on the empty page that a missing one
        // gives.
        const CRect page = CPlotixDoc::GetCurrent()->GetPageRect();
        m_OriginX = client.Width() / 2 - TruncToInt(std::abs(page.Width()) / 2.0 * m_BaseX * z);
        m_OriginY = client.Height() / 2 - TruncToInt(std::abs(page.Height()) / 2.0 * m_BaseY * z);
    }
    m_Zoom = z;
    SetScrollSizes();
    if (GetSafeHwnd()) Invalidate(TRUE);
}

void CDlgMapCtrl::SetOrigin(CPoint origin)
{
    if (origin.x == m_OriginX && origin.y == m_OriginY) return;
    m_OriginX = origin.x;
    m_OriginY = origin.y;
    Discard();
    if (GetSafeHwnd()) Invalidate(TRUE);
}

// Measures where the page centre lies before and after the zoom and shifts the origin by the
// difference, so it also works when LimitZoom alters the factor. With origin 40 and the centre at
// 200, a factor of 1.25 moves the centre to 240; the origin becomes 0 and the centre is at 200
// again. If SetZoom refuses, the difference is 0.
void CDlgMapCtrl::ZoomBy(double factor)
{
    const DRect b = PageBox();
    const DPoint2 centre((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    const DPoint2 before = LogicalToDevice(centre);
    SetZoom(m_Zoom * factor);
    const DPoint2 after = LogicalToDevice(centre);
    SetOrigin(CPoint(m_OriginX + RoundToInt(before.x - after.x), m_OriginY + RoundToInt(before.y - after.y)));
}

void CDlgMapCtrl::CenterOn(CPoint device, double zoom)
{
    const CRect client = ClientRect();
    const CPoint origin(m_OriginX + client.Width() / 2 - device.x, m_OriginY + client.Height() / 2 - device.y);
    LimitZoom(zoom);
    SetView(origin, zoom);
}

void CDlgMapCtrl::SetScrollSizes()
{
    const CRect client = ClientRect();
    const DRect b = PageBox();
    const DPoint2 a = LogicalToDevice(DPoint2(b.left, b.top)), c = LogicalToDevice(DPoint2(b.right, b.bottom));
    m_TotalSize = CSize(RoundToInt(std::fabs(c.x - a.x)), RoundToInt(std::fabs(c.y - a.y)));
    // Scroll steps: a client 400 wide gives pages of 100 and lines of 20 pixels.
    m_PageSize = CSize(client.Width() / 4, client.Height() / 4);
    m_LineSize = CSize(client.Width() / 20, client.Height() / 20);
    auto apply = [](CScrollBar* bar, int total, int page) {
        if (!bar) return;
        SCROLLINFO info;
        // The mask leaves out the position, so the thumb's place is not set here.
        info.fMask = SIF_RANGE | SIF_PAGE;
        // A tenth of the page is added at both ends, so a 400 pixel page scrolls over -40 to 440.
        const int margin = RoundToInt(0.1 * total);
        info.nMin = -margin;
        info.nMax = total + margin;
        info.nPage = static_cast<UINT>(std::max(0, page));
        bar->SetScrollInfo(&info);
    };
    apply(m_pHScroll, m_TotalSize.cx, client.Width());
    apply(m_pVScroll, m_TotalSize.cy, client.Height());
}

// Moves the view by the distance the bar really travels after clamping. The origin goes the
// opposite way: from position 40 to 55 the picture shifts by -15. Only the difference counts, so
// bar position and origin need not agree.
void CDlgMapCtrl::ScrollBy(UINT code, CScrollBar* bar, bool vertical)
{
    const int line = vertical ? m_LineSize.cy : m_LineSize.cx;
    const int page = vertical ? m_PageSize.cy : m_PageSize.cx;
    int lo = 0, hi = 0;
    bar->GetScrollRange(&lo, &hi);
    const int pos = bar->GetScrollPos();
    int next = NextScrollPos(code, *bar, line, page, lo, hi);
    next = std::clamp(next, lo, bar->GetScrollLimit());
    if (vertical)
        m_OriginY += pos - next;
    else
        m_OriginX += pos - next;
    Discard();
    if (GetSafeHwnd()) Invalidate(TRUE);
    bar->SetScrollPos(next);
}

void CDlgMapCtrl::OnHScroll(UINT code, UINT, CScrollBar* bar)
{
    // Messages from a bar that is not the registered one are ignored.
    if (bar && bar == m_pHScroll) ScrollBy(code, bar, false);
}

void CDlgMapCtrl::OnVScroll(UINT code, UINT, CScrollBar* bar)
{
    if (bar && bar == m_pVScroll) ScrollBy(code, bar, true);
}

// ---- mouse

void CDlgMapCtrl::SetMouseMode(int mode)
{
    m_MouseMode = mode;
    UpdateCursor();
}

void CDlgMapCtrl::UpdateCursor()
{
    QWidget* w = GetWidget();
    switch (m_MouseMode) {
    case MODE_PICK: ApplyPreviewCursor(w, 211); break;
    case MODE_ZOOM_IN: ApplyPreviewCursor(w, 135); break;
    case MODE_ZOOM_OUT: ApplyPreviewCursor(w, 136); break;
    case MODE_PAN: ApplyPreviewCursor(w, m_bDragging ? 312 : 297); break;
    default: ApplyPreviewCursor(w, UINT(-1)); break;
    }
}

void CDlgMapCtrl::OnLButtonDown(UINT, CPoint point)
{
    switch (m_MouseMode) {
    case MODE_PICK: {
        Discard();
        // The pick goes from device to logical, then to world, then to the calibration's values;
        // each step needs the result of the one before.
        DPoint2 p = DeviceToLogical(DPoint2(point.x, point.y));
        if (CPlotixDoc* doc = CPlotixDoc::GetCurrent()) doc->LogicalToWorld(&p, 1);
        // what the calibration shows: latitude/longitude, antilog values
        if (m_pCalib) m_pCalib->ApplyAxesAndProjection(&p, 1, false);
        // Stored before the message is posted, because the parent reads it later, when it handles
        // the message. A second pick before that overwrites the first.
        m_ptPick = p;
        if (CWnd* parent = GetParent()) parent->PostMessage(WM_MAPPREVIEW_PICK);
        break;
    }
    case MODE_ZOOM_IN:
        ZoomBy(1.25);
        // A zoom by hand ends the fitted state, so the next ResetView keeps this view instead of
        // fitting again.
        m_bFitted = false;
        break;
    case MODE_ZOOM_OUT:
        ZoomBy(1 / 1.25);
        m_bFitted = false;
        break;
    case MODE_PAN: StartDrag(point); break;
    default: break;
    }
    if (QWidget* w = GetWidget()) w->setFocus();
}

void CDlgMapCtrl::OnLButtonUp(UINT, CPoint)
{
    Discard();
    // The drag ends first, as UpdateCursor picks the hand by the mode and m_bDragging.
    EndDrag();
    UpdateCursor();
}

void CDlgMapCtrl::OnMouseMove(UINT, CPoint point)
{
    if (m_MouseMode != MODE_PAN || !m_bDragging) return;
    // Computed from the start of the drag and not from the last move, so no error builds up. Start
    // origin (10, 10), pressed at (100, 80), now at (130, 70) gives (40, 0).
    SetOrigin(CPoint(m_DragStartOrigin.x + point.x - m_DragStart.x, m_DragStartOrigin.y + point.y - m_DragStart.y));
}

// Ctrl scrolls vertically, Shift horizontally, and Ctrl wins when both are down; otherwise the
// wheel zooms about the page centre, not the pointer. Only the sign of delta counts, so each
// message is one step. The factors 1.25 and 0.8 cancel out, unless LimitZoom steps in.
BOOL CDlgMapCtrl::OnMouseWheel(UINT flags, short delta, CPoint)
{
    if (delta == 0) return FALSE;
    if (flags & MK_CONTROL) {
        if (m_pVScroll) ScrollBy(delta > 0 ? SB_LINEUP : SB_LINEDOWN, m_pVScroll, true);
    } else if (flags & MK_SHIFT) {
        if (m_pHScroll) ScrollBy(delta > 0 ? SB_LINEUP : SB_LINEDOWN, m_pHScroll, false);
    } else {
        ZoomBy(delta > 0 ? 1.25 : 0.8);
        m_bFitted = false;
    }
    return TRUE;
}

// ---- painting

void CDlgMapCtrl::DrawItem(LPDRAWITEMSTRUCT drawItem)
{
    if (!drawItem || !drawItem->hDC) return;
    CDC* dc = mfcwnd::DCFromHandle(drawItem->hDC);
    QPainter* painter = dc ? dc->GetPainter() : nullptr;
    if (!painter) {
        shr::g_Logger.SendVA(1, u"Error getting a Device Context from windows, can't draw bitmap.");
        return;
    }
    const QImage& picture = GetPicture();
    if (!picture.isNull()) painter->drawImage(0, 0, picture);
}

// Returns a reference to the member, so its content changes with the next Discard or rendering.
// For an empty client it is a null image, which DrawItem skips.
const QImage& CDlgMapCtrl::GetPicture()
{
    const CRect client = ClientRect();
    if (client.IsRectEmpty()) {
        Discard();
        return m_Offscreen;
    }
    if (m_Offscreen.isNull() || m_Offscreen.width() != client.Width() || m_Offscreen.height() != client.Height()) {
        m_Offscreen = QImage(client.Width(), client.Height(), QImage::Format_ARGB32_Premultiplied);
        RenderMap(m_Offscreen);
    }
    return m_Offscreen;
}

void CDlgMapCtrl::RenderMap(QImage& target)
{
    const double s = GetFitScale() * m_Zoom;
    const DRect b = PageBox();
    // Folds the page corner and the origin into one pixel offset, equal to the mapping in
    // LogicalToDevice. With left 1000, s 0.1 and origin 20 it is -80, and logical 1000 lands at
    // 100 - 80 = 20.
    const shr::Vec2d offset(m_OriginX - b.left * s, m_OriginY - b.top * s);
    const bool enabled = !GetWidget() || GetWidget()->isEnabled();
    target.fill(mfcwnd::ToQColor(mfcwnd::SystemColor(enabled ? COLOR_APPWORKSPACE : COLOR_INACTIVEBORDER)));

    QPainter painter(&target);
    // The page is filled before the objects, which are drawn over it.
    painter.fillRect(QRectF(m_OriginX, m_OriginY, (b.right - b.left) * s, (b.bottom - b.top) * s), PageColour());
    CPainterDC dc(&painter);
    GraphicsPX g(&dc);
    plvc::SetDrawingScale(shr::Vec2d(s, g.GetXDPI()), shr::Vec2d(m_OriginX, m_OriginY), 0.0, false);
    g.SetScale(shr::Vec2d(s, s));
    g.SetOffset(offset);
    shr::Mat3d m;
    m.Scale(shr::Vec2d(s, s), 1);
    m.Translate(offset, 1);
    // The guards undo their settings on leaving the function, before g, dc and painter are
    // destroyed, so they must be declared after those.
    ScopedPushTransform transform(g, m, 1);

    // the objects, then the calibration's points
    ScopedInterpolationMode interpolation(g, 1);
    ScopedSmoothMode smooth(g, 1);
    g.SetZoom(m_Zoom);
    m_pList->Draw(g, nullptr, false, false);
    if (m_pCalib && m_pCalib->GetNumPoints() > 0) DrawCalibrationPoints(g);
}

void CDlgMapCtrl::DrawCalibrationPoints(GraphicsPX& g)
{
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    if (!doc) return;
    CMarkerAttr normal = doc->GetCalibMarkerAttr();
    CMarkerAttr selected = normal;
    CTextAttr text;
    // Sizes are in logical units, so dividing by the zoom keeps symbols equally large on screen:
    // 240000 units at zoom 1, 120000 at zoom 2.
    InitControlPointStyles(normal, selected, text, m_Zoom / 2);
    const BYTE layer = static_cast<BYTE>(doc->GetCurrentLayerId());
    const DMat2 worldToLogical = doc->GetWorldToLogicalMatrix();
    for (int i = 0, n = m_pCalib->GetNumPoints(); i < n; ++i) {
        const CCalibPoint pt = m_pCalib->GetPoint(i);
        // Points without world coordinates or a finite computed position are left out; the others
        // keep their own index, so labels do not shift.
        if (pt.m_WorldX == kUnsetCalibCoord || pt.m_WorldY == kUnsetCalibCoord || !std::isfinite(pt.m_CalcX) || !std::isfinite(pt.m_CalcY))
            continue;
        // Only world to logical here; the transform pushed in RenderMap does the rest.
        const DPoint2 at = worldToLogical.Transform(DPoint2(pt.m_CalcX, pt.m_CalcY));
        DrawControlPoint(g, at, i, m_pSelPoint && *m_pSelPoint == i, normal, selected, text, layer);
    }
}
