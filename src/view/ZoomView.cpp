/*
 * Keeps the zoom and origin that place a square logical page in the window, and maps points, sizes
 * and painters through them. A client coordinate is the logical one times the pixel scale plus the
 * origin. The zooming methods, panning and resizing end in SetZoom, which limits the request,
 * closes gaps at the page's edges and sets the scroll bars; scrolling goes through OnScrollBy
 * instead. Both keep the scroll position equal to minus the origin, so code that changes the one
 * must change the other.
 */
#include "ZoomView.h"

#include "doc/PlotixDoc.h"
#include "objects/GraphicsPX.h"

#include <plotix_err/ErrorReporter.h>
#include <plvc/LibraryState.h>

#include <QCursor>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cmath>

IMPLEMENT_DYNCREATE(CZoomView, CView)

namespace {

int R(double v) { return plotix_geom::RoundToInt(v); }
int T(double v) { return static_cast<int>(v); }

// a * b / c rounded half away from zero (0 for c = 0).
int MulDivRounded(int a, int b, int c)
{
    if (c == 0) return -1;
    return R(static_cast<double>(a) * b / c);
}

}  // namespace

CZoomView::CZoomView() = default;
CZoomView::~CZoomView() = default;

CRect CZoomView::GetClientArea() const
{
    CRect rc(0, 0, 0, 0);
    const_cast<CZoomView*>(this)->GetClientRect(&rc);
    return rc;
}

// Empty hook for derived views. SetZoom calls it with false before it changes anything and with
// true at its end; with an empty client area only the first call comes.
void CZoomView::OnZoomChanged(bool, int) {}

