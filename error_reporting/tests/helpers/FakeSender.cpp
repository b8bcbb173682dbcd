// Stand-in for the crash-report sender in the crash-handler tests: appends
// one line to "<first argument>.argv" holding its argument vector (fields
// separated by 0x1F) and, last, how many descriptors above 2 it inherited.
#include <fcntl.h>
#include <unistd.h>

#include <string>

int main(int argc, char** argv)
{
    int inherited = 0;
    for (int fd = 3; fd < 1024; ++fd)
        if (fcntl(fd, F_GETFD) != -1) ++inherited;
    if (argc < 2) return 2;
    std::string line;
    for (int i = 0; i < argc; ++i) {
        line += argv[i];
        line += '\x1f';
    }
    line += "inherited=" + std::to_string(inherited) + "\n";
    const std::string path = std::string(argv[1]) + ".argv";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return 3;
    const bool ok = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    close(fd);
    return ok ? 0 : 4;
}
