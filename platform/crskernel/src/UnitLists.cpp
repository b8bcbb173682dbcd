#include <crskernel/UnitLists.h>

#include <cmath>

namespace gcs {

const LinearUnitList::Unit* LinearUnitList::At(int pos) const
{
    return pos >= First() && pos <= Last() ? &m_units[static_cast<std::size_t>(pos - 1)] : nullptr;
}

shr::GString LinearUnitList::EnumName(int pos) const
{
    const Unit* u = At(pos);
    return u ? u->name : shr::GString();
}

shr::GString LinearUnitList::EnumNamePlural(int pos) const
{
    const Unit* u = At(pos);
    return u ? u->plural : shr::GString();
}

double LinearUnitList::EnumDivider(int pos) const
{
    const Unit* u = At(pos);
    return u ? u->divider : 0.0;
}

int LinearUnitList::FindByDivider(double divider) const
{
    for (int i = First(); i <= Last(); ++i)
        if (At(i)->divider == divider) return i;
    return 0;
}

int LinearUnitList::FindByName(const shr::GString& name) const
{
    for (int i = First(); i <= Last(); ++i)
        if (At(i)->name == name || At(i)->plural == name) return i;
    return 0;
}

const MeridianList::Meridian* MeridianList::At(int pos) const
{
    return pos >= First() && pos <= Last() ? &m_meridians[static_cast<std::size_t>(pos - 1)] : nullptr;
}

shr::GString MeridianList::EnumName(int pos) const
{
    const Meridian* m = At(pos);
    return m ? m->name : shr::GString();
}

double MeridianList::EnumLongitude(int pos) const
{
    const Meridian* m = At(pos);
    return m ? m->longitude : 0.0;
}

int MeridianList::FindByLongitude(double longitude) const
{
    for (int i = First(); i <= Last(); ++i)
        if (std::fabs(At(i)->longitude - longitude) <= 1e-9) return i;
    return 0;
}

int MeridianList::FindByName(const shr::GString& name) const
{
    for (int i = First(); i <= Last(); ++i)
        if (At(i)->name == name) return i;
    return 0;
}

const LinearUnitList& GCSKnownLinearUnitsList()
{
    // The dividers are those the calibration's unit codes use, so that a
    // system in one of them is named by its unit.
    static const LinearUnitList list({
        {u"Meter", u"Meters", 1.0},
        {u"Kilometer", u"Kilometers", 0.001},
        {u"Centimeter", u"Centimeters", 100.0},
        {u"Millimeter", u"Millimeters", 1000.0},
        {u"Foot", u"Feet", 3.28084},
        {u"US Survey Foot", u"US Survey Feet", 3.2808333333333333},
        {u"Inch", u"Inches", 39.3696},
        {u"Yard", u"Yards", 1.0936},
        {u"Mile", u"Miles", 0.00062136363636364},
        {u"Nautical Mile", u"Nautical Miles", 0.0005399568034557},
        {u"Chain", u"Chains", 0.04970909090909},
        {u"Link", u"Links", 4.970909090909},
        {u"Rod", u"Rods", 0.1988363636364},
    });
    return list;
}

const MeridianList& GCSKnownMeridiansList()
{
    // Longitudes east of Greenwich in degrees, as EPSG gives them.
    static const MeridianList list({
        {u"Greenwich", 0.0},
        {u"Lisbon", -9.0754862},
        {u"Paris", 2.33722917},
        {u"Bogota", -74.08091667},
        {u"Madrid", -3.68793889},
        {u"Rome", 12.45233333},
        {u"Bern", 7.43958333},
        {u"Jakarta", 106.80771944},
        {u"Ferro", -17.66666667},
        {u"Brussels", 4.36797417},
        {u"Stockholm", 18.05827778},
        {u"Athens", 23.7163375},
        {u"Oslo", 10.72291667},
    });
    return list;
}

}  // namespace gcs