void CZoomView::SetZoom(int originX, int originY, double zoom)
{
    OnZoomChanged(false, 0);
    const CRect client = GetClientArea();
    const int W = client.Width();
    const int H = client.Height();
    if (W <= 0 || H <= 0) return;

    m_bFitted = false;
    bool capped = false;
    // A request over the cap is cut to the zoom at which LargerScale() * zoom is 1; with a larger
    // scale of 0.5 that is 2.
    if (LargerScale() * zoom > 1.0) {
        zoom = 1.0 / LargerScale();
        capped = true;
    }
    const double L = m_LogicalExtent;
    const double fx = (L * m_ScaleX * zoom) / W;
    const double fy = (L * m_ScaleY * zoom) / H;
    const double m = fx < fy ? fx : fy;
    // Below 1 the page would leave part of the window empty, so the zoom is raised until the
    // tighter side just fills it. A page of 800 x 800 pixels in a client area of 1000 x 500 gives
    // 0.8 and 1.6; dividing the zoom by 0.8 makes the page 1000 x 1000, centred with its origin at
    // (0, -250).
    if (m < 1.0) {
        zoom = zoom / m;
        m_Zoom = zoom;
        const int half = m_LogicalExtent / 2;
        m_OriginX = W / 2 - T(half * m_ScaleX * zoom);
        m_OriginY = H / 2 - T(half * m_ScaleY * zoom);
        m_bFitted = true;
    }
    // A capped request that did not have to be fitted leaves the old origin and zoom in place, and
    // the steps below work with those.
    if (!capped && !m_bFitted) {
        m_OriginX = originX;
        m_OriginY = originY;
        m_Zoom = zoom;
    }

    // The page's corners in client pixels. A gap between page and window edge is closed by moving
    // the page: a left edge at 30 gives dx = -30.
    CPoint corners[2] = {CPoint(0, 0), CPoint(m_LogicalExtent, m_LogicalExtent)};
    LogicalToClient(corners, 2);
    CRect page(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    int dx = 0;
    if (page.left > 0)
        dx = -page.left;
    else if (page.right < W)
        dx = W - page.right;
    int dy = 0;
    if (page.top > 0)
        dy = -page.top;
    else if (page.bottom < H)
        dy = H - page.bottom;
    if (dx != 0 || dy != 0) {
        m_OriginX += dx;
        m_OriginY += dy;
        page.OffsetRect(dx, dy);
    }
    // The ranges come before the positions, because a scroll bar holds its position within its
    // range.
    SetScrollSizes(CSize(page.Width() + 1, page.Height() + 1), CSize(W, H), CSize(W / 20, H / 20));
    Redraw();
    SetScrollPos(SB_HORZ, -page.left, TRUE);
    SetScrollPos(SB_VERT, -page.top, TRUE);
    OnZoomChanged(true, 0);
}

void CZoomView::CenterAndZoom(CPoint logical, double zoom)
{
    const CRect client = GetClientArea();
    double z = zoom;
    if (LargerScale() * z > 1.0) z = 1.0 / LargerScale();
    // The origin that maps the point to the middle: x = 3000 at 0.25 pixels a unit in a window
    // 1000 wide gives 500 - 750 = -250. SetZoom may still shift it to close a gap.
    const int ox = client.Width() / 2 - T(logical.x * m_ScaleX * z);
    const int oy = client.Height() / 2 - T(logical.y * m_ScaleY * z);
    SetZoom(ox, oy, zoom);
}

void CZoomView::ZoomAt(DPoint2 logical, double zoom)
{
    const CRect client = GetClientArea();
    const int ox = client.Width() / 2 - T(logical.x * m_ScaleX * zoom);
    const int oy = client.Height() / 2 - T(logical.y * m_ScaleY * zoom);
    SetZoom(ox, oy, zoom);
}

void CZoomView::ZoomAboutCenter(double scale)
{
    Passert(scale != 0.0);
    DPoint2 box[2];
    ClientRectToLogicalBox(GetClientArea(), box);
    // `scale` is the new zoom itself here, not a factor as in ZoomBy. The box is in doubles, so
    // the centre is not rounded.
    ZoomAt(DPoint2((box[0].x + box[1].x) / 2.0, (box[0].y + box[1].y) / 2.0), scale);
}

void CZoomView::ZoomBy(double scale)
{
    Passert(scale != 0.0);
    ZoomAboutCenter(m_Zoom * scale);
}

void CZoomView::ZoomByAt(DPoint2 logical, double scale)
{
    Passert(scale != 0.0);
    ZoomAt(logical, m_Zoom * scale);
}

void CZoomView::ZoomToRect(CRect* rect, bool margin)
{
    if (!rect) return;
    // In doubles: a page reaching the ends of the integer range has no int
    // width, and its margin would wrap.
    double left = rect->left, top = rect->top, right = rect->right, bottom = rect->bottom;
    if (margin) {
        // Two percent on each side: a width of 1000 gains 20 left and 20 right. With the margin
        // the caller's rectangle is changed too, limited to the range of int.
        const double mx = std::trunc((right - left) * 0.02);
        const double my = std::trunc((bottom - top) * 0.02);
        left -= mx;
        right += mx;
        top -= my;
        bottom += my;
        const auto toInt = [](double v) { return static_cast<int>(std::clamp(v, double(INT_MIN), double(INT_MAX))); };
        *rect = CRect(toInt(left), toInt(top), toInt(right), toInt(bottom));
    }
    const CRect client = GetClientArea();
    const double zx = client.Width() / ((right - left) * m_ScaleX);
    const double zy = client.Height() / ((bottom - top) * m_ScaleY);
    // The smaller zoom shows the whole rectangle: one of 2000 x 500 pixels at zoom 1 in a client
    // area of 1000 x 500 gives 0.5 and 1, so 0.5.
    const double zoom = zy > zx ? zx : zy;
    CenterAndZoom(CPoint(T((left + right) / 2), T((top + bottom) / 2)), zoom);
}

void CZoomView::ZoomFullExtents()
{
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    Passert(doc != nullptr);
    CRect page = doc->GetPageRect();
    // Objects that lie off the page (imported far outside the project's
    // limits) are shown with it.
    CRect objects;
    doc->m_DispList.GetExtents(objects);
    objects.NormalizeRect();
    page.NormalizeRect();
    if (!objects.IsRectEmpty() && !page.IsRectEmpty()) page.UnionRect(page, objects);
    ZoomToRect(&page, true);
}

void CZoomView::ScrollToPoint(CPoint logical)
{
    // This origin puts the point on the client area's top left corner at zoom 1.0, as far as
    // SetZoom need not shift the page.
    SetZoom(T(-logical.x * m_ScaleX), T(-logical.y * m_ScaleY), 1.0);
}

void CZoomView::GetZoomState(int* originX, int* originY, double* zoom) const
{
    if (originX) *originX = m_OriginX;
    if (originY) *originY = m_OriginY;
    if (zoom) *zoom = m_Zoom;
}

void CZoomView::SetLogicalExtent(int inWidth)
{
    Passert(inWidth != 0);
    // Only stored: the origin and the scroll bars follow at the next SetZoom. ApplyMapping divides
    // by it, so it must not be zero.
    m_LogicalExtent = inWidth;
}

// --- mapping

void CZoomView::ApplyMapping(CDC* dc)
{
    QPainter* p = dc ? dc->GetPainter() : nullptr;
    if (!p) return;
    // window extent L x L onto the viewport extent at the scroll origin
    const double L = m_LogicalExtent;
    // The page's size is rounded to whole pixels before it becomes a factor: 30000 units at
    // 0.01234 are 370.2, so 370 pixels and 370 / 30000 per unit.
    const double vx = R(L * m_ScaleX * m_Zoom);
    const double vy = R(L * m_ScaleY * m_Zoom);
    QTransform t(vx / L, 0, 0, vy / L, m_OriginX, m_OriginY);
    // Replaces the painter's transform instead of adding to it, so the mapping can be applied
    // again after a scroll.
    p->setWorldTransform(t);
}

void CZoomView::ApplyMappingHdc(HDC dc) { ApplyMapping(mfcwnd::DCFromHandle(dc)); }

CDC* CZoomView::GetMappedDC(CWnd* wnd)
{
    // The caller deletes the device context. Its mapping does not follow later changes of zoom or
    // origin.
    auto* dc = new CClientDC(wnd);
    ApplyMapping(dc);
    return dc;
}

HDC CZoomView::GetMappedHdc(HWND hwnd)
{
    CDC* dc = GetMappedDC(CWnd::FromHandle(hwnd));
    return dc ? dc->GetSafeHdc() : nullptr;
}

void CZoomView::SetupGraphics(GraphicsPX& graphics)
{
    graphics.SetScale(shr::Vec2d(GetPixelScaleX(), GetPixelScaleY()));
    graphics.SetOffset(shr::Vec2d(m_OriginX, m_OriginY));
    // At 100 % the page shows at its size on the screen: lines as wide as
    // on paper, magnified with the zoom (plvc::LineWidthFactorFor).
    plvc::SetDrawingScale(shr::Vec2d(GetPixelScaleX(), graphics.GetXDPI()), shr::Vec2d(m_OriginX, m_OriginY),
                          m_Zoom / 1000.0, false);
}

shr::Mat3d CZoomView::GetLogicalToClientMatrix() const
{
    shr::Mat3d m;
    m.Scale(shr::Vec2d(GetPixelScaleX(), GetPixelScaleY()), 1);
    m.Translate(shr::Vec2d(m_OriginX, m_OriginY), 1);
    return m;
}

// --- conversions

int CZoomView::LogicalToClient(CPoint* points, int n) const
{
    const double psx = GetPixelScaleX(), psy = GetPixelScaleY();
    for (int i = 0; i < n; ++i) {
        // At 0.4 pixels a unit and an origin of -250, 701 gives 30.4, so 30; ClientToLogical turns
        // that into 280 / 0.4 = 700. A trip there and back can shift a point.
        points[i].x = R(points[i].x * psx + m_OriginX);
        points[i].y = R(points[i].y * psy + m_OriginY);
    }
    return n;
}

void CZoomView::ClientToLogical(CPoint* points, int n) const
{
    const double ix = 1.0 / GetPixelScaleX(), iy = 1.0 / GetPixelScaleY();
    for (int i = 0; i < n; ++i) {
        // the difference in integers first
        const long long dx = static_cast<long long>(points[i].x) - m_OriginX;
        // In 64 bits, because the difference of two ints may not fit an int.
        const long long dy = static_cast<long long>(points[i].y) - m_OriginY;
        points[i].x = R(static_cast<double>(dx) * ix);
        points[i].y = R(static_cast<double>(dy) * iy);
    }
}

void CZoomView::LogicalToClientD(DPoint2* points, int n) const
{
    const double psx = GetPixelScaleX(), psy = GetPixelScaleY();
    for (int i = 0; i < n; ++i) {
        points[i].x = points[i].x * psx + m_OriginX;
        points[i].y = points[i].y * psy + m_OriginY;
    }
}

CRect CZoomView::LogicalRectToClient(CRect logical) const
{
    CPoint pts[2] = {logical.TopLeft(), logical.BottomRight()};
    LogicalToClient(pts, 2);
    return CRect(pts[0].x, pts[0].y, pts[1].x, pts[1].y);
}

CRect CZoomView::ClientRectToLogical(CRect client) const
{
    CPoint pts[2] = {client.TopLeft(), client.BottomRight()};
    ClientToLogical(pts, 2);
    // The corners keep their order, so a reversed rectangle stays reversed.
    return CRect(pts[0].x, pts[0].y, pts[1].x, pts[1].y);
}

void CZoomView::ClientToLogicalCopy(const CPoint* in, DPoint2* out, int n) const
{
    const double ix = 1.0 / GetPixelScaleX(), iy = 1.0 / GetPixelScaleY();
    for (int i = 0; i < n; ++i) {
        out[i].x = (in[i].x - m_OriginX) * ix;
        out[i].y = (in[i].y - m_OriginY) * iy;
    }
}

void CZoomView::ClientToLogicalDCopy(const DPoint2* in, DPoint2* out, int n) const
{
    const double ix = 1.0 / GetPixelScaleX(), iy = 1.0 / GetPixelScaleY();
    for (int i = 0; i < n; ++i) {
        out[i].x = (in[i].x - m_OriginX) * ix;
        out[i].y = (in[i].y - m_OriginY) * iy;
    }
}

void CZoomView::LogicalToClientDCopy(const DPoint2* in, DPoint2* out, int n) const
{
    const double psx = GetPixelScaleX(), psy = GetPixelScaleY();
    for (int i = 0; i < n; ++i) {
        out[i].x = in[i].x * psx + m_OriginX;
        out[i].y = in[i].y * psy + m_OriginY;
    }
}

void CZoomView::ClientRectToLogicalBox(CRect client, DPoint2 box[2]) const
{
    const CPoint pts[2] = {client.TopLeft(), client.BottomRight()};
    ClientToLogicalCopy(pts, box, 2);
}

// A size is a distance, so only the scale applies and the origin is left out: 30 pixels at 0.4 are
// 75 units.
unsigned CZoomView::ClientSizeToLogical(CSize* sizes, unsigned n) const
{
    const double ix = 1.0 / GetPixelScaleX(), iy = 1.0 / GetPixelScaleY();
    for (unsigned i = 0; i < n; ++i) {
        sizes[i].cx = R(sizes[i].cx * ix);
        sizes[i].cy = R(sizes[i].cy * iy);
    }
    return n;
}

void CZoomView::ClientSizeToLogicalD(DPoint2* sizes, unsigned n) const
{
    const double ix = 1.0 / GetPixelScaleX(), iy = 1.0 / GetPixelScaleY();
    for (unsigned i = 0; i < n; ++i) {
        sizes[i].x *= ix;
        sizes[i].y *= iy;
    }
}

unsigned CZoomView::LogicalSizeToClientPt(CSize* sizes, unsigned n) const
{
    const double psx = GetPixelScaleX(), psy = GetPixelScaleY();
    for (unsigned i = 0; i < n; ++i) {
        sizes[i].cx = R(sizes[i].cx * psx);
        sizes[i].cy = R(sizes[i].cy * psy);
    }
    return n;
}

unsigned CZoomView::LogicalSizeToClient(DPoint2* sizes, unsigned n) const
{
    const double psx = GetPixelScaleX(), psy = GetPixelScaleY();
    for (unsigned i = 0; i < n; ++i) {
        sizes[i].x *= psx;
        sizes[i].y *= psy;
    }
    return n;
}

// --- scrolling

void CZoomView::Redraw() { Invalidate(TRUE); }

void CZoomView::SetScrollSizes(CSize total, CSize page, CSize line)
{
    m_TotalSize = total;
    m_PageSize = page;
    m_LineSize = line;
    if (GetSafeHwnd()) UpdateScrollBars();
}

void CZoomView::UpdateScrollBars()
{
    const CRect client = GetClientArea();
    for (int bar = SB_HORZ; bar <= SB_VERT; ++bar) {
        SCROLLINFO info;
        // The position is not in the mask and is left alone. nMax is inclusive, hence the total
        // less one.
        info.fMask = SIF_RANGE | SIF_PAGE;
        info.nMin = 0;
        info.nMax = (bar == SB_HORZ ? m_TotalSize.cx : m_TotalSize.cy) - 1;
        info.nPage = static_cast<UINT>(std::max(0, bar == SB_HORZ ? client.Width() : client.Height()));
        SetScrollInfo(bar, &info, TRUE);
    }
}

// The low byte of scrollCode is for the horizontal bar, the high byte for the vertical one; 0xFF
// matches no case and leaves its axis alone. SB_BOTTOM asks for the largest int and relies on
// OnScrollBy to clamp: with a limit of 800 it ends at 800.
BOOL CZoomView::OnScroll(UINT scrollCode, UINT pos, BOOL doScroll)
{
    const auto newPos = [&](UINT code, int current, int line, int page) -> long long {
        switch (code) {
        case SB_LINEUP: return static_cast<long long>(current) - line;
        case SB_LINEDOWN: return static_cast<long long>(current) + line;
        case SB_PAGEUP: return static_cast<long long>(current) - page;
        case SB_PAGEDOWN: return static_cast<long long>(current) + page;
        case SB_THUMBTRACK: return static_cast<int>(pos);
        case SB_TOP: return 0;
        case SB_BOTTOM: return 2147483647;
        default: return current;  // SB_THUMBPOSITION and none
        }
    };
    const int x = GetScrollPos(SB_HORZ);
    const int y = GetScrollPos(SB_VERT);
    const long long nx = newPos(LOBYTE(scrollCode), x, m_LineSize.cx, m_PageSize.cx);
    const long long ny = newPos(HIBYTE(scrollCode), y, m_LineSize.cy, m_PageSize.cy);
    const auto clampInt = [](long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); };
    return OnScrollBy(CSize(clampInt(nx - x), clampInt(ny - y)), doScroll);
}

