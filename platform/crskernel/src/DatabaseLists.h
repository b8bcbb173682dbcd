// The EPSG entries of PROJ's database that the known datums and systems
// take in after the library's own.
#pragma once

#include <crskernel/GCSDef.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace gcs::detail {

// The token of an EPSG datum in the known-datums list: the library's own
// key for the datums of its table ("DATUM_WGS84"), else "EPSG:<code>".
std::string DatumToken(long long epsgDatum);

// Appends the datums of the EPSG geographic systems that the list lacks,
// each named after its geographic system, on its known ellipsoid and with
// the shift to WGS 84 of the EPSG transformation that best covers its area.
void AddDatabaseDatums(std::vector<DatumDef>& datums);

// The EPSG datums whose grid transformations start from them, by the
// grid's every name (the EPSG file name, PROJ's file name and PROJ's older
// one: "conus.las", "us_noaa_conus.tif", "conus").
std::map<std::string, std::set<long long>> ShiftGridDatums();

// Appends the EPSG geographic and projected systems whose method is in the
// projection table, except those whose EPSG code the list has already.
void AddDatabaseSystems(std::vector<std::unique_ptr<CSDef>>& systems, const GCSKnownDatumsList& datums);

}  // namespace gcs::detail
