// A brush fills areas: none, a solid colour, a hatch in the foreground
// colour over the background colour, a picture, or a gradient.
#pragma once

#include <commonlib/Color4b.h>
#include <commonlib/Vec2d.h>
#include <vtrender/BitmapImage.h>
#include <vtrender/DrawTypes.h>
#include <vtrender/Gradient.h>

#include <memory>

namespace vtd {

class Brush {
public:
    Brush() = default;
    explicit Brush(const shr::Color4b& color) : m_fg(color) {}
    Brush(const Brush& o);
    Brush& operator=(const Brush& o);
    virtual ~Brush() = default;

    // The brush that fills nothing.
    static Brush Null();

    BrushStyle GetStyle() const { return m_style; }
    void SetStyle(BrushStyle style) { m_style = style; }
    const shr::Color4b& GetForegroundColor() const { return m_fg; }
    void SetForegroundColor(const shr::Color4b& c) { m_fg = c; }
    const shr::Color4b& GetBackgroundColor() const { return m_bg; }
    void SetBackgroundColor(const shr::Color4b& c) { m_bg = c; }
    WrapMode GetWrapMode() const { return m_wrap; }
    void SetWrapMode(WrapMode mode) { m_wrap = mode; }

    // The picture of a picture brush; the brush takes ownership.
    BitmapImage* GetImage() const { return m_image.get(); }
    void SetImage(BitmapImage* image) { m_image.reset(image); }

    // The gradient of a gradient brush; the brush takes ownership.
    Gradient* GetGradient() const { return m_gradient.get(); }
    void SetGradient(Gradient* gradient) { m_gradient.reset(gradient); }

    // Placement of the picture: pattern pixels to device pixels.
    const shr::Mat3d& GetTransform() const { return m_transform; }
    void SetTransform(const shr::Mat3d& t) { m_transform = t; }

    // The 8 x 8 bit rows of a hatch style (bit 7 of each row is the left
    // pixel); null for a style that is not a hatch.
    static const BYTE* HatchRows(BrushStyle style);

private:
    BrushStyle m_style = BS_Solid;
    shr::Color4b m_fg;
    shr::Color4b m_bg{255, 255, 255, 255};
    WrapMode m_wrap = WM_Tile;
    std::unique_ptr<BitmapImage> m_image;
    std::unique_ptr<Gradient> m_gradient;
    shr::Mat3d m_transform;
};

}  // namespace vtd