BOOL CZoomView::OnScrollBy(CSize delta, BOOL doScroll)
{
    if (!HasScrollBar(SB_HORZ)) delta.cx = 0;
    if (!HasScrollBar(SB_VERT)) delta.cy = 0;
    const int xOld = GetScrollPos(SB_HORZ);
    const int yOld = GetScrollPos(SB_VERT);
    const int x = std::clamp(static_cast<int>(std::clamp<long long>(static_cast<long long>(xOld) + delta.cx, 0,
                                                                    INT_MAX)),
                             0, std::max(0, GetScrollLimit(SB_HORZ)));
    const int y = std::clamp(static_cast<int>(std::clamp<long long>(static_cast<long long>(yOld) + delta.cy, 0,
                                                                    INT_MAX)),
                             0, std::max(0, GetScrollLimit(SB_VERT)));
    if (x == xOld && y == yOld) return FALSE;
    // The picture moves against the position: from 100 to 150 it goes 50 pixels to the left, and
    // the origin falls by 50.
    if (doScroll) ScrollWindow(xOld - x, yOld - y);
    if (x != xOld) {
        SetScrollPos(SB_HORZ, x, TRUE);
        m_OriginX -= x - xOld;
    }
    if (y != yOld) {
        SetScrollPos(SB_VERT, y, TRUE);
        m_OriginY -= y - yOld;
    }
    return TRUE;
}

