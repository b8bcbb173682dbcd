#include <crskernel/GCSDef.h>

#include "ProjText.h"

#include <proj.h>

#include <charconv>
#include <cmath>

namespace gcs {

namespace {

using detail::Number;

}  // namespace

// ------------------------------------------------------------ DatumDef

DatumDef::DatumDef(const shr::GString& name, const std::string& ellipsoidToken, const std::array<double, 7>& toWgs84,
                   int method)
    : m_name(name), m_method(method), m_shift(toWgs84)
{
    const GCSKnownEllipsoidsList& list = GCSKnownEllipsoidsList::Instance();
    if (const EllipsoidDef* e = list.Get(list.FindByToken(ellipsoidToken))) m_ellipsoid = *e;
}

int DatumDef::CheckParameters(shr::GString& message) const
{
    if (m_ellipsoid.IsEmpty()) {
        message = u"The datum has no ellipsoid.";
        return 1;
    }
    if (m_ellipsoid.CheckParameters(message) != 0) return 1;
    if (m_method != DATUM_METHOD_NONE && m_method != DATUM_METHOD_GEOCENTRIC_TRANSLATION &&
        m_method != DATUM_METHOD_SEVEN_PARAMETER) {
        message.Format(u"Unknown datum method %d.", m_method);
        return 1;
    }
    for (double v : m_shift)
        if (!std::isfinite(v)) {
            message = u"A datum shift value is not a finite number.";
            return 1;
        }
    return 0;
}

std::string DatumDef::ProjTerms() const
{
    shr::GString reason;
    if (CheckParameters(reason) != 0) return std::string();
    std::string s = m_ellipsoid.ProjTerms();
    const std::size_t used = m_method == DATUM_METHOD_SEVEN_PARAMETER ? 7 : 3;
    s += " +towgs84=";
    for (std::size_t i = 0; i < used; ++i) s += (i ? "," : "") + Number(m_method == DATUM_METHOD_NONE ? 0.0 : m_shift[i]);
    return s;
}

// ------------------------------------------------------------ GCSKnownDatumsList

GCSKnownDatumsList::GCSKnownDatumsList()
{
    m_datums = {
        DatumDef(u"WGS 84", "WGS84", {0, 0, 0, 0, 0, 0, 0}),
        DatumDef(u"NAD83", "GRS80", {0, 0, 0, 0, 0, 0, 0}),
        DatumDef(u"NAD27", "clrk66", {-8, 160, 176, 0, 0, 0, 0}),
        DatumDef(u"ED50", "intl", {-87, -98, -121, 0, 0, 0, 0}),
    };
    const char* tokens[] = {"DATUM_WGS84", "DATUM_NAD83", "DATUM_NAD27", "DATUM_ED50"};
    for (std::size_t i = 0; i < m_datums.size(); ++i) m_datums[i].SetToken(tokens[i]);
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

shr::GString GCSKnownDatumsList::EnumName(int index) const
{
    const DatumDef* d = Get(index);
    return d ? d->GetName() : shr::GString();
}

// ------------------------------------------------------------ GCSDef

void GCSDef::SetProjection(const ProjectionDef* projection)
{
    if (projection) m_projection = *projection;
    else m_projection.reset();
}

bool GCSDef::HasProjection(bool allowNone, bool allowLocal) const
{
    if (!m_projection) return false;
    const int method = m_projection->GetMethod();
    if (method == PROJ_METHOD_NONE) return allowNone;
    if (method == PROJ_METHOD_LOCAL) return allowLocal;
    return true;
}

void GCSDef::SetWarp(const WarpDef* warp)
{
    if (warp) m_warp = *warp;
    else m_warp.reset();
}

bool GCSDef::Compare(const GCSDef& other, bool compareNames, shr::GString* message) const
{
    auto differ = [message](const char16_t* what) {
        if (message) *message = what;
        return false;
    };
    if (compareNames && GetName() != other.GetName()) return differ(u"The names differ.");
    if (!m_datum.CompareParameters(other.m_datum)) return differ(u"The datums differ.");
    if (m_projection.has_value() != other.m_projection.has_value() ||
        (m_projection && *m_projection != *other.m_projection))
        return differ(u"The projections differ.");
    if (m_warp.has_value() != other.m_warp.has_value() || (m_warp && *m_warp != *other.m_warp))
        return differ(u"The warps differ.");
    return true;
}

double GCSDef::GetLinearScale() const
{
    return IsProjectedSystem() ? m_projection->GetParameter(PROJ_PARAM_UNITS_PER_METER) : 1.0;
}

bool GCSDef::IsProjectedSystem() const { return m_projection && m_projection->GetMethod() > PROJ_METHOD_LOCAL; }

bool GCSDef::IsGeographicSystem() const { return m_projection && m_projection->GetMethod() == PROJ_METHOD_LATLONG; }

std::string GCSDef::ProjString() const
{
    if (!IsProjectedSystem() && !IsGeographicSystem()) return std::string();
    std::string s = m_projection->ProjOperation();
    if (s.empty()) return s;
    // The datum's ellipsoid and shift take the place of the projection's own ellipsoid.
    const std::string datum = m_datum.ProjTerms();
    return s + " " + (datum.empty() ? m_projection->EllipsoidTerms() : datum);
}

// ------------------------------------------------------------ UCSDef

void UCSDef::SetWarp(const WarpDef* warp)
{
    if (warp) m_warp = *warp;
    else m_warp.reset();
}

}  // namespace gcs
