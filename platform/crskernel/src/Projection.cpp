/*
 * Turns a projection method, its parameters and an ellipsoid token into a PROJ definition, checks
 * it, and transforms points through it. Two tables, one of parameters and one of methods, drive
 * the enumeration, the defaults, the checks and the generated text. A definition gets its values
 * from SetMethod, is tested first against ranges and then by a trial build in PROJ, and is handed
 * to Projector::SetSystem, which repeats the check and keeps the built PROJ object. Points are
 * then converted in place, in degrees on the geographic side, and failures are marked in the
 * points themselves.
 */
#include <crskernel/Ellipsoid.h>
#include <crskernel/ProjContext.h>
#include <crskernel/Projection.h>

#include "ProjText.h"

#include <proj.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace gcs {

pj_ctx* ProjContext()
{
    // Created on the first call and kept for the rest of the process, so PROJ objects made in it
    // never outlive it. Logging is off here; SetSystem reads the reason for a failure from the
    // context's error number instead.
    static PJ_CONTEXT* ctx = [] {
        PJ_CONTEXT* c = proj_context_create();
        proj_log_level(c, PJ_LOG_NONE);
        return c;
    }();
    return ctx;
}

namespace {

struct ParamInfo {
    int id;
    const char16_t* name;
    double defaultValue;
    int dataType;
    const char* projKey;  // the PROJ key that a refusal names, null for none
};

// Looked up by id, so the order of rows is free. An id used in the method table must have a row
// here, because SetMethod and the failure messages use the result of FindParam without a null
// test.
const ParamInfo kParams[] = {
    {PROJ_PARAM_ELLIPSOID, u"Ellipsoid", 0.0, PARAM_TYPE_ELLIPSOID, nullptr},
    {PROJ_PARAM_UNITS_PER_METER, u"Units per Meter", 1.0, PARAM_TYPE_DOUBLE, "to_meter"},
    {PROJ_PARAM_FALSE_EASTING, u"False Easting", 0.0, PARAM_TYPE_DOUBLE, "x_0"},
    {PROJ_PARAM_FALSE_NORTHING, u"False Northing", 0.0, PARAM_TYPE_DOUBLE, "y_0"},
    {PROJ_PARAM_CENTRAL_MERIDIAN, u"Central Meridian", 0.0, PARAM_TYPE_DOUBLE, "lon_0"},
    {PROJ_PARAM_STANDARD_PARALLEL_1, u"Standard Parallel 1", 33.0, PARAM_TYPE_DOUBLE, "lat_1"},
    {PROJ_PARAM_STANDARD_PARALLEL_2, u"Standard Parallel 2", 45.0, PARAM_TYPE_DOUBLE, "lat_2"},
    {PROJ_PARAM_LATITUDE_OF_ORIGIN, u"Latitude of Origin", 0.0, PARAM_TYPE_DOUBLE, "lat_0"},
    {PROJ_PARAM_STANDARD_PARALLEL, u"Standard Parallel", 0.0, PARAM_TYPE_DOUBLE, "lat_ts"},
    {PROJ_PARAM_SCALE_FACTOR, u"Scale Factor", 1.0, PARAM_TYPE_DOUBLE, "k_0"},
    {PROJ_PARAM_UTM_ZONE, u"UTM Zone", 1.0, PARAM_TYPE_LONG, "zone"},
    {PROJ_PARAM_SOUTH, u"Southern Hemisphere", 0.0, PARAM_TYPE_BOOLEAN, "south"},
};

const ParamInfo* FindParam(int id)
{
    for (const auto& p : kParams)
        if (p.id == id) return &p;
    return nullptr;
}

struct MethodInfo {
    int method;
    const char16_t* name;
    unsigned flags;
    const char* projName;  // PROJ operation, null for no projection
    // The order counts: it sets the index seen by EnumParameter, which bad value is reported
    // first, and the order of terms in the PROJ text. The first entry is also blamed when a
    // refusal by PROJ names no known key.
    std::vector<int> params;
    std::vector<std::pair<int, double>> defaults;  // defaults of this method that differ from the parameter's own
};

constexpr unsigned kClip = ProjectionDef::FLAG_SUPPORTS_CLIPPING;
constexpr int FE = PROJ_PARAM_FALSE_EASTING, FN = PROJ_PARAM_FALSE_NORTHING, CM = PROJ_PARAM_CENTRAL_MERIDIAN,
              SP1 = PROJ_PARAM_STANDARD_PARALLEL_1, SP2 = PROJ_PARAM_STANDARD_PARALLEL_2,
              LO = PROJ_PARAM_LATITUDE_OF_ORIGIN, SP = PROJ_PARAM_STANDARD_PARALLEL, K = PROJ_PARAM_SCALE_FACTOR;

// Built once on first use and never changed, so pointers from FindMethod stay valid. Several
// methods share a PROJ operation and differ only in their parameters: both Lambert conformal
// conics use lcc, and both the polar and the general stereographic use stere.
const std::vector<MethodInfo>& Methods()
{
    static const std::vector<MethodInfo> methods = {
        {PROJ_METHOD_NONE, u"None", 0, nullptr, {}, {}},
        {PROJ_METHOD_LATLONG, u"Latitude/Longitude", 0, nullptr, {}, {}},
        {PROJ_METHOD_LOCAL, u"Local (not earth referenced)", 0, nullptr, {}, {}},
        {PROJ_METHOD_ALBERS, u"Albers Equal Area Conic", kClip, "aea", {SP1, SP2, LO, CM, FE, FN}, {}},
        {PROJ_METHOD_AZIMUTHAL_EQUIDISTANT, u"Azimuthal Equidistant", kClip, "aeqd", {LO, CM, FE, FN}, {}},
        {PROJ_METHOD_CASSINI, u"Cassini", kClip, "cass", {LO, CM, FE, FN}, {}},
        {PROJ_METHOD_CYLINDRICAL_EQUAL_AREA, u"Cylindrical Equal Area", kClip, "cea", {SP, CM, FE, FN}, {}},
        {PROJ_METHOD_ECKERT_IV, u"Eckert IV", kClip, "eck4", {CM, FE, FN}, {}},
        {PROJ_METHOD_ECKERT_VI, u"Eckert VI", kClip, "eck6", {CM, FE, FN}, {}},
        {PROJ_METHOD_EQUIRECTANGULAR, u"Equirectangular", kClip, "eqc", {FE, FN, CM, LO, SP}, {}},
        {PROJ_METHOD_GNOMONIC, u"Gnomonic", kClip, "gnom", {LO, CM, FE, FN}, {}},
        {PROJ_METHOD_LAMBERT_AZIMUTHAL, u"Lambert Azimuthal Equal Area", kClip, "laea", {LO, CM, FE, FN}, {}},
        {PROJ_METHOD_LAMBERT_CONFORMAL_CONIC, u"Lambert Conformal Conic", kClip, "lcc", {SP1, SP2, LO, CM, FE, FN}, {}},
        {PROJ_METHOD_MERCATOR, u"Mercator", kClip, "merc", {SP, CM, FE, FN}, {}},
        {PROJ_METHOD_MOLLWEIDE, u"Mollweide", kClip, "moll", {FE, FN, CM}, {}},
        {PROJ_METHOD_MILLER, u"Miller Cylindrical", kClip, "mill", {CM, FE, FN}, {}},
        {PROJ_METHOD_OBLIQUE_STEREOGRAPHIC, u"Oblique Stereographic", kClip, "sterea", {LO, CM, K, FE, FN}, {}},
        {PROJ_METHOD_POLAR_STEREOGRAPHIC, u"Polar Stereographic", kClip, "stere", {LO, SP, CM, FE, FN},
         {{LO, 90.0}, {SP, 90.0}}},
        {PROJ_METHOD_POLYCONIC, u"Polyconic", kClip, "poly", {LO, CM, FE, FN}, {}},
        {PROJ_METHOD_ORTHOGRAPHIC, u"Orthographic", kClip, "ortho", {FE, FN, CM, LO}, {}},
        {PROJ_METHOD_ROBINSON, u"Robinson", kClip, "robin", {CM, FE, FN}, {}},
        {PROJ_METHOD_SINUSOIDAL, u"Sinusoidal", kClip, "sinu", {CM, FE, FN}, {}},
        {PROJ_METHOD_STEREOGRAPHIC, u"Stereographic", kClip, "stere", {LO, CM, K, FE, FN}, {}},
        {PROJ_METHOD_EQUIDISTANT_CONIC, u"Equidistant Conic", kClip, "eqdc", {SP1, SP2, LO, CM, FE, FN}, {}},
        {PROJ_METHOD_VAN_DER_GRINTEN, u"Van der Grinten", kClip, "vandg", {CM, FE, FN}, {}},
        {PROJ_METHOD_TRANSVERSE_MERCATOR, u"Transverse Mercator", kClip, "tmerc", {FE, FN, CM, LO, K}, {}},
        {PROJ_METHOD_UTM, u"Universal Transverse Mercator", kClip, "utm",
         {PROJ_PARAM_UTM_ZONE, PROJ_PARAM_SOUTH}, {}},
        {PROJ_METHOD_PSEUDO_MERCATOR, u"Pseudo-Mercator", kClip, "webmerc", {FE, FN, CM}, {}},
        {PROJ_METHOD_LAMBERT_CONFORMAL_CONIC_1SP, u"Lambert Conformal Conic (1SP)", kClip, "lcc", {LO, CM, K, FE, FN},
         {{LO, 45.0}}},
    };
    return methods;
}

const MethodInfo* FindMethod(int method)
{
    for (const auto& m : Methods())
        if (m.method == method) return &m;
    return nullptr;
}

// The parameters of a method as enumerated: ellipsoid and unit first for a
// projected method, then its own.
std::vector<int> EnumeratedParameters(const MethodInfo& m)
{
    std::vector<int> ids;
    // Latitude/longitude gets an ellipsoid but no unit, and the other two unprojected methods get
    // neither. UTM enumerates four ids: ellipsoid, unit, zone and hemisphere.
    if (m.projName || m.method == PROJ_METHOD_LATLONG) ids.push_back(PROJ_PARAM_ELLIPSOID);
    if (m.projName) ids.push_back(PROJ_PARAM_UNITS_PER_METER);
    ids.insert(ids.end(), m.params.begin(), m.params.end());
    return ids;
}

using detail::Number;

// The known ellipsoid of a token, or null.
const EllipsoidDef* KnownEllipsoid(const std::string& token)
{
    const GCSKnownEllipsoidsList& list = GCSKnownEllipsoidsList::Instance();
    return list.Get(list.FindByToken(token));
}

// PROJ itself marks a failed coordinate with HUGE_VAL, so points marked here and by PROJ look
// alike.
const shr::Vec2d kUnplottable(HUGE_VAL, HUGE_VAL);

}  // namespace