BOOL CZoomView::AutoScroll(HDC hdc, POINT* point, bool moveCursor)
{
    if (!point) return FALSE;
    const CRect client = GetClientArea();
    const int W = client.Width(), H = client.Height();
    UINT message = 0, code = 0;
    // One axis a call, the sides before top and bottom, so a point in a corner scrolls sideways
    // only.
    if (point->x <= 0) {
        message = WM_HSCROLL;
        code = SB_LINELEFT;
    } else if (point->x >= W - 1) {
        message = WM_HSCROLL;
        code = SB_LINERIGHT;
    } else if (point->y <= 0) {
        message = WM_VSCROLL;
        code = SB_LINEUP;
    } else if (point->y >= H - 1) {
        message = WM_VSCROLL;
        code = SB_LINEDOWN;
    } else {
        return FALSE;
    }
    CDC* own = nullptr;
    CDC* dc = hdc ? mfcwnd::DCFromHandle(hdc) : nullptr;
    if (!hdc) dc = own = GetMappedDC(this);
    CPoint p(point->x, point->y);
    // The point is held in logical units across the scroll, so that it comes back on the same
    // place of the page, within rounding: after a line of 50 to the left, x = 0 becomes 50.
    ClientToLogical(&p, 1);
    SendMessage(message, code, 0);
    // The scroll may have changed the origin, which leaves the mapping set earlier out of date.
    ApplyMapping(dc);
    LogicalToClient(&p, 1);
    *point = POINT{p.x, p.y};
    if (moveCursor) {
        POINT screen = *point;
        ClientToScreen(&screen);
        QCursor::setPos(screen.x, screen.y);
    }
    delete own;
    return TRUE;
}

