// Integer points, sizes and rectangles of the class library.
#pragma once

#include <winapi/wintypes.h>

#include <algorithm>

// Adds arithmetic but no data to SIZE, so a plain SIZE converts in implicitly. The operators
// return new values and leave both operands unchanged.
class CSize : public SIZE {
public:
    CSize() : SIZE{0, 0} {}
    CSize(int x, int y) : SIZE{x, y} {}
    CSize(const SIZE& s) : SIZE(s) {}
    bool operator==(const SIZE& o) const { return cx == o.cx && cy == o.cy; }
    CSize operator+(const SIZE& o) const { return CSize(cx + o.cx, cy + o.cy); }
    CSize operator-(const SIZE& o) const { return CSize(cx - o.cx, cy - o.cy); }
    CSize operator-() const { return CSize(-cx, -cy); }
};

class CPoint : public POINT {
public:
    CPoint() : POINT{0, 0} {}
    CPoint(int x, int y) : POINT{x, y} {}
    CPoint(const POINT& p) : POINT(p) {}
    // Explicit, so a SIZE does not turn into a point unasked: the operators below give different
    // results for SIZE and POINT operands.
    explicit CPoint(const SIZE& s) : POINT{s.cx, s.cy} {}
    void SetPoint(int X, int Y)
    {
        x = X;
        y = Y;
    }
    void Offset(int dx, int dy)
    {
        x += dx;
        y += dy;
    }
    void Offset(const POINT& p) { Offset(p.x, p.y); }
    bool operator==(const POINT& o) const { return x == o.x && y == o.y; }
    // Two CPoints compare through this one, so that the reversed form is not a second candidate.
    bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
    CPoint& operator+=(const SIZE& s)
    {
        Offset(s.cx, s.cy);
        return *this;
    }
    CPoint& operator-=(const SIZE& s)
    {
        Offset(-s.cx, -s.cy);
        return *this;
    }
    CPoint& operator+=(const POINT& p)
    {
        Offset(p.x, p.y);
        return *this;
    }
    CPoint& operator-=(const POINT& p)
    {
        Offset(-p.x, -p.y);
        return *this;
    }
    CPoint operator+(const SIZE& s) const { return CPoint(x + s.cx, y + s.cy); }
    CPoint operator-(const SIZE& s) const { return CPoint(x - s.cx, y - s.cy); }
    CPoint operator+(const POINT& p) const { return CPoint(x + p.x, y + p.y); }
    // The difference of two points is a distance, hence a CSize: (5, 7) - (2, 3) gives cx 3 and cy
    // 4. Subtracting a SIZE gives a moved CPoint instead.
    CSize operator-(const POINT& p) const { return CSize(x - p.x, y - p.y); }
    CPoint operator-() const { return CPoint(-x, -y); }
};

// Left and top belong to the rectangle, right and bottom lie just outside it. Edges are stored as
// given, even reversed, so Width and Height can be negative until NormalizeRect is called.
class CRect : public RECT {
public:
    CRect() : RECT{0, 0, 0, 0} {}
    CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    CRect(const RECT& r) : RECT(r) {}
    CRect(POINT p, SIZE s) : RECT{p.x, p.y, p.x + s.cx, p.y + s.cy} {}
    CRect(POINT tl, POINT br) : RECT{tl.x, tl.y, br.x, br.y} {}

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    CPoint TopLeft() const { return CPoint(left, top); }
    CPoint BottomRight() const { return CPoint(right, bottom); }
    // The sum is formed before halving, so it must fit the coordinate type. Division truncates
    // toward zero: edges 1 and 4 give 2, edges -4 and -1 give -2.
    CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
    // Reversed edges count as empty too. (5, 5, 5, 5) is empty but not null, as IsRectNull wants
    // four zeros.
    bool IsRectEmpty() const { return right <= left || bottom <= top; }
    bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    bool PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    void SetRect(int l, int t, int r, int b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    void SetRectEmpty() { SetRect(0, 0, 0, 0); }
    // Each axis is put in order on its own: (10, 2, 4, 8) becomes (4, 2, 10, 8).
    void NormalizeRect()
    {
        if (left > right) std::swap(left, right);
        if (top > bottom) std::swap(top, bottom);
    }
    // Both sides move, so the width grows by twice dx. Negative amounts can reverse the edges:
    // left 0 and right 4 with dx -3 become 3 and 1.
    void InflateRect(int dx, int dy)
    {
        left -= dx;
        top -= dy;
        right += dx;
        bottom += dy;
    }
    void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
    void OffsetRect(int dx, int dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    void OffsetRect(POINT p) { OffsetRect(p.x, p.y); }
    // Both return false and leave an empty rectangle when nothing remains.
    bool IntersectRect(const RECT& a, const RECT& b)
    {
        // Rectangles that do not meet give reversed or equal edges here, which IsRectEmpty
        // catches. Building the result in a local lets a or b be this very rectangle.
        CRect r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom));
        if (r.IsRectEmpty()) {
            SetRectEmpty();
            return false;
        }
        *this = r;
        return true;
    }
    bool UnionRect(const RECT& a, const RECT& b)
    {
        CRect ra(a), rb(b);
        // An empty input must not stretch the result: (0, 0, 0, 0) with (5, 5, 8, 8) gives (5, 5,
        // 8, 8), not a rectangle from the origin.
        if (ra.IsRectEmpty()) {
            *this = rb;
        } else if (rb.IsRectEmpty()) {
            *this = ra;
        } else {
            SetRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom));
        }
        // True only when both inputs were empty; the copied edges may be nonzero or reversed, so
        // they are cleared.
        if (IsRectEmpty()) {
            SetRectEmpty();
            return false;
        }
        return true;
    }
    bool operator==(const RECT& o) const { return left == o.left && top == o.top && right == o.right && bottom == o.bottom; }
    operator RECT*() { return this; }
    operator const RECT*() const { return this; }
};
