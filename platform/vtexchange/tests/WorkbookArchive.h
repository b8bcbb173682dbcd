// Small workbooks for the tests of the sheet reader and of the data-file
// import: archives of the parts given, packed by python3's zipfile.
#pragma once

#include "OgrInfoReport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

namespace fixtures {

// An archive of the parts (name, text) at the path, deflated.
inline void WriteArchive(const std::string& path, const std::map<std::string, std::string>& parts)
{
    const std::string dir = ::testing::TempDir();
    std::string script = "import zipfile, sys\nz = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n";
    int i = 0;
    for (const auto& [name, text] : parts) {
        const std::string file = dir + "part" + std::to_string(i++) + ".xml";
        std::ofstream(file, std::ios::binary) << text;
        script += "z.write('" + file + "', '" + name + "')\n";
    }
    script += "z.close()\n";
    std::ofstream(dir + "zip.py") << script;
    RunTool("/usr/bin/python3 '" + dir + "zip.py' '" + path + "'");
}

}  // namespace fixtures
