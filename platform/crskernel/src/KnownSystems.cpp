#include <crskernel/KnownSystems.h>

#include "DatabaseLists.h"

#include <crskernel/ProjContext.h>
#include <crskernel/UnitLists.h>

#include <string>

namespace gcs {

namespace {

std::unique_ptr<GCSKnownSystemsList>& ListSlot()
{
    static std::unique_ptr<GCSKnownSystemsList> list;
    return list;
}

bool& InitializedFlag()
{
    static bool initialized = false;
    return initialized;
}

// "Zone 33N" from a zone index 0..119 (0 to 59 north, 60 to 119 south).
shr::GString ZoneText(int index)
{
    shr::GString s;
    s.Format(u"Zone %02d%s", index % 60 + 1, shr::GString(index >= 60 ? u"S" : u"N"));
    return s;
}

// The key and EPSG codes of a known datum's systems: its geographic
// system, and the first zone and zone range of its northern and southern
// UTM zones that have one (0 for none).
struct DatumCodes {
    const char* datumToken;
    const char* geographicToken;
    unsigned geographic;
    unsigned northBase, northFirst, northLast;
    unsigned southBase;
};

const DatumCodes kDatumCodes[] = {
    {"DATUM_WGS84", "GEOGCS_DATUM_WGS84", 4326, 32600, 1, 60, 32700},
    {"DATUM_NAD83", "GEOGCS_DATUM_NAD83", 4269, 26900, 1, 23, 0},
    {"DATUM_NAD27", "GEOGCS_DATUM_NAD27_MOL", 4267, 26700, 1, 22, 0},
    {"DATUM_ED50", "GEOGCS_DATUM_ED50", 4230, 23000, 28, 38, 0},
};

const DatumCodes* CodesOf(const DatumDef& datum)
{
    for (const auto& c : kDatumCodes)
        if (datum.GetToken() == c.datumToken) return &c;
    return nullptr;
}

// The EPSG code of UTM zone 1..60 of a datum; 0 when it has none.
unsigned UtmCode(const DatumCodes* codes, int zone, bool south)
{
    if (!codes) return 0;
    const unsigned z = static_cast<unsigned>(zone);
    if (south) return codes->southBase ? codes->southBase + z : 0;
    return z >= codes->northFirst && z <= codes->northLast ? codes->northBase + z : 0;
}

}  // namespace

void GCSInitialize(const char16_t* /*folder*/, bool /*loadAll*/)
{
    if (InitializedFlag()) return;
    ProjContext();
    GCSKnownEllipsoidsList::Instance();
    GCSKnownLinearUnitsList();
    GCSKnownMeridiansList();
    GCSKnownDatumsList::Instance();
    GCSKnownSystemsList::Instance();
    InitializedFlag() = true;
}

void GCSShutdown()
{
    ListSlot().reset();
    InitializedFlag() = false;
}

bool GCSIsInitialized()
{
    return InitializedFlag();
}

GCSKnownSystemsList::GCSKnownSystemsList()
{
    const GCSKnownDatumsList& datums = GCSKnownDatumsList::Instance();
    const shr::GString latLonType = ProjectionDef::MethodToName(PROJ_METHOD_LATLONG);
    const shr::GString utmType = ProjectionDef::MethodToName(PROJ_METHOD_UTM);
    for (int d = 0; d < datums.GetCount(); ++d) {
        const DatumDef& datum = *datums.Get(d);
        const std::string& ellipsoid = datum.GetEllipsoid().GetToken();
        const DatumCodes* codes = CodesOf(datum);
        if (!codes) continue;  // a datum of PROJ's database: its systems follow below
        auto geographic = std::make_unique<GCSDef>();
        geographic->SetDatum(datum);
        if (codes) {
            geographic->SetToken(codes->geographicToken);
            geographic->SetPOSC(codes->geographic);
        }
        ProjectionDef latLon(PROJ_METHOD_LATLONG);
        latLon.SetEllipsoid(ellipsoid);
        geographic->SetProjection(&latLon);
        geographic->SetName(shr::GString(u"Geographic Systems|Latitude/Longitude|") + datum.GetName() + u"|" +
                            latLonType + u"|Latitude/Longitude (" + datum.GetName() + u")");
        m_systems.push_back(std::move(geographic));
        for (int zone = 0; zone < 120; ++zone) {
            auto utm = std::make_unique<GCSDef>();
            utm->SetDatum(datum);
            ProjectionDef p(PROJ_METHOD_UTM);
            p.SetEllipsoid(ellipsoid);
            p.SetParameter(PROJ_PARAM_UTM_ZONE, zone % 60 + 1);
            p.SetParameter(PROJ_PARAM_SOUTH, zone >= 60 ? 1.0 : 0.0);
            utm->SetProjection(&p);
            utm->SetPOSC(UtmCode(codes, zone % 60 + 1, zone >= 60));
            utm->SetName(shr::GString(u"Projected Systems|UTM|") + datum.GetName() + u"|" + utmType + u"|" +
                         datum.GetName() + u" / UTM " + ZoneText(zone));
            m_systems.push_back(std::move(utm));
        }
    }
    // The web maps' system, last so that the positions above stay as they were.
    if (const DatumDef* wgs84 = datums.Get(datums.FindByToken("DATUM_WGS84"))) {
        auto web = std::make_unique<GCSDef>();
        web->SetDatum(*wgs84);
        ProjectionDef p(PROJ_METHOD_PSEUDO_MERCATOR);
        p.SetEllipsoid(wgs84->GetEllipsoid().GetToken());
        web->SetProjection(&p);
        web->SetPOSC(3857);
        web->SetName(shr::GString(u"Projected Systems|World|") + wgs84->GetName() + u"|" +
                     ProjectionDef::MethodToName(PROJ_METHOD_PSEUDO_MERCATOR) + u"|" + wgs84->GetName() +
                     u" / Pseudo-Mercator");
        m_systems.push_back(std::move(web));
    }
    // Then the EPSG systems of PROJ's database that the list above lacks.
    detail::AddDatabaseSystems(m_systems, datums);
}

const GCSKnownSystemsList& GCSKnownSystemsList::Instance()
{
    std::unique_ptr<GCSKnownSystemsList>& slot = ListSlot();
    if (!slot) slot.reset(new GCSKnownSystemsList());
    return *slot;
}

const CSDef* GCSKnownSystemsList::Enum(int index) const
{
    return index >= First() && index <= Last() ? m_systems[static_cast<std::size_t>(index - 1)].get() : nullptr;
}

shr::GString GCSKnownSystemsList::EnumName(int index) const
{
    const CSDef* cs = Enum(index);
    return cs ? cs->GetName() : shr::GString();
}

int GCSKnownSystemsList::FindByName(const shr::GString& name) const
{
    for (int i = First(); i <= Last(); ++i)
        if (Enum(i)->GetName() == name) return i;
    return 0;
}

int GCSKnownSystemsList::FindByToken(const std::string& token) const
{
    if (token.empty()) return 0;
    for (int i = First(); i <= Last(); ++i) {
        const CSDef* cs = Enum(i);
        if (cs->Type() == CS_TYPE_GCS && static_cast<const GCSDef*>(cs)->GetToken() == token) return i;
    }
    return 0;
}

namespace {

// Whether a datum of its own agrees with a named datum by its ellipsoid
// alone: it gives no shift to WGS 84 and bears another name (a file's
// "D_unknown" on GRS 1980 is not NAD83). On WGS 84's own figure no shift
// is WGS 84 itself.
bool AgreesOnlyByEllipsoid(const DatumDef& own, const DatumDef& named)
{
    if (!own.GetToken().empty() || named.GetToken().empty() || named.GetToken() == "DATUM_WGS84") return false;
    for (double v : own.GetShift())
        if (v != 0.0) return false;
    return own.GetName() != named.GetName();
}

}  // namespace

bool SameSystem(const CSDef& def, const CSDef& cs, bool ignoreName, bool ignoreWarp)
{
    if (cs.Type() != def.Type()) return false;
    if (!ignoreName && cs.GetName() != def.GetName()) return false;
    if (def.Type() != CS_TYPE_GCS) return false;
    const auto& a = static_cast<const GCSDef&>(def);
    const auto& b = static_cast<const GCSDef&>(cs);
    if (!a.GetDatum().CompareParameters(b.GetDatum())) return false;
    // Datums of the same figure and shift are still different datums when
    // both are named ones (SIRGAS 1995 and SIRGAS 2000 share every number).
    const std::string& ta = a.GetDatum().GetToken();
    const std::string& tb = b.GetDatum().GetToken();
    if (!ta.empty() && !tb.empty() && ta != tb) return false;
    if (AgreesOnlyByEllipsoid(a.GetDatum(), b.GetDatum()) || AgreesOnlyByEllipsoid(b.GetDatum(), a.GetDatum()))
        return false;
    const ProjectionDef* pa = a.GetProjection();
    const ProjectionDef* pb = b.GetProjection();
    if ((pa == nullptr) != (pb == nullptr) || (pa && *pa != *pb)) return false;
    if (!ignoreWarp) {
        const WarpDef* wa = a.GetWarp();
        const WarpDef* wb = b.GetWarp();
        if ((wa == nullptr) != (wb == nullptr) || (wa && *wa != *wb)) return false;
    }
    return true;
}

int GCSKnownSystemsList::FindSystem(const CSDef& def, bool ignoreName, bool ignoreWarp) const
{
    for (int i = First(); i <= Last(); ++i)
        if (SameSystem(def, *Enum(i), ignoreName, ignoreWarp)) return i;
    return 0;
}

}  // namespace gcs
