// Brushes and pens built from fill and line attributes for one drawing
// operation, using the library state's drawing scale.
#pragma once

#include <plvc/FillData.h>
#include <plvc/LineData.h>
#include <plvc/LineItem.h>

#include <vtrender/Brush.h>
#include <vtrender/Pen.h>

#include <vector>

class QComboBox;

namespace plvc {

class BrushGC : public vtd::Brush {
public:
    // A solid brush of one colour.
    explicit BrushGC(const shr::Color4b& color);
    // The brush of a fill; bounds (of the shape) fit gradients and place pictures.
    BrushGC(const CFillData& fill, const shr::Box2d* bounds = nullptr);
    BrushGC(const BrushGC&) = delete;
    BrushGC& operator=(const BrushGC&) = delete;

    // Makes this a picture brush of the fill's bitmap; false when it has none.
    bool SetCustomBmpPattern(const CFillData& fill, const shr::Box2d* bounds = nullptr);
    // A two-colour 8 x 8 picture of legacy pattern bytes (the first the top row).
    bool SetBmpPattern(const BYTE* rows);
    // The style of a legacy stock code; transparency 1 clears the background.
    bool SetStockPattern(int code, int transparency);
    void SetTransparency(BYTE foregroundAlpha, BYTE backgroundAlpha);
    void SetImageTransparency(BYTE foregroundAlpha, BYTE backgroundAlpha);
    double GetScale() const { return m_scale; }

private:
    void RecolorImage();

    double m_scale = 1.0;
    std::vector<BYTE> m_patternBuffer;
    bool m_recolor = true;
};

class PenGC : public vtd::Pen {
public:
    // The pen of a line; the factor (the state's line-width factor when
    // none is given) multiplies the width.
    explicit PenGC(const CLineData& line, const double* factor = nullptr);
    // A legacy pen whose item is the global line-style table's entry for the bundle's number.
    PenGC(LINEBUNDLE bundle, LINEENDSTYLE endStyle, const double* factor = nullptr);
    PenGC(LINEBUNDLE bundle, LINEENDSTYLE endStyle, LINEITEM item, const double* factor = nullptr);
    PenGC(const PenGC&) = default;
    PenGC& operator=(const PenGC&) = default;

    void Create(const LINEBUNDLE& bundle, const LINEENDSTYLE& endStyle, const LINEITEM& item, const double* factor);
    void SetTransparency(BYTE alpha);
};

// Fills a combo box with the names of the legacy line caps, in cap order.
void AddLineCapTypes(QComboBox* combo);

// Prepares the library state for drawing a sample at a device resolution:
// drawing scale 1, that resolution, pattern origin (0, 0).
void SetSampleDrawingState(double dpi);

}  // namespace plvc
