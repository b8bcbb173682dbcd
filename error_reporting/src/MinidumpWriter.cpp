// Writes a minidump of the running process. Everything here may run inside
// a signal handler of a crashed process: only async-signal-safe system calls,
// no allocation, no stdio, no locks; all working storage is static and is
// used by one dump at a time (the crash filter's busy mark guarantees it).
// Process memory is read through the kernel (the write system call,
// process_vm_readv), so an unreadable page becomes zeros or an error
// instead of a second fault.
#include "Minidump.h"

#include <cerrno>
#include <cpuid.h>
#include <elf.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

namespace plotix_err::minidump {
namespace {

// Memory and copies are split on this size, so one unreadable page costs only itself.
constexpr std::uint64_t kPageSize = 4096;
constexpr std::size_t kMapsCapacity = 1 << 20;
constexpr int kMaxMappings = 8192;
constexpr int kMaxModules = 1024;
constexpr int kMaxRanges = 2048;
constexpr int kMaxBuildId = 64;
// The x86-64 System V ABI lets a leaf function keep live data in the 128 bytes below the stack
// pointer without moving it, so the captured stack starts below RSP.
constexpr std::uint64_t kRedZone = 128;
constexpr std::uint64_t kMaxStack = 1 << 20;           // bytes of the failing thread's stack
// Smaller than kMaxStack because each scanned word costs a mapping lookup. It bounds the scan, not
// the stack bytes that are saved.
constexpr std::uint64_t kMaxScannedStack = 64 * 1024;  // stack scanned for pointers
constexpr int kMaxReferencedPointers = 512;
constexpr std::uint64_t kMaxSegment = 4 << 20;      // per data segment
// AddRange drops a range that would pass this total, so the order in which ranges are added
// decides what gets in.
constexpr std::uint64_t kMaxMemoryTotal = 64 << 20;  // all captured memory
// Space for this many directory entries is reserved at the front of the file before the streams
// are written, so the number can't grow later. WriteMinidump adds nine streams at present, and the
// unused slots stay zero.
constexpr int kMaxStreams = 12;

enum : std::uint8_t { kRead = 1, kWrite = 2, kExec = 4 };

// One line of the maps file, covering start up to but not including end. The name is kept as a
// position in g_maps, so that buffer must stay unchanged until the module names are written. An
// anonymous mapping has nameLength 0.
struct Mapping {
    std::uint64_t start;
    std::uint64_t end;
    std::uint64_t offset;
    std::uint32_t nameOffset;  // into g_maps
    std::uint32_t nameLength;
    std::uint8_t perms;
};

// A run of neighbouring entries in g_mappings, with both indexes inclusive. The RVAs are filled in
// while the names and build ids are written, and the module entries need them afterwards. A
// buildIdLength of 0 means that no id was found, and cvRva is then unused.
struct ModuleInfo {
    int firstMapping;
    int lastMapping;
    std::uint64_t base;
    std::uint64_t end;
    std::uint8_t buildId[kMaxBuildId];
    std::uint32_t buildIdLength;
    std::uint32_t nameRva;
    std::uint32_t cvRva;
};

// A half-open piece of process memory to capture. The rva stays 0 until its bytes go into the
// file, and the thread and memory lists read it after that.
struct Range {
    std::uint64_t start;
    std::uint64_t end;
    std::uint32_t rva;
};

char g_maps[kMapsCapacity];
std::size_t g_mapsLength;
Mapping g_mappings[kMaxMappings];
int g_mappingCount;
ModuleInfo g_modules[kMaxModules];
int g_moduleCount;
// Sorted by address, with a gap between neighbours, because AddRange joins ranges that touch or
// overlap.
Range g_ranges[kMaxRanges];
int g_rangeCount;
std::uint64_t g_rangeBytes;
char16_t g_wide[4096];
// Shared by CopyFile and ReadBuildId, which must not be nested. A note segment larger than this
// buffer is not searched.
std::uint8_t g_scratch[kPageSize];
std::uint64_t g_words[kPageSize / 8];
Directory g_directory[kMaxStreams];
int g_streamCount;

template <typename T>
T Min(T a, T b) { return a < b ? a : b; }
template <typename T>
T Max(T a, T b) { return a > b ? a : b; }

// Reads this process's memory without faulting; false when any byte is unreadable.
bool SafeRead(void* destination, std::uint64_t address, std::size_t size)
{
    // An empty read succeeds without asking the kernel, whatever the address.
    if (size == 0) return true;
    iovec local{destination, size};
    iovec remote{reinterpret_cast<void*>(address), size};
    // The kernel copies between the two vectors and reports a bad address as an error or a short
    // count instead of raising a signal. After a false result the destination may be partly
    // filled, so callers must not use it.
    const ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    return got == static_cast<ssize_t>(size);
}

// ---- the dump file

class Output {
public:
    // The descriptor is borrowed and never closed here. Positions count from 0 and PatchAt uses
    // absolute offsets, so the file must be empty and at its start for the RVAs to be right.
    explicit Output(int fd) : m_fd(fd) {}

    bool Ok() const { return m_ok; }
    // Keeps only the low 32 bits. WriteMinidump compares the full Position with the 4 GiB limit at
    // the end, which makes the dump fail if an RVA has wrapped.
    std::uint32_t Rva() const { return static_cast<std::uint32_t>(m_pos); }
    std::uint64_t Position() const { return m_pos; }

