/*
 * Turns the text of a field file into field definitions and back, and moves that text between
 * memory and disk. Reading loads the whole file first and hands the bytes to ParseDafText; writing
 * has FormatDafText build the whole text before the first byte goes out. Parsing has no failure of
 * its own: an odd line still yields a field, so only file access and an empty result are reported.
 * No state is kept between calls.
 */
#include "DafFile.h"

#include <mfc/Format.h>
#include <winapi/Files.h>

#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plotix {
namespace {

int ParseType(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Tested at every digit, so the value is at most ten times INT_MAX plus nine before it is
        // caught and cannot overflow long long.
        if (value > INT_MAX) return 0;  // no type that large
    }
    if (negative) return 0;
    // The count serves as the bound: 7 stays 7, 8 becomes 0, and "2x" gives 2 because parsing
    // stops at the first non-digit.
    return value < FIELD_EXPORT_TYPE_COUNT ? static_cast<int>(value) : 0;
}

CString DecodeName(std::string_view text)
{
    std::string clean;
    clean.reserve(text.size());
    for (char c : text)
        if (c != '\0') clean.push_back(c);
    return CString(mfc::FromUtf8Or1252(clean));
}

}  // namespace

DafFields ParseDafText(std::string_view bytes)
{
    DafFields fields;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        // A line break at the very end starts no further line, so "A,1\n" is one field, while a
        // blank line in the middle becomes a field with no name and type 0.
        const std::size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        CDataListManager::DATA_ATTR_DEF def;
        const std::size_t comma = line.find(',');
        if (comma == std::string_view::npos) {
            def.exportType = ParseType(line);
        } else {
            def.name = DecodeName(line.substr(0, comma));
            def.exportType = ParseType(line.substr(comma + 1));
        }
        fields.push_back(std::move(def));
        start = next;
    }
    return fields;
}

std::string FormatDafText(const DafFields& fields)
{
    std::string text;
    for (const auto& def : fields) {
        text += def.name.ToUtf8();
        text += ',';
        text += std::to_string(def.exportType);
        text += '\n';
    }
    return text;
}

DafResult ReadDafFile(const CString& path, DafFields& fields)
{
    // Not blocking on open keeps a pipe of that name from hanging here.
    const int fd = ::open(winapi::ToFsPath(path.GetString()).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return DafResult::CannotOpen;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<std::size_t>(info.st_size) > kMaxDafFileBytes) {
        ::close(fd);
        return DafResult::CannotOpen;
    }
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return DafResult::CannotOpen;
        }
        if (n == 0) break;  // the file shrank since it was measured
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
    DafFields read = ParseDafText(bytes);
    if (read.empty()) return DafResult::NoData;
    // Only a successful read replaces the caller's list; the other results leave it as it was.
    fields = std::move(read);
    return DafResult::Ok;
}

bool WriteDafFile(const CString& path, const DafFields& fields)
{
    const int fd = ::open(winapi::ToFsPath(path.GetString()).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const std::string text = FormatDafText(fields);
    std::size_t put = 0;
    while (put < text.size()) {
        const ssize_t n = ::write(fd, text.data() + put, text.size() - put);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        put += static_cast<std::size_t>(n);
    }
    // Closing comes first in the test so the descriptor is released even after a short write, and
    // its result counts because some write errors are reported only there.
    return ::close(fd) == 0 && put == text.size();
}

}  // namespace plotix