// ------------------------------------------------------------ ProjectionDef

shr::GString ProjectionDef::MethodToName(int method)
{
    const MethodInfo* m = FindMethod(method);
    return m ? shr::GString(m->name) : shr::GString();
}

bool ProjectionDef::IsKnownMethod(int method)
{
    return FindMethod(method) != nullptr;
}

unsigned ProjectionDef::Flags(int method)
{
    const MethodInfo* m = FindMethod(method);
    return m ? m->flags : 0u;
}

void ProjectionDef::SetMethod(int method)
{
    m_method = method;
    // Values of the previous method are dropped, even those the new method also uses; the
    // ellipsoid token is kept. An unknown method is stored too, and CheckParameters refuses it
    // later.
    m_params.clear();
    // Set outside the table loop because the method rows do not list the unit, yet it is read for
    // unprojected methods as well.
    m_params[PROJ_PARAM_UNITS_PER_METER] = 1.0;
    if (const MethodInfo* m = FindMethod(method)) {
        for (int id : m->params) m_params[id] = FindParam(id)->defaultValue;
        // Must follow the general defaults, which it overwrites: the polar stereographic starts
        // with a latitude of origin of 90 instead of 0.
        for (const auto& [id, value] : m->defaults) m_params[id] = value;
    }
}

int ProjectionDef::NumParameters(int method)
{
    const MethodInfo* m = FindMethod(method);
    return m ? static_cast<int>(EnumeratedParameters(*m).size()) : 0;
}

