// The program's version record: two text fields, the version ("5.0.0")
// and the build date (ISO, "2025-01-31").
#pragma once

#include <mfc/CString.h>

namespace plotix_util {

class CVersionInfo {
public:
    CVersionInfo();
    // First field: the program's version.
    const CString& GetVersionText() const { return m_version; }
    // Second field: the day the program was built.
    const CString& GetBuildText() const { return m_build; }

private:
    CString m_version;
    CString m_build;
};

}  // namespace plotix_util
