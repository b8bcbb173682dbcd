#include <plotix_util/VersionInfo.h>

// PLOTIX_VERSION_TEXT and PLOTIX_BUILD_DATE come from the build.
#ifndef PLOTIX_VERSION_TEXT
#error "PLOTIX_VERSION_TEXT must be defined by the build"
#endif
#ifndef PLOTIX_BUILD_DATE
#error "PLOTIX_BUILD_DATE must be defined by the build"
#endif

namespace plotix_util {

CVersionInfo::CVersionInfo() : m_version(PLOTIX_VERSION_TEXT), m_build(PLOTIX_BUILD_DATE) {}

}  // namespace plotix_util