int ProjectionDef::EnumParameter(int method, int index)
{
    const MethodInfo* m = FindMethod(method);
    if (!m) return 0;
    const std::vector<int> ids = EnumeratedParameters(*m);
    // An index out of range gives 0, the same answer as an unknown method. For UTM, index 2 is the
    // zone and index 4 gives 0.
    return index >= 0 && index < static_cast<int>(ids.size()) ? ids[static_cast<std::size_t>(index)] : 0;
}

shr::GString ProjectionDef::ParameterName(int id)
{
    const ParamInfo* p = FindParam(id);
    return p ? shr::GString(p->name) : shr::GString();
}

int ProjectionDef::ParameterDataType(int id)
{
    const ParamInfo* p = FindParam(id);
    return p ? p->dataType : 0;
}

double ProjectionDef::ParameterDefault(int id)
{
    const ParamInfo* p = FindParam(id);
    return p ? p->defaultValue : 0.0;
}

EllipsoidDef ProjectionDef::GetEllipsoidParameter() const
{
    const EllipsoidDef* e = KnownEllipsoid(m_ellipsoid);
    // An unknown token yields a default-constructed ellipsoid, so the caller cannot tell from this
    // call alone that the lookup failed.
    return e ? *e : EllipsoidDef();
}

double ProjectionDef::GetParameter(int id) const
{
    // A stored value wins, so the UTM rules below apply only to ids that SetMethod did not fill
    // and nobody set.
    const auto it = m_params.find(id);
    if (it != m_params.end()) return it->second;
    // A UTM zone's false easting and northing are fixed by the zone; they
    // give the projected point of the zone's origin.
    if (m_method == PROJ_METHOD_UTM && (id == PROJ_PARAM_FALSE_EASTING || id == PROJ_PARAM_FALSE_NORTHING)) {
        const bool south = GetParameter(PROJ_PARAM_SOUTH) != 0.0;
        const double metres = id == PROJ_PARAM_FALSE_EASTING ? 500000.0 : (south ? 1e7 : 0.0);
        // Returned in the system's own units, as stored false eastings are. With 3.28084 units per
        // metre, 500000 m becomes 1640420.
        return metres * GetParameter(PROJ_PARAM_UNITS_PER_METER);
    }
    // Likewise its central meridian, in whole degrees.
    if (m_method == PROJ_METHOD_UTM && id == PROJ_PARAM_CENTRAL_MERIDIAN) {
        const double zone = GetParameter(PROJ_PARAM_UTM_ZONE);
        // Zone 33 gives -183 + 198 = 15 degrees. A zone outside 1 to 60 gives 0.
        return zone >= 1.0 && zone <= 60.0 ? -183.0 + 6.0 * std::floor(zone) : 0.0;
    }
    return 0.0;
}

