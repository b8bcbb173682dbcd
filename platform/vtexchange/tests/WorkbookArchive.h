// Small workbooks for the tests of the sheet reader and of the data-file
// import: archives of the parts given, packed by python3's zipfile.
#pragma once

#include "OgrInfoReport.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fixtures {

// A stretch of a part: its text so many times in a row, so that a part of
// gigabytes comes from a few bytes of the test's.
struct Piece {
    std::string text;
    std::size_t times = 1;
};

// An archive of the parts (name, its pieces in order) at the path,
// deflated as python3 writes them, whatever their size.
inline void WriteArchive(const std::string& path, const std::map<std::string, std::vector<Piece>>& parts)
{
    const std::string dir = ::testing::TempDir();
    std::string script =
        "import zipfile, sys\n"
        "def put(f, name, times):\n"
        "    data = open(name, 'rb').read()\n"
        "    per = max(1, (1 << 20) // max(1, len(data)))\n"
        "    block = data * per\n"
        "    while times >= per:\n"
        "        f.write(block)\n"
        "        times -= per\n"
        "    f.write(data * times)\n"
        "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED, compresslevel=1)\n";
    int i = 0;
    for (const auto& [name, pieces] : parts) {
        script += "with z.open('" + name + "', 'w', force_zip64=True) as f:\n";
        for (const Piece& piece : pieces) {
            const std::string file = dir + "piece" + std::to_string(i++) + ".xml";
            std::ofstream(file, std::ios::binary) << piece.text;
            script += "    put(f, '" + file + "', " + std::to_string(piece.times) + ")\n";
        }
        if (pieces.empty()) script += "    pass\n";
    }
    script += "z.close()\n";
    std::ofstream(dir + "zip.py") << script;
    RunTool("/usr/bin/python3 '" + dir + "zip.py' '" + path + "'");
}

// An archive of the parts (name, text) at the path.
inline void WriteArchive(const std::string& path, const std::map<std::string, std::string>& parts)
{
    std::map<std::string, std::vector<Piece>> pieces;
    for (const auto& [name, text] : parts) pieces[name] = {Piece{text}};
    WriteArchive(path, pieces);
}

}  // namespace fixtures
