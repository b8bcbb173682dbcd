/*
 * Models datums, the list of known datums, and coordinate systems that join a datum with an
 * optional projection and warp. PROJ text is built in layers: GCSDef::ProjString takes the
 * projection's operation and appends DatumDef::ProjTerms, which in turn begins with the
 * ellipsoid's terms. CheckParameters guards that path, as a datum it refuses yields no terms.
 * Datum parameters are addressed by id, and the method decides which ids apply. The known list is
 * filled once, at the first call of Instance, and is read-only from then on.
 */
#include <crskernel/GCSDef.h>

#include "DatabaseLists.h"
#include "ProjText.h"

#include <proj.h>

#include <charconv>
#include <cmath>
#include <vector>

namespace gcs {

namespace {

using detail::Number;

// A method's number is its index here, so the order must follow the DATUM_METHOD constants.
const char16_t* const kMethodNames[] = {u"None", u"Geocentric Translation", u"Position Vector (7 Parameter)",
                                        u"Coordinate Frame Rotation (7 Parameter)"};
// Targets and datum types are numbered from 1, one above their index in these tables: "WGS 84" is
// target 1 and "No Conversion" is target 5.
const char16_t* const kTargetNames[] = {u"WGS 84", u"NAD83", u"ETRS89", u"GDA94", u"No Conversion"};
const char16_t* const kTypeNames[] = {u"Geodetic",   u"Regional", u"Local",       u"Global",
                                      u"Satellite", u"Historic", u"Engineering", u"Other"};

// N is deduced from the table, so the loop follows its length. The match is exact, and -1 means no
// match.
template <std::size_t N>
int NameIndex(const char16_t* const (&names)[N], const shr::GString& name)
{
    for (std::size_t i = 0; i < N; ++i)
        if (name == names[i]) return static_cast<int>(i);
    return -1;
}

// Ties a parameter id to its display name and data type. Rows are found by id, so their order is
// free; the order callers enumerate comes from DatumParameters.
struct DatumParamInfo {
    int id;
    const char16_t* name;
    int dataType;
};

const DatumParamInfo kDatumParams[] = {
    {DATUM_PARAM_METHOD, u"Method", PARAM_TYPE_INTEGER},
    {DATUM_PARAM_TARGET, u"Conversion Target", PARAM_TYPE_INTEGER},
    {DATUM_PARAM_ELLIPSOID, u"Ellipsoid", PARAM_TYPE_ELLIPSOID},
    {DATUM_PARAM_PRIME_MERIDIAN, u"Prime Meridian", PARAM_TYPE_DOUBLE},
    {DATUM_PARAM_DX, u"Delta X (m)", PARAM_TYPE_DOUBLE},
    {DATUM_PARAM_DY, u"Delta Y (m)", PARAM_TYPE_DOUBLE},
    {DATUM_PARAM_DZ, u"Delta Z (m)", PARAM_TYPE_DOUBLE},
    {DATUM_PARAM_RX, u"Rotation X (arc seconds)", PARAM_TYPE_DOUBLE},
    {DATUM_PARAM_RY, u"Rotation Y (arc seconds)", PARAM_TYPE_DOUBLE},
    {DATUM_PARAM_RZ, u"Rotation Z (arc seconds)", PARAM_TYPE_DOUBLE},
    {DATUM_PARAM_SCALE, u"Scale (ppm)", PARAM_TYPE_DOUBLE},
    {DATUM_PARAM_TYPE, u"Datum Type", PARAM_TYPE_INTEGER},
};

const DatumParamInfo* FindDatumParam(int id)
{
    for (const auto& p : kDatumParams)
        if (p.id == id) return &p;
    return nullptr;
}

// The parameters of each datum method, in order.
std::vector<int> DatumParameters(int method)
{
    // The tests below build on the order of the method constants, each step adding to the one
    // before. No method gives 5 ids, a geocentric translation 8, and either seven-parameter method
    // 12.
    std::vector<int> ids{DATUM_PARAM_METHOD, DATUM_PARAM_TARGET, DATUM_PARAM_ELLIPSOID, DATUM_PARAM_PRIME_MERIDIAN};
    if (method >= DATUM_METHOD_GEOCENTRIC_TRANSLATION) ids.insert(ids.end(), {DATUM_PARAM_DX, DATUM_PARAM_DY, DATUM_PARAM_DZ});
    if (method >= DATUM_METHOD_SEVEN_PARAMETER)
        ids.insert(ids.end(), {DATUM_PARAM_RX, DATUM_PARAM_RY, DATUM_PARAM_RZ, DATUM_PARAM_SCALE});
    ids.push_back(DATUM_PARAM_TYPE);
    return ids;
}

bool IsDatumMethod(int method)
{
    return method >= DATUM_METHOD_NONE && method <= DATUM_METHOD_COORDINATE_FRAME;
}

}  // namespace

// ------------------------------------------------------------ DatumDef

DatumDef::DatumDef(const shr::GString& name, const std::string& ellipsoidToken, const std::array<double, 7>& toWgs84,
                   int method)
    : m_name(name), m_method(method), m_shift(toWgs84)
{
    // An unknown token gives index -1, for which Get returns null, so m_ellipsoid then keeps its
    // default.
    const GCSKnownEllipsoidsList& list = GCSKnownEllipsoidsList::Instance();
    if (const EllipsoidDef* e = list.Get(list.FindByToken(ellipsoidToken))) m_ellipsoid = *e;
}

shr::GString DatumDef::MethodToName(int method)
{
    return IsDatumMethod(method) ? shr::GString(kMethodNames[method]) : shr::GString();
}

int DatumDef::NameToMethod(const shr::GString& name)
{
    return NameIndex(kMethodNames, name);
}

shr::GString DatumDef::TargetToName(int target)
{
    return target >= 1 && target <= kDatumTargetCount ? shr::GString(kTargetNames[target - 1]) : shr::GString();
}

int DatumDef::NameToTarget(const shr::GString& name)
{
    const int i = NameIndex(kTargetNames, name);
    // The failure value must be passed through as it is, since -1 + 1 would give 0 instead of the
    // documented-by-use -1.
    return i < 0 ? -1 : i + 1;
}

shr::GString DatumDef::MRETypeToName(int type)
{
    return type >= 1 && type <= kDatumTypeCount ? shr::GString(kTypeNames[type - 1]) : shr::GString();
}

int DatumDef::NameToMREType(const shr::GString& name)
{
    const int i = NameIndex(kTypeNames, name);
    return i < 0 ? -1 : i + 1;
}

int DatumDef::NumParameters(int method)
{
    return IsDatumMethod(method) ? static_cast<int>(DatumParameters(method).size()) : 0;
}

int DatumDef::EnumParameter(int method, int index)
{
    // 0 stands for no parameter, both for an unknown method and for an index past the end.
    if (!IsDatumMethod(method)) return 0;
    const std::vector<int> ids = DatumParameters(method);
    return index >= 0 && index < static_cast<int>(ids.size()) ? ids[static_cast<std::size_t>(index)] : 0;
}

shr::GString DatumDef::ParameterName(int id)
{
    const DatumParamInfo* p = FindDatumParam(id);
    return p ? shr::GString(p->name) : shr::GString();
}

int DatumDef::ParameterDataType(int id)
{
    const DatumParamInfo* p = FindDatumParam(id);
    return p ? p->dataType : 0;
}

double DatumDef::GetParameter(int id) const
{
    switch (id) {
    case DATUM_PARAM_METHOD: return m_method;
    case DATUM_PARAM_TARGET: return m_target;
    case DATUM_PARAM_PRIME_MERIDIAN: return m_primeMeridian;
    case DATUM_PARAM_TYPE: return m_type;
    default:
        // The shift ids must be consecutive and in the order of m_shift: three translations, three
        // rotations, then the scale. SetParameter and CheckParameters count on the same layout.
        if (id >= DATUM_PARAM_DX && id <= DATUM_PARAM_SCALE) return m_shift[static_cast<std::size_t>(id - DATUM_PARAM_DX)];
        return 0.0;
    }
}

void DatumDef::SetParameter(int id, double value)
{
    // Whole-number parameters keep a value they cannot hold as it is, out
    // of range, so that CheckParameters refuses it.
    auto whole = [](double v) { return std::isfinite(v) && std::fabs(v) < 1e6 ? static_cast<int>(v) : -1; };
    switch (id) {
    // Fractions are cut off, so 2.9 is stored as 2. NaN, an infinity or a magnitude of 1e6 and
    // above is stored as -1, which also avoids an undefined conversion to int.
    case DATUM_PARAM_METHOD: m_method = whole(value); break;
    case DATUM_PARAM_TARGET: m_target = whole(value); break;
    case DATUM_PARAM_PRIME_MERIDIAN: m_primeMeridian = value; break;
    case DATUM_PARAM_TYPE: m_type = whole(value); break;
    default:
        if (id >= DATUM_PARAM_DX && id <= DATUM_PARAM_SCALE) m_shift[static_cast<std::size_t>(id - DATUM_PARAM_DX)] = value;
        break;
    }
}

// Returns the id of the first parameter that fails, or 0 when all pass, and writes the message
// only on failure.
int DatumDef::CheckParameters(shr::GString& message) const
{
    if (m_ellipsoid.IsEmpty()) {
        message = u"The datum has no ellipsoid.";
        return DATUM_PARAM_ELLIPSOID;
    }
    if (m_ellipsoid.CheckParameters(message) != 0) return DATUM_PARAM_ELLIPSOID;
    if (!IsDatumMethod(m_method)) {
        message.Format(u"Unknown datum method %d.", m_method);
        return DATUM_PARAM_METHOD;
    }
    // The name look-up doubles as the range test: a number outside the table has an empty name.
    // The datum type below is tested the same way.
    if (TargetToName(m_target).IsEmpty()) {
        message.Format(u"Unknown datum conversion target %d.", m_target);
        return DATUM_PARAM_TARGET;
    }
    if (MRETypeToName(m_type).IsEmpty()) {
        message.Format(u"Unknown datum type %d.", m_type);
        return DATUM_PARAM_TYPE;
    }
    // Written as a negation so that NaN is refused too.
    if (!(m_primeMeridian >= -180.0 && m_primeMeridian <= 180.0)) {
        message = u"The prime meridian must lie between -180 and 180 degrees.";
        return DATUM_PARAM_PRIME_MERIDIAN;
    }
    for (std::size_t i = 0; i < m_shift.size(); ++i)
        if (!std::isfinite(m_shift[i])) {
            message = u"A datum shift value is not a finite number.";
            // The index is turned back into a parameter id, so a bad second value is reported as
            // DATUM_PARAM_DY.
            return DATUM_PARAM_DX + static_cast<int>(i);
        }
    return 0;
}

// Tells a shift that was never given from one that is zero. With no method, a datum on the WGS 84
// or GRS 1980 figure counts as unshifted, while one on International 1924 has an unknown shift,
// and ProjTerms then leaves out +towgs84.
bool DatumDef::ShiftUnknown() const
{
    if (m_method != DATUM_METHOD_NONE) return false;
    const GCSKnownEllipsoidsList& known = GCSKnownEllipsoidsList::Instance();
    // Both figures need their own test, because their flattenings differ by more than the 1e-12
    // allowed below.
    for (const char* token : {"WGS84", "GRS80"}) {
        const EllipsoidDef* e = known.Get(known.FindByToken(token));
        if (e && std::fabs(e->GetMajorRadius() - m_ellipsoid.GetMajorRadius()) <= 1e-3 &&
            std::fabs(e->GetFlattening() - m_ellipsoid.GetFlattening()) <= 1e-12)
            return false;
    }
    return true;
}

std::string DatumDef::ProjTerms() const
{
    shr::GString reason;
    if (CheckParameters(reason) != 0) return std::string();
    std::string s = m_ellipsoid.ProjTerms();
    if (!ShiftUnknown()) {
        // PROJ accepts either three or seven values. No method also takes the short form, as three
        // zeros.
        const std::size_t used = m_method >= DATUM_METHOD_SEVEN_PARAMETER ? 7 : 3;
        s += " +towgs84=";
        for (std::size_t i = 0; i < used; ++i) {
            // Values stored in m_shift are ignored when there is no method. For a coordinate
            // frame, a Z rotation of 0.5 goes out as -0.5, while translations and scale keep their
            // sign.
            double v = m_method == DATUM_METHOD_NONE ? 0.0 : m_shift[i];
            // PROJ takes position-vector rotations; a coordinate frame turns the other way.
            if (m_method == DATUM_METHOD_COORDINATE_FRAME && i >= 3 && i < 6) v = -v;
            s += (i ? "," : "") + Number(v);
        }
    }
    if (m_primeMeridian != 0.0) s += " +pm=" + Number(m_primeMeridian);
    return s;
}

// ------------------------------------------------------------ GCSKnownDatumsList

GCSKnownDatumsList::GCSKnownDatumsList()
{
    // WGS 84 must stay first, because FindSpecial returns index 0 for it.
    m_datums = {
        DatumDef(u"WGS 84", "WGS84", {0, 0, 0, 0, 0, 0, 0}),
        DatumDef(u"NAD83", "GRS80", {0, 0, 0, 0, 0, 0, 0}),
        DatumDef(u"NAD27", "clrk66", {-8, 160, 176, 0, 0, 0, 0}),
        DatumDef(u"ED50", "intl", {-87, -98, -121, 0, 0, 0, 0}),
    };
    // Matched to the datums above by position, so a datum added there needs its token here, or the
    // loop would read past this array. The loop runs before the database datums are appended and
    // so touches only the library's own.
    const char* tokens[] = {"DATUM_WGS84", "DATUM_NAD83", "DATUM_NAD27", "DATUM_ED50"};
    for (std::size_t i = 0; i < m_datums.size(); ++i) m_datums[i].SetToken(tokens[i]);
    detail::AddDatabaseDatums(m_datums);
    m_gridDatums = detail::ShiftGridDatums();
}

const GCSKnownDatumsList& GCSKnownDatumsList::Instance()
{
    static const GCSKnownDatumsList list;
    return list;
}

const DatumDef* GCSKnownDatumsList::Get(int index) const
{
    return index >= 0 && index < GetCount() ? &m_datums[static_cast<std::size_t>(index)] : nullptr;
}

int GCSKnownDatumsList::FindSpecial(int special, int variant) const
{
    // WGS 84 in variant 0 is the one special datum answered; other requests give
    // GCS_DATUM_UNKNOWN.
    if (special == DATUM_SPECIAL_WGS84 && variant == 0) return 0;
    return GCS_DATUM_UNKNOWN;
}

int GCSKnownDatumsList::FindByName(const shr::GString& name) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (m_datums[static_cast<std::size_t>(i)].GetName() == name) return i;
    return GCS_DATUM_UNKNOWN;
}