// Returns 0 when the definition is usable, the id of the offending parameter when one can be
// blamed, and -1 for an unknown method. The message is written only on refusal. The cheap range
// tests come first, so PROJ sees only values that passed them.
int ProjectionDef::CheckParameters(shr::GString& message) const
{
    const MethodInfo* m = FindMethod(m_method);
    if (!m) {
        message.Format(u"Unknown projection method %d.", m_method);
        return -1;
    }
    auto fail = [&](int id, const char16_t* rule) {
        message.Format(u"%s %s.", shr::GString(FindParam(id)->name), shr::GString(rule));
        return id;
    };
    if (m->projName && !KnownEllipsoid(m_ellipsoid)) {
        message.Format(u"Ellipsoid '%s' is not known.", shr::GString::FromUtf8(m_ellipsoid));
        return PROJ_PARAM_ELLIPSOID;
    }
    const double factor = GetParameter(PROJ_PARAM_UNITS_PER_METER);
    // ProjOperation divides by this factor and also writes its inverse, so zero must be stopped
    // here.
    if (!(std::isfinite(factor) && factor > 0.0)) return fail(PROJ_PARAM_UNITS_PER_METER, u"must be greater than 0");
    for (int id : m->params) {
        const double v = GetParameter(id);
        // Tested before the ranges, because comparisons such as v < -180.0 are false for NaN and
        // would let it through.
        if (!std::isfinite(v)) return fail(id, u"must be a finite number");
        switch (id) {
        case PROJ_PARAM_CENTRAL_MERIDIAN:
            if (v < -180.0 || v > 180.0) return fail(id, u"must lie between -180 and 180 degrees");
            break;
        case PROJ_PARAM_LATITUDE_OF_ORIGIN:
            if (v < -90.0 || v > 90.0) return fail(id, u"must lie between -90 and 90 degrees");
            break;
        case PROJ_PARAM_STANDARD_PARALLEL:
            // The polar method takes its true-scale latitude at the pole itself, and defaults to
            // it. For the cylindrical methods that use this parameter the cosine of the latitude
            // scales the map and would vanish at 90, so the poles are excluded.
            if (m_method == PROJ_METHOD_POLAR_STEREOGRAPHIC) {
                if (v < -90.0 || v > 90.0) return fail(id, u"must lie between -90 and 90 degrees");
            } else if (!(v > -90.0 && v < 90.0)) {
                return fail(id, u"must lie strictly between -90 and 90 degrees");
            }
            break;
        case PROJ_PARAM_STANDARD_PARALLEL_1:
        case PROJ_PARAM_STANDARD_PARALLEL_2:
            if (v < -90.0 || v > 90.0) return fail(id, u"must lie between -90 and 90 degrees");
            break;
        case PROJ_PARAM_SCALE_FACTOR:
            if (!(v > 0.0)) return fail(id, u"must be greater than 0");
            break;
        case PROJ_PARAM_UTM_ZONE:
            if (v < 1.0 || v > 60.0 || v != std::floor(v)) return fail(id, u"must be a whole number from 1 to 60");
            break;
        case PROJ_PARAM_SOUTH:
            if (v != 0.0 && v != 1.0) return fail(id, u"must be 0 or 1");
            break;
        default:
            break;
        }
    }
    // Stands after the loop so that a value that is not finite or lies beyond the poles gets its
    // own message first. Both the north and the south pole are accepted.
    if (m_method == PROJ_METHOD_POLAR_STEREOGRAPHIC && std::fabs(GetParameter(PROJ_PARAM_LATITUDE_OF_ORIGIN)) != 90.0)
        return fail(PROJ_PARAM_LATITUDE_OF_ORIGIN, u"must be 90 or -90 degrees");
    // Methods without a PROJ operation end here with success, since there is nothing to build.
    return m->projName ? CheckWithProj(message) : 0;
}

