/*
 * Flattens a coordinate system definition into outline rows and then turns the rows into text.
 * AddSystemReportRows picks the branch by system type and, for a geographic system, appends
 * projection rows before datum rows. Both collectors walk the definition's own parameter
 * enumeration, give some parameters special wording and pass the others to the shared helpers,
 * which format by data type. The rows vector is the only state handed along, and it is only
 * appended to, so call order is print order.
 */
#include "CSReportText.h"

#include "ProjectionCalibObj.h"

#include <crsclassic/Legacy.h>
#include <crskernel/UnitLists.h>

#include <commonlib/BoolText.h>
#include <plotix_err/ErrorReporter.h>

#include <cfloat>
#include <cmath>

namespace {

void AddRow(CSReportRows& rows, int level, const CString& name, const CString& value)
{
    rows.push_back({level, name, value});
}

CString Fmt(const char16_t* format, double v)
{
    // The format must take exactly one double, since v is its sole argument.
    CString s;
    s.Format(format, v);
    return s;
}

// The ellipsoid's name and figure, one level deeper for the figure.
void AddEllipsoidRows(CSReportRows& rows, const CString& parameterName, const gcs::EllipsoidDef& e, int level)
{
    AddRow(rows, level, parameterName, e.GetName().IsEmpty() ? CString(u"Unnamed") : e.GetName());
    AddRow(rows, level + 1, u"Semimajor Axis", Fmt(u"%.4lfm", e.GetMajorRadius()));
    AddRow(rows, level + 1, u"Semiminor Axis", Fmt(u"%.4lfm", e.GetMinorRadius()));
    const double f = e.GetFlattening();
    AddRow(rows, level + 1, u"Inverse Flattening (1/f)", Fmt(u"%.8lf", f <= DBL_EPSILON ? 1e99 : 1.0 / f));
}

// Parameters arrive as doubles whatever their declared type, so the type decides the text. An
// ellipsoid has no single value and would end in the default text, which is why the row helpers
// branch on that type before calling here.
CString FormatValue(int dataType, double value)
{
    switch (dataType) {
    case gcs::PARAM_TYPE_DOUBLE: return Fmt(u"%.8lf", value);
    case gcs::PARAM_TYPE_BOOLEAN: return shr::BoolToText(value != 0.0);
    case gcs::PARAM_TYPE_INTEGER:
    case gcs::PARAM_TYPE_LONG: {
        CString s;
        // The bound of 2e9 keeps the cast within a 32-bit int, and NaN, infinity or anything
        // larger prints 0. The cast drops the fraction, so 3.9 prints 3.
        s.Format(u"%d", std::isfinite(value) && std::fabs(value) < 2e9 ? static_cast<int>(value) : 0);
        return s;
    }
    default: return u"Unknown parameter type";
    }
}

}  // namespace

CString FormatProjectionParameter(const gcs::ProjectionDef& projection, int id)
{
    return FormatValue(gcs::ProjectionDef::ParameterDataType(id), projection.GetParameter(id));
}

CString FormatDatumParameter(const gcs::DatumDef& datum, int id)
{
    return FormatValue(gcs::DatumDef::ParameterDataType(id), datum.GetParameter(id));
}

void AddProjectionParameterRows(CSReportRows& rows, const gcs::ProjectionDef& projection, int id, int level)
{
    const CString name = gcs::ProjectionDef::ParameterName(id);
    // An ellipsoid expands to four rows, its name at the given level and three figures one level
    // deeper; any other type gives one row.
    if (gcs::ProjectionDef::ParameterDataType(id) == gcs::PARAM_TYPE_ELLIPSOID)
        AddEllipsoidRows(rows, name, projection.GetEllipsoidParameter(), level);
    else
        AddRow(rows, level, name, FormatProjectionParameter(projection, id));
}

void AddDatumParameterRows(CSReportRows& rows, const gcs::DatumDef& datum, int id, int level)
{
    const CString name = gcs::DatumDef::ParameterName(id);
    if (gcs::DatumDef::ParameterDataType(id) == gcs::PARAM_TYPE_ELLIPSOID)
        AddEllipsoidRows(rows, name, datum.GetEllipsoidParameter(), level);
    else
        AddRow(rows, level, name, FormatDatumParameter(datum, id));
}

