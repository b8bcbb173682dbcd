/*
 * Parsing is kept apart from where the bytes come from: a reader callback fetches each piece, from
 * memory or with pread from an open file. A small view over that reader looks up streams and names
 * and throws on any failed read or impossible size. The parse takes the crash address first, then
 * searches the module list for it, and the public entry point turns the throw into an empty
 * result.
 */
#include "CrashLocation.h"

#include "ReportContents.h"

#include <plotix_err/MinidumpFormat.h>

#include <QByteArray>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vtcrash {

namespace md = plotix_err::minidump;

namespace {

constexpr std::uint32_t kMaxNameBytes = 64 * 1024;  // a module path longer than this is damage
constexpr std::size_t kMaxNameCharacters = 259;

// Thrown from any depth of the parse and caught in ParseCrashLocation, so a half-filled location
// is dropped whole.
struct Damaged {};

class Dump {
public:
    explicit Dump(const DumpReader& read) : m_read(read) {}

    // Copies the bytes into a local value, so the offset needs no alignment; T must be a plain
    // structure that can be filled bytewise.
    template <typename T>
    T Get(std::uint64_t offset) const
    {
        T value{};
        if (!m_read(offset, sizeof value, &value)) throw Damaged{};
        return value;
    }

    // The location of the first stream of that type, or a zero location.
    md::LocationDescriptor Stream(std::uint32_t type) const
    {
        const auto header = Get<md::Header>(0);
        if (header.Signature != md::kSignature) throw Damaged{};
        // An overstated stream count ends at the first entry that can't be read, which throws.
        for (std::uint32_t i = 0; i < header.NumberOfStreams; ++i) {
            const auto entry = Get<md::Directory>(header.StreamDirectoryRva + std::uint64_t{i} * sizeof(md::Directory));
            if (entry.StreamType == type) return entry.Location;
        }
        return md::LocationDescriptor{0, 0};
    }

    // A length-prefixed UTF-16 name made 8-bit.
    std::string Name(std::uint32_t rva) const
    {
        const auto bytes = Get<std::uint32_t>(rva);
        if (bytes % 2 != 0 || bytes > kMaxNameBytes) throw Damaged{};
        std::u16string units(bytes / 2, u'\0');
        if (bytes > 0 && !m_read(std::uint64_t{rva} + 4, bytes, units.data())) throw Damaged{};
        // The text ends at the first NUL even when the length prefix counts further.
        const std::size_t end = units.find(u'\0');
        if (end != std::u16string::npos) units.resize(end);
        // Cut before the conversion, which also keeps the int cast in range, and again after it,
        // as the converted text may differ in length.
        if (units.size() > kMaxNameCharacters) units.resize(kMaxNameCharacters);
        std::string name = WideToEscapedAscii(QString::fromUtf16(units.data(), static_cast<int>(units.size())));
        if (name.size() > kMaxNameCharacters) name.resize(kMaxNameCharacters);
        return name;
    }

private:
    // Only a reference: the reader must outlive this object.
    const DumpReader& m_read;
};

CrashLocation Parse(const DumpReader& read)
{
    const Dump dump(read);
    const md::LocationDescriptor exceptionLocation = dump.Stream(md::ExceptionStream);
    if (exceptionLocation.DataSize < sizeof(md::ExceptionStreamData)) return {};
    const auto exception = dump.Get<md::ExceptionStreamData>(exceptionLocation.Rva);

    CrashLocation location;
    location.offset = exception.Record.ExceptionAddress;
    const md::LocationDescriptor context = exception.ThreadContext;
    // The context need only reach to the end of Rip; a shorter one leaves the record's address in
    // place.
    if (context.DataSize >= offsetof(md::ContextAmd64, Rip) + sizeof(std::uint64_t))
        location.offset = dump.Get<std::uint64_t>(std::uint64_t{context.Rva} + offsetof(md::ContextAmd64, Rip));
    const std::uint64_t address = location.offset;

    const md::LocationDescriptor modules = dump.Stream(md::ModuleListStream);
    if (modules.DataSize < sizeof(std::uint32_t)) return location;
    const auto count = dump.Get<std::uint32_t>(modules.Rva);
    // The check above keeps the subtraction from wrapping, and the 64-bit product can't overflow.
    if (std::uint64_t{count} * sizeof(md::Module) > modules.DataSize - sizeof(std::uint32_t)) throw Damaged{};
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto module = dump.Get<md::Module>(std::uint64_t{modules.Rva} + 4 + std::uint64_t{i} * sizeof(md::Module));
        const std::string name = dump.Name(module.ModuleNameRva);
        // Subtracting first avoids overflow in base plus size. With base 0x7000 and size 0x2000,
        // address 0x7abc gives offset 0xabc. The loop runs on, so a later module that also holds
        // the address wins, and an unreadable name in any entry empties the whole result.
        if (address >= module.BaseOfImage && address - module.BaseOfImage < module.SizeOfImage) {
            location.module = CleanModuleName(name);
            location.offset = address - module.BaseOfImage;
        }
    }
    return location;
}

}  // namespace

std::string CleanModuleName(const std::string& name)
{
    // "/usr/lib/libfoo.so.1" becomes "libfoo_so_1"; a name ending in "/" becomes empty.
    const std::size_t cut = name.rfind('/');
    std::string file = cut == std::string::npos ? name : name.substr(cut + 1);
    for (char& c : file) {
        const bool kept = c == '+' || c == '-' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                          (c >= 'a' && c <= 'z');
        if (!kept) c = '_';
    }
    return file;
}

CrashLocation ParseCrashLocation(const DumpReader& read)
{
    try {
        return Parse(read);
    } catch (const Damaged&) {
        return {};
    } catch (const std::bad_alloc&) {
        return {};
    }
}

CrashLocation ParseCrashLocation(const std::uint8_t* data, std::size_t size)
{
    return ParseCrashLocation([data, size](std::uint64_t offset, std::size_t length, void* out) {
        // Ordered so that nothing wraps: with size 100 and offset 90, length 20 exceeds the 10
        // bytes left and fails.
        if (offset > size || length > size - offset) return false;
        if (length > 0) std::memcpy(out, data + offset, length);
        return true;
    });
}

QString FindMinidump(const std::vector<ReportFile>& files)
{
    for (auto it = files.rbegin(); it != files.rend(); ++it)
        if (it->path.size() > 4 && it->path.endsWith(QLatin1String(".dmp"), Qt::CaseInsensitive)) return it->path;
    return QString();
}

CrashLocation ReadCrashLocation(const std::vector<ReportFile>& files)
{
    const QString path = FindMinidump(files);
    if (path.isEmpty()) return {};
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    // Read with pread rather than a mapping: a file cut short while mapped
    // would fault on access.
    const CrashLocation location = ParseCrashLocation([fd](std::uint64_t offset, std::size_t length, void* out) {
        std::size_t done = 0;
        while (done < length) {
            const ssize_t got = ::pread(fd, static_cast<char*>(out) + done, length - done,
                                        static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) continue;
            // Zero means the end of the file, so a dump cut short counts as a failed read.
            if (got <= 0) return false;
            done += static_cast<std::size_t>(got);
        }
        return true;
    });
    ::close(fd);
    return location;
}

}  // namespace vtcrash