namespace {

// The context in which definitions are tried: one for the process (the
// program is single-threaded), keeping the first message of PROJ's refusal.
struct CheckContext {
    PJ_CONTEXT* ctx;
    std::string refusal;
    CheckContext() : ctx(proj_context_create())
    {
        // Errors must be logged for the callback to receive them, unlike in the context that does
        // the transforming.
        proj_log_level(ctx, PJ_LOG_ERROR);
        // PROJ keeps the address of this object, so it must not be copied or moved; the one static
        // instance in Checker meets that.
        proj_log_func(ctx, this, [](void* data, int, const char* text) {
            auto* self = static_cast<CheckContext*>(data);
            if (text && self->refusal.empty()) self->refusal = text;
        });
    }
};

CheckContext& Checker()
{
    static CheckContext checker;
    return checker;
}

}  // namespace

int ProjectionDef::CheckWithProj(shr::GString& message) const
{
    CheckContext& checker = Checker();
    // Needed before each trial, since the callback ignores later messages once one is held.
    checker.refusal.clear();
    // The same pipeline text that SetSystem builds, so what is tried here is what will be used.
    // Only the building is tested; no point is transformed.
    const std::string text = "+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad +step " + ProjString();
    PJ* pj = proj_create(checker.ctx, text.c_str());
    if (pj) {
        proj_destroy(pj);
        return 0;
    }
    const int err = proj_context_errno(checker.ctx);
    // The logged message is preferred because it can name the parameter at fault; the text of the
    // error number is the fallback.
    const std::string reason = checker.refusal.empty() ? proj_context_errno_string(checker.ctx, err) : checker.refusal;
    // The parameter whose PROJ key the refusal names first; else the
    // method's first parameter of its own.
    const MethodInfo* m = FindMethod(m_method);
    // The method was already found by CheckParameters, so m is not null here.
    int offending = m->params.empty() ? -1 : m->params.front();
    std::size_t first = std::string::npos;
    for (int id : EnumeratedParameters(*m)) {
        const ParamInfo* p = FindParam(id);
        if (!p || !p->projKey) continue;
        const std::size_t at = reason.find(p->projKey);
        // The earliest position in the text wins, not the order of parameters: with lat_2 at
        // position 9 and lat_1 at 30, Standard Parallel 2 is blamed. The one-parallel Lambert cone
        // also writes lat_1 but has no parameter with that key, so a message naming only lat_1
        // falls back to its latitude of origin.
        if (at != std::string::npos && (first == std::string::npos || at < first)) {
            first = at;
            offending = id;
        }
    }
    message.Format(u"The projection was refused: %s", shr::GString::FromUtf8(reason));
    return offending;
}

