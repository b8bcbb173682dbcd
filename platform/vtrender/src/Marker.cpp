/*
 * Builds a marker symbol as a path placed about the origin, with a flag that says whether to fill
 * it. On the default face the code picks one of the drawn shapes from Shape(), filled or outlined;
 * on another face it is a Unicode character taken from that font, then centred. An unknown code or
 * unusable size gives an empty path and a false flag.
 */
#include <vtrender/Marker.h>

#include <QFont>
#include <QPainterPath>
#include <QString>

#include <cmath>

namespace vtd {

namespace {

constexpr int kShapes = 16;
constexpr double kPi = 3.14159265358979323846;

// A regular polygon of n corners on a circle of radius r, the first corner
// at the given angle (degrees, 90 = up; y grows downwards on the device).
QPainterPath Regular(int n, double r, double firstDeg, double innerRatio = 0.0)
{
    QPainterPath p;
    // A star has twice the corners, alternating between the outer and the inner radius: for n = 5
    // there are 10 corners 36 degrees apart, the odd ones pulled in.
    const int corners = innerRatio > 0 ? 2 * n : n;
    for (int i = 0; i < corners; ++i) {
        const double rr = (innerRatio > 0 && (i % 2)) ? r * innerRatio : r;
        const double a = (firstDeg + 360.0 * i / corners) * kPi / 180.0;
        // The sine is negated because y grows downwards: 90 degrees gives (0, -r), the top.
        const QPointF pt(rr * std::cos(a), -rr * std::sin(a));
        if (i == 0) p.moveTo(pt);
        else p.lineTo(pt);
    }
    p.closeSubpath();
    return p;
}

// The built-in shape of a code 0 to 15, fitted into a square of side s.
QPainterPath Shape(int shape, double s, bool* area)
{
    const double r = s / 2;
    QPainterPath p;
    *area = true;
    switch (shape) {
    case 0: p.addEllipse(QPointF(0, 0), r, r); break;                        // circle
    case 1: p.addRect(QRectF(-r, -r, s, s)); break;                          // square
    // The corners reach from -r to r / 2, so moving down by r / 4 centres the triangle vertically,
    // from -0.75 r to 0.75 r.
    case 2: p = Regular(3, r, 90); p.translate(0, r / 4); break;             // triangle, point up
    case 3: p = Regular(3, r, -90); p.translate(0, -r / 4); break;           // triangle, point down
    case 4: p = Regular(4, r, 90); break;                                    // diamond
    case 5: p = Regular(5, r, 90, 0.4); break;                               // star
    case 6: p = Regular(6, r, 0); break;                                     // hexagon
    case 7: p = Regular(5, r, 90); break;                                    // pentagon
    case 8:                                                                  // plus
        *area = false;
        // Separate lines enclose nothing, so area is false and the symbol can only be stroked.
        p.moveTo(-r, 0); p.lineTo(r, 0); p.moveTo(0, -r); p.lineTo(0, r);
        break;
    case 9:                                                                  // diagonal cross
        *area = false;
        p.moveTo(-r, -r); p.lineTo(r, r); p.moveTo(-r, r); p.lineTo(r, -r);
        break;
    case 10:                                                                 // asterisk
        *area = false;
        // Three lines through the centre at 90, 150 and 210 degrees, each drawn from one end to
        // the opposite one.
        for (int i = 0; i < 3; ++i) {
            const double a = (90 + 60.0 * i) * kPi / 180.0;
            p.moveTo(-r * std::cos(a), r * std::sin(a));
            p.lineTo(r * std::cos(a), -r * std::sin(a));
        }
        break;
    case 11:                                                                 // ring
        // Points inside both circles count twice, so the odd-even rule leaves the middle open.
        p.setFillRule(Qt::OddEvenFill);
        p.addEllipse(QPointF(0, 0), r, r);
        p.addEllipse(QPointF(0, 0), r / 2, r / 2);
        break;
    case 12: {                                                               // arrow, point up
        // Half the shaft's width: for s = 20, r is 10 and the shaft is 8 wide.
        const double w = r / 2.5;
        p.moveTo(0, -r); p.lineTo(r, 0); p.lineTo(w, 0); p.lineTo(w, r);
        p.lineTo(-w, r); p.lineTo(-w, 0); p.lineTo(-r, 0); p.closeSubpath();
        break;
    }
    case 13: {                                                               // bold cross
        const double w = r / 3;
        p.addRect(QRectF(-r, -w, s, 2 * w));
        p.addRect(QRectF(-w, -r, 2 * w, s));
        // Merges the bars into one outline. Otherwise their overlap would stay unfilled under the
        // path's default odd-even rule, and inner edges would show in the outlined symbol.
        p = p.simplified();
        break;
    }
    // Starting at 22.5 degrees puts corners at 67.5 and 112.5, which makes the top edge flat.
    case 14: p = Regular(8, r, 22.5); break;                                 // octagon
    case 15: p.addEllipse(QPointF(0, 0), r / 3, r / 3); break;               // dot
    }
    return p;
}

}  // namespace

int Marker::DefaultSymbolCount() { return 2 * kShapes; }

QPainterPath Marker::SymbolPath(double sizePx, bool* filled) const
{
    bool area = false;
    QPainterPath path;
    // Catches NaN and infinity as well, before the size reaches the rounding below.
    if (sizePx <= 0 || !std::isfinite(sizePx)) {
        if (filled) *filled = false;
        return path;
    }
    if (m_face == kDefaultFace) {
        // Codes 0 to 15 are the filled symbols, 16 to 31 the same outlined.
        if (m_code >= 0 && m_code < 2 * kShapes) {
            // Code 21 gives 21 % 16 = 5, the star, and the next line turns it into an outline.
            path = Shape(m_code % kShapes, sizePx, &area);
            if (m_code >= kShapes) area = false;
        }
    } else if (m_code > 0 && m_code <= 0x10FFFF) {
        QFont font(QString::fromStdU16String(m_face.str()));
        // The font takes whole pixels, here limited to 1 to 10000, so 0.3 is laid out at 1. The
        // exact size comes from the scaling below, if the method asks for it.
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(std::min(sizePx, 10000.0)))));
        const char32_t code = static_cast<char32_t>(m_code);
        path.addText(0, 0, font, QString::fromUcs4(&code, 1));
        QRectF bounds = path.boundingRect();
        // A character without ink, such as a space, has no box to scale or centre.
        if (!bounds.isEmpty()) {
            QTransform t;
            if (m_method == SSM_SymbolHeight && bounds.height() > 0) {
                // Fits the drawn glyph, not the font's line, to the size: a glyph 15 high at size
                // 20 is scaled by 1.33.
                const double k = sizePx / bounds.height();
                t.scale(k, k);
            }
            path = t.map(path);
            // Measured again after scaling, so that the move puts the glyph's real centre on the
            // origin instead of its baseline start.
            bounds = path.boundingRect();
            path.translate(-bounds.center());
        }
        area = true;
    }
    if (filled) *filled = area;
    return path;
}

}  // namespace vtd