int GCSKnownDatumsList::FindByToken(const std::string& token) const
{
    if (token.empty()) return GCS_DATUM_UNKNOWN;
    for (int i = 0; i < GetCount(); ++i)
        if (m_datums[static_cast<std::size_t>(i)].GetToken() == token) return i;
    return GCS_DATUM_UNKNOWN;
}

int GCSKnownDatumsList::FindByEpsgCode(long long code) const
{
    // The code is first put in the list's token form, so the library's own datums are found by
    // EPSG code as well.
    return code > 0 ? FindByToken(detail::DatumToken(code)) : GCS_DATUM_UNKNOWN;
}

int GCSKnownDatumsList::FindByShiftGrids(const std::vector<std::string>& grids) const
{
    // Holds the datums shared by all grids recognized so far. The flag below tells "no grid seen
    // yet" from "nothing in common", as both leave the set empty.
    std::set<long long> common;
    bool any = false;
    for (const std::string& given : grids) {
        std::string name = given;
        // PROJ marks a grid that may be absent with a leading "@". An unrecognized grid is skipped
        // if so marked; otherwise the whole search fails.
        const bool optional = !name.empty() && name.front() == '@';
        if (optional) name.erase(0, 1);
        // Grids are keyed by bare file name, so "@/grids/conus.las" is looked up as "conus.las".
        const std::size_t slash = name.find_last_of("/\\");
        if (slash != std::string::npos) name.erase(0, slash + 1);
        const auto found = m_gridDatums.find(name);
        if (found == m_gridDatums.end()) {
            if (optional) continue;
            return GCS_DATUM_UNKNOWN;
        }
        if (!any) {
            common = found->second;
        } else {
            std::set<long long> both;
            for (long long code : common)
                if (found->second.count(code)) both.insert(code);
            common = std::move(both);
        }
        any = true;
    }
    // Only a single remaining datum is an answer: grids for {A, B} and {B, C} leave B, while {A,
    // B} alone stays ambiguous and gives GCS_DATUM_UNKNOWN.
    return any && common.size() == 1 ? FindByEpsgCode(*common.begin()) : GCS_DATUM_UNKNOWN;
}