std::string ProjectionDef::ProjOperation() const
{
    const MethodInfo* m = FindMethod(m_method);
    if (!m) return std::string();
    // A known method without a PROJ operation is written as longlat. An unknown one gives an empty
    // string, which ProjString passes on without ellipsoid terms.
    std::string s = std::string("+proj=") + (m->projName ? m->projName : "longlat");
    // False easting and northing are held in the system's units; PROJ takes metres.
    const double factor = GetParameter(PROJ_PARAM_UNITS_PER_METER);
    for (int id : m->params) {
        const double v = GetParameter(id);
        switch (id) {
        // With 3.28084 units per metre, a false easting of 1640.42 is written as 500.
        case PROJ_PARAM_FALSE_EASTING: s += " +x_0=" + Number(v / factor); break;
        case PROJ_PARAM_FALSE_NORTHING: s += " +y_0=" + Number(v / factor); break;
        case PROJ_PARAM_CENTRAL_MERIDIAN: s += " +lon_0=" + Number(v); break;
        case PROJ_PARAM_LATITUDE_OF_ORIGIN:
            s += " +lat_0=" + Number(v);
            // The one-parallel Lambert cone touches at its origin.
            if (m_method == PROJ_METHOD_LAMBERT_CONFORMAL_CONIC_1SP) s += " +lat_1=" + Number(v);
            break;
        case PROJ_PARAM_STANDARD_PARALLEL_1: s += " +lat_1=" + Number(v); break;
        case PROJ_PARAM_STANDARD_PARALLEL_2: s += " +lat_2=" + Number(v); break;
        case PROJ_PARAM_STANDARD_PARALLEL: s += " +lat_ts=" + Number(v); break;
        case PROJ_PARAM_SCALE_FACTOR: s += " +k_0=" + Number(v); break;
        case PROJ_PARAM_UTM_ZONE: s += " +zone=" + Number(v); break;
        case PROJ_PARAM_SOUTH:
            // PROJ takes south as a bare flag, so the northern hemisphere is expressed by leaving
            // it out.
            if (v != 0.0) s += " +south";
            break;
        default: break;
        }
    }
    // PROJ wants metres per unit, the inverse of the stored factor: 3.28084 units per metre
    // becomes about 0.3048. Metres need no term.
    if (m->projName && factor != 1.0) s += " +to_meter=" + Number(1.0 / factor);
    return s;
}

std::string ProjectionDef::EllipsoidTerms() const
{
    // Only the numbers of a known ellipsoid reach PROJ; an unknown token
    // (refused by CheckParameters) falls back to WGS 84.
    const EllipsoidDef* e = KnownEllipsoid(m_ellipsoid);
    // The fallback is dereferenced without a test, so the list of known ellipsoids must contain
    // the WGS84 token.
    return (e ? *e : *KnownEllipsoid("WGS84")).ProjTerms();
}

std::string ProjectionDef::ProjString() const
{
    const std::string op = ProjOperation();
    return op.empty() ? op : op + " " + EllipsoidTerms();
}

// ------------------------------------------------------------ Projector

Projector::Projector() = default;

Projector::~Projector()
{
    Flush();
}

Projector::Projector(const Projector& o) : m_def(o.m_def), m_unplottable(o.m_unplottable), m_lastError(o.m_lastError)
{
    // The PROJ object is destroyed by its owner, so a copy needs a clone of its own; sharing the
    // pointer would free it twice.
    if (o.m_pj) m_pj = proj_clone(ProjContext(), o.m_pj);
}

Projector& Projector::operator=(const Projector& o)
{
    // Without this test, assigning a projector to itself would destroy the object it is about to
    // clone.
    if (this != &o) {
        Flush();
        m_def = o.m_def;
        m_unplottable = o.m_unplottable;
        m_lastError = o.m_lastError;
        if (o.m_pj) m_pj = proj_clone(ProjContext(), o.m_pj);
    }
    return *this;
}

