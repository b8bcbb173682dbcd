// The linear units and prime meridians the library knows by name: its own
// tables, then the other EPSG entries of PROJ's database. A unit
// is known by its divider (units per metre, a projection's parameter 3), a
// meridian by its longitude east of Greenwich. Positions run from First()
// to Last(); 0 means "not in the list".
#pragma once

#include <commonlib/GString.h>

#include <vector>

namespace gcs {

class LinearUnitList {
public:
    struct Unit {
        shr::GString name, plural;
        double divider;  // units per metre
    };
    explicit LinearUnitList(std::vector<Unit> units) : m_units(std::move(units)) {}

    int Count() const { return static_cast<int>(m_units.size()); }
    int First() const { return 1; }
    int Last() const { return Count(); }
    shr::GString EnumName(int pos) const;
    shr::GString EnumNamePlural(int pos) const;
    double EnumDivider(int pos) const;
    // The unit whose divider equals the value exactly.
    int FindByDivider(double divider) const;
    // By singular or plural name.
    int FindByName(const shr::GString& name) const;

private:
    const Unit* At(int pos) const;
    std::vector<Unit> m_units;
};

class MeridianList {
public:
    struct Meridian {
        shr::GString name;
        double longitude;
    };
    explicit MeridianList(std::vector<Meridian> meridians) : m_meridians(std::move(meridians)) {}

    int Count() const { return static_cast<int>(m_meridians.size()); }
    int First() const { return 1; }
    int Last() const { return Count(); }
    shr::GString EnumName(int pos) const;
    double EnumLongitude(int pos) const;
    // The meridian within 1e-9 degrees of the longitude.
    int FindByLongitude(double longitude) const;
    int FindByName(const shr::GString& name) const;

private:
    const Meridian* At(int pos) const;
    std::vector<Meridian> m_meridians;
};

const LinearUnitList& GCSKnownLinearUnitsList();
const MeridianList& GCSKnownMeridiansList();

}  // namespace gcs
