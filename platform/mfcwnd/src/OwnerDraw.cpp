/*
 * Draws edges, focus frames and borders through the QPainter of a CDC, and answers requests for
 * stock brushes, system colours and screen metrics from Qt. Colours come from the application
 * palette, with GetSysColor for indexes not mapped here. The drawing functions paint nothing
 * without a painter, though DrawEdge still works out the remaining rectangle. Right and bottom of
 * a RECT lie just outside the area.
 */
#include <mfcwnd/OwnerDraw.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <array>
#include <climits>
#include <cstdlib>

namespace {

QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

QPalette AppPalette()
{
    // The application palette is used only when a QApplication is running; otherwise a default
    // palette stands in.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::palette() : QPalette();
}

// One-pixel lines along the edges of r: top-left in `tl`, bottom-right in `br`.
void EdgeLines(QPainter* p, const RECT& r, UINT flags, const QColor& tl, const QColor& br)
{
    // Turns the exclusive right and bottom into the last pixels inside: for 0, 0, 10, 10 both
    // become 9.
    const int l = r.left, t = r.top, rt = r.right - 1, b = r.bottom - 1;
    if (rt < l || b < t) return;
    if (flags & BF_TOP) p->fillRect(QRect(l, t, rt - l + 1, 1), tl);
    if (flags & BF_LEFT) p->fillRect(QRect(l, t, 1, b - t + 1), tl);
    // Bottom and right are painted last, so the bottom-left and top-right corners take br when all
    // four sides are drawn.
    if (flags & BF_BOTTOM) p->fillRect(QRect(l, b, rt - l + 1, 1), br);
    if (flags & BF_RIGHT) p->fillRect(QRect(rt, t, 1, b - t + 1), br);
}

// Shrinks r by one pixel on each flagged side.
void Shrink(RECT& r, UINT flags)
{
    if (flags & BF_LEFT) ++r.left;
    if (flags & BF_TOP) ++r.top;
    if (flags & BF_RIGHT) --r.right;
    if (flags & BF_BOTTOM) --r.bottom;
}

}  // namespace

HGDIOBJ GetStockObject(int index)
{
    // Built once, on the first call. The colours must stay in the order of the indexes from
    // WHITE_BRUSH to BLACK_BRUSH, as index picks the entry directly.
    static std::array<CBrush*, 5> brushes = [] {
        std::array<CBrush*, 5> b{};
        const COLORREF colors[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(64, 64, 64),
                                   RGB(0, 0, 0)};
        for (int i = 0; i < 5; ++i) b[static_cast<size_t>(i)] = new CBrush(colors[i]);  // kept for the program's life
        return b;
    }();
    if (index < WHITE_BRUSH || index > BLACK_BRUSH) return nullptr;
    return brushes[static_cast<size_t>(index)]->m_hObject;
}

CBrush* GetStockBrush(int index)
{
    // wrappers over the stock handles, kept for the program's life so that none deletes its brush
    static std::array<CBrush*, 5> wrappers{};
    HGDIOBJ h = GetStockObject(index);
    // A handle comes back only for an index in range, so this check also guards the array access
    // below.
    if (!h) return nullptr;
    CBrush*& w = wrappers[static_cast<size_t>(index)];
    if (!w) {
        w = new CBrush;
        w->m_hObject = h;
    }
    return w;
}

int MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0) return -1;
    // The product of two ints fits in 64 bits, so only the quotient can be out of range.
    const long long product = static_cast<long long>(number) * numerator;
    long long q = product / denominator;
    const long long rem = product % denominator;
    // Rounds halves away from zero: 5 * 1 / 2 has quotient 2 and remainder 1, and 2 * 1 >= 2 makes
    // it 3; -5 * 1 / 2 gives -3.
    if (2 * std::llabs(rem) >= std::llabs(static_cast<long long>(denominator)))
        q += ((product < 0) != (denominator < 0)) ? -1 : 1;
    // Overflow returns -1, as a zero denominator does, and a true result of -1 looks the same.
    if (q > INT_MAX || q < INT_MIN) return -1;
    return static_cast<int>(q);
}

namespace mfcwnd {

COLORREF SystemColor(int index)
{
    // Read anew on each call, so a changed palette shows up the next time.
    const QPalette pal = AppPalette();
    switch (index) {
    case 16: return FromQColor(pal.color(QPalette::Dark));  // COLOR_BTNSHADOW
    case COLOR_GRAYTEXT: return FromQColor(pal.color(QPalette::Disabled, QPalette::Text));
    case COLOR_BTNTEXT: return FromQColor(pal.color(QPalette::ButtonText));
    case COLOR_BTNHIGHLIGHT: return FromQColor(pal.color(QPalette::Light));
    case COLOR_3DDKSHADOW: return FromQColor(pal.color(QPalette::Shadow));
    case COLOR_3DLIGHT: return FromQColor(pal.color(QPalette::Midlight));
    case COLOR_INACTIVEBORDER: return FromQColor(pal.color(QPalette::Inactive, QPalette::Window));
    case COLOR_APPWORKSPACE: return FromQColor(pal.color(QPalette::Dark));
    default: return GetSysColor(index);
    }
}

int SystemMetric(int index)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return 0;
    switch (index) {
    case SM_CXSCREEN: return screen->geometry().width();
    case SM_CYSCREEN: return screen->geometry().height();
    // Left and top can be negative when a screen lies left of or above the primary one.
    case SM_XVIRTUALSCREEN: return screen->virtualGeometry().left();
    case SM_YVIRTUALSCREEN: return screen->virtualGeometry().top();
    case SM_CXVIRTUALSCREEN: return screen->virtualGeometry().width();
    case SM_CYVIRTUALSCREEN: return screen->virtualGeometry().height();
    default: return 0;
    }
}

}  // namespace mfcwnd

