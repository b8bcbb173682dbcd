// The module name under which the raster area's dialog templates find
// their resources.
#pragma once

inline constexpr const char* kRasterModule = "plotix_raster";