void CZoomView::OnInitialUpdate() { CView::OnInitialUpdate(); }

void CZoomView::OnDraw(CDC*) {}

// --- messages

void CZoomView::OnSize(UINT type, int cx, int cy)
{
    CView::OnSize(type, cx, cy);
    // A fitted page is fitted anew to the window's new size; where SetZoom fits, the origin passed
    // plays no part.
    if (m_bFitted)
        SetZoom(m_LogicalExtent, m_LogicalExtent, zoomview::kRefitZoom);
    else
        SetZoom(m_OriginX, m_OriginY, m_Zoom);
}

void CZoomView::OnHScroll(UINT code, UINT pos)
{
    // The scroll message carries only 16 bits of the thumb's position, so the full value is read
    // from the bar.
    if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) {
        SCROLLINFO info;
        GetScrollInfo(SB_HORZ, &info, SIF_TRACKPOS);
        pos = static_cast<UINT>(info.nTrackPos);
    }
    OnScroll(MAKEWORD(code, 0xFF), pos, TRUE);
}

void CZoomView::OnVScroll(UINT code, UINT pos)
{
    if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) {
        SCROLLINFO info;
        GetScrollInfo(SB_VERT, &info, SIF_TRACKPOS);
        pos = static_cast<UINT>(info.nTrackPos);
    }
    OnScroll(MAKEWORD(0xFF, code), pos, TRUE);
}

