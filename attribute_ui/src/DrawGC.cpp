/*
 * Turns the library's fill and line descriptions into brushes and pens that vtd can draw with.
 * Much of the result depends on the global library state: a brush takes its drawing scale when it
 * is built from a fill, while resolution and pattern origin are read when a picture is set, so the
 * state has to be right beforehand. Picture fills and 8 by 8 bit patterns share one path,
 * SetCustomBmpPattern, and both line bundle constructors end in Create.
 */
#include <plvc/DrawGC.h>
#include <plvc/LibraryState.h>
#include <plvc/LineStyleTable.h>

#include <plotix_legacy/LineType.h>

#include <QComboBox>

#include <algorithm>
#include <cmath>

namespace plvc {

namespace {

// Repeats the last length when the count is odd, so that dashes and gaps pair up: {3, 1, 2}
// becomes {3, 1, 2, 2}. An empty list has an even size, so back() is not called on it.
std::vector<float> CompletePairs(std::vector<float> v)
{
    if (v.size() % 2) v.push_back(v.back());
    return v;
}

}  // namespace

// Overwrites the global state and does not restore it; brushes built afterwards see these values
// too.
void SetSampleDrawingState(double dpi)
{
    CLibraryState& state = GetLibraryState();
    state.drawingScale = 1.0;
    state.outputResolution = dpi;
    state.patternOrigin = shr::Vec2d(0, 0);
}

// ---- BrushGC

BrushGC::BrushGC(const shr::Color4b& color) : vtd::Brush(color), m_scale(1.0) {}

// The box may be null: a gradient then keeps the geometry it came with, and a picture is anchored
// at 0, 0.
BrushGC::BrushGC(const CFillData& f, const shr::Box2d* b) : m_scale(GetLibraryState().drawingScale)
{
    SetForegroundColor(f.GetForegroundColor());
    SetBackgroundColor(f.GetBackgroundColor());
    if (f.GetStyle() == vtd::BS_Picture) {
        SetCustomBmpPattern(f, b);
        return;
    }
    if (f.GetStyle() != vtd::BS_Gradient) {
        SetStyle(f.GetStyle());
        return;
    }
    SetStyle(vtd::BS_Gradient);
    // A gradient fill without its gradient shows nothing.
    if (!f.GetGradient()) return;
    // The geometry and stops set below must not change the gradient held by the fill, hence the
    // clone.
    vtd::Gradient* g = f.GetGradient()->Clone();
    SetGradient(g);
    if (!b) return;
    const double xMid = (b->x0 + b->x1) / 2, yMid = (b->y0 + b->y1) / 2;
    if (auto* linear = dynamic_cast<vtd::LinearGradient*>(g)) {
        // Only exactly 90 runs from y0 to y1; every other angle gives a run from x0 to x1 at
        // mid-height.
        if (f.GetGradientAngle() == 90) linear->SetGeometry({xMid, b->y0}, {xMid, b->y1});
        else linear->SetGeometry({b->x0, yMid}, {b->x1, yMid});
    } else if (auto* radial = dynamic_cast<vtd::RadialGradient*>(g)) {
        // Half the diagonal, so the circle reaches the corners: a box of 60 by 80 gives hypot(30,
        // 40) = 50.
        const double r = std::hypot((b->x1 - b->x0) / 2, (b->y1 - b->y0) / 2);
        radial->SetGeometry({xMid, yMid}, r, {xMid, yMid});
        // For a radial gradient the angle only picks the direction of the stops: unless it is 90
        // they are mirrored, so a stop at 0.2 moves to 0.8.
        if (f.GetGradientAngle() != 90) {
            std::vector<vtd::GradientStop> stops = radial->GetStops();
            for (vtd::GradientStop& s : stops) s.position = 1.0f - s.position;
            radial->SetStops(std::move(stops));
        }
    }
}

bool BrushGC::SetCustomBmpPattern(const CFillData& f, const shr::Box2d* b)
{
    const shr::CDib* dib = f.GetConstBitmap();
    if (!dib || dib->IsEmpty()) return false;
    const CLibraryState& state = GetLibraryState();
    // The limits do not hold for every mode: stretching replaces the scale with 1, and a tiled
    // converted vector uses its unclamped scale.
    double s = std::clamp(static_cast<double>(f.GetScale()), 0.05, 10.0);
    if (f.GetCoverMode() == vtd::WM_Stretch) s = 1.0;
    else if (f.GetCoverMode() == vtd::WM_Tile && f.IsConvertedVector()) s = f.GetScale() * m_scale * 60.0;
    if (!f.UsesFGAndBGColors()) m_recolor = false;

    SetStyle(vtd::BS_Picture);
    SetWrapMode(f.GetCoverMode());
    SetImage(new vtd::BitmapImage(reinterpret_cast<const BITMAPINFO*>(dib->GetHeader()), dib->GetBits()));

    shr::Vec2d v(s, s);
    // The pattern starts at the box's corner. The corner is multiplied by the scale before the
    // resolution correction below, which changes v only.
    shr::Vec2d o = b ? shr::Vec2d(b->x0, b->y0) : shr::Vec2d(0, 0);
    o = shr::Vec2d(o.x * v.x, o.y * v.y);
    const double patternDPI = f.GetOutputDPI();
    // Keeps a tile's physical size across devices: a 100 DPI pattern on a 300 DPI output is
    // enlarged three times. Differences up to 5 are ignored, so 96 against 100 changes nothing.
    if (f.GetCoverMode() == vtd::WM_Tile && patternDPI > 0 && std::fabs(patternDPI - state.outputResolution) > 5.0)
        v = v * (state.outputResolution / patternDPI);
    // Decides whether the pattern origin is scaled as well. With a corner offset of 10, an origin
    // of 4 and m_scale 2 the result is 28 or 24.
    if (state.offsetBeforeScaling) o = (o + state.patternOrigin) * m_scale;
    else o = o * m_scale + state.patternOrigin;

    shr::Mat3d t;
    // A scale near zero is left out, since it would collapse the picture.
    if (v.Length() > 1e-6) t.Scale(v, 1);
    if (o.Length() > 1e-6) t.Translate(o, 1);
    if (!t.IsIdentity()) SetTransform(t);
    if (m_recolor) RecolorImage();
    return true;
}

// Uses each grey level as the position between foreground and background colour, so level 51 gives
// 0.2. One coloured entry is enough to leave the whole palette as it is.
void BrushGC::RecolorImage()
{
    vtd::BitmapImage* image = GetImage();
    if (!image || !image->HasPalette()) return;
    std::vector<shr::Color4b> palette = image->GetPalette();
    for (const shr::Color4b& c : palette)
        if (c.r != c.g || c.g != c.b) return;  // a coloured picture keeps its colours
    for (shr::Color4b& c : palette) c = shr::Color4b::Interpolate(GetForegroundColor(), GetBackgroundColor(), c.r / 255.0, 0);
    image->SetPalette(palette);
}

bool BrushGC::SetBmpPattern(const BYTE* rows)
{
    if (!rows) return false;
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = 8;
    h.biHeight = 8;
    h.biPlanes = 1;
    h.biBitCount = 1;
    h.biCompression = BI_RGB;
    h.biSizeImage = 32;
    h.biClrUsed = 2;
    const RGBQUAD colors[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    // DIB rows are padded to 4 bytes, so 8 rows take 32 bytes and only the first byte of each row
    // carries pixels. rows[0] lands in bits[28].
    BYTE bits[32] = {};
    for (int row = 0; row < 8; ++row) bits[4 * (7 - row)] = rows[row];  // bottom-up
    const shr::CDib dib(&h, colors, bits);

    CFillData fill;
    fill.SetStyle(vtd::BS_Picture);
    fill.SetBitmap(dib);
    fill.SetCoverMode(vtd::WM_Tile);
    fill.SetForegroundColor(GetForegroundColor());
    fill.SetBackgroundColor(GetBackgroundColor());
    fill.SetScale(1.0f);
    // Keeps m_recolor from being switched off, so the black and white palette can take the brush's
    // two colours.
    fill.SetUsesFGAndBGColors(true);
    fill.SetOutputDPI(100);
    return SetCustomBmpPattern(fill, nullptr);
}

bool BrushGC::SetStockPattern(int code, int transparency)
{
    SetStyle(StockPatternStyle(code));
    if (transparency == 1) SetBackgroundColor(shr::Color4b(0, 0, 0, 0));
    return true;
}

void BrushGC::SetTransparency(BYTE fa, BYTE ba)
{
    shr::Color4b fg = GetForegroundColor(), bg = GetBackgroundColor();
    fg.a = fa;
    bg.a = ba;
    SetForegroundColor(fg);
    SetBackgroundColor(bg);
    // An image that is already loaded carries its own colours, so the new alpha values have to be
    // written into it separately.
    if (GetStyle() == vtd::BS_Picture && GetImage()) SetImageTransparency(fa, ba);
}

void BrushGC::SetImageTransparency(BYTE fa, BYTE ba)
{
    vtd::BitmapImage* image = GetImage();
    if (!image) return;
    const shr::Color4b key = GetBackgroundColor();
    if (image->HasPalette()) {
        std::vector<shr::Color4b> palette = image->GetPalette();
        // Leaves at most two colours: entries whose red, green and blue equal the background get
        // ba, all others become the foreground with fa.
        for (shr::Color4b& c : palette) {
            const bool isBackground = c.r == key.r && c.g == key.g && c.b == key.b;
            c = isBackground ? key : GetForegroundColor();
            c.a = isBackground ? ba : fa;
        }
        image->SetPalette(palette);
        return;
    }
    // Without a palette the alpha has to be stored per pixel, which needs the fourth byte of a
    // 32-bit image.
    if (!m_recolor || image->GetBitsPerPixel() != 32) return;
    int stride = 0;
    BYTE* pixels = image->LockPixels(&stride);
    if (!pixels) return;
    for (int y = 0; y < image->GetHeight(); ++y) {
        BYTE* p = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < image->GetWidth(); ++x, p += 4)  // blue, green, red, alpha
            p[3] = (p[2] == key.r && p[1] == key.g && p[0] == key.b) ? ba : fa;
    }
    image->UnlockPixels();
}

// ---- PenGC

PenGC::PenGC(const CLineData& l, const double* k)
{
    // The factor applies to the width only; custom dash lengths are always multiplied by 0.001.
    const double factor = k ? *k : GetLibraryState().lineWidthFactor;
    SetColor(l.GetColor());
    SetWidth(l.GetWidth() * factor);
    SetDashCap(l.GetDashCap());
    SetLineJoin(l.GetLineJoin());
    if (l.GetStyle() == vtd::PenStyleCustomDash) {
        std::vector<float> dashes;
        for (float d : *l.GetDashLen()) dashes.push_back(d * 0.001f);
        if (!dashes.empty()) SetDashPattern(CompletePairs(std::move(dashes)));
    } else if (l.GetStyle() == vtd::PenStyleComplex) {
        SetStyle(vtd::PenStyleComplex);
        SetCXLStyle(l.GetCXLineStyle());
    } else {
        SetStyle(l.GetStyle());
    }
    // Caps 1 to 4 are arrowheads that DrawArrowHead draws itself, so the pen gets 0 for them. From
    // 5 up the pen does the work: 5 becomes 1, 6 becomes 2.
    auto cap = [](int v) { return static_cast<vtd::LineCap>(v < 5 ? 0 : v - 4); };
    SetStartCap(cap(l.GetStartCap()));
    SetEndCap(cap(l.GetEndCap()));
}

PenGC::PenGC(LINEBUNDLE bundle, LINEENDSTYLE endStyle, const double* factor)
{
    LINEITEM item;
    // Styles from 1000 up carry their table position plus 1000: 1003 reads entry 3.
    GetGlobalLineStyleTable()->Get(bundle.style < 1000 ? bundle.style : bundle.style - 1000, item);
    Create(bundle, endStyle, item, factor);
}

PenGC::PenGC(LINEBUNDLE bundle, LINEENDSTYLE endStyle, LINEITEM item, const double* factor)
{
    Create(bundle, endStyle, item, factor);
}

// The style number picks the source of the dashes: the item's list for 1000 to 4999, its complex
// line style from 5000, and the stock conversion below 1000. Without k the width follows
// drawingScale, not the lineWidthFactor used for CLineData.
void PenGC::Create(const LINEBUNDLE& b, const LINEENDSTYLE&, const LINEITEM& item, const double* k)
{
    const double factor = k ? *k : GetLibraryState().drawingScale;
    SetColor(shr::Color4b(b.color, 255));
    SetWidth(b.width * factor);
    if (b.style >= 1000 && b.style <= 4999) {
        std::vector<float> dashes;
        // These dashes scale with the same factor as the width, while stock dashes below have a
        // fixed 0.001.
        for (int i = 0; i < item.GetNumDash(); ++i) dashes.push_back(static_cast<float>(item.GetDashPtr()[i] * factor));
        if (!dashes.empty()) SetDashPattern(CompletePairs(std::move(dashes)));
    } else if (b.style >= 5000) {
        SetStyle(vtd::PenStyleComplex);
        SetCXLStyle(item.GetCLSPtr());
    } else {
        // the stock styles: Dash, Dot and their mixes carry their dashes in
        // thousandths of an inch
        auto [style, dashes] = plotix::legacy::ConvertLineType(b.style);
        SetStyle(style);
        for (float& d : dashes) d *= 0.001f;
        if (!dashes.empty()) SetDashPattern(CompletePairs(std::move(dashes)));
    }
}

void PenGC::SetTransparency(BYTE alpha)
{
    shr::Color4b c = GetColor();
    c.a = alpha;
    SetColor(c);
}

// The order of the names matters: a row's index is the cap number that DrawArrowHead switches on,
// so index 2 is the filled head.
void AddLineCapTypes(QComboBox* combo)
{
    if (!combo) return;
    combo->clear();
    for (const char* name : {"None", "Simple head", "Filled head", "Triangle head", "2-Stick head"}) combo->addItem(name);
}

}  // namespace plvc