BOOL DrawEdge(CDC* dc, LPRECT rect, UINT edge, UINT flags)
{
    if (!rect) return FALSE;
    QPainter* p = dc ? dc->GetPainter() : nullptr;
    const QPalette pal = AppPalette();
    const QColor light = pal.color(QPalette::Light), midlight = pal.color(QPalette::Midlight);
    const QColor dark = pal.color(QPalette::Dark), shadow = pal.color(QPalette::Shadow);
    // The work is done on a copy; the caller's rectangle changes only with BF_ADJUST.
    RECT r = *rect;
    if (p) {
        // outer ring, then inner ring
        if (edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) {
            // If both outer bits are set, raised wins; the inner ring follows the same rule.
            if (edge & BDR_RAISEDOUTER) EdgeLines(p, r, flags, (flags & BF_SOFT) ? light : midlight, shadow);
            else EdgeLines(p, r, flags, dark, light);
        }
    }
    // Shrinks even without a painter, so BF_ADJUST gives the same result either way. A raised
    // outer and inner ring on all sides turns 0, 0, 20, 20 into 2, 2, 18, 18.
    if (edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) Shrink(r, flags);
    if (p && (edge & (BDR_RAISEDINNER | BDR_SUNKENINNER))) {
        if (edge & BDR_RAISEDINNER) EdgeLines(p, r, flags, (flags & BF_SOFT) ? midlight : light, dark);
        else EdgeLines(p, r, flags, shadow, midlight);
    }
    if (edge & (BDR_RAISEDINNER | BDR_SUNKENINNER)) Shrink(r, flags);
    if (p && (flags & BF_MIDDLE) && r.right > r.left && r.bottom > r.top)
        p->fillRect(ToQRect(r), pal.color(QPalette::Button));
    if (flags & BF_ADJUST) *rect = r;
    return TRUE;
}

void DrawFocusRect(CDC* dc, LPCRECT rect)
{
    QPainter* p = dc && rect ? dc->GetPainter() : nullptr;
    if (!p || rect->right <= rect->left || rect->bottom <= rect->top) return;
    // every other pixel of the frame, in the inverse of what is there
    p->save();
    // XOR with white inverts each pixel, so drawing the same rectangle a second time removes the
    // frame.
    p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    const QColor on(255, 255, 255);
    const int l = rect->left, t = rect->top, r = rect->right - 1, b = rect->bottom - 1;
    for (int x = l; x <= r; x += 2) {
        p->fillRect(QRect(x, t, 1, 1), on);
        // In a frame one pixel high both rows are the same, and a second XOR would undo the first.
        if (b != t) p->fillRect(QRect(x, b, 1, 1), on);
    }
    // The top and bottom rows are done already, so the sides start two below the top and stop
    // before the bottom; touching a corner twice would erase it.
    for (int y = t + 2; y < b; y += 2) {
        p->fillRect(QRect(l, y, 1, 1), on);
        if (r != l) p->fillRect(QRect(r, y, 1, 1), on);
    }
    p->restore();
}

void FrameRect(CDC* dc, LPCRECT rect, CBrush* brush)
{
    QPainter* p = dc && rect ? dc->GetPainter() : nullptr;
    QColor c;
    if (!p || !brush || !mfcwnd::BrushColor(brush->m_hObject, c)) return;
    // One colour for both pairs of edges gives a plain frame, one pixel wide and inside the
    // rectangle.
    EdgeLines(p, *rect, BF_RECT, c, c);
}

void IntersectClipRect(CDC* dc, const RECT& rect)
{
    // Intersecting can only narrow the clip area already in force, never widen it.
    if (QPainter* p = dc ? dc->GetPainter() : nullptr) p->setClipRect(ToQRect(rect), Qt::IntersectClip);
}

void SetContextHelpButton(CWnd* window, bool on)
{
    QWidget* w = window ? window->GetWidget() : nullptr;
    if (!w) return;
    // Read before the flag changes, so that a window that was hidden beforehand is not shown by
    // this call.
    const bool visible = w->isVisible();
    w->setWindowFlag(Qt::WindowContextHelpButtonHint, on);
    if (visible) w->show();  // changing the flags hides a window
}
