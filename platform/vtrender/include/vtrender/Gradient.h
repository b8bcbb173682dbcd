// Linear and radial colour gradients.
#pragma once

#include <commonlib/Color4b.h>
#include <commonlib/Vec2d.h>
#include <vtrender/DrawTypes.h>

#include <memory>
#include <vector>

// A forward declaration is enough here, but code that destroys the pointer returned by ToQGradient
// needs Qt's full type.
class QGradient;

namespace vtd {

struct GradientStop {
    float position = 0.0f;
    shr::Color4b color;
};

class Gradient {
public:
    enum Type { Linear = 0, Radial = 1 };

    // Virtual because Brush deletes its gradient through a pointer to this base.
    virtual ~Gradient() = default;
    virtual Type GetType() const = 0;
    // The copy is allocated with new and belongs to the caller, who can hand it to
    // Brush::SetGradient, which takes ownership.
    virtual Gradient* Clone() const = 0;

    std::size_t GetStopCount() const { return m_stops.size(); }
    const std::vector<GradientStop>& GetStops() const { return m_stops; }
    // Copies count stops in the order given, without sorting or range checks; a count of 0 clears
    // the list. The pointer must not lead into this gradient's own stops, since assign replaces
    // them.
    void SetStops(const GradientStop* stops, std::size_t count) { m_stops.assign(stops, stops + count); }
    void SetStops(std::vector<GradientStop> stops) { m_stops = std::move(stops); }
    WrapMode GetWrapMode() const { return m_wrap; }
    void SetWrapMode(WrapMode mode) { m_wrap = mode; }
    // Whether the geometry is given in device pixels (placed for one shape)
    // rather than in the graphics' world units.
    bool IsDeviceSpace() const { return m_deviceSpace; }
    // Only sets the flag; the geometry keeps its numbers, so give it anew in the other space.
    void SetDeviceSpace(bool deviceSpace) { m_deviceSpace = deviceSpace; }

    // The gradient as Qt draws it, in the coordinates of its geometry.
    virtual std::unique_ptr<QGradient> ToQGradient() const = 0;

protected:
    void ApplyStopsAndWrap(QGradient& g) const;

private:
    std::vector<GradientStop> m_stops;
    // Starts as clamp, while a Brush's own wrap mode starts as tile; the two are separate
    // settings.
    WrapMode m_wrap = WM_Clamp;
    bool m_deviceSpace = false;
};

class LinearGradient : public Gradient {
public:
    LinearGradient(const shr::Vec2d& start, const shr::Vec2d& end) : m_start(start), m_end(end) {}
    Type GetType() const override { return Linear; }
    // The implicit copy constructor also copies the base's stops, wrap mode and device-space flag.
    Gradient* Clone() const override { return new LinearGradient(*this); }
    void SetGeometry(const shr::Vec2d& start, const shr::Vec2d& end)
    {
        m_start = start;
        m_end = end;
    }
    const shr::Vec2d& GetStart() const { return m_start; }
    const shr::Vec2d& GetEnd() const { return m_end; }
    std::unique_ptr<QGradient> ToQGradient() const override;

private:
    shr::Vec2d m_start, m_end;
};

class RadialGradient : public Gradient {
public:
    RadialGradient(const shr::Vec2d& centre, double radius, const shr::Vec2d& focus)
        : m_centre(centre), m_radius(radius), m_focus(focus) {}
    Type GetType() const override { return Radial; }
    Gradient* Clone() const override { return new RadialGradient(*this); }
    // Replaces the geometry alone; stops, wrap mode and the device-space flag stay. The radius is
    // stored unchecked.
    void SetGeometry(const shr::Vec2d& centre, double radius, const shr::Vec2d& focus)
    {
        m_centre = centre;
        m_radius = radius;
        m_focus = focus;
    }
    const shr::Vec2d& GetCentre() const { return m_centre; }
    double GetRadius() const { return m_radius; }
    const shr::Vec2d& GetFocus() const { return m_focus; }
    std::unique_ptr<QGradient> ToQGradient() const override;

private:
    shr::Vec2d m_centre;
    double m_radius;
    shr::Vec2d m_focus;
};

}  // namespace vtd
