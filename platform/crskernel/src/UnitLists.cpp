/*
 * Serves two read-only lookup lists, of length units and of prime meridians, each read by position
 * or searched by value or name. The two accessors at the end build their list on the first call,
 * from a fixed table followed by what PROJ's EPSG database adds, and hand out the same object
 * afterwards. Positions count from 1, so a search returns 0 for "not found". Table entries come
 * first and keep their positions whatever the database holds.
 */
#include <crskernel/UnitLists.h>

#include <crskernel/ProjContext.h>

#include <proj.h>

#include <cmath>
#include <string>

namespace gcs {

// The position is 1-based, hence the index pos - 1. Any position outside First() to Last() gives
// null, which the Enum methods turn into an empty name or 0.0. The pointer refers into the list's
// own storage.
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

// Dividers are units per metre: a length in metres times the divider gives the length in the unit,
// so 2 m is 200 at divider 100. The 0.0 for a bad position is no usable divider.
double LinearUnitList::EnumDivider(int pos) const
{
    const Unit* u = At(pos);
    return u ? u->divider : 0.0;
}

// Compares exactly, without a tolerance: 3.2808 does not find an entry stored as 3.28084. The
// first match wins.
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

// A bad position gives 0.0, which is also Greenwich's longitude, so a caller that must tell them
// apart has to check the position itself.
double MeridianList::EnumLongitude(int pos) const
{
    const Meridian* m = At(pos);
    return m ? m->longitude : 0.0;
}

// Unlike the divider search this allows 1e-9 degrees either way, to absorb rounding from unit
// conversion.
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

namespace {

// The plural of a unit's name from PROJ's database ("foot" -> "feet").
shr::GString Plural(const std::string& name)
{
    const auto endsWith = [&](const char* tail) {
        const std::string t(tail);
        return name.size() >= t.size() && name.compare(name.size() - t.size(), t.size(), t) == 0;
    };
    // The order of the tests matters only in that "foot" must be caught before the general "s"
    // rule: "US survey foot" becomes "US survey feet", "metre" becomes "metres". Names ending in
    // "s" or a closing bracket stay unchanged.
    if (endsWith("foot")) return shr::GString::FromUtf8(name.substr(0, name.size() - 4) + "feet");
    if (endsWith("inch")) return shr::GString::FromUtf8(name + "es");
    if (endsWith("s") || endsWith(")")) return shr::GString::FromUtf8(name);
    return shr::GString::FromUtf8(name + "s");
}

// The units of the program's own table, then the other EPSG length units
// of PROJ's database whose divider the table lacks.
std::vector<LinearUnitList::Unit> WithDatabaseUnits(std::vector<LinearUnitList::Unit> units)
{
    int count = 0;
    PROJ_UNIT_INFO** list = proj_get_units_from_database(ProjContext(), "EPSG", "linear", 0, &count);
    for (int i = 0; list && i < count; ++i) {
        const PROJ_UNIT_INFO* info = list[i];
        // The negated comparison also drops a NaN factor, and it keeps zero out of the division
        // below.
        if (!info->name || !(info->conv_factor > 0) || info->deprecated) continue;
        const double divider = 1.0 / info->conv_factor;
        bool known = false;
        // The tolerance is relative. A factor of 0.3048 gives 3.2808399, about 1e-7 away from the
        // table's 3.28084 where only 3.3e-9 is allowed, so it is added as an entry of its own.
        // Units already added are compared too, so database units of equal size yield one entry.
        for (const auto& u : units) known = known || std::fabs(u.divider - divider) <= 1e-9 * divider;
        if (!known) units.push_back({shr::GString::FromUtf8(info->name), Plural(info->name), divider});
    }
    proj_unit_list_destroy(list);
    return units;
}

// The meridians of the program's own table, then the other EPSG prime
// meridians of PROJ's database.
std::vector<MeridianList::Meridian> WithDatabaseMeridians(std::vector<MeridianList::Meridian> meridians)
{
    PJ_CONTEXT* ctx = ProjContext();
    PROJ_STRING_LIST codes = proj_get_codes_from_database(ctx, "EPSG", PJ_TYPE_PRIME_MERIDIAN, 0);
    for (PROJ_STRING_LIST c = codes; c && *c; ++c) {
        PJ* pm = proj_create_from_database(ctx, "EPSG", *c, PJ_CATEGORY_PRIME_MERIDIAN, 0, nullptr);
        if (!pm) continue;
        double longitude = 0, toRadians = 0;
        const char* name = proj_get_name(pm);
        const bool ok = proj_prime_meridian_get_parameters(ctx, pm, &longitude, &toRadians, nullptr) != 0;
        // The name belongs to pm, so the text is made before pm is destroyed.
        const shr::GString text = shr::GString::FromUtf8(name ? name : "");
        proj_destroy(pm);
        if (!ok || text.IsEmpty()) continue;
        // PROJ reports the longitude in the meridian's own angular unit with that unit's size in
        // radians. Paris at 2.5969213 grads, 0.015707963 radians each, comes out as 2.33722917
        // degrees.
        const double degrees = longitude * toRadians * 180.0 / 3.14159265358979323846;
        bool known = false;
        // A match in either name or longitude is enough to skip an entry, so the table's spelling
        // and value take precedence.
        for (const auto& m : meridians) known = known || m.name == text || std::fabs(m.longitude - degrees) <= 1e-9;
        if (!known) meridians.push_back({text, degrees});
    }
    proj_string_list_destroy(codes);
    return meridians;
}

}  // namespace

const LinearUnitList& GCSKnownLinearUnitsList()
{
    // The dividers are those the calibration's unit codes use, so that a
    // system in one of them is named by its unit.
    static const LinearUnitList list(WithDatabaseUnits({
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
    }));
    return list;
}

const MeridianList& GCSKnownMeridiansList()
{
    // Longitudes east of Greenwich in degrees, as EPSG gives them.
    static const MeridianList list(WithDatabaseMeridians({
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
    }));
    return list;
}

}  // namespace gcs