    void Put(const void* data, std::size_t size)
    {
        // The offset -1 selects appending. The position advances by the bytes that were really
        // written, also when the write fails halfway.
        m_pos += Transfer(data, size, -1);
    }

    template <typename T>
    void PutValue(const T& value) { Put(&value, sizeof value); }

    void Zeros(std::uint64_t size)
    {
        static const char zeros[kPageSize] = {};
        while (size > 0 && m_ok) {
            const std::size_t chunk = static_cast<std::size_t>(Min<std::uint64_t>(size, kPageSize));
            Put(zeros, chunk);
            size -= chunk;
        }
    }

    // The outer remainder makes an aligned position cost nothing. At position 13 with alignment 4
    // it writes (4 - 1) % 4 = 3 zeros, and at position 12 it writes (4 - 0) % 4 = 0.
    void Align(std::uint64_t alignment) { Zeros((alignment - m_pos % alignment) % alignment); }

    // Copies process memory into the file; pages the kernel cannot read are
    // written as zeros, so the file keeps the size that was announced.
    void Memory(std::uint64_t address, std::uint64_t size)
    {
        while (size > 0 && m_ok) {
            // A chunk never crosses a page boundary, so a fault affects one page only. For address
            // 0x1F80 and size 0x1000 the first chunk is 0x80 bytes, and the next is the remaining
            // 0xF80 from 0x2000.
            const std::uint64_t chunk = Min(size, kPageSize - (address % kPageSize));
            // The system call itself, not the C library's wrapper: any page
            // of the process goes out as the kernel sees it, even where a
            // checking build would wrap write() and refuse memory that this
            // process's own code must not touch.
            const ssize_t written = syscall(SYS_write, m_fd, reinterpret_cast<const void*>(address),
                                            static_cast<std::size_t>(chunk));
            if (written < 0 && errno == EINTR) continue;
            if (written < 0 && errno == EFAULT) {
                // Zeros moves m_pos itself, so only the source address and the remaining size are
                // advanced below.
                Zeros(chunk);
            } else if (written <= 0) {
                // A write of zero bytes counts as a failure too, since trying again could loop
                // forever inside the signal handler.
                m_ok = false;
                return;
            } else {
                // A short write is normal. The loop goes round again and works out a new chunk
                // from the advanced address.
                m_pos += static_cast<std::uint64_t>(written);
                address += static_cast<std::uint64_t>(written);
                size -= static_cast<std::uint64_t>(written);
                continue;
            }
            address += chunk;
            size -= chunk;
        }
    }

    // Copies a whole file (a /proc file of unknown size) into the dump.
    std::uint64_t CopyFile(const char* path)
    {
        const int in = open(path, O_RDONLY | O_CLOEXEC);
        // A file that can't be opened gives a stream of size 0 and leaves Ok unchanged, so the
        // rest of the dump goes on.
        if (in < 0) return 0;
        std::uint64_t total = 0;
        while (m_ok) {
            const ssize_t got = read(in, g_scratch, sizeof g_scratch);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            Put(g_scratch, static_cast<std::size_t>(got));
            total += static_cast<std::uint64_t>(got);
        }
        close(in);
        return total;
    }

    // Fills in bytes that were reserved earlier. It uses pwrite, so neither the file position nor
    // m_pos moves, and the offset must not be negative.
    void PatchAt(std::uint64_t offset, const void* data, std::size_t size)
    {
        Transfer(data, size, static_cast<off_t>(offset));
    }

private:
    // Writes all bytes at the current position (offset < 0) or at the
    // offset; returns the bytes written and clears Ok on a failure.
    std::uint64_t Transfer(const void* data, std::size_t size, off_t offset)
    {
        const char* p = static_cast<const char*>(data);
        std::uint64_t done = 0;
        // Once m_ok is false every later write does nothing, so callers can write a whole stream
        // without checking and ask Ok once at the end.
        while (size > 0 && m_ok) {
            // Adding done lets a short pwrite resume where it stopped. The appending write relies
            // on the kernel's own file position.
            const ssize_t written = offset < 0 ? write(m_fd, p, size) : pwrite(m_fd, p, size, offset + static_cast<off_t>(done));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                m_ok = false;
                break;
            }
            p += written;
            size -= static_cast<std::size_t>(written);
            done += static_cast<std::uint64_t>(written);
        }
        return done;
    }

