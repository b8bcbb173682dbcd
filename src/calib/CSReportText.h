// The report text of a coordinate system (the older projection type names
// a system without a name): rows of a small outline (level,
// name, value), collected from the definition and printed once by
// CProjectionCalibObj::GetReportText.
#pragma once

#include <crskernel/GCSDef.h>

#include <mfc/CString.h>

#include <vector>

struct CSReportRow {
    int level;  // 0, 1 or 2
    CString name;
    CString value;  // may be empty
};
using CSReportRows = std::vector<CSReportRow>;

void AddSystemReportRows(CSReportRows& rows, const gcs::CSDef& def, int legacyProjType);
void AddProjectionReportRows(CSReportRows& rows, const gcs::GCSDef& def, int legacyProjType);
void AddDatumReportRows(CSReportRows& rows, const gcs::GCSDef& def);
void AddProjectionParameterRows(CSReportRows& rows, const gcs::ProjectionDef& projection, int id, int level);
void AddDatumParameterRows(CSReportRows& rows, const gcs::DatumDef& datum, int id, int level);
// The value text of one parameter by its data type.
CString FormatProjectionParameter(const gcs::ProjectionDef& projection, int id);
CString FormatDatumParameter(const gcs::DatumDef& datum, int id);
// One line per row: an empty line before "Datum" and "Warp", three spaces
// per level, the name, and ": " with the value when there is one.
CString PrintReportRows(const CSReportRows& rows);