shr::GString GCSKnownDatumsList::EnumName(int index) const
{
    const DatumDef* d = Get(index);
    return d ? d->GetName() : shr::GString();
}

std::string GCSKnownDatumsList::EnumToken(int index) const
{
    const DatumDef* d = Get(index);
    return d ? d->GetToken() : std::string();
}

// ------------------------------------------------------------ GCSDef

void GCSDef::SetProjection(const ProjectionDef* projection)
{
    // Stores a copy, so the caller keeps its own object; null removes the projection.
    if (projection) m_projection = *projection;
    else m_projection.reset();
}

bool GCSDef::HasProjection(bool allowNone, bool allowLocal) const
{
    if (!m_projection) return false;
    const int method = m_projection->GetMethod();
    // "None" and "Local" are stored like other projections, so the caller decides whether each
    // counts as having one.
    if (method == PROJ_METHOD_NONE) return allowNone;
    if (method == PROJ_METHOD_LOCAL) return allowLocal;
    return true;
}

void GCSDef::SetWarp(const WarpDef* warp)
{
    if (warp) m_warp = *warp;
    else m_warp.reset();
}

// Stops at the first difference, in the order name, datum, projection, warp, and reports that one.
// The message is optional and stays untouched when the systems agree.
bool GCSDef::Compare(const GCSDef& other, bool compareNames, shr::GString* message) const
{
    auto differ = [message](const char16_t* what) {
        if (message) *message = what;
        return false;
    };
    if (compareNames && GetName() != other.GetName()) return differ(u"The names differ.");
    if (!m_datum.CompareParameters(other.m_datum)) return differ(u"The datums differ.");
    // Presence is compared first, so both projections exist by the time they are dereferenced.
    if (m_projection.has_value() != other.m_projection.has_value() ||
        (m_projection && *m_projection != *other.m_projection))
        return differ(u"The projections differ.");
    if (m_warp.has_value() != other.m_warp.has_value() || (m_warp && *m_warp != *other.m_warp))
        return differ(u"The warps differ.");
    return true;
}

