/*
 * Shows a bitmap in an owner-drawn button that can be zoomed, panned, scrolled and picked from,
 * with numbered calibration points on top. Three coordinate systems meet here: image pixels, a
 * logical sheet on which ResetView lays the image out, and device pixels, reached from the sheet
 * through the pixel scale and the origin. Clicks, wheel and drags end in SetView, which holds zoom
 * and origin within bounds, while the scroll bars move the origin directly. Both routes drop the
 * offscreen image, bring bars and visible area up to date and invalidate the window; painting then
 * works the picture out again from scale and origin. ResetView has to run after a new bitmap is
 * set, because it reads the image size the mappings depend on.
 */
#include "DlgBitmapCtrl.h"

#include "ScopedGuards.h"
#include "ZoomTool.h"

#include "calib/CalibrationObject.h"
#include "doc/PlotixDoc.h"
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
#include <rasterlib2/Bitmap.h>

#include <QCursor>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Width of the logical sheet whatever the window's size; ResetView derives the height from the
// client area's proportions.
constexpr int kLogicalWidth = 10000000;

using plotix_geom::RoundToInt;

// Pixels in blue, green, red, unused order (a QRgb on this machine) made
// opaque, in one pass, four pixels a step.
void CopyOpaque(const BYTE* __restrict in, QRgb* __restrict out, int n)
{
    int x = 0;
#if defined(__SSE2__)
    // Whole groups of four go through here and the loop below takes the rest: with n = 10, pixels
    // 0 to 7 are done in two steps and 8 and 9 singly. The unaligned load and store are needed
    // because a run may start at any pixel of a row.
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; x + 4 <= n; x += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                         _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * static_cast<std::size_t>(x))), alpha));
#endif
    for (; x < n; ++x) {
        QRgb v;
        std::memcpy(&v, in + 4 * static_cast<std::size_t>(x), 4);
        out[x] = v | 0xFF000000u;
    }
}

// The screen's pixels per logical unit of the current document (96 per
// inch of 1000000 units without one).
void DocumentScale(double& sx, double& sy)
{
    // These defaults also stand for an axis on which the document reports no positive display
    // resolution, so neither scale becomes zero and the divisions by it stay defined.
    sx = sy = 96.0 / 1000000.0;
    if (CPlotixDoc* doc = CPlotixDoc::GetCurrent()) {
        const double perInch = doc->GetLogPerInch() > 0 ? doc->GetLogPerInch() : 1000000.0;
        const CSize display = doc->GetDisplayLogPerInch();
        if (display.cx > 0) sx = display.cx / perInch;
        if (display.cy > 0) sy = display.cy / perInch;
    }
}

}  // namespace

// Sizes are logical units divided by the zoom, so the marks keep their size on screen while the
// image grows: at scale 2 a marker is 60000 units and the text 5. Only size and colours are
// overwritten; the other marker attributes stay as the caller passed them.
void InitControlPointStyles(CMarkerAttr& normal, CMarkerAttr& selected, CTextAttr& text, double scale)
{
    const LONG size = static_cast<LONG>(120000.0 / scale);
    normal.m_size = selected.m_size = size;
    normal.m_fillColor = normal.m_lineColor = RGB(255, 0, 0);
    selected.m_fillColor = selected.m_lineColor = RGB(0, 255, 0);
    text.m_size = static_cast<float>(10.0 / scale);
    text.m_align = 2;
}

// Ids 135 and 136 load a cursor image with its hot spot at (10, 9) and fall back to a cross when
// no image comes back. An id not listed gives the widget its inherited cursor again.
void ApplyPreviewCursor(QWidget* widget, UINT id)
{
    if (!widget) return;
    switch (id) {
    case 0: widget->setCursor(Qt::ArrowCursor); break;
    case 211: widget->setCursor(Qt::CrossCursor); break;
    case 297: widget->setCursor(Qt::OpenHandCursor); break;
    case 312: widget->setCursor(Qt::ClosedHandCursor); break;
    case 135:
    case 136: {
        QImage* image = nullptr;
        if (HCURSOR handle = LoadZoomCursor(id)) image = mfcwnd::BitmapImage(handle);
        widget->setCursor(image ? QCursor(QPixmap::fromImage(*image), 10, 9) : QCursor(Qt::CrossCursor));
        break;
    }
    default: widget->unsetCursor(); break;
    }
}

