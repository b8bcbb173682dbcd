/*
 * Opens PROJ's SQLite database once, loads the EPSG unit factors into a map, and then serves
 * queries row by row and unit conversions from that map. ForEachRow steps a statement and lends
 * the callback a Row, a thin view of the current result row. The boxes at the end are measured in
 * plain square degrees, with widths unrolled across the antimeridian.
 */
#include "ProjDatabase.h"

#include <crskernel/ProjContext.h>

#include <proj.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace gcs::detail {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;

}  // namespace

ProjDatabase::ProjDatabase()
{
    const char* path = proj_context_get_database_path(ProjContext());
    if (!path || !*path) return;
    if (sqlite3_open_v2(path, &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, so it has to be closed
        // before the pointer is cleared.
        sqlite3_close(m_db);
        m_db = nullptr;
        return;
    }
    ForEachRow("SELECT code, conv_factor FROM unit_of_measure WHERE auth_name = 'EPSG' AND conv_factor IS NOT NULL",
               [this](const Row& row) { m_factors[static_cast<int>(row.Int(0))] = row.Double(1); });
}

ProjDatabase::~ProjDatabase()
{
    if (m_db) sqlite3_close(m_db);
}

bool ProjDatabase::Row::IsNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

long long ProjDatabase::Row::Int(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

double ProjDatabase::Row::Double(int column) const
{
    // The type is asked before the value is read, because SQLite would turn NULL into 0.0.
    return IsNull(column) ? kNaN : sqlite3_column_double(m_stmt, column);
}

std::string ProjDatabase::Row::Text(int column) const
{
    const unsigned char* text = sqlite3_column_text(m_stmt, column);
    // Copied at once, since SQLite's buffer lasts only until the next step or conversion.
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

bool ProjDatabase::ForEachRow(const char* sql, const std::function<void(const Row&)>& each) const
{
    if (!m_db) return false;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return false;
    }
    int rc;
    // One Row serves the whole loop, so a callback must take its values out and not keep the Row.
    const Row row(stmt);
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) each(row);
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

double ProjDatabase::ToBase(int uom, double value) const
{
    if (uom == UOM_SEXAGESIMAL_DMS) return SexagesimalToDegrees(value) / kDegreesPerRadian;
    const auto it = m_factors.find(uom);
    return it == m_factors.end() ? kNaN : value * it->second;
}

double ProjDatabase::ToDegrees(int uom, double value) const
{
    if (uom == UOM_DEGREE) return value;  // exactly, without the round trip through radians
    if (uom == UOM_SEXAGESIMAL_DMS) return SexagesimalToDegrees(value);
    return ToBase(uom, value) * kDegreesPerRadian;
}

double SexagesimalToDegrees(double value)
{
    if (!std::isfinite(value)) return kNaN;
    // DDD.MMSSsss: read the digits after the point from the value rounded to
    // 1e-9 seconds, so that 46.3 means 46 degrees 30 minutes and not 29'59.99".
    const double v = std::fabs(value);
    // 46.3 gives degrees 46 and rest 3e12, hence 30 minutes, 0 seconds and 46.5. The sign is put
    // back last, so -12.3045 becomes -12.5125.
    double degrees = std::floor(v);
    const double rest = std::round((v - degrees) * 1e13);  // MMSSsssssssss
    const double minutes = std::floor(rest / 1e11);
    const double seconds = (rest - minutes * 1e11) / 1e9;
    degrees += minutes / 60.0 + seconds / 3600.0;
    return value < 0 ? -degrees : degrees;
}

double GeoBox::Area() const
{
    if (!valid) return 0.0;
    // West 170 and east -170 give a width of 20.
    const double width = east >= west ? east - west : east + 360.0 - west;
    return width * std::max(0.0, north - south);
}

double GeoBox::Overlap(const GeoBox& other) const
{
    if (!valid || !other.valid) return 0.0;
    const double height = std::min(north, other.north) - std::max(south, other.south);
    if (height <= 0.0) return 0.0;
    const double w1 = west, e1 = east >= west ? east : east + 360.0;
    const double w2 = other.west, e2 = other.east >= other.west ? other.east : other.east + 360.0;
    double width = 0.0;
    // The other box is tried one turn either way: 170..190 against -180..-175 meets only at shift
    // 360, as 180..185, width 5.
    for (double shift : {-360.0, 0.0, 360.0}) width += std::max(0.0, std::min(e1, e2 + shift) - std::max(w1, w2 + shift));
    return std::min(width, e1 - w1) * height;
}

}  // namespace gcs::detail