double GCSDef::GetLinearScale() const
{
    // Only a projected system has a unit scale of its own to report; the rest, including those
    // without a projection, give 1.
    return IsProjectedSystem() ? m_projection->GetParameter(PROJ_PARAM_UNITS_PER_METER) : 1.0;
}

// Depends on the numbering of the method constants: whatever lies above PROJ_METHOD_LOCAL counts
// as projected.
bool GCSDef::IsProjectedSystem() const { return m_projection && m_projection->GetMethod() > PROJ_METHOD_LOCAL; }

bool GCSDef::IsGeographicSystem() const { return m_projection && m_projection->GetMethod() == PROJ_METHOD_LATLONG; }

std::string GCSDef::ProjString() const
{
    // Systems without a projection, or with a "None" or "Local" one, have no PROJ equivalent here
    // and give an empty string.
    if (!IsProjectedSystem() && !IsGeographicSystem()) return std::string();
    std::string s = m_projection->ProjOperation();
    if (s.empty()) return s;
    // The datum's ellipsoid and shift take the place of the projection's own ellipsoid.
    const std::string datum = m_datum.ProjTerms();
    // Just one of the two is appended, so the string never names two ellipsoids. The projection's
    // own serves when the datum is refused by its check.
    return s + " " + (datum.empty() ? m_projection->EllipsoidTerms() : datum);
}

// ------------------------------------------------------------ UCSDef

void UCSDef::SetWarp(const WarpDef* warp)
{
    // Copies the warp as GCSDef::SetWarp does, and null clears it.
    if (warp) m_warp = *warp;
    else m_warp.reset();
}

}  // namespace gcs
