// Read-only access to PROJ's own database (proj.db), from which the known
// lists take the EPSG datums and systems. Only constant queries are run;
// nothing from outside the library reaches them.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace gcs::detail {

// The EPSG unit of measure codes the lists read.
enum : int {
    UOM_METRE = 9001,
    UOM_RADIAN = 9101,
    UOM_DEGREE = 9102,
    UOM_ARC_SECOND = 9104,
    UOM_SEXAGESIMAL_DMS = 9110,  // DDD.MMSSsss, no factor
    UOM_UNITY = 9201,
    UOM_PARTS_PER_MILLION = 9202,
};

class ProjDatabase {
public:
    // Opens the database of the library's PROJ context read-only; IsOpen()
    // is false when PROJ has none or it cannot be opened.
    ProjDatabase();
    ~ProjDatabase();
    ProjDatabase(const ProjDatabase&) = delete;
    ProjDatabase& operator=(const ProjDatabase&) = delete;

    bool IsOpen() const { return m_db != nullptr; }

    class Row {
    public:
        explicit Row(sqlite3_stmt* stmt) : m_stmt(stmt) {}
        bool IsNull(int column) const;
        long long Int(int column) const;
        double Double(int column) const;
        std::string Text(int column) const;

    private:
        sqlite3_stmt* m_stmt;
    };
    // Runs a constant query and hands each row to the callback; false when
    // the query fails (the rows handed over so far stay handed over).
    bool ForEachRow(const char* sql, const std::function<void(const Row&)>& each) const;

    // A value of an EPSG unit of measure in the unit's base (metres,
    // radians or unity); NaN for a unit the database does not know.
    double ToBase(int uom, double value) const;
    // An angle in degrees; NaN when the unit is not an angle unit it knows.
    double ToDegrees(int uom, double value) const;

private:
    sqlite3* m_db = nullptr;
    std::unordered_map<int, double> m_factors;  // EPSG unit code -> factor to its base unit
};

// Degrees of a sexagesimal DDD.MMSSsss value.
double SexagesimalToDegrees(double value);

// A latitude/longitude box of an area of use (west may exceed east when the
// box crosses the antimeridian).
struct GeoBox {
    double south = 0, north = 0, west = 0, east = 0;
    bool valid = false;
    double Area() const;
    // The area of this box that the other covers.
    double Overlap(const GeoBox& other) const;
};

}  // namespace gcs::detail