// Nothing is erased here, so the drawing has to cover the client area itself.
BOOL CZoomView::OnEraseBkgnd(CDC*) { return FALSE; }

void CZoomView::OnMButtonDown(UINT flags, CPoint point)
{
    m_bPanning = true;
    m_PanPress = point;
    m_PanStartOrigin = CPoint(m_OriginX, m_OriginY);
    if (QWidget* w = GetWidget()) {
        m_bCursorSaved = w->testAttribute(Qt::WA_SetCursor);
        w->setCursor(Qt::ClosedHandCursor);
        // With the mouse grabbed, the moves and the release arrive even from outside the window;
        // OnMButtonUp has to let it go.
        w->grabMouse();
    }
    CView::OnMButtonDown(flags, point);
}

void CZoomView::OnMButtonUp(UINT flags, CPoint point)
{
    if (m_bPanning) {
        if (QWidget* w = GetWidget()) {
            w->releaseMouse();
            w->unsetCursor();
        }
        m_bPanning = false;
    }
    CView::OnMButtonUp(flags, point);
}

void CZoomView::OnMouseMove(UINT flags, CPoint point)
{
    // Measured from the press, not from the last move, so shifts made by SetZoom at the page's
    // edges do not add up. A press at 300 with an origin of -200 and a move to 350 give -150.
    if (m_bPanning)
        SetZoom(m_PanStartOrigin.x + (point.x - m_PanPress.x), m_PanStartOrigin.y + (point.y - m_PanPress.y), m_Zoom);
    CView::OnMouseMove(flags, point);
}

BOOL CZoomView::OnMouseWheel(UINT flags, short delta, CPoint)
{
    if (delta == 0) return FALSE;
    if (flags & MK_CONTROL) {
        OnScrollBy(CSize(0, MulDivRounded(-delta, m_LineSize.cy, 120)), TRUE);
    } else if (flags & MK_SHIFT) {
        OnScrollBy(CSize(MulDivRounded(-delta, m_LineSize.cx, 120), 0), TRUE);
    } else {
        // One notch of 120 gives 0.1, 480 gives 0.2, and from 3000 on it stays 0.5. The factor is
        // thus between 0.5 and 1.5 and cannot be the 0 that ZoomBy rejects.
        double step = std::min(0.1 * std::sqrt(std::abs(static_cast<int>(delta)) / 120.0), 0.5);
        if (delta < 0) step = -step;
        ZoomBy(1.0 + step);
    }
    return TRUE;
}

BOOL CZoomView::OnMouseHWheel(UINT flags, short delta, CPoint point) { return CView::OnMouseHWheel(flags, delta, point); }