// Builds the projection block: an optional "Projection Type" heading, the method, then the
// parameters at level 1. legacyProjType matters only when the system has no name.
void AddProjectionReportRows(CSReportRows& rows, const gcs::GCSDef& def, int legacyProjType)
{
    const gcs::ProjectionDef* projection = def.GetProjection();
    if (!projection) {
        AddRow(rows, 0, u"Projection", u"None");
        return;
    }
    // Remembering the size shows later whether a heading row was really added, since several paths
    // below add none.
    const std::size_t before = rows.size();
    const CString name = def.GetName();
    if (name.IsEmpty()) {
        // A system without a name came from an older project: its older type names it.
        if (legacyProjType >= 0 && legacyProjType <= 28) {
            const CString typeName = LegacyProjType_To_Name(legacyProjType);
            if (!typeName.IsEmpty()) AddRow(rows, 0, u"Projection Type", typeName);
        }
    } else {
        // The name is a list separated by '|', and its fourth field is the projection type.
        // "a|b|c|d" gives the heading "d", while "a|b|c" has three fields and gives none. Empty
        // fields are kept, so positions do not shift.
        std::vector<CString> parts;
        int start = 0;
        for (;;) {
            const int bar = name.Find(u'|', start);
            parts.push_back(bar < 0 ? name.Mid(start) : name.Mid(start, bar - start));
            // No further bar means the piece just stored was the last one; this is the loop's only
            // exit.
            if (bar < 0) break;
            start = bar + 1;
        }
        if (parts.size() > 3) AddRow(rows, 0, u"Projection Type", parts[3]);
    }
    // The method sits at level 1 under a heading and at level 0 without one. The parameters below
    // stay at level 1 in both cases.
    AddRow(rows, rows.size() > before ? 1 : 0, u"Projection", gcs::ProjectionDef::MethodToName(projection->GetMethod()));
    for (int i = 0; i < projection->NumParameters(); ++i) {
        const int id = projection->EnumParameter(i);
        // The projection's ellipsoid is left out of this report; AddProjectionParameterRows would
        // still print it for a caller that asks.
        if (id == gcs::PROJ_PARAM_ELLIPSOID) continue;
        if (id == gcs::PROJ_PARAM_UNITS_PER_METER) {
            const double divider = projection->GetParameter(id);
            CString value = FormatProjectionParameter(*projection, id);
            const gcs::LinearUnitList& units = gcs::GCSKnownLinearUnitsList();
            // FindByDivider returns 0 when no known unit matches, and the bare number then stands
            // alone. Otherwise the unit's plural name follows it in brackets.
            if (const int unit = units.FindByDivider(divider)) {
                CString plural;
                plural.Format(u" (%s)", units.EnumNamePlural(unit));
                value += plural;
            }
            AddRow(rows, 1, gcs::ProjectionDef::ParameterName(id), value);
            continue;
        }
        AddProjectionParameterRows(rows, *projection, id, 1);
    }
}

// Without a conversion target the datum counts as none and no parameters are listed. Method,
// target and type are codes, so they are printed by name instead of going through
// FormatDatumParameter.
void AddDatumReportRows(CSReportRows& rows, const gcs::GCSDef& def)
{
    const gcs::DatumDef& datum = def.GetDatum();
    if (!datum.GetConversionTarget()) {
        AddRow(rows, 0, u"Datum", u"None");
        return;
    }
    AddRow(rows, 0, u"Datum", datum.GetName().IsEmpty() ? CString(u"Unnamed") : datum.GetName());
    for (int i = 0; i < datum.NumParameters(); ++i) {
        const int id = datum.EnumParameter(i);
        const CString name = gcs::DatumDef::ParameterName(id);
        switch (id) {
        case gcs::DATUM_PARAM_METHOD: AddRow(rows, 1, name, gcs::DatumDef::MethodToName(datum.GetMethod())); break;
        case gcs::DATUM_PARAM_TARGET: AddRow(rows, 1, name, gcs::DatumDef::TargetToName(datum.GetTarget())); break;
        case gcs::DATUM_PARAM_PRIME_MERIDIAN: {
            CString value = FormatDatumParameter(datum, id);
            const gcs::MeridianList& meridians = gcs::GCSKnownMeridiansList();
            // As with the units, index 0 means no known meridian has this longitude, and only the
            // number is shown.
            if (const int m = meridians.FindByLongitude(datum.GetPrimeMeridian())) {
                CString known;
                known.Format(u" (%s)", meridians.EnumName(m));
                value += known;
            }
            AddRow(rows, 1, name, value);
            break;
        }
        case gcs::DATUM_PARAM_TYPE: AddRow(rows, 1, name, gcs::DatumDef::MRETypeToName(datum.GetType())); break;
        default: AddDatumParameterRows(rows, datum, id, 1); break;
        }
    }
}

void AddSystemReportRows(CSReportRows& rows, const gcs::CSDef& def, int legacyProjType)
{
    // The type must be checked before the casts, because only a CS_TYPE_GCS definition may be
    // treated as a GCSDef. Any other type asserts and adds no rows.
    switch (def.Type()) {
    case gcs::CS_TYPE_UCS:
        AddRow(rows, 0, u"Projection", u"None (non-earth Cartesian coordinates)");
        AddRow(rows, 0, u"Datum", u"None");
        break;
    case gcs::CS_TYPE_GCS:
        AddProjectionReportRows(rows, static_cast<const gcs::GCSDef&>(def), legacyProjType);
        AddDatumReportRows(rows, static_cast<const gcs::GCSDef&>(def));
        break;
    default: Passert(false);
    }
}

CString PrintReportRows(const CSReportRows& rows)
{
    CString text;
    for (const CSReportRow& row : rows) {
        // The blank line depends on the name text alone, not on the level, so renaming the "Datum"
        // row in the collectors would lose it. For example, a level 0 row "Datum" with value
        // "None" prints an empty line and then "Datum: None".
        if (row.name == u"Datum" || row.name == u"Warp") text += u"\r\n";
        for (int i = 0; i < row.level; ++i) text += u"   ";
        text += row.name;
        if (!row.value.IsEmpty()) text += CString(u": ") + row.value;
        text += u"\r\n";
    }
    return text;
}

CString CProjectionCalibObj::GetReportText() const
{
    CSReportRows rows;
    // m_ProjType goes along as the fallback that names a system without a name.
    AddSystemReportRows(rows, m_GCSDef, m_ProjType);
    return PrintReportRows(rows);
}
