// The universal transverse Mercator zones as one index: 0 to 59 are zones
// 1 to 60 of the northern hemisphere, 60 to 119 those of the southern.
#pragma once

namespace pgcs {

enum UTMZoneType : int {
    UTM_ZONE_FIRST = 0,
    UTM_ZONE_SOUTH_FIRST = 60,
    UTM_ZONE_LAST = 119,
};

constexpr int kUTMZoneCount = 120;

}  // namespace pgcs