    int m_fd;
    std::uint64_t m_pos = 0;
    bool m_ok = true;
};

// Notes a stream for the directory, which reaches the file only at the end. Callers take the RVA
// after aligning and before writing, because the position moves with each byte. A stream beyond
// the table's capacity is left out of the directory.
void AddStream(std::uint32_t type, std::uint32_t rva, std::uint64_t size)
{
    if (g_streamCount >= kMaxStreams) return;
    g_directory[g_streamCount++] = Directory{type, LocationDescriptor{static_cast<std::uint32_t>(size), rva}};
}

// ---- /proc/self/maps

std::size_t ReadSmallFile(const char* path, char* buffer, std::size_t capacity)
{
    const int in = open(path, O_RDONLY | O_CLOEXEC);
    if (in < 0) return 0;
    std::size_t length = 0;
    // A /proc file comes in pieces and has no useful size beforehand, so reading goes on until the
    // kernel returns 0 or the buffer is full.
    while (length < capacity) {
        const ssize_t got = read(in, buffer + length, capacity - length);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        length += static_cast<std::size_t>(got);
    }
    close(in);
    // A full buffer may end inside a line, and half an address would parse as a valid but wrong
    // one. With no line break at all, the length becomes 0.
    if (length == capacity) {  // cut: keep whole lines only
        while (length > 0 && buffer[length - 1] != '\n') --length;
    }
    return length;
}

// Reads hex digits without a prefix and leaves p on the first other character. False means there
// was no digit. For "7f3a-" the value is 0x7f3a and p points at the dash.
bool ParseHex(const char*& p, const char* end, std::uint64_t& value)
{
    value = 0;
    const char* start = p;
    for (; p < end; ++p) {
        const char c = *p;
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else break;
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    return p != start;
}

// Moves past the rest of the current field and the blanks after it, stopping at end, so missing
// fields leave p at the end of the line.
void SkipField(const char*& p, const char* end)
{
    while (p < end && *p != ' ') ++p;
    while (p < end && *p == ' ') ++p;
}

// Fills g_mappings from the maps text. The kernel lists mappings by ascending address without
// overlaps, and FindMapping's binary search, the stack lookup and the module grouping all depend
// on that order.
void ParseMaps()
{
    g_mapsLength = ReadSmallFile("/proc/self/maps", g_maps, sizeof g_maps);
    g_mappingCount = 0;
    const char* p = g_maps;
    const char* const end = g_maps + g_mapsLength;
    while (p < end && g_mappingCount < kMaxMappings) {
        const char* lineEnd = p;
        while (lineEnd < end && *lineEnd != '\n') ++lineEnd;
        Mapping m{};
        const char* q = p;
        // The chain stops at the first part that doesn't match, so the dash is tested and skipped
        // only after a start address was read.
        bool ok = ParseHex(q, lineEnd, m.start) && q < lineEnd && *q++ == '-' && ParseHex(q, lineEnd, m.end);
        if (ok && q < lineEnd && *q == ' ') {
            ++q;
            if (lineEnd - q >= 4) {
                m.perms = static_cast<std::uint8_t>((q[0] == 'r' ? kRead : 0) | (q[1] == 'w' ? kWrite : 0) |
                                                    (q[2] == 'x' ? kExec : 0));
            }
            SkipField(q, lineEnd);  // perms
            ok = ParseHex(q, lineEnd, m.offset);
            SkipField(q, lineEnd);  // offset
            SkipField(q, lineEnd);  // device
            SkipField(q, lineEnd);  // inode
            // A line such as "7f10a000-7f10c000 r-xp 00002000 08:01 1234 /usr/lib/libx.so" gives
            // the perms kRead | kExec and the offset 0x2000, and q now stands on the slash. The
            // rest of the line is the name, so blanks within it are kept.
            m.nameOffset = static_cast<std::uint32_t>(q - g_maps);
            m.nameLength = static_cast<std::uint32_t>(lineEnd - q);
        } else {
            ok = false;
        }
        // A malformed or empty line is passed over, and parsing goes on with the next one.
        if (ok && m.end > m.start) g_mappings[g_mappingCount++] = m;
        p = lineEnd + 1;
    }
}

bool SameName(const Mapping& a, const Mapping& b)
{
    if (a.nameLength != b.nameLength) return false;
    for (std::uint32_t i = 0; i < a.nameLength; ++i)
        if (g_maps[a.nameOffset + i] != g_maps[b.nameOffset + i]) return false;
    return true;
}

// The mapping that holds the address, or -1.
int FindMapping(std::uint64_t address)
{
    int low = 0;
    int high = g_mappingCount - 1;
    while (low <= high) {
        const int mid = (low + high) / 2;
        // The end is exclusive. In a mapping from 0x1000 to 0x3000 the address 0x2FFF is found and
        // 0x3000 is not.
        if (address < g_mappings[mid].start) high = mid - 1;
        else if (address >= g_mappings[mid].end) low = mid + 1;
        else return mid;
    }
    return -1;
}

// ---- modules

// The ELF build id from the module's notes, read through the kernel.
void ReadBuildId(ModuleInfo& module)
{
    module.buildIdLength = 0;
    const Mapping& first = g_mappings[module.firstMapping];
    Elf64_Ehdr header;
    // Even a listed mapping may be unreadable, for example when its file was cut short, so the
    // header goes through SafeRead and a failure just leaves the module without an id.
    if (!SafeRead(&header, first.start, sizeof header)) return;
    // The limit of 64 program headers matches the local array below, and the entry size must equal
    // the structure that the array is read into.
    if (header.e_ident[EI_MAG0] != ELFMAG0 || header.e_ident[EI_MAG1] != ELFMAG1 || header.e_ident[EI_MAG2] != ELFMAG2 ||
        header.e_ident[EI_MAG3] != ELFMAG3 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0 || header.e_phnum > 64)
        return;
    Elf64_Phdr headers[64];
    if (!SafeRead(headers, first.start + header.e_phoff, header.e_phnum * sizeof(Elf64_Phdr))) return;

    std::uint64_t bias = 0;
    bool haveLoad = false;
    for (int i = 0; i < header.e_phnum && !haveLoad; ++i) {
        if (headers[i].p_type == PT_LOAD) {
            // The bias turns an address in the ELF file into one in memory, taking first.start as
            // the place of file offset 0. A library whose first segment has p_vaddr 0 and p_offset
            // 0 gets its own base as bias. A fixed executable at 0x400000 with p_vaddr 0x400000
            // gets 0.
            bias = first.start - (headers[i].p_vaddr - headers[i].p_offset);
            haveLoad = true;
        }
    }
    if (!haveLoad) return;

    for (int i = 0; i < header.e_phnum; ++i) {
        if (headers[i].p_type != PT_NOTE) continue;
        const std::uint64_t size = headers[i].p_memsz;
        if (size < sizeof(Elf64_Nhdr) || size > sizeof g_scratch) continue;
        const std::uint64_t address = bias + headers[i].p_vaddr;
        // Program headers are only data in memory, so a note segment that falls outside the
        // module's mappings is ignored.
        if (address < module.base || address + size > module.end) continue;
        if (!SafeRead(g_scratch, address, static_cast<std::size_t>(size))) continue;
        std::uint64_t at = 0;
        while (at + sizeof(Elf64_Nhdr) <= size) {
            Elf64_Nhdr note;
            __builtin_memcpy(&note, g_scratch + at, sizeof note);
            const std::uint64_t nameAt = at + sizeof note;
            // Name and descriptor are each padded to 4 bytes. With a 4-byte name and a 20-byte id
            // at position 0, the name is at 12, the descriptor at 16 and the next note at 36.
            const std::uint64_t descAt = nameAt + ((note.n_namesz + 3u) & ~3u);
            const std::uint64_t next = descAt + ((note.n_descsz + 3u) & ~3u);
            // Both tests are needed. A descriptor size near 2^32 wraps to 0 when it is rounded up,
            // so next looks fine, but the unrounded size still passes the end.
            if (next > size || descAt + note.n_descsz > size) break;
            // The name length of 4 includes the closing zero, which the comparison covers as well.
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && __builtin_memcmp(g_scratch + nameAt, "GNU", 4) == 0 &&
                note.n_descsz > 0) {
                module.buildIdLength = Min<std::uint32_t>(note.n_descsz, kMaxBuildId);
                __builtin_memcpy(module.buildId, g_scratch + descAt, module.buildIdLength);
                return;
            }
            at = next;
        }
    }
}

// Every file mapped from its start with executable code is a module; its
// mappings that follow under the same name belong to it.
void CollectModules()
{
    g_moduleCount = 0;
    int i = 0;
    while (i < g_mappingCount && g_moduleCount < kMaxModules) {
        const Mapping& m = g_mappings[i];
        // Names such as [heap] and [stack] have no leading slash, and an anonymous mapping has no
        // name at all. A run that starts at another file offset has no ELF header at its first
        // address.
        if (m.nameLength == 0 || g_maps[m.nameOffset] != '/' || m.offset != 0) {
            ++i;
            continue;
        }
        int j = i + 1;
        // The first mapping often holds only read-only headers, with the code in a later one, so
        // the whole run is checked. With mappings r--, r-x, r-- and rw- at indexes 10 to 13, the
        // module spans 10 to 13 and counts as executable because of 11.
        bool executable = (m.perms & kExec) != 0;
        while (j < g_mappingCount && SameName(g_mappings[j], m)) {
            executable = executable || (g_mappings[j].perms & kExec) != 0;
            ++j;
        }
        // The module entry stores the image size in 32 bits, so a larger span is left out.
        if (executable && g_mappings[j - 1].end - m.start <= 0xFFFFFFFFull) {
            ModuleInfo& module = g_modules[g_moduleCount++];
            // The table is static, so the entry is cleared of what an earlier dump left. Base and
            // end must be set before ReadBuildId, which checks note addresses against them.
            module = ModuleInfo{};
            module.firstMapping = i;
            module.lastMapping = j - 1;
            module.base = m.start;
            module.end = g_mappings[j - 1].end;
            ReadBuildId(module);
        }
        i = j;
    }
}

// ---- captured memory: sorted, merged, without overlaps

void AddRange(std::uint64_t start, std::uint64_t end)
{
    // A range that doesn't fit the total is dropped whole, not shortened. Its full size is counted
    // here, even where it overlaps memory already in the table.
    if (end <= start || g_rangeBytes + (end - start) > kMaxMemoryTotal) return;
    int first = 0;
    while (first < g_rangeCount && g_ranges[first].end < start) ++first;
    int last = first;
    // Takes in each range that overlaps or touches the new one. With [0x1000,0x2000) and
    // [0x3000,0x4000) present, adding [0x2000,0x3000) gives first 0, last 2 and a single range
    // [0x1000,0x4000), so shift is -1.
    while (last < g_rangeCount && g_ranges[last].start <= end) {
        start = Min(start, g_ranges[last].start);
        end = Max(end, g_ranges[last].end);
        ++last;
    }
    const int removed = last - first;
    // A full table refuses only a separate new range, since a merge needs no further slot.
    if (removed == 0 && g_rangeCount >= kMaxRanges) return;
    const int shift = 1 - removed;  // +1 (insert), 0 (replace one) or negative (merge several)
    if (shift > 0) {
        // Moving up has to start from the back and moving down from the front, or entries would be
        // overwritten before they are copied.
        for (int k = g_rangeCount - 1; k >= last; --k) g_ranges[k + shift] = g_ranges[k];
    } else if (shift < 0) {
        for (int k = last; k < g_rangeCount; ++k) g_ranges[k + shift] = g_ranges[k];
    }
    g_rangeCount += shift;
    g_ranges[first] = Range{start, end, 0};
    // Counted afresh because a merge adds less than the size of the new range when they overlap.
    g_rangeBytes = 0;
    for (int k = 0; k < g_rangeCount; ++k) g_rangeBytes += g_ranges[k].end - g_ranges[k].start;
}

// Returns a pointer into g_ranges, which the next AddRange may make stale by shifting entries. It
// is meant for use after the ranges are complete.
const Range* FindRange(std::uint64_t address)
{
    for (int k = 0; k < g_rangeCount; ++k)
        if (address >= g_ranges[k].start && address < g_ranges[k].end) return &g_ranges[k];
    return nullptr;
}

// The part of the failing thread's stack in use: from below the stack
// pointer (its red zone) up to the top of its mapping. A stack pointer
// that ran into the guard below the stack (an overflow) takes the mapping
// just above it.
bool StackBounds(std::uint64_t sp, std::uint64_t& start, std::uint64_t& end, int& mappingIndex)
{
    mappingIndex = FindMapping(sp);
    if (mappingIndex < 0) {
        // Reached when the stack pointer lies in no mapping. The first mapping that starts above
        // it is the nearest one, and it is taken only within 64 KiB, so a wild stack pointer
        // yields no stack.
        for (int k = 0; k < g_mappingCount; ++k) {
            if (g_mappings[k].start > sp) {
                if (g_mappings[k].start - sp <= 64 * 1024) mappingIndex = k;
                break;
            }
        }
    }
    if (mappingIndex < 0) return false;
    const Mapping& m = g_mappings[mappingIndex];
    // The start is rounded down to 16 bytes but not below the mapping. For sp 0x7ffc1238 this is
    // 0x7ffc11b8 rounded to 0x7ffc11b0. The comparison with kRedZone keeps a tiny sp from wrapping
    // to a huge address.
    start = Max(m.start, (sp > kRedZone ? sp - kRedZone : 0) & ~std::uint64_t{15});
    // On a deep stack the cap keeps the innermost frames, which lie at the low addresses, and cuts
    // the outermost.
    end = Min(m.end, start + kMaxStack);
    return end > start;
}

// Saves up to 256 bytes on each side of the instruction pointer, clamped to its mapping. A jump
// through a null or wild pointer normally finds no mapping and adds nothing.
void AddCodeAround(std::uint64_t ip)
{
    const int index = FindMapping(ip);
    if (index < 0 || !(g_mappings[index].perms & kRead)) return;
    const Mapping& m = g_mappings[index];
    AddRange(Max(m.start, ip > 256 ? ip - 256 : 0), Min(m.end, ip + 256));
}

void AddDataSegments()
{
    for (int i = 0; i < g_moduleCount; ++i) {
        const ModuleInfo& module = g_modules[i];
        for (int k = module.firstMapping; k <= module.lastMapping; ++k) {
            const Mapping& m = g_mappings[k];
            // A segment above kMaxSegment gives its first 4 MiB only, so one huge table can't use
            // up the whole budget.
            if ((m.perms & (kRead | kWrite)) == (kRead | kWrite)) AddRange(m.start, Min(m.end, m.start + kMaxSegment));
        }
        // The zero-filled data that follows the module in an anonymous mapping.
        const int next = module.lastMapping + 1;
        if (next < g_mappingCount) {
            const Mapping& m = g_mappings[next];
            // The mapping must begin exactly where the module ends, which keeps unrelated
            // anonymous memory out.
            if (m.start == module.end && m.nameLength == 0 && (m.perms & (kRead | kWrite)) == (kRead | kWrite))
                AddRange(m.start, Min(m.end, m.start + kMaxSegment));
        }
    }
}

// Memory that the stack points into (heap and data), a little around each pointer.
void AddReferencedMemory(std::uint64_t stackStart, std::uint64_t stackEnd, int stackMapping)
{
    int found = 0;
    const std::uint64_t scanEnd = Min(stackEnd, stackStart + kMaxScannedStack);
    // Each aligned 8-byte word is taken as a possible pointer, so a plain number that happens to
    // fall in a writable mapping counts too. An unreadable chunk is skipped and the scan goes on
    // with the next.
    for (std::uint64_t at = stackStart; at < scanEnd && found < kMaxReferencedPointers; at += sizeof g_words) {
        const std::uint64_t chunk = Min<std::uint64_t>(sizeof g_words, scanEnd - at) & ~std::uint64_t{7};
        if (chunk == 0 || !SafeRead(g_words, at, static_cast<std::size_t>(chunk))) continue;
        for (std::uint64_t w = 0; w < chunk / 8 && found < kMaxReferencedPointers; ++w) {
            const std::uint64_t value = g_words[w];
            const int index = FindMapping(value);
            // Pointers into the stack's own mapping are passed over, since the stack is captured
            // separately.
            if (index < 0 || index == stackMapping) continue;
            const Mapping& m = g_mappings[index];
            // Return addresses and pointers to constants fail this test, which leaves the limited
            // count for data that can change.
            if ((m.perms & (kRead | kWrite)) != (kRead | kWrite)) continue;
            // For the value 0x50001234 the start is 0x500011b4 rounded down to 0x500011b0, and the
            // range ends at 0x500012b0, so the bytes before and after the target are both saved.
            const std::uint64_t start = Max(m.start, (value > 128 ? value - 128 : 0) & ~std::uint64_t{15});
            AddRange(start, Min(m.end, start + 256));
            ++found;
        }
    }
}

// ---- streams

ContextAmd64 MakeContext(const ucontext_t* uc)
{
    // Starts zeroed, and ContextFlags tells a reader which register groups hold real values.
    ContextAmd64 ctx{};
    const greg_t* g = uc->uc_mcontext.gregs;
    ctx.ContextFlags = kContextControl | kContextInteger | kContextSegments;
    ctx.Rax = static_cast<std::uint64_t>(g[REG_RAX]);
    ctx.Rbx = static_cast<std::uint64_t>(g[REG_RBX]);
    ctx.Rcx = static_cast<std::uint64_t>(g[REG_RCX]);
    ctx.Rdx = static_cast<std::uint64_t>(g[REG_RDX]);
    ctx.Rsi = static_cast<std::uint64_t>(g[REG_RSI]);
    ctx.Rdi = static_cast<std::uint64_t>(g[REG_RDI]);
    ctx.Rbp = static_cast<std::uint64_t>(g[REG_RBP]);
    ctx.Rsp = static_cast<std::uint64_t>(g[REG_RSP]);
    ctx.R8 = static_cast<std::uint64_t>(g[REG_R8]);
    ctx.R9 = static_cast<std::uint64_t>(g[REG_R9]);
    ctx.R10 = static_cast<std::uint64_t>(g[REG_R10]);
    ctx.R11 = static_cast<std::uint64_t>(g[REG_R11]);
    ctx.R12 = static_cast<std::uint64_t>(g[REG_R12]);
    ctx.R13 = static_cast<std::uint64_t>(g[REG_R13]);
    ctx.R14 = static_cast<std::uint64_t>(g[REG_R14]);
    ctx.R15 = static_cast<std::uint64_t>(g[REG_R15]);
    ctx.Rip = static_cast<std::uint64_t>(g[REG_RIP]);
    ctx.EFlags = static_cast<std::uint32_t>(g[REG_EFL]);
    // Linux packs the selectors into one register slot, 16 bits each, with CS lowest, then GS,
    // then FS. The value 0x33 therefore means CS 0x33 with GS and FS 0.
    const std::uint64_t segments = static_cast<std::uint64_t>(g[REG_CSGSFS]);
    ctx.SegCs = static_cast<std::uint16_t>(segments & 0xFFFF);
    ctx.SegGs = static_cast<std::uint16_t>((segments >> 16) & 0xFFFF);
    ctx.SegFs = static_cast<std::uint16_t>((segments >> 32) & 0xFFFF);
    // The kernel may supply no floating-point state. The flag is then left out, so the zeros in
    // FltSave aren't taken for registers.
    if (uc->uc_mcontext.fpregs) {
        static_assert(sizeof(*uc->uc_mcontext.fpregs) == sizeof ctx.FltSave);
        __builtin_memcpy(ctx.FltSave, uc->uc_mcontext.fpregs, sizeof ctx.FltSave);
        ctx.MxCsr = uc->uc_mcontext.fpregs->mxcsr;
        ctx.ContextFlags |= kContextFloatingPoint;
    }
    return ctx;
}

// UTF-8 to UTF-16 into g_wide; returns the number of code units.
std::size_t Widen(const char* text, std::size_t length)
{
    // Two units are held back because one pass can write a surrogate pair. The last pass starts at
    // 4093 at most and ends within the 4096 units. Longer text is cut.
    const std::size_t capacity = sizeof g_wide / sizeof g_wide[0] - 2;
    std::size_t out = 0;
    std::size_t i = 0;
    while (i < length && out < capacity) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::uint32_t cp = 0xFFFD;
        std::size_t extra = 0;
        if (c < 0x80) cp = c;
        else if ((c & 0xE0) == 0xC0) cp = c & 0x1F, extra = 1;
        else if ((c & 0xF0) == 0xE0) cp = c & 0x0F, extra = 2;
        else if ((c & 0xF8) == 0xF0) cp = c & 0x07, extra = 3;
        ++i;
        for (std::size_t k = 0; k < extra; ++k, ++i) {
            // A broken sequence becomes one replacement character. The offending byte is not
            // consumed, so it is read again as the start of the next character.
            if (i >= length || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
                cp = 0xFFFD;
                break;
            }
            cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
        }
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            // U+1F600 leaves 0xF600, whose upper part 0x3D gives 0xD83D and whose lower ten bits
            // 0x200 give 0xDE00.
            cp -= 0x10000;
            g_wide[out++] = static_cast<char16_t>(0xD800 + (cp >> 10));
            g_wide[out++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            g_wide[out++] = static_cast<char16_t>(cp > 0x10FFFF ? 0xFFFD : cp);
        }
    }
    return out;
}

