// Small file helpers that the test programs share.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace plotix_test {

// The folder of the running test program, where the programs that the
// tests start are built.
inline std::string ProgramFolder()
{
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    const std::string path(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    return path.substr(0, path.rfind('/'));
}

// A whole file's bytes; empty when it cannot be read.
inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace plotix_test