// Cuts toward zero, so 2.9 gives 2 and -2.9 gives -2. NaN becomes 0 and values out of range stop
// at the int limits, because a plain cast of either is undefined in C++.
int TruncToInt(double v)
{
    if (!(v == v)) return 0;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

// The label shows the index counted from 1 and sits half a marker to the right of and above the
// point, as y grows downwards in this view. The offset uses the normal style's size for selected
// points too, which InitControlPointStyles makes equal.
void DrawControlPoint(GraphicsPX& g, const DPoint2& at, int index, bool selected, const CMarkerAttr& normal,
                      const CMarkerAttr& selectedStyle, const CTextAttr& text, BYTE layer)
{
    CDrawMarker marker(at, at, selected ? selectedStyle : normal, layer);
    marker.Draw(g);
    CString label;
    label.Format(u"%i", index + 1);
    const DPoint2 labelAt(at.x + normal.m_size / 2.0, at.y - normal.m_size / 2.0);
    CDrawText drawText(labelAt, labelAt, text, 0.0, layer, label, 1.0);
    drawText.Draw(g);
}

// ---- what the previews share

void CPreviewButton::PreSubclassWindow()
{
    CButton::PreSubclassWindow();
    // Qt reports mouse moves with no button pressed only when tracking is on.
    if (QWidget* w = GetWidget()) w->setMouseTracking(true);
    UpdateCursor();
}

int CPreviewButton::OnCreate(LPCREATESTRUCT createStruct)
{
    const int result = CButton::OnCreate(createStruct);
    if (QWidget* w = GetWidget()) w->setMouseTracking(true);
    UpdateCursor();
    return result;
}

// Keeps both the press point and the origin of that moment, so each move can be worked out from
// the start and rounding does not add up. The dragging flag is set before UpdateCursor, which
// picks the closed hand by it. Clearing m_bFitted makes a later ResetView keep the user's view
// instead of fitting again.
void CPreviewButton::StartDrag(CPoint point)
{
    m_DragStart = point;
    m_DragStartOrigin = GetDragOrigin();
    m_bDragging = true;
    // With the mouse grabbed, moves and the button release still arrive when the pointer has left
    // the widget.
    if (QWidget* w = GetWidget()) w->grabMouse();
    UpdateCursor();
    m_bFitted = false;
}

// The result is not held to the range; ScrollBy does that. Codes without a case, such as the end
// of a scroll, return the current position and so move nothing.
int CPreviewButton::NextScrollPos(UINT code, CScrollBar& bar, int line, int page, int top, int bottom)
{
    const int pos = bar.GetScrollPos();
    switch (code) {
    case SB_LINEUP: return pos - line;
    case SB_LINEDOWN: return pos + line;
    case SB_PAGEUP: return pos - page;
    case SB_PAGEDOWN: return pos + page;
    // The thumb's position is asked of the bar itself, since the scroll handlers ignore the
    // position that comes with the message.
    case SB_THUMBTRACK: {
        SCROLLINFO info;
        bar.GetScrollInfo(&info, SIF_TRACKPOS);
        return info.nTrackPos;
    }
    case SB_TOP: return top;
    case SB_BOTTOM: return bottom;
    default: return pos;
    }
}

// Leaves the cursor alone: the button-up handlers call UpdateCursor afterwards, once the mode is
// the final one.
void CPreviewButton::EndDrag()
{
    m_bDragging = false;
    if (QWidget* w = GetWidget()) w->releaseMouse();
}

// The middle button pans in whatever mode is set: the mode is put aside here and OnMButtonUp
// brings it back. The switch has to come before StartDrag, whose cursor update reads the mode.
void CPreviewButton::OnMButtonDown(UINT, CPoint point)
{
    m_SavedMode = m_MouseMode;
    m_MouseMode = m_PanMode;
    StartDrag(point);
}

void CPreviewButton::OnMButtonUp(UINT, CPoint)
{
    EndDrag();
    m_MouseMode = m_SavedMode;
    UpdateCursor();
}

void CPreviewButton::OnRButtonDown(UINT, CPoint)
{
    // Posted, not sent, so the parent acts on it after this handler has returned.
    if (CWnd* parent = GetParent()) parent->PostMessage(m_RightMessage);
}

IMPLEMENT_DYNAMIC(CDlgBitmapCtrl, CButton)

CDlgBitmapCtrl::CDlgBitmapCtrl(bool plain) : CPreviewButton(MODE_PAN, MODE_ZOOM_IN, WM_PREVIEW_RBUTTON), m_bPlain(plain) {}

CDlgBitmapCtrl::~CDlgBitmapCtrl() = default;

// Keeps the caller's pointer without taking ownership, so the bitmap must outlive its use here.
// The image size and rectangle still belong to the previous bitmap until ResetView runs.
void CDlgBitmapCtrl::SetBitmap(pxm::GCachedBitmap* bitmap)
{
    m_pBitmap = bitmap;
    m_Offscreen = QImage();
}

pxm::GCachedBitmap* CDlgBitmapCtrl::GetWritableBitmap()
{
    Passert(m_pBitmap != nullptr);
    return m_pBitmap;
}

void CDlgBitmapCtrl::SetMouseMode(int mode)
{
    m_MouseMode = mode;
    UpdateCursor();
}

// Empty while there is no window, a case the view and painting methods test for before dividing by
// the size.
CRect CDlgBitmapCtrl::ClientRect() const
{
    CRect r(0, 0, 0, 0);
    if (GetSafeHwnd()) GetClientRect(&r);
    return r;
}

// ---- mappings

void CDlgBitmapCtrl::LogicalToDevice(CPoint* points, int n) const
{
    // With a scale of 0.00004 and origin 0, the sheet's right edge at 10000000 lands on device
    // pixel 400. DeviceToLogical is the inverse, and there one device pixel spans 25000 units, so
    // a round trip from logical units is only that precise.
    const double psx = GetPixelScaleX(), psy = GetPixelScaleY();
    for (int i = 0; i < n; ++i) {
        points[i].x = RoundToInt(points[i].x * psx + m_OriginX);
        points[i].y = RoundToInt(points[i].y * psy + m_OriginY);
    }
}

void CDlgBitmapCtrl::DeviceToLogical(CPoint* points, int n) const
{
    const double psx = GetPixelScaleX(), psy = GetPixelScaleY();
    for (int i = 0; i < n; ++i) {
        points[i].x = RoundToInt((1.0 / psx) * (points[i].x - m_OriginX));
        points[i].y = RoundToInt((1.0 / psy) * (points[i].y - m_OriginY));
    }
}

// Points off the image are pulled to its edge, and the far edge gives the width or height itself,
// not the last pixel's index. With 2000 pixels over 9000000 units a pixel is 4500 units wide, so a
// point 900000 right of the image's left edge is pixel 200.
CPoint CDlgBitmapCtrl::LogicalToImage(CPoint logical) const
{
    if (m_ImageWidth <= 0 || m_ImageHeight <= 0) return CPoint(0, 0);
    const double w = std::fabs(m_rcImage.Width()), h = std::fabs(m_rcImage.Height());
    const int px = w > 0 ? TruncToInt((logical.x - m_rcImage.left) / (w / m_ImageWidth)) : 0;
    const int py = h > 0 ? TruncToInt((logical.y - m_rcImage.top) / (h / m_ImageHeight)) : 0;
    return CPoint(std::clamp(px, 0, m_ImageWidth), std::clamp(py, 0, m_ImageHeight));
}

// Gives the pixel's upper left corner, not its centre; DrawCalibrationPoints adds the half pixel.
// Without an image size it returns the origin, which also avoids dividing by zero.
CPoint CDlgBitmapCtrl::ImageToLogical(CPoint image) const
{
    if (m_ImageWidth <= 0 || m_ImageHeight <= 0) return CPoint(0, 0);
    return CPoint(TruncToInt(image.x * (m_rcImage.right - m_rcImage.left) / m_ImageWidth + m_rcImage.left),
                  TruncToInt(image.y * (m_rcImage.bottom - m_rcImage.top) / m_ImageHeight + m_rcImage.top));
}

// ---- view

void CDlgBitmapCtrl::ResetView(bool force)
{
    Passert(m_pBitmap != nullptr);
    CRect window(0, 0, 0, 0);
    if (GetSafeHwnd()) GetWindowRect(&window);
    // A dialog shrinking its preview to nothing leaves the view as it was.
    if (window.Width() <= 0 || window.Height() <= 0) return;
    const CRect client = ClientRect();
    if (client.Width() <= 0 || client.Height() <= 0) return;

    m_cx = kLogicalWidth;
    // A client area of 400 by 300 gives a sheet 7500000 units high, so the sheet has the window's
    // proportions.
    m_cy = TruncToInt(static_cast<double>(client.Height()) / client.Width() * kLogicalWidth);
    DocumentScale(m_ScaleX, m_ScaleY);
    m_ImageWidth = m_pBitmap->GetWidth();
    m_ImageHeight = m_pBitmap->GetHeight();

    int w = 0, h = 0;
    if (m_ImageWidth > 0 && m_ImageHeight > 0) {
        const double a = static_cast<double>(m_ImageHeight) / m_ImageWidth;
        const double wa = static_cast<double>(window.Height()) / window.Width();
        // The image takes nine tenths of the sheet along the side that limits it. On a 10000000 by
        // 7500000 sheet an image of 2000 by 1000 becomes 9000000 by 4500000, centred with its left
        // edge at 500000 and its top at 1500000.
        if (a > wa) {
            h = TruncToInt(m_cy * 0.9);
            w = TruncToInt(static_cast<double>(h) * m_ImageWidth / m_ImageHeight);
        } else {
            w = TruncToInt(m_cx * 0.9);
            h = TruncToInt(w * a);
        }
    }
    // Has to be read before the rectangle is replaced, since the ratio of old to new height
    // carries the zoom over.
    const double oldHeight = std::fabs(m_rcImage.Height());
    m_rcImage = DRect((m_cx - w) / 2.0, (m_cy - h) / 2.0, (m_cx + w) / 2.0, (m_cy + h) / 2.0);
    const double newHeight = std::fabs(m_rcImage.Height());
    // Fitting is also the way out when there was no image before or is none now, as the height
    // ratio would then be zero or undefined. Otherwise the zoom changes inversely to the image's
    // logical height, which keeps its size on screen, and the centre is found again from its image
    // pixel, which does not depend on the layout.
    if (m_bFitted || force || oldHeight <= 0 || newHeight <= 0)
        ZoomToFit();
    else
        ZoomAt(ImageToLogical(m_ZoomCenter), m_Zoom * oldHeight / newHeight);
}

void CDlgBitmapCtrl::ZoomToFit()
{
    const CRect client = ClientRect();
    // Set before the empty check, so a fit asked for while the client area is empty is still made
    // by the next ResetView that finds one.
    m_bFitted = true;
    if (client.IsRectEmpty()) return;
    const int W = client.Width(), H = client.Height();
    // The smaller ratio is taken so that the whole sheet fits both ways; the origin then puts the
    // middle of the sheet on the middle of the client area.
    m_Zoom = std::min(W / (m_cx * m_ScaleX), H / (m_cy * m_ScaleY));
    m_OriginX = W / 2 - TruncToInt((m_cx / 2) * m_ScaleX * m_Zoom);
    m_OriginY = H / 2 - TruncToInt((m_cy / 2) * m_ScaleY * m_Zoom);
    m_Offscreen = QImage();
    CPoint corners[2] = {CPoint(0, 0), CPoint(m_cx, m_cy)};
    LogicalToDevice(corners, 2);
    if (m_bNotifyView) UpdateVisibleArea();
    SetScrollSizes(CRect(corners[0], corners[1]));
    if (GetSafeHwnd()) Invalidate(TRUE);
    // The position follows the range set by SetScrollSizes, since a scroll bar holds a position to
    // its current range. A sheet whose left edge lies at -120 is scrolled by 120.
    if (m_pHScroll) m_pHScroll->SetScrollPos(-corners[0].x);
    if (m_pVScroll) m_pVScroll->SetScrollPos(-corners[0].y);
}

// Brings the given point to the middle of the client area, not under the pointer, unless SetView
// has to shift the sheet to cover the window. The centre is remembered as an image pixel so that
// ResetView can return to it after a resize.
void CDlgBitmapCtrl::ZoomAt(CPoint logical, double zoom)
{
    m_ZoomCenter = LogicalToImage(logical);
    const CRect client = ClientRect();
    const double maxScale = std::max(m_ScaleX, m_ScaleY);
    double z = zoom;
    if (maxScale * zoom > 1.0) z = 1.0 / maxScale;
    const int ox = client.Width() / 2 - TruncToInt(logical.x * m_ScaleX * z);
    const int oy = client.Height() / 2 - TruncToInt(logical.y * m_ScaleY * z);
    SetView(ox, oy, zoom);
}

// Takes the origin and zoom as a request and keeps two limits: at most one device pixel per
// logical unit, and a sheet that leaves no part of the client area uncovered. An empty window or a
// zoom that is zero, negative, infinite or NaN changes nothing.
void CDlgBitmapCtrl::SetView(int originX, int originY, double zoom)
{
    const CRect client = ClientRect();
    if (client.IsRectEmpty() || !(zoom > 0) || !std::isfinite(zoom)) return;
    const int W = client.Width(), H = client.Height();
    m_Offscreen = QImage();

    bool capped = false, snapped = false;
    const double maxScale = std::max(m_ScaleX, m_ScaleY);
    if (maxScale * zoom > 1.0) {
        zoom = 1.0 / maxScale;
        capped = true;
    }
    // Sheet size over client size on each axis; below 1 the sheet would leave a gap. Dividing the
    // zoom by the smaller ratio closes it: at 0.5 the zoom is doubled and the sheet is centred.
    const double fx = m_cx * m_ScaleX * zoom / W, fy = m_cy * m_ScaleY * zoom / H;
    const double m = std::min(fx, fy);
    // A sheet without extent, as before the first layout, would make the division below fail.
    if (m == 0) return;
    if (m < 1.0) {
        zoom /= m;
        m_Zoom = zoom;
        m_OriginX = W / 2 - TruncToInt((m_cx / 2) * m_ScaleX * zoom);
        m_OriginY = H / 2 - TruncToInt((m_cy / 2) * m_ScaleY * zoom);
        snapped = true;
    }
    // A request over the upper limit that needed no snapping leaves zoom and origin as they were,
    // so zooming in simply stops there.
    if (!capped && !snapped) {
        m_OriginX = originX;
        m_OriginY = originY;
        m_Zoom = zoom;
    }

    CPoint corners[2] = {CPoint(0, 0), CPoint(m_cx, m_cy)};
    LogicalToDevice(corners, 2);
    // Pushes the sheet back over any gap at an edge: a left edge at 30 gives dx = -30, and a right
    // edge at 380 in a client 400 wide gives dx = 20. The corners move along, because the scroll
    // range and positions below are taken from them.
    int dx = 0, dy = 0;
    if (corners[0].x > 0)
        dx = -corners[0].x;
    else if (corners[1].x < W)
        dx = W - corners[1].x;
    if (corners[0].y > 0)
        dy = -corners[0].y;
    else if (corners[1].y < H)
        dy = H - corners[1].y;
    if (dx || dy) {
        m_OriginX += dx;
        m_OriginY += dy;
        for (CPoint& c : corners) c.Offset(dx, dy);
    }
    if (m_bNotifyView) UpdateVisibleArea();
    SetScrollSizes(CRect(corners[0], corners[1]));
    if (GetSafeHwnd()) Invalidate(TRUE);
    if (m_pHScroll) m_pHScroll->SetScrollPos(-corners[0].x);
    if (m_pVScroll) m_pVScroll->SetScrollPos(-corners[0].y);
}

void CDlgBitmapCtrl::SetScrollSizes(const CRect& corners)
{
    const CRect client = ClientRect();
    // Sizes in device pixels, kept even without bars because ScrollBy reads them. A sheet 800 wide
    // in a client of 400 gives a total of 801, a range of 0 to 800 and a page of 400, so the last
    // position is 401, the same limit ScrollBy uses.
    m_TotalSize = CSize(corners.Width() + 1, corners.Height() + 1);
    m_PageSize = CSize(client.Width(), client.Height());
    m_LineSize = CSize(client.Width() / 20, client.Height() / 20);
    if (!m_pHScroll || !m_pVScroll) return;
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE;
    info.nMin = 0;
    info.nMax = m_TotalSize.cx - 1;
    info.nPage = static_cast<UINT>(std::max(0, client.Width()));
    m_pHScroll->SetScrollInfo(&info);
    info.nMax = m_TotalSize.cy - 1;
    info.nPage = static_cast<UINT>(std::max(0, client.Height()));
    m_pVScroll->SetScrollInfo(&info);
}

// Maps the client corners back to image pixels. LogicalToImage clamps them, so the rectangle never
// reaches beyond the image and is empty when the image is scrolled out of sight. It is stored
// before the message is posted, ready for when the parent handles it.
void CDlgBitmapCtrl::UpdateVisibleArea()
{
    const CRect client = ClientRect();
    CPoint corners[2] = {client.TopLeft(), client.BottomRight()};
    DeviceToLogical(corners, 2);
    const CPoint a = LogicalToImage(corners[0]), b = LogicalToImage(corners[1]);
    m_rcVisible = CRect(a, b);
    if (GetSafeHwnd())
        if (CWnd* parent = GetParent()) parent->PostMessage(WM_PREVIEW_VIEWCHANGED);
}

// ---- scroll bars

void CDlgBitmapCtrl::ScrollBy(UINT code, CScrollBar* bar, bool vertical)
{
    const int line = vertical ? m_LineSize.cy : m_LineSize.cx;
    const int page = vertical ? m_PageSize.cy : m_PageSize.cx;
    const int total = vertical ? m_TotalSize.cy : m_TotalSize.cx;
    const int pos = bar->GetScrollPos();
    int next = NextScrollPos(code, *bar, line, page, 0, total);
    // Holds the step to the range here, as the total may be smaller than a page.
    next = std::clamp(next, 0, std::max(0, total - page));
    // The sheet moves against the scroll: going from 100 to 120 takes 20 off the origin.
    if (vertical)
        m_OriginY += pos - next;
    else
        m_OriginX += pos - next;
    if (GetSafeHwnd()) Invalidate(TRUE);
    bar->SetScrollPos(next);
}

void CDlgBitmapCtrl::OnHScroll(UINT code, UINT, CScrollBar* bar)
{
    m_Offscreen = QImage();
    // Only the bar registered for this direction scrolls the view; for another one, or none, the
    // visible area is merely reported again.
    if (bar && bar == m_pHScroll) ScrollBy(code, bar, false);
    if (m_bNotifyView) UpdateVisibleArea();
}

void CDlgBitmapCtrl::OnVScroll(UINT code, UINT, CScrollBar* bar)
{
    m_Offscreen = QImage();
    if (bar && bar == m_pVScroll) ScrollBy(code, bar, true);
    if (m_bNotifyView) UpdateVisibleArea();
}

// ---- mouse

void CDlgBitmapCtrl::UpdateCursor()
{
    QWidget* w = GetWidget();
    if (!w) return;
    // A plain preview takes its parent's cursor in every mode.
    if (m_bPlain) {
        w->unsetCursor();
        return;
    }
    switch (m_MouseMode) {
    case MODE_NONE: ApplyPreviewCursor(w, 0); break;
    case MODE_PICK: ApplyPreviewCursor(w, 211); break;
    case MODE_ZOOM_IN: ApplyPreviewCursor(w, 135); break;
    case MODE_ZOOM_OUT: ApplyPreviewCursor(w, 136); break;
    case MODE_PAN: ApplyPreviewCursor(w, m_bDragging ? 312 : 297); break;
    default: w->unsetCursor(); break;
    }
}

void CDlgBitmapCtrl::OnLButtonDown(UINT flags, CPoint point)
{
    CPoint p = point;
    DeviceToLogical(&p, 1);
    switch (m_MouseMode) {
    case MODE_PICK:
        // The pixel is stored before the message goes out. A click beside the image picks its
        // nearest edge, because LogicalToImage clamps.
        m_ptPicked = LogicalToImage(p);
        if (CWnd* parent = GetParent()) parent->PostMessage(WM_PREVIEW_PICK);
        break;
    case MODE_ZOOM_IN:
        ZoomAt(p, m_Zoom * 2.0);
        // From here on a resize keeps this zoom instead of fitting the image again.
        m_bFitted = false;
        break;
    case MODE_ZOOM_OUT:
        ZoomAt(p, m_Zoom / 2.0);
        m_bFitted = false;
        break;
    case MODE_PAN: StartDrag(point); break;
    default: break;
    }
    (void)flags;
}

// Runs in each mode, not just after a pan; ending a drag that never began only clears the flag and
// releases the mouse.
void CDlgBitmapCtrl::OnLButtonUp(UINT, CPoint)
{
    EndDrag();
    UpdateCursor();
    m_Offscreen = QImage();
}

void CDlgBitmapCtrl::OnMouseMove(UINT, CPoint point)
{
    if (m_MouseMode != MODE_PAN || !m_bDragging) return;
    // SetView would report the visible area itself, so reporting is switched off around it and
    // done once after the repaint. UpdateWindow paints at once, which lets the image follow the
    // pointer during a drag.
    const bool notify = m_bNotifyView;
    m_bNotifyView = false;
    SetView(m_DragStartOrigin.x + (point.x - m_DragStart.x), m_DragStartOrigin.y + (point.y - m_DragStart.y), m_Zoom);
    if (GetSafeHwnd()) {
        Invalidate(TRUE);
        UpdateWindow();
    }
    m_bNotifyView = notify;
    if (m_bNotifyView) UpdateVisibleArea();
}

// Control scrolls vertically, shift horizontally, and the plain wheel zooms by 1.5 a step; only
// the sign of the delta counts, not its size.
BOOL CDlgBitmapCtrl::OnMouseWheel(UINT flags, short delta, CPoint point)
{
    if (delta == 0) return FALSE;
    if (flags & MK_CONTROL) {
        if (m_pVScroll) OnVScroll(delta > 0 ? SB_LINEUP : SB_LINEDOWN, 0, m_pVScroll);
    } else if (flags & MK_SHIFT) {
        if (m_pHScroll) OnHScroll(delta > 0 ? SB_LINEUP : SB_LINEDOWN, 0, m_pHScroll);
    } else {
        CPoint p = point;
        // Wheel messages carry screen coordinates, unlike the button messages, so the point is
        // converted before it is mapped.
        ScreenToClient(&p);
        DeviceToLogical(&p, 1);
        ZoomAt(p, delta > 0 ? m_Zoom * 1.5 : m_Zoom / 1.5);
        m_bFitted = false;
    }
    return TRUE;
}

// ---- painting

void CDlgBitmapCtrl::DrawItem(LPDRAWITEMSTRUCT drawItem)
{
    if (!drawItem || !drawItem->hDC) return;
    CDC* dc = mfcwnd::DCFromHandle(drawItem->hDC);
    if (!dc) {
        // a warning raised inside a paint event would cross the toolkit: it is logged
        shr::g_Logger.SendVA(1, u"Error getting a Device Context from windows, can't draw bitmap.");
        return;
    }
    QPainter* painter = dc->GetPainter();
    if (!painter) {
        shr::g_Logger.SendVA(1, u"Error getting a safe Device Context from windows, can't draw bitmap.");
        return;
    }
    const CRect client = ClientRect();
    if (client.IsRectEmpty() || !m_pBitmap) {
        painter->fillRect(QRect(0, 0, client.Width(), client.Height()), mfcwnd::ToQColor(mfcwnd::SystemColor(COLOR_APPWORKSPACE)));
        return;
    }
    // A new QImage has undefined contents, so RenderImage has to give each pixel a value.
    m_Offscreen = QImage(client.Width(), client.Height(), QImage::Format_ARGB32_Premultiplied);
    RenderImage(m_Offscreen);
    painter->drawImage(0, 0, m_Offscreen);
}

QImage CDlgBitmapCtrl::Render()
{
    const CRect client = ClientRect();
    QImage image(std::max(0, client.Width()), std::max(0, client.Height()), QImage::Format_ARGB32_Premultiplied);
    if (!image.isNull()) RenderImage(image);
    return image;
}

// The order matters: workspace colour first, since pixels with alpha blend with what lies beneath,
// then the image, then the calibration marks on top.
void CDlgBitmapCtrl::RenderImage(QImage& target)
{
    Passert(m_pBitmap != nullptr);
    const QColor workspace = mfcwnd::ToQColor(mfcwnd::SystemColor(COLOR_APPWORKSPACE));
    // the workspace colour around an opaque image, everywhere under another
    const int cf = m_pBitmap->GetColorFormat();
    const double psx = GetPixelScaleX(), psy = GetPixelScaleY();
    // Edges are rounded inwards, so only device pixels lying wholly inside the image are left out
    // of the fill. Edges at 10.3 and 20.7 leave out 11 to 19; pixels 10 and 20 get the workspace
    // colour first and are painted over if their centres are inside. QRect counts its right and
    // bottom as part of the rectangle, hence the -1.
    const QRect image(QPoint(static_cast<int>(std::ceil(m_rcImage.left * psx + m_OriginX)),
                             static_cast<int>(std::ceil(m_rcImage.top * psy + m_OriginY))),
                      QPoint(static_cast<int>(std::floor(m_rcImage.right * psx + m_OriginX)) - 1,
                             static_cast<int>(std::floor(m_rcImage.bottom * psy + m_OriginY)) - 1));
    const QRect covered = image.intersected(target.rect());
    if (cf == pxm::CF_BGRA32 || pxm::IsIndexedFormat(cf) || !m_pBitmap->IsValid() || covered.isEmpty()) {
        target.fill(workspace);
    } else {
        const QRgb fill = workspace.rgba();
        for (int y = 0; y < target.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(target.scanLine(y));
            if (y < covered.top() || y > covered.bottom()) {
                std::fill(line, line + target.width(), fill);
            } else {
                std::fill(line, line + covered.left(), fill);
                std::fill(line + covered.right() + 1, line + target.width(), fill);
            }
        }
    }
    DrawImagePixels(target);
    if (!m_bPlain && m_pCalib && m_pCalib->GetNumPoints() > 0) DrawCalibrationPoints(target);
}

// The image's pixels into their device rectangle, nearest pixel, from the
// smallest power-of-two reduction that still has a pixel for each device
// pixel; only the part inside the target is read.
void CDlgBitmapCtrl::DrawImagePixels(QImage& target) const
{
    if (!m_pBitmap || !m_pBitmap->IsValid() || m_ImageWidth <= 0 || m_ImageHeight <= 0) return;
    const double psx = GetPixelScaleX(), psy = GetPixelScaleY();
    double x0 = m_rcImage.left * psx + m_OriginX, x1 = m_rcImage.right * psx + m_OriginX;
    double y0 = m_rcImage.top * psy + m_OriginY, y1 = m_rcImage.bottom * psy + m_OriginY;
    // An image thinner than a pixel still shows as one.
    if (x1 - x0 < 1.0) {
        // Centres the widened strip on a whole device pixel so that one pixel centre surely falls
        // in it: edges at 10.2 and 10.6 become 10 and 11.
        const double c = std::floor((x0 + x1) / 2) + 0.5;
        x0 = c - 0.5;
        x1 = c + 0.5;
    }
    if (y1 - y0 < 1.0) {
        const double c = std::floor((y0 + y1) / 2) + 0.5;
        y0 = c - 0.5;
        y1 = c + 0.5;
    }
    const double devW = x1 - x0, devH = y1 - y0;
    if (!(devW > 0) || !(devH > 0)) return;

    // The range of device columns to fill, the end excluded. Edges far outside are brought close
    // to the target while still doubles, as they might not fit an int.
    const int tx0 = std::max(0, static_cast<int>(std::floor(std::max(x0, -1.0)))),
              tx1 = std::min(target.width(), static_cast<int>(std::ceil(std::min(x1, target.width() + 1.0))));
    const int ty0 = std::max(0, static_cast<int>(std::floor(std::max(y0, -1.0)))),
              ty1 = std::min(target.height(), static_cast<int>(std::ceil(std::min(y1, target.height() + 1.0))));
    if (tx0 >= tx1 || ty0 >= ty1) return;

    const pxm::GBitmap* source = m_pBitmap;
    for (int level = 1; level < 31; ++level) {
        // For an image 4000 wide shown at 900 pixels, level 2 still has 1000 columns and level 3
        // only 500, so level 2 is taken if the height allows it as well. A reduction that cannot
        // be had ends the search with the last usable one.
        if (m_ImageWidth / std::ldexp(1.0, level) < devW || m_ImageHeight / std::ldexp(1.0, level) < devH) break;
        const pxm::GBitmap* reduced = m_pBitmap->GetPtrToPOTReduction(level);
        if (!reduced || !reduced->IsValid()) break;
        source = reduced;
    }
    const int sw = source->GetWidth(), sh = source->GetHeight();

    // Device pixel centres to source columns and rows.
    std::vector<int> columns(static_cast<std::size_t>(tx1 - tx0));
    int firstCol = sw, lastCol = -1;
    for (int x = tx0; x < tx1; ++x) {
        // The pixel's centre as a fraction of the image's width: with x0 = 0, 400 device and 1000
        // source columns, x = 10 gives 0.02625 and column 26. A centre outside the image gets -1
        // and is skipped when drawing; the clamp catches rounding at the far edge.
        const double u = (x + 0.5 - x0) / devW;
        int c = static_cast<int>(std::floor(u * sw));
        c = (u < 0 || u >= 1.0) ? -1 : std::clamp(c, 0, sw - 1);
        columns[static_cast<std::size_t>(x - tx0)] = c;
        if (c >= 0) {
            firstCol = std::min(firstCol, c);
            lastCol = std::max(lastCol, c);
        }
    }
    if (lastCol < firstCol) return;
    const int span = lastCol - firstCol + 1;
    // one source pixel per device pixel along the row: whole runs are copied
    bool identity = true;
    // True for columns such as 5, 6, 7 and false for 5, 5, 6 when enlarged. One -1 also makes it
    // false, so CopyOpaque never writes to a pixel outside the image.
    for (int x = tx0; x < tx1 && identity; ++x) {
        const int c = columns[static_cast<std::size_t>(x - tx0)];
        identity = c >= 0 && c == columns[0] + (x - tx0);
    }
    std::vector<BYTE> row(static_cast<std::size_t>(span) * 4);
    // The source row held in the buffer, the source row drawn last, and the device row it was
    // drawn to; -1 means none yet.
    int rowRead = -1, rowDrawn = -1, lastY = -1;
    const int cf = source->GetColorFormat();
    const bool direct = cf == pxm::CF_BGRA32 || cf == pxm::CF_BGRX32;
    // Formats other than CF_BGRA32 count as opaque, so their fourth byte is ignored and forced to
    // 255.
    const bool opaque = cf != pxm::CF_BGRA32;
    for (int y = ty0; y < ty1; ++y) {
        const double v = (y + 0.5 - y0) / devH;
        if (v < 0 || v >= 1.0) continue;
        const int r = std::clamp(static_cast<int>(std::floor(v * sh)), 0, sh - 1);
        auto* out = reinterpret_cast<QRgb*>(target.scanLine(y));
        // When enlarged three times, a source row covers three device rows; the first is worked
        // out and the other two are copied from it.
        if (r == rowDrawn && opaque) {
            // the same source row as the device row above
            std::memcpy(out + tx0, target.scanLine(lastY) + 4 * static_cast<std::size_t>(tx0),
                        4 * static_cast<std::size_t>(tx1 - tx0));
            lastY = y;
            continue;
        }
        const BYTE* pixels = nullptr;
        if (direct) {
            // Starts at firstCol just as the converted buffer does, so the drawing code below
            // subtracts firstCol in both cases.
            pixels = source->GetRow(r) + static_cast<std::size_t>(firstCol) * 4;
        } else {
            if (r != rowRead) {
                source->ReadBGRA(r, firstCol, span, row.data());
                rowRead = r;
            }
            pixels = row.data();
        }
        if (identity && opaque) {
            CopyOpaque(pixels + static_cast<std::size_t>(columns[0] - firstCol) * 4, out + tx0, tx1 - tx0);
        } else if (opaque) {
            // blue, green, red, alpha in memory is a QRgb on this machine
            for (int x = tx0; x < tx1; ++x) {
                const int c = columns[static_cast<std::size_t>(x - tx0)];
                if (c < 0) continue;
                QRgb value;
                std::memcpy(&value, pixels + static_cast<std::size_t>(c - firstCol) * 4, 4);
                out[x] = value | 0xFF000000u;
            }
        } else {
            for (int x = tx0; x < tx1; ++x) {
                const int c = columns[static_cast<std::size_t>(x - tx0)];
                if (c < 0) continue;
                const BYTE* p = pixels + static_cast<std::size_t>(c - firstCol) * 4;
                // Full alpha replaces the pixel, zero leaves it, and values between are mixed:
                // alpha 51 with 200 over 100 gives (200 * 51 + 100 * 204) / 255 = 120. The result
                // is opaque again, which keeps it valid in the premultiplied format.
                if (opaque || p[3] == 255) {
                    out[x] = qRgb(p[2], p[1], p[0]);
                } else if (p[3] != 0) {
                    // over the workspace colour
                    const QRgb under = out[x];
                    const int a = p[3];
                    out[x] = qRgb((p[2] * a + qRed(under) * (255 - a)) / 255, (p[1] * a + qGreen(under) * (255 - a)) / 255,
                                  (p[0] * a + qBlue(under) * (255 - a)) / 255);
                }
            }
        }
        rowDrawn = r;
        lastY = y;
    }
}

// Draws in logical units through a transform made from the same scale and origin that
// LogicalToDevice uses, so the marks stay on their pixels at any zoom. Without a document, default
// marker attributes and layer 1 are used.
void CDlgBitmapCtrl::DrawCalibrationPoints(QImage& target)
{
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    CMarkerAttr normal = doc ? doc->GetCalibMarkerAttr() : CMarkerAttr();
    CMarkerAttr selected = normal;
    CTextAttr text;
    InitControlPointStyles(normal, selected, text, m_Zoom);
    const BYTE layer = static_cast<BYTE>(doc ? doc->GetCurrentLayerId() : 1);

    // The painter, the device context and the graphics object each build on the one before, and
    // are destroyed in reverse order after the pushed transform.
    QPainter painter(&target);
    CPainterDC dc(&painter);
    GraphicsPX g(&dc);
    g.SetScale(shr::Vec2d(GetPixelScaleX(), GetPixelScaleY()));
    g.SetOffset(shr::Vec2d(m_OriginX, m_OriginY));
    g.SetZoom(m_Zoom);
    plvc::SetDrawingScale(shr::Vec2d(m_cx * GetPixelScaleX(), g.GetXDPI()), shr::Vec2d(m_OriginX, m_OriginY), 1.0, false);
    shr::Mat3d m;
    m.Scale(shr::Vec2d(GetPixelScaleX(), GetPixelScaleY()), 1);
    m.Translate(shr::Vec2d(m_OriginX, m_OriginY), 1);
    ScopedPushTransform transform(g, m, 0);

    // Half an image pixel in logical units, which moves a mark from the pixel's corner to its
    // centre: 2250 for pixels of 4500 units.
    const double hx = m_ImageWidth > 0 ? m_rcImage.Width() / m_ImageWidth / 2 : 0;
    const double hy = m_ImageHeight > 0 ? std::fabs(m_rcImage.Height() / m_ImageHeight / 2) : 0;
    const int n = m_pCalib->GetNumPoints();
    for (int i = 0; i < n; ++i) {
        const CCalibPoint pt = m_pCalib->GetPoint(i);
        // Points without a usable source position are skipped but keep their number: if the second
        // is unset, the labels read 1 and 3.
        if (pt.m_SrcX == kUnsetCalibCoord || pt.m_SrcY == kUnsetCalibCoord || !std::isfinite(pt.m_SrcX) || !std::isfinite(pt.m_SrcY)) continue;
        // The fraction is dropped, so a source position of 12.7 is marked at the centre of pixel
        // 12.
        const CPoint l = ImageToLogical(CPoint(TruncToInt(pt.m_SrcX), TruncToInt(pt.m_SrcY)));
        const DPoint2 at(l.x + hx, l.y + hy);
        DrawControlPoint(g, at, i, m_pSelPoint && *m_pSelPoint == i, normal, selected, text, layer);
    }
}