// A length-prefixed UTF-16 string with a closing zero; returns its RVA.
std::uint32_t PutString(Output& out, const char* text, std::size_t length)
{
    out.Align(4);
    const std::uint32_t rva = out.Rva();
    const std::size_t units = Widen(text, length);
    // The prefix counts bytes, not characters, and leaves out the closing zero. "abc" is stored as
    // 6, six bytes of text and two zero bytes.
    out.PutValue(static_cast<std::uint32_t>(units * sizeof(char16_t)));
    out.Put(g_wide, units * sizeof(char16_t));
    out.PutValue(std::uint16_t{0});
    return rva;
}

// Reads decimal digits from zero-terminated text and leaves p behind them, giving 0 when there are
// none. For release "6.8.0-45" the three calls below yield 6, 8 and 0.
std::uint32_t ParseNumber(const char*& p)
{
    std::uint32_t value = 0;
    while (*p >= '0' && *p <= '9') value = value * 10 + static_cast<std::uint32_t>(*p++ - '0');
    return value;
}

void PutSystemInfo(Output& out)
{
    SystemInfo info{};
    info.ProcessorArchitecture = kArchitectureAmd64;
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(0, &a, &b, &c, &d)) {
        // CPUID leaf 0 returns the vendor text in the order EBX, EDX, ECX.
        info.VendorId[0] = b;
        info.VendorId[1] = d;
        info.VendorId[2] = c;
    }
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        std::uint32_t family = (a >> 8) & 0xF;
        std::uint32_t model = (a >> 4) & 0xF;
        // The extended family counts only when the base family is 15, and the extended model only
        // for family 6 or from 15 up. The signature 0x906EA gives family 6, model 0x9E and
        // stepping 0xA, so the revision is 0x9E0A.
        if (family == 0xF) family += (a >> 20) & 0xFF;
        if (family == 0x6 || family >= 0xF) model |= ((a >> 16) & 0xF) << 4;
        info.ProcessorLevel = static_cast<std::uint16_t>(family);
        info.ProcessorRevision = static_cast<std::uint16_t>((model << 8) | (a & 0xF));
        info.VersionInformation = a;
        info.FeatureInformation = d;
    }
    if (__get_cpuid(0x80000001, &a, &b, &c, &d)) info.AMDExtendedCpuFeatures = d;
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    // The bare system call returns the number of bytes it filled in, unlike the library function,
    // so success is a value above 0. It counts the processors this thread may run on, capped at
    // 255 for the one-byte field.
    if (syscall(SYS_sched_getaffinity, 0, sizeof cpus, &cpus) > 0)
        info.NumberOfProcessors = static_cast<std::uint8_t>(Min(CPU_COUNT(&cpus), 255));
    info.PlatformId = kPlatformLinux;

    // The kernel's name, release, version and machine, as the service-pack text.
    static char text[4 * sizeof(utsname::release) + 4];
    std::size_t length = 0;
    utsname names;
    if (uname(&names) == 0) {
        const char* parts[] = {names.sysname, names.release, names.version, names.machine};
        for (const char* part : parts) {
            if (length > 0) text[length++] = ' ';
            // The text gets no closing zero, because its length is passed to PutString.
            for (std::size_t k = 0; part[k] && length < sizeof text - 1; ++k) text[length++] = part[k];
        }
        const char* p = names.release;
        info.MajorVersion = ParseNumber(p);
        if (*p == '.') ++p;
        info.MinorVersion = ParseNumber(p);
        if (*p == '.') ++p;
        info.BuildNumber = ParseNumber(p);
    }
    // The string is written before the structure that refers to it, as its RVA must be known by
    // then.
    info.CSDVersionRva = PutString(out, text, length);

    out.Align(4);
    const std::uint32_t rva = out.Rva();
    out.PutValue(info);
    AddStream(SystemInfoStream, rva, sizeof info);
}

}  // namespace