// Returns the projector to its empty state and can be called repeatedly. The last error is left
// alone; SetSystem clears it separately.
void Projector::Flush()
{
    if (m_pj) proj_destroy(m_pj);
    m_pj = nullptr;
    m_def = ProjectionDef();
    m_unplottable = false;
}

bool Projector::SetSystem(const ProjectionDef* def)
{
    // The old system goes before the new one is examined, so a failed call leaves the projector
    // empty rather than on its previous projection. For the same reason def must not point to this
    // projector's own m_def.
    Flush();
    m_lastError = shr::GString();
    if (!def) {
        m_lastError = u"No projection definition was given.";
        return false;
    }
    if (def->GetMethod() <= PROJ_METHOD_LOCAL && def->GetMethod() >= PROJ_METHOD_NONE) {
        m_def = *def;
        // No PROJ object is made for these methods, so Transform leaves finite coordinates as they
        // are.
        return true;
    }
    shr::GString reason;
    if (def->CheckParameters(reason) != 0) {
        m_lastError = reason;
        return false;
    }
    // PROJ's projections work in radians while callers pass degrees, so a conversion step comes
    // first. Run in reverse, the same pipeline gives degrees back.
    const std::string text = "+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad +step " + def->ProjString();
    PJ_CONTEXT* ctx = ProjContext();
    // Built anew because the object from the check is already destroyed and belonged to another
    // context.
    PJ* pj = proj_create(ctx, text.c_str());
    if (!pj) {
        const int err = proj_context_errno(ctx);
        m_lastError.Format(u"The projection '%s' was refused: %s", ProjectionDef::MethodToName(def->GetMethod()),
                           shr::GString(proj_context_errno_string(ctx, err)));
        return false;
    }
    // Object and definition are stored together only after success, so they stay in step.
    m_pj = pj;
    m_def = *def;
    return true;
}

void Projector::Transform(shr::Vec2d* pts, int n, bool forward)
{
    // The flag describes the latest call only, including one without points.
    m_unplottable = false;
    if (n <= 0 || !pts) return;
    // A point with one bad coordinate is marked as a whole before PROJ sees it, so half-valid
    // input cannot produce a plausible result.
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(pts[i].x) || !std::isfinite(pts[i].y)) pts[i] = kUnplottable;
    if (m_pj) {
        // The strides let PROJ walk x and y inside the array of points without a copy, which needs
        // both to be doubles. Height and time are left out.
        proj_trans_generic(m_pj, forward ? PJ_FWD : PJ_INV, &pts[0].x, sizeof(shr::Vec2d), n, &pts[0].y,
                           sizeof(shr::Vec2d), n, nullptr, 0, 0, nullptr, 0, 0);
        // Clears the error left by a failing point so that it does not carry over into later calls
        // on the same object.
        proj_errno_reset(m_pj);
    }
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(pts[i].x) || !std::isfinite(pts[i].y) || pts[i].x == HUGE_VAL || pts[i].y == HUGE_VAL) {
            pts[i] = kUnplottable;
            m_unplottable = true;
        }
}

void Projector::TransformForward(shr::Vec2d* pts, int n)
{
    Transform(pts, n, true);
}

void Projector::TransformInverse(shr::Vec2d* pts, int n)
{
    Transform(pts, n, false);
}

bool Projector::LatLonInProjection(const shr::Vec2d& lonLat) const
{
    // x is the longitude and y the latitude, in degrees. The negated test also turns NaN away.
    // Longitudes must already be wrapped, so 190 is refused even though it equals -170.
    if (!(lonLat.x >= -180.0 && lonLat.x <= 180.0 && lonLat.y >= -90.0 && lonLat.y <= 90.0)) return false;
    // Without a PROJ object there is no projection to fail, so being in range is enough.
    if (!m_pj) return true;
    PJ_COORD c = proj_coord(lonLat.x, lonLat.y, 0, 0);
    // Tries the point on a copy, leaving both the caller's value and the unplottable flag of the
    // last batch unchanged.
    c = proj_trans(m_pj, PJ_FWD, c);
    proj_errno_reset(m_pj);
    return std::isfinite(c.xy.x) && std::isfinite(c.xy.y) && c.xy.x != HUGE_VAL && c.xy.y != HUGE_VAL;
}

}  // namespace gcs
