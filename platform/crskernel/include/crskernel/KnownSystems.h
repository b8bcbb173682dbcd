// The library's life (GCSInitialize, GCSShutdown) and the list of the
// coordinate systems it knows by name: for each of the library's own
// datums its geographic system and its 120 UTM zones, then WGS 84 /
// Pseudo-Mercator, then the EPSG geographic and projected systems of PROJ's
// database that the projection table can express. Names are "|"-paths,
// group first and the system last; the fourth part is the projection type,
// for example
// "Projected Systems|UTM|WGS 84|Universal Transverse Mercator|WGS 84 / UTM Zone 33N"
// or "Projected Systems|UK|OSGB36|Transverse Mercator|OSGB36 / British National Grid".
// The geographic systems carry a key ("GEOGCS_" and the datum's), and the
// systems that have one their EPSG code.
// Positions run from First() to Last(); 0 means "not in the list".
#pragma once

#include <crskernel/GCSDef.h>

#include <commonlib/GString.h>

#include <memory>
#include <vector>

namespace gcs {

// Makes the known lists ready. The folder (null for none) is where data
// files would live; the lists are built in or read from PROJ's own
// database, so it is not read. Calling it again while initialised does
// nothing.
void GCSInitialize(const char16_t* folder, bool loadAll);
// Releases the known-systems list. The lists are built again on next use.
void GCSShutdown();
bool GCSIsInitialized();

// The two definitions are the same system (same kind, datum parameters and
// projection, and the same datum where both datums are named ones), comparing the names unless ignoreName and the warps
// unless ignoreWarp. A datum of its own without a shift is a named datum
// of its figure only under that datum's name (or as WGS 84). User systems
// are never the same.
bool SameSystem(const CSDef& def, const CSDef& other, bool ignoreName, bool ignoreWarp);

class GCSKnownSystemsList {
public:
    static const GCSKnownSystemsList& Instance();

    int Count() const { return static_cast<int>(m_systems.size()); }
    int First() const { return 1; }
    int Last() const { return Count(); }
    // Null outside First()..Last().
    const CSDef* Enum(int index) const;
    shr::GString EnumName(int index) const;
    int FindByName(const shr::GString& name) const;
    // By the key of a geographic system, such as "GEOGCS_DATUM_WGS84".
    int FindByToken(const std::string& token) const;
    // The first entry equal to the definition (same kind, datum parameters
    // and projection), comparing the names unless ignoreName and the warps
    // unless ignoreWarp; 0 when none is.
    int FindSystem(const CSDef& def, bool ignoreName, bool ignoreWarp) const;

private:
    friend void GCSShutdown();
    GCSKnownSystemsList();
    std::vector<std::unique_ptr<CSDef>> m_systems;
};

}  // namespace gcs
