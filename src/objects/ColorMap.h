// A colour ramp: stops at positions 0 to 1, read at any position by linear
// interpolation. Fill gradients are resampled through it.
#pragma once

#include <mfc/CArchive.h>
#include <mfc/CObject.h>
#include <winapi/wintypes.h>

#include <vector>

struct ColorStop {
    double position = 0.0;
    COLORREF color = 0;
};

class ColorMap : public CObject {
    DECLARE_SERIAL(ColorMap)
public:
    // Red at 0, blue at 1.
    ColorMap();
    ColorMap(const ColorMap& other);
    ColorMap& operator=(const ColorMap& other);
    ~ColorMap() override;

    // The colour at t: the first stop at or below 0, the last at or above
    // 1, else the mix of the two stops around t. Fewer than two stops give
    // black.
    COLORREF GetColor(double t) const;
    // `count` palette entries (blue, green, red, 0) from t = 0 to t = 1;
    // nothing for a count below 2.
    void FillPaletteTable(BYTE* table, int count) const;

    void Serialize(CArchive& ar) override;

    const std::vector<ColorStop>& GetStops() const { return m_Stops; }
    void SetStops(std::vector<ColorStop> stops) { m_Stops = std::move(stops); }

private:
    std::vector<ColorStop> m_Stops;
};
