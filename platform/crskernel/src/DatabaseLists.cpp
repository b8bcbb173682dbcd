/*
 * Extends the built-in lists of datums and coordinate systems with EPSG entries read from the PROJ
 * database, and maps shift grid names to the datums they start from. Each public function opens
 * its own ProjDatabase, runs fixed SQL and turns rows into definitions inside callbacks; when the
 * database does not open, nothing is added. Datum tokens tie the two steps together:
 * AddDatabaseDatums stores a datum under DatumToken, and AddDatabaseSystems looks it up by the
 * same token, so the datum list has to be filled before systems are built. Rows that cannot be
 * expressed exactly enough are skipped, not approximated.
 */
#include "DatabaseLists.h"

#include "ProjDatabase.h"

#include <crskernel/KnownSystems.h>
#include <crskernel/UnitLists.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>

namespace gcs::detail {

namespace {

// EPSG datums that the library's own table holds, by their own key.
struct OwnDatum {
    long long epsg;
    const char* token;
};
// An EPSG datum listed here keeps the library's token, so AddDatabaseDatums sees it as already
// present and does not add it twice when the caller's list holds that token.
const OwnDatum kOwnDatums[] = {
    {6326, "DATUM_WGS84"},
    {6269, "DATUM_NAD83"},
    {6267, "DATUM_NAD27"},
    {6230, "DATUM_ED50"},
};

// EPSG transformation methods that are a datum shift of the table's kinds
// (geographic and geocentric domain alike).
int ShiftMethod(long long epsgMethod)
{
    // The codes come in pairs, one per domain, that share a method. The codes handled here are the
    // ones the IN list of ShiftsToWgs84 lets through; a code added there but not here would be
    // stored with method -1.
    switch (epsgMethod) {
    case 9603:
    case 1031: return DATUM_METHOD_GEOCENTRIC_TRANSLATION;
    case 9606:
    case 1033: return DATUM_METHOD_SEVEN_PARAMETER;
    case 9607:
    case 1032: return DATUM_METHOD_COORDINATE_FRAME;
    default: return -1;
    }
}

// Reads four consecutive columns in the order south, north, west, east, so each query must select
// them that way. The box counts as valid only when all four are finite.
GeoBox BoxOf(const ProjDatabase::Row& row, int first)
{
    GeoBox box;
    box.south = row.Double(first);
    box.north = row.Double(first + 1);
    box.west = row.Double(first + 2);
    box.east = row.Double(first + 3);
    box.valid = std::isfinite(box.south) && std::isfinite(box.north) && std::isfinite(box.west) &&
                std::isfinite(box.east);
    return box;
}

// The largest area of use of each EPSG object of a table.
std::unordered_map<long long, GeoBox> AreasOfUse(const ProjDatabase& db, const char* sql)
{
    std::unordered_map<long long, GeoBox> areas;
    db.ForEachRow(sql, [&](const ProjDatabase::Row& row) {
        const GeoBox box = BoxOf(row, 1);
        // The entry is created even when the box is invalid, so a code found in the result may
        // still carry an invalid box. Several areas of one object are not merged: the single
        // largest wins.
        GeoBox& have = areas[row.Int(0)];
        if (box.valid && (!have.valid || box.Area() > have.Area())) have = box;
    });
    return areas;
}

// The index in the known-ellipsoids list of an EPSG ellipsoid: by its
// token, else the entry of the same figure (the list keeps the program's
// own entry for a figure the database repeats); -1 when none is.
class EllipsoidIndex {
public:
    int Find(long long code, double a, double f)
    {
        // The cache is keyed by code alone, so the radius and flattening of the first call decide
        // the answer for that code. A miss is cached too, as -1.
        const auto known = m_cache.find(code);
        if (known != m_cache.end()) return known->second;
        const GCSKnownEllipsoidsList& list = GCSKnownEllipsoidsList::Instance();
        int index = list.FindByToken("EPSG:" + std::to_string(code));
        for (int i = 0; index < 0 && i < list.GetCount(); ++i) {
            const EllipsoidDef& e = *list.Get(i);
            // The tolerances are a millimetre on the radius, so a must be in metres, and 1e-9 on
            // the flattening. A NaN flattening fails the comparison and so matches nothing. The
            // first match ends the loop.
            if (std::fabs(e.GetMajorRadius() - a) <= 1e-3 && std::fabs(e.GetFlattening() - f) <= 1e-9) index = i;
        }
        m_cache[code] = index;
        return index;
    }

private:
    std::unordered_map<long long, int> m_cache;
};

// The flattening of an ellipsoid row: inverse flattening, else the radii.
double Flattening(double a, double inverseFlattening, double b)
{
    // An inverse flattening of 0 denotes a sphere and must not be divided by; 298.257223563 gives
    // about 0.00335281. The fallback on the radii is a ratio, so a and b may be in any unit as
    // long as it is the same one. With neither available the result is NaN, which callers have to
    // expect.
    if (std::isfinite(inverseFlattening)) return inverseFlattening == 0.0 ? 0.0 : 1.0 / inverseFlattening;
    return std::isfinite(b) && a > 0.0 ? (a - b) / a : std::numeric_limits<double>::quiet_NaN();
}

// A longitude snapped onto the known meridian it matches, so that reports name it.
double KnownLongitude(double degrees)
{
    const MeridianList& meridians = GCSKnownMeridiansList();
    const int i = meridians.FindByLongitude(degrees);
    // Index 0 leaves the longitude as it came in; any other index replaces it with the list's
    // exact value.
    return i ? meridians.EnumLongitude(i) : degrees;
}

// Units per metre of a unit given in metres, snapped onto the divider of
// the known unit it matches, so that the system is named by its unit.
double KnownDivider(double metres)
{
    // A foot of 0.3048 m gives 3.280839895 units per metre. The tolerance below is relative, so it
    // is equally strict for large and small units, and close relatives such as the international
    // and US survey foot, about 2e-6 apart, stay distinct.
    const double divider = 1.0 / metres;
    const LinearUnitList& units = GCSKnownLinearUnitsList();
    for (int i = units.First(); i <= units.Last(); ++i)
        if (std::fabs(units.EnumDivider(i) - divider) <= 1e-12 * divider) return units.EnumDivider(i);
    return divider;
}

// A name of the database as one piece of a "|"-path.
shr::GString PathPiece(std::string name)
{
    // A "|" inside a name would add a level to the path. Replacing single bytes is sound in UTF-8,
    // where an ASCII byte never occurs inside a longer sequence.
    for (char& c : name)
        if (c == '|') c = '/';
    return shr::GString::FromUtf8(name);
}

// The region part of an area of use's name: "UK - Great Britain" gives "UK".
shr::GString Region(const std::string& extentName)
{
    // Without " - " the find gives npos and the whole name is kept. Trailing dots and spaces then
    // go, so "World." and "World" fall into one group, and an empty name also becomes "World".
    std::string region = extentName.substr(0, extentName.find(" - "));
    while (!region.empty() && (region.back() == '.' || region.back() == ' ')) region.pop_back();
    return PathPiece(region.empty() ? std::string("World") : region);
}

// One shift to WGS 84 that the database offers for a geographic system.
struct ShiftCandidate {
    long long code = 0;
    int method = DATUM_METHOD_NONE;
    double accuracy = 0;
    // Three translations in metres, three rotations in arc seconds and the scale difference in
    // parts per million. The last four stay 0 for a pure translation.
    std::array<double, 7> shift{};
    GeoBox area;
};

// Covers are floored to whole hundredths, so 0.998 and 0.991 both count as 99 and accuracy
// decides, while 1.0 counts as 100 and beats both. An accuracy that is not finite is taken as 1e9
// and so loses to realistic known ones. The code as last resort makes the choice independent of
// row order.
bool Better(const ShiftCandidate& a, double coverA, const ShiftCandidate& b, double coverB)
{
    // The whole area first (to a hundredth), then the best accuracy, then the oldest entry.
    const double pa = std::floor(coverA * 100.0), pb = std::floor(coverB * 100.0);
    if (pa != pb) return pa > pb;
    const double accA = std::isfinite(a.accuracy) ? a.accuracy : 1e9, accB = std::isfinite(b.accuracy) ? b.accuracy : 1e9;
    if (accA != accB) return accA < accB;
    return a.code < b.code;
}

// The shifts to WGS 84 by the EPSG code of their source system.
std::unordered_map<long long, std::vector<ShiftCandidate>> ShiftsToWgs84(const ProjDatabase& db)
{
    std::unordered_map<long long, std::vector<ShiftCandidate>> shifts;
    // The left joins keep a transformation that has no area of use, and give one row per usage to
    // one that has several, so the same code can appear as several candidates with different
    // areas. Rows with rates or an epoch are left out because the seven fixed values cannot hold a
    // shift that changes with time.
    db.ForEachRow(
        "SELECT h.code, h.source_crs_code, h.method_code, h.accuracy, h.tx, h.ty, h.tz, h.translation_uom_code, "
        "h.rx, h.ry, h.rz, h.rotation_uom_code, h.scale_difference, h.scale_difference_uom_code, "
        "x.south_lat, x.north_lat, x.west_lon, x.east_lon "
        "FROM helmert_transformation_table h "
        "LEFT JOIN usage u ON u.object_table_name = 'helmert_transformation' AND u.object_auth_name = h.auth_name "
        "AND u.object_code = h.code "
        "LEFT JOIN extent x ON x.auth_name = u.extent_auth_name AND x.code = u.extent_code "
        "WHERE h.auth_name = 'EPSG' AND h.deprecated = 0 AND h.source_crs_auth_name = 'EPSG' "
        "AND h.target_crs_auth_name = 'EPSG' AND h.target_crs_code = 4326 AND h.method_auth_name = 'EPSG' "
        "AND h.method_code IN (9603, 9606, 9607, 1031, 1032, 1033) AND h.rate_tx IS NULL AND h.epoch IS NULL",
        [&](const ProjDatabase::Row& row) {
            ShiftCandidate c;
            c.code = row.Int(0);
            c.method = ShiftMethod(row.Int(2));
            c.accuracy = row.Double(3);
            const int translation = static_cast<int>(row.Int(7));
            for (int i = 0; i < 3; ++i) c.shift[static_cast<std::size_t>(i)] = db.ToBase(translation, row.Double(4 + i));
            if (c.method != DATUM_METHOD_GEOCENTRIC_TRANSLATION) {
                // Rotations in arc seconds, the scale in parts per million.
                const int rotation = static_cast<int>(row.Int(11));
                // ToBase gives the angle in the database's base unit; dividing by one arc second
                // in that same unit yields arc seconds whatever unit the row used.
                for (int i = 0; i < 3; ++i)
                    c.shift[static_cast<std::size_t>(3 + i)] =
                        db.ToBase(rotation, row.Double(8 + i)) / db.ToBase(UOM_ARC_SECOND, 1.0);
                // The base unit of a scale is a plain ratio, so a difference of 1.2 ppm becomes
                // 1.2e-6 and is stored as 1.2.
                c.shift[6] = db.ToBase(static_cast<int>(row.Int(13)), row.Double(12)) * 1e6;
            }
            c.area = BoxOf(row, 14);
            // This return leaves only the callback: a row with any value that is not finite is
            // dropped and the query goes on.
            for (double v : c.shift)
                if (!std::isfinite(v)) return;
            shifts[row.Int(1)].push_back(c);
        });
    return shifts;
}

// Returns the best candidate by Better, or null when there is none. The pointer refers into the
// caller's vector, so that must outlive its use.
const ShiftCandidate* BestShift(const std::vector<ShiftCandidate>* candidates, const GeoBox& area)
{
    if (!candidates) return nullptr;
    const double whole = area.Area();
    // The cover is the share of the system's area that the shift's area overlaps. When the
    // system's area measures nothing, every candidate gets 1.0, which leaves accuracy and code to
    // decide.
    auto cover = [&](const ShiftCandidate& c) { return whole > 0.0 ? area.Overlap(c.area) / whole : 1.0; };
    const ShiftCandidate* best = nullptr;
    double bestCover = 0.0;
    for (const ShiftCandidate& c : *candidates) {
        const double cov = cover(c);
        if (!best || Better(c, cov, *best, bestCover)) {
            best = &c;
            bestCover = cov;
        }
    }
    return best;
}

// The callbacks in AddDatabaseDatums read the columns by position: 0 and 1 the system, 2 the
// datum, 3 to 7 the ellipsoid, 8 and 9 the prime meridian. The order by code matters as well,
// because the first row of a datum is the one that names it.
const char* const kGeographicQuery =
    "SELECT g.code, g.name, d.code, e.code, e.semi_major_axis, e.uom_code, e.inv_flattening, e.semi_minor_axis, "
    "pm.longitude, pm.uom_code "
    "FROM geodetic_crs g "
    "JOIN geodetic_datum d ON d.auth_name = g.datum_auth_name AND d.code = g.datum_code "
    "JOIN ellipsoid e ON e.auth_name = d.ellipsoid_auth_name AND e.code = d.ellipsoid_code "
    "JOIN prime_meridian pm ON pm.auth_name = d.prime_meridian_auth_name AND pm.code = d.prime_meridian_code "
    "WHERE g.auth_name = 'EPSG' AND g.type = 'geographic 2D' AND g.deprecated = 0 AND d.auth_name = 'EPSG' "
    "AND e.auth_name = 'EPSG' AND pm.auth_name = 'EPSG' "
    "ORDER BY g.code";

}  // namespace

// Gives 6326 as "DATUM_WGS84" and 6258, which the table lacks, as "EPSG:6258". Datums are both
// stored and looked up through this function, so a change here must suit both sides.
std::string DatumToken(long long epsgDatum)
{
    for (const OwnDatum& own : kOwnDatums)
        if (own.epsg == epsgDatum) return own.token;
    return "EPSG:" + std::to_string(epsgDatum);
}

// Appends one datum for each token not yet in the list, and leaves existing entries untouched. It
// reads the geographic query twice: first to index the names, then to build the datums, since a
// name may refer to a system that comes later.
void AddDatabaseDatums(std::vector<DatumDef>& datums)
{
    ProjDatabase db;
    if (!db.IsOpen()) return;
    const auto areas = AreasOfUse(
        db,
        "SELECT u.object_code, x.south_lat, x.north_lat, x.west_lon, x.east_lon FROM usage u "
        "JOIN extent x ON x.auth_name = u.extent_auth_name AND x.code = u.extent_code "
        "WHERE u.object_table_name = 'geodetic_crs' AND u.object_auth_name = 'EPSG'");
    const auto shifts = ShiftsToWgs84(db);
    std::set<std::string> have;
    for (const DatumDef& d : datums) have.insert(d.GetToken());
    EllipsoidIndex ellipsoids;
    // The Greenwich systems by name: "NTF (Paris)" takes the shift of "NTF".
    std::unordered_map<std::string, long long> byName;
    db.ForEachRow(kGeographicQuery, [&](const ProjDatabase::Row& row) { byName.emplace(row.Text(1), row.Int(0)); });
    // A system's own shifts come first. Only when it has none and its name ends in a bracket is
    // the part before the last " (" looked up by name. The result points into shifts, which lives
    // until the function returns.
    auto candidatesOf = [&](long long code, const std::string& name) -> const std::vector<ShiftCandidate>* {
        auto it = shifts.find(code);
        if (it == shifts.end() && name.size() > 3 && name.back() == ')') {
            const std::size_t open = name.rfind(" (");
            const auto greenwich = open == std::string::npos ? byName.end() : byName.find(name.substr(0, open));
            if (greenwich != byName.end()) it = shifts.find(greenwich->second);
        }
        return it == shifts.end() ? nullptr : &it->second;
    };
    db.ForEachRow(kGeographicQuery, [&](const ProjDatabase::Row& row) {
        // The first geographic system of a datum names it and gives its shift.
        const std::string token = DatumToken(row.Int(2));
        // The token is marked as seen before the checks below. A datum rejected for its ellipsoid
        // or meridian is therefore not tried again, and a retry would not help, as both values
        // hang on the datum and not on the system.
        if (!have.insert(token).second) return;
        const double a = db.ToBase(static_cast<int>(row.Int(5)), row.Double(4));
        // The raw radii are passed without conversion, because only their ratio counts; a above is
        // converted, because Find compares it in metres.
        const double f = Flattening(row.Double(4), row.Double(6), row.Double(7));
        const int ellipsoid = ellipsoids.Find(row.Int(3), a, f);
        const double pm = db.ToDegrees(static_cast<int>(row.Int(9)), row.Double(8));
        if (ellipsoid < 0 || !std::isfinite(pm)) return;
        DatumDef datum;
        datum.SetName(PathPiece(row.Text(1)));
        datum.SetToken(token);
        datum.SetEllipsoid(*GCSKnownEllipsoidsList::Instance().Get(ellipsoid));
        datum.SetParameter(DATUM_PARAM_PRIME_MERIDIAN, KnownLongitude(pm));
        const auto area = areas.find(row.Int(0));
        // A datum without a usable shift is still added, just with no method or shift set. A
        // system without an area passes an empty box, which BestShift accepts.
        if (const ShiftCandidate* best =
                BestShift(candidatesOf(row.Int(0), row.Text(1)), area == areas.end() ? GeoBox() : area->second)) {
            datum.SetMethod(best->method);
            datum.SetShift(best->shift);
        }
        datums.push_back(std::move(datum));
    });
}

// Maps each grid file name to the EPSG datum codes of the systems its transformations start from.
// One grid may serve several datums, and the set drops repeats. The map is empty when the database
// does not open.
std::map<std::string, std::set<long long>> ShiftGridDatums()
{
    std::map<std::string, std::set<long long>> datums;
    ProjDatabase db;
    if (!db.IsOpen()) return datums;
    db.ForEachRow("SELECT t.grid_name, a.proj_grid_name, a.old_proj_grid_name, g.datum_code "
                  "FROM grid_transformation t "
                  "JOIN geodetic_crs g ON g.auth_name = t.source_crs_auth_name AND g.code = t.source_crs_code "
                  "LEFT JOIN grid_alternatives a ON a.original_grid_name = t.grid_name "
                  "WHERE t.auth_name = 'EPSG' AND t.deprecated = 0 AND g.auth_name = 'EPSG' "
                  "AND g.datum_auth_name = 'EPSG'",
                  [&](const ProjDatabase::Row& row) {
                      // The first three columns are the original name, the current PROJ name and
                      // the older PROJ name, so a grid is found under any of them. The last two
                      // are null when the left join finds no alternative.
                      for (int column = 0; column < 3; ++column)
                          if (!row.IsNull(column) && !row.Text(column).empty())
                              datums[row.Text(column)].insert(row.Int(3));
                  });
    return datums;
}

namespace {

// EPSG conversion methods and the projection methods of the table that do
// the same.
struct EpsgMethod {
    long long epsg;
    int method;
};
// The IN list of kProjectedQuery names the same codes. A new method has to go into both: in the
// table alone its rows never arrive, in the query alone MethodOf rejects them.
const EpsgMethod kEpsgMethods[] = {
    {9807, PROJ_METHOD_TRANSVERSE_MERCATOR},  // UTM zones by their conversion codes
    {9802, PROJ_METHOD_LAMBERT_CONFORMAL_CONIC},
    {9801, PROJ_METHOD_LAMBERT_CONFORMAL_CONIC_1SP},
    {9822, PROJ_METHOD_ALBERS},
    {9806, PROJ_METHOD_CASSINI},
    {9829, PROJ_METHOD_POLAR_STEREOGRAPHIC},  // variant B: by its standard parallel
    {9810, PROJ_METHOD_STEREOGRAPHIC},        // variant A: polar origin and scale factor
    {9809, PROJ_METHOD_OBLIQUE_STEREOGRAPHIC},
    {9820, PROJ_METHOD_LAMBERT_AZIMUTHAL},
    {9818, PROJ_METHOD_POLYCONIC},
    {9805, PROJ_METHOD_MERCATOR},  // variant B: by its standard parallel
    {9804, PROJ_METHOD_MERCATOR},  // variant A: the scale factor gives the parallel
    {9835, PROJ_METHOD_CYLINDRICAL_EQUAL_AREA},
    {1028, PROJ_METHOD_EQUIRECTANGULAR},
    {1024, PROJ_METHOD_PSEUDO_MERCATOR},
    {9840, PROJ_METHOD_ORTHOGRAPHIC},
    {1125, PROJ_METHOD_AZIMUTHAL_EQUIDISTANT},
    {1119, PROJ_METHOD_EQUIDISTANT_CONIC},
};

int MethodOf(long long epsg)
{
    for (const EpsgMethod& m : kEpsgMethods)
        if (m.epsg == epsg) return m.method;
    return PROJ_METHOD_NONE;
}

// Tells ProjectionOfConversion how to convert a parameter's value: angles to degrees, lengths to
// the projection's unit, scales to a plain ratio.
enum ParamKind { ANGLE, LENGTH, SCALE };

// The table's parameter of an EPSG parameter in a method; 0 for one it lacks.
int ParameterOf(long long epsgParam, int method, ParamKind& kind)
{
    kind = ANGLE;
    switch (epsgParam) {
    case 8801:
    case 8821: return PROJ_PARAM_LATITUDE_OF_ORIGIN;
    case 8802:
    case 8822:
    case 8833: return PROJ_PARAM_CENTRAL_MERIDIAN;
    // The same EPSG parameter serves methods with one and with two parallels, so the method's own
    // parameter list decides which identifier is returned.
    case 8823: {
        // The first of two parallels, or the one standard parallel.
        for (int i = 0; i < ProjectionDef::NumParameters(method); ++i)
            if (ProjectionDef::EnumParameter(method, i) == PROJ_PARAM_STANDARD_PARALLEL_1)
                return PROJ_PARAM_STANDARD_PARALLEL_1;
        return PROJ_PARAM_STANDARD_PARALLEL;
    }
    case 8824: return PROJ_PARAM_STANDARD_PARALLEL_2;
    case 8832: return PROJ_PARAM_STANDARD_PARALLEL;
    case 8805: kind = SCALE; return PROJ_PARAM_SCALE_FACTOR;
    case 8806:
    case 8826: kind = LENGTH; return PROJ_PARAM_FALSE_EASTING;
    case 8807:
    case 8827: kind = LENGTH; return PROJ_PARAM_FALSE_NORTHING;
    default: return 0;
    }
}

bool MethodHas(int method, int id)
{
    for (int i = 0; i < ProjectionDef::NumParameters(method); ++i)
        if (ProjectionDef::EnumParameter(method, i) == id) return true;
    return false;
}

// The projection of an EPSG conversion row (columns from `first`: the
// conversion code, the method, then code, value and unit of seven
// parameters) in a unit of `metresPerUnit` metres; false when the table
// cannot express it.
bool ProjectionOfConversion(const ProjDatabase& db, const ProjDatabase::Row& row, int first, double metresPerUnit,
                            const EllipsoidDef& ellipsoid, ProjectionDef& out)
{
    // On a false return, out may already have its method and some parameters set, so the caller
    // must discard it.
    const long long conversion = row.Int(first);
    const long long epsgMethod = row.Int(first + 1);
    int method = MethodOf(epsgMethod);
    if (method == PROJ_METHOD_NONE) return false;
    // The UTM zones are conversions of their own.
    const bool utmNorth = conversion >= 16001 && conversion <= 16060;
    const bool utmSouth = conversion >= 16101 && conversion <= 16160;
    // The zone is the last two digits of the conversion code: 16031 is zone 31 north and 16131
    // zone 31 south. The remaining columns are not read, since zone and hemisphere fix the other
    // parameters of UTM.
    if (epsgMethod == 9807 && (utmNorth || utmSouth)) {
        out.SetMethod(PROJ_METHOD_UTM);
        out.SetParameter(PROJ_PARAM_UTM_ZONE, static_cast<double>(conversion % 100));
        out.SetParameter(PROJ_PARAM_SOUTH, utmSouth ? 1.0 : 0.0);
        out.SetParameter(PROJ_PARAM_UNITS_PER_METER, KnownDivider(metresPerUnit));
        return true;
    }
    out.SetMethod(method);
    const double perMetre = KnownDivider(metresPerUnit);
    out.SetParameter(PROJ_PARAM_UNITS_PER_METER, perMetre);
    std::map<int, double> values;
    for (int p = 0; p < 7; ++p) {
        // Each parameter takes three columns: code, value, unit. With first = 5 the seven groups
        // start at columns 7, 10 and so on up to 25; an unused slot has a null code and is
        // skipped.
        const int col = first + 2 + 3 * p;
        if (row.IsNull(col)) continue;
        ParamKind kind;
        const int id = ParameterOf(row.Int(col), method, kind);
        const int uom = static_cast<int>(row.Int(col + 2));
        double v = row.Double(col + 1);
        switch (kind) {
        case ANGLE: v = db.ToDegrees(uom, v); break;
        // Lengths go to metres and then to the projection's unit: a false easting of 500000 m in a
        // kilometre grid, where perMetre is 0.001, becomes 500.
        case LENGTH: v = db.ToBase(uom, v) * perMetre; break;
        case SCALE: v = db.ToBase(uom, v); break;
        }
        // A parameter the table lacks fails the whole conversion, because leaving it out would
        // give a system with wrong coordinates under a valid code.
        if (id == 0 || !std::isfinite(v)) return false;
        values[id] = v;
    }
    if (epsgMethod == 9804) {
        // Mercator (variant A) on the equator: the scale factor k is that
        // of the parallel whose sin^2 is (1 - k^2) / (1 - k^2 e^2).
        const auto k = values.find(PROJ_PARAM_SCALE_FACTOR);
        const double k0 = k == values.end() ? 1.0 : k->second;
        // Indexing the map inserts 0 for a latitude the row did not give, which then counts as the
        // equator. A scale above 1 is refused because the square root below would be taken of a
        // negative number.
        if (values[PROJ_PARAM_LATITUDE_OF_ORIGIN] != 0.0 || !(k0 > 0.0 && k0 <= 1.0)) return false;
        const double f = ellipsoid.GetFlattening(), e2 = f * (2.0 - f);
        // A scale of 1 gives parallel 0. A scale of 0.997 with e2 = 0.006674 gives sin^2 =
        // 0.005991 / 0.993366 = 0.006031, so a parallel of about 4.45 degrees.
        values[PROJ_PARAM_STANDARD_PARALLEL] = std::asin(std::sqrt((1.0 - k0 * k0) / (1.0 - k0 * k0 * e2))) * 180.0 /
                                               3.14159265358979323846;
        // The parallel now stands for both values, so they are removed before the loop below
        // passes the map on to the projection.
        values.erase(PROJ_PARAM_SCALE_FACTOR);
        values.erase(PROJ_PARAM_LATITUDE_OF_ORIGIN);
    }
    if (epsgMethod == 9829) {
        // Variant B: the pole of the standard parallel's hemisphere.
        const double sp = values[PROJ_PARAM_STANDARD_PARALLEL];
        values[PROJ_PARAM_LATITUDE_OF_ORIGIN] = sp < 0.0 ? -90.0 : 90.0;
    }
    if (epsgMethod == 9810) {
        const double lat = values[PROJ_PARAM_LATITUDE_OF_ORIGIN];
        // Only an origin exactly at a pole is taken. A row without a latitude reads as 0 here and
        // is refused.
        if (std::fabs(lat) != 90.0) return false;
    }
    for (const auto& [id, v] : values) {
        // A value the method has no place for may only be its neutral 0.
        if (!MethodHas(method, id)) {
            if (v != 0.0) return false;
            continue;
        }
        out.SetParameter(id, v);
    }
    return true;
}

// ProjectionOfConversion reads from column 5 on, so the columns and their order are fixed. The
// region comes from a subselect with LIMIT 1 instead of a join, so that a system with several
// areas of use still gives a single row.
const char* const kProjectedQuery =
    "SELECT p.code, p.name, g.datum_code, p.coordinate_system_code, "
    "(SELECT x.name FROM usage u JOIN extent x ON x.auth_name = u.extent_auth_name AND x.code = u.extent_code "
    " WHERE u.object_table_name = 'projected_crs' AND u.object_auth_name = p.auth_name AND u.object_code = p.code "
    " LIMIT 1), "
    "c.code, c.method_code, "
    "c.param1_code, c.param1_value, c.param1_uom_code, c.param2_code, c.param2_value, c.param2_uom_code, "
    "c.param3_code, c.param3_value, c.param3_uom_code, c.param4_code, c.param4_value, c.param4_uom_code, "
    "c.param5_code, c.param5_value, c.param5_uom_code, c.param6_code, c.param6_value, c.param6_uom_code, "
    "c.param7_code, c.param7_value, c.param7_uom_code "
    "FROM projected_crs p "
    "JOIN geodetic_crs g ON g.auth_name = p.geodetic_crs_auth_name AND g.code = p.geodetic_crs_code "
    "JOIN conversion_table c ON c.auth_name = p.conversion_auth_name AND c.code = p.conversion_code "
    "WHERE p.auth_name = 'EPSG' AND p.deprecated = 0 AND p.coordinate_system_auth_name = 'EPSG' "
    "AND g.auth_name = 'EPSG' AND g.type = 'geographic 2D' "
    "AND g.datum_auth_name = 'EPSG' AND c.auth_name = 'EPSG' AND c.method_auth_name = 'EPSG' "
    "AND c.method_code IN (9807, 9802, 9801, 9822, 9806, 9829, 9810, 9809, 9820, 9818, 9805, 9804, 9835, 1028, "
    "1024, 9840, 1125, 1119) "
    "ORDER BY p.code";

// The EPSG coordinate systems of two axes, easting and northing in either
// order and in one linear unit (the axes of a polar grid run along
// meridians, "North along 90°E"), with the metres of their unit.
std::unordered_map<long long, double> EastingNorthingSystems(const ProjDatabase& db)
{
    struct Axes {
        std::string orientation[2];
        // The two defaults differ, so a system with an axis missing can never pass the test for
        // equal units.
        long long uom[2] = {-1, -2};
        int count = 0;
    };
    std::unordered_map<long long, Axes> all;
    db.ForEachRow("SELECT coordinate_system_code, coordinate_system_order, orientation, uom_code FROM axis "
                  "WHERE coordinate_system_auth_name = 'EPSG' AND uom_code IS NOT NULL",
                  [&](const ProjDatabase::Row& row) {
                      Axes& a = all[row.Int(0)];
                      // Counting comes before the order check, so a third axis, though not stored,
                      // still raises the count and excludes the system.
                      ++a.count;
                      const long long order = row.Int(1);
                      if (order < 1 || order > 2) return;
                      a.orientation[order - 1] = row.Text(2);
                      a.uom[order - 1] = row.Int(3);
                  });
    std::unordered_map<long long, double> planes;
    for (const auto& [code, a] : all) {
        const std::string &o1 = a.orientation[0], &o2 = a.orientation[1];
        const bool eastNorth = (o1 == "east" && o2 == "north") || (o1 == "north" && o2 == "east");
        const bool polar = o1.find(" along ") != std::string::npos && o2.find(" along ") != std::string::npos;
        const double metres = db.ToBase(static_cast<int>(a.uom[0]), 1.0);
        // A positive metre value is required because it is later divided by in KnownDivider.
        if (a.count == 2 && (eastNorth || polar) && a.uom[0] == a.uom[1] && metres > 0.0) planes.emplace(code, metres);
    }
    return planes;
}

// Datum details are not selected here: AddDatabaseSystems takes them from the datum list by token.
// The subselect again keeps one row per system.
const char* const kGeographicRegionQuery =
    "SELECT g.code, g.name, g.datum_code, "
    "(SELECT x.name FROM usage u JOIN extent x ON x.auth_name = u.extent_auth_name AND x.code = u.extent_code "
    " WHERE u.object_table_name = 'geodetic_crs' AND u.object_auth_name = g.auth_name AND u.object_code = g.code "
    " LIMIT 1) "
    "FROM geodetic_crs g "
    "WHERE g.auth_name = 'EPSG' AND g.type = 'geographic 2D' AND g.deprecated = 0 AND g.datum_auth_name = 'EPSG' "
    "ORDER BY g.code";

}  // namespace

// Appends the geographic systems first, then the projected ones. A system whose datum is not in
// the given list is skipped, so what gets added depends on what that list holds at the time of the
// call.
void AddDatabaseSystems(std::vector<std::unique_ptr<CSDef>>& systems, const GCSKnownDatumsList& datums)
{
    ProjDatabase db;
    if (!db.IsOpen()) return;
    std::set<unsigned> have;
    for (const auto& cs : systems)
        if (cs->Type() == CS_TYPE_GCS) have.insert(static_cast<const GCSDef&>(*cs).GetPOSC());
    std::unordered_map<std::string, int> datumIndex;
    for (int i = 0; i < datums.GetCount(); ++i) datumIndex.emplace(datums.EnumToken(i), i);
    auto datumOf = [&](long long epsgDatum) -> const DatumDef* {
        const auto it = datumIndex.find(DatumToken(epsgDatum));
        return it == datumIndex.end() ? nullptr : datums.Get(it->second);
    };
    // Also true for codes that do not fit the unsigned value SetPOSC takes, so a single test
    // covers both duplicates and codes that would be truncated.
    auto known = [&](long long code) { return code <= 0 || code > 0xFFFFFFFFll || have.count(static_cast<unsigned>(code)); };

    const auto planes = EastingNorthingSystems(db);
    const shr::GString latLonType = ProjectionDef::MethodToName(PROJ_METHOD_LATLONG);
    std::set<std::string> geographicTokens;
    db.ForEachRow(kGeographicRegionQuery, [&](const ProjDatabase::Row& row) {
        const DatumDef* datum = datumOf(row.Int(2));
        if (!datum) return;
        // The token is claimed before the check for known systems. If the first system of a datum
        // is already in the list, later ones of that datum get no GEOGCS_ token, which keeps these
        // tokens at one per datum within this loop.
        const bool first = geographicTokens.insert(datum->GetToken()).second;
        if (known(row.Int(0))) return;
        auto geographic = std::make_unique<GCSDef>();
        geographic->SetDatum(*datum);
        if (first) geographic->SetToken("GEOGCS_" + datum->GetToken());
        geographic->SetPOSC(static_cast<unsigned>(row.Int(0)));
        ProjectionDef latLon(PROJ_METHOD_LATLONG);
        latLon.SetEllipsoid(datum->GetEllipsoid().GetToken());
        geographic->SetProjection(&latLon);
        // The name is a path of category, region, datum, method and system. An extent named "UK -
        // Great Britain" puts the system under "UK".
        geographic->SetName(shr::GString(u"Geographic Systems|") + Region(row.Text(3)) + u"|" + datum->GetName() + u"|" +
                            latLonType + u"|" + PathPiece(row.Text(1)));
        systems.push_back(std::move(geographic));
    });

    db.ForEachRow(kProjectedQuery, [&](const ProjDatabase::Row& row) {
        if (known(row.Int(0))) return;
        const DatumDef* datum = datumOf(row.Int(2));
        if (!datum) return;
        // Systems whose axes are not a plain easting and northing pair in one unit are left out;
        // for the others this gives the metres per unit needed to scale false eastings and
        // northings.
        const auto axes = planes.find(row.Int(3));
        if (axes == planes.end()) return;
        const double metres = axes->second;
        ProjectionDef projection;
        projection.SetEllipsoid(datum->GetEllipsoid().GetToken());
        if (!ProjectionOfConversion(db, row, 5, metres, datum->GetEllipsoid(), projection)) return;
        const int method = projection.GetMethod();
        auto system = std::make_unique<GCSDef>();
        system->SetDatum(*datum);
        system->SetProjection(&projection);
        system->SetPOSC(static_cast<unsigned>(row.Int(0)));
        // UTM systems share one group whatever their region. This applies only where the
        // conversion is one of the numbered zones; other transverse Mercator systems are filed by
        // region.
        const shr::GString group = method == PROJ_METHOD_UTM ? shr::GString(u"UTM") : Region(row.Text(4));
        system->SetName(shr::GString(u"Projected Systems|") + group + u"|" + datum->GetName() + u"|" +
                        ProjectionDef::MethodToName(method) + u"|" + PathPiece(row.Text(1)));
        systems.push_back(std::move(system));
    });
}

}  // namespace gcs::detail