// Writes the data first and the header last, with each stream noted in g_directory on the way.
// Memory, names and build ids precede the lists that point to them, so only the header and
// directory need patching.
bool WriteMinidump(int fd, const DumpRequest& request)
{
    if (fd < 0 || !request.context) return false;
    Output out(fd);
    // These counters are static and would otherwise still hold the entries of an earlier dump.
    // ParseMaps and CollectModules reset their own.
    g_streamCount = 0;
    g_rangeCount = 0;
    g_rangeBytes = 0;

    // Room for the header and the stream directory, filled in at the end.
    out.Zeros(sizeof(Header) + kMaxStreams * sizeof(Directory));

    // The mappings must be parsed before anything else looks up an address, and CollectModules
    // works on their result.
    ParseMaps();
    CollectModules();

    // The failing thread's registers, once for the thread and the exception.
    const ContextAmd64 context = MakeContext(request.context);
    out.Align(16);
    const std::uint32_t contextRva = out.Rva();
    out.PutValue(context);

    // Memory: the stack, the code around the instruction pointer and what
    // the dump type asks for.
    std::uint64_t stackStart = 0, stackEnd = 0;
    int stackMapping = -1;
    const bool haveStack = StackBounds(context.Rsp, stackStart, stackEnd, stackMapping);
    // The stack and the code go in first, so that large data segments can't take their share of
    // kMaxMemoryTotal.
    if (haveStack) AddRange(stackStart, stackEnd);
    AddCodeAround(context.Rip);
    if (request.dumpType & kWithDataSegs) AddDataSegments();
    if (haveStack && (request.dumpType & kWithIndirectlyReferencedMemory))
        AddReferencedMemory(stackStart, stackEnd, stackMapping);
    // No range may be added from here on, since the recorded RVAs belong to the final table.
    // Memory writes the full size even for unreadable pages, so the sizes in the lists below stay
    // true.
    for (int k = 0; k < g_rangeCount; ++k) {
        g_ranges[k].rva = out.Rva();
        out.Memory(g_ranges[k].start, g_ranges[k].end - g_ranges[k].start);
    }

    // Thread list: the failing thread.
    {
        Thread thread{};
        thread.ThreadId = static_cast<std::uint32_t>(request.threadId);
        thread.ThreadContext = LocationDescriptor{sizeof context, contextRva};
        // The stack's range may have merged with a neighbour and begin lower or end higher than
        // the bounds, so the thread refers to the whole merged range. Without a stack the
        // descriptor stays zero.
        if (const Range* stack = haveStack ? FindRange(stackStart) : nullptr) {
            thread.Stack.StartOfMemoryRange = stack->start;
            thread.Stack.Memory = LocationDescriptor{static_cast<std::uint32_t>(stack->end - stack->start), stack->rva};
        }
        out.Align(4);
        const std::uint32_t rva = out.Rva();
        out.PutValue(std::uint32_t{1});
        out.PutValue(thread);
        AddStream(ThreadListStream, rva, sizeof(std::uint32_t) + sizeof thread);
    }

    // Module list: names and build ids first, then the entries.
    for (int i = 0; i < g_moduleCount; ++i) {
        ModuleInfo& module = g_modules[i];
        const Mapping& m = g_mappings[module.firstMapping];
        module.nameRva = PutString(out, g_maps + m.nameOffset, m.nameLength);
        if (module.buildIdLength > 0) {
            out.Align(4);
            module.cvRva = out.Rva();
            out.PutValue(kCvElfBuildId);
            out.Put(module.buildId, module.buildIdLength);
        }
    }
    {
        out.Align(4);
        const std::uint32_t rva = out.Rva();
        out.PutValue(static_cast<std::uint32_t>(g_moduleCount));
        for (int i = 0; i < g_moduleCount; ++i) {
            const ModuleInfo& module = g_modules[i];
            Module entry{};
            entry.BaseOfImage = module.base;
            entry.SizeOfImage = static_cast<std::uint32_t>(module.end - module.base);
            entry.ModuleNameRva = module.nameRva;
            entry.VersionInfo.Signature = 0xFEEF04BD;
            // The record is the 4-byte signature followed by the raw id, so a 20-byte id gives a
            // size of 24. A module without an id keeps an empty record.
            if (module.buildIdLength > 0)
                entry.CvRecord = LocationDescriptor{static_cast<std::uint32_t>(4 + module.buildIdLength), module.cvRva};
            out.PutValue(entry);
        }
        AddStream(ModuleListStream, rva, sizeof(std::uint32_t) + g_moduleCount * sizeof(Module));
    }

    // Memory list.
    {
        out.Align(4);
        const std::uint32_t rva = out.Rva();
        out.PutValue(static_cast<std::uint32_t>(g_rangeCount));
        for (int k = 0; k < g_rangeCount; ++k) {
            MemoryDescriptor descriptor{};
            descriptor.StartOfMemoryRange = g_ranges[k].start;
            // Refers to the bytes written earlier. The stack's memory is shared with the thread
            // entry in this way, not stored again.
            descriptor.Memory = LocationDescriptor{static_cast<std::uint32_t>(g_ranges[k].end - g_ranges[k].start), g_ranges[k].rva};
            out.PutValue(descriptor);
        }
        AddStream(MemoryListStream, rva, sizeof(std::uint32_t) + g_rangeCount * sizeof(MemoryDescriptor));
    }

    // Exception: the signal, its code and the faulting address.
    {
        ExceptionStreamData exception{};
        exception.ThreadId = static_cast<std::uint32_t>(request.threadId);
        exception.Record.ExceptionCode = request.code;
        exception.Record.ExceptionFlags = request.flags;
        exception.Record.ExceptionAddress = request.address;
        exception.ThreadContext = LocationDescriptor{sizeof context, contextRva};
        out.Align(4);
        const std::uint32_t rva = out.Rva();
        out.PutValue(exception);
        AddStream(ExceptionStream, rva, sizeof exception);
    }

    PutSystemInfo(out);

    {
        MiscInfo misc{};
        misc.SizeOfInfo = sizeof misc;
        misc.Flags1 = kMiscProcessId;
        misc.ProcessId = static_cast<std::uint32_t>(getpid());
        out.Align(4);
        const std::uint32_t rva = out.Rva();
        out.PutValue(misc);
        AddStream(MiscInfoStream, rva, sizeof misc);
    }

    // The raw process files that Linux crash tools add.
    {
        const std::uint32_t rva = out.Rva();
        // Writes the text that was parsed at the start instead of reading the file again, so this
        // stream agrees with the mappings the dump was built from.
        out.Put(g_maps, g_mapsLength);
        AddStream(LinuxMapsStream, rva, g_mapsLength);
    }
    {
        // The position is taken in its own statement because CopyFile moves it, and argument
        // evaluation order would not be fixed.
        const std::uint32_t rva = out.Rva();
        AddStream(LinuxProcStatusStream, rva, out.CopyFile("/proc/self/status"));
    }
    {
        const std::uint32_t rva = out.Rva();
        AddStream(LinuxCmdLineStream, rva, out.CopyFile("/proc/self/cmdline"));
    }

    // RVAs are 32 bits wide, so some would have wrapped in a larger file. Returning here leaves
    // the header as zeros.
    if (out.Position() > 0xFFFFFFFFull) return false;

    Header header{};
    header.Signature = kSignature;
    header.Version = kVersion;
    header.NumberOfStreams = static_cast<std::uint32_t>(g_streamCount);
    header.StreamDirectoryRva = sizeof(Header);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    header.TimeDateStamp = static_cast<std::uint32_t>(now.tv_sec);
    // Going through the unsigned 32-bit type keeps a negative dumpType from filling the upper half
    // with ones.
    header.Flags = static_cast<std::uint64_t>(static_cast<std::uint32_t>(request.dumpType));
    // The signature appears only now, so a dump that was interrupted has zeros at its start. After
    // an earlier write failure both patches do nothing and Ok returns false.
    out.PatchAt(0, &header, sizeof header);
    out.PatchAt(sizeof header, g_directory, g_streamCount * sizeof(Directory));
    return out.Ok();
}

}  // namespace plotix_err::minidump
