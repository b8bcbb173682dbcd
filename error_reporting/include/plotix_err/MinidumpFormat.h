// The minidump file layout (little-endian, as on x86-64): the header, the
// stream directory and the records of the streams that our crash handler
// writes. Shared by the dump writer of plotix_erru and by every reader of
// its dumps (the crash-report sender); a reader checks each location
// against the file before it follows it. A new stream kind adds its type
// here and its record with a size assertion.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plotix_err::minidump {

// On a little-endian machine the value is stored as the bytes 4D 44 4D 50, so the file itself
// begins with the letters M, D, M, P.
constexpr std::uint32_t kSignature = 0x504D444D;  // "MDMP"
constexpr std::uint32_t kVersion = 0xA793;

// These values go into Directory::StreamType, which is a plain 32-bit integer, so a reader can
// hold a kind that is not listed here and skip it.
enum StreamType : std::uint32_t {
    ThreadListStream = 3,
    ModuleListStream = 4,
    MemoryListStream = 5,
    ExceptionStream = 6,
    SystemInfoStream = 7,
    MiscInfoStream = 15,
    LinuxProcStatusStream = 0x47670004,
    LinuxCmdLineStream = 0x47670006,
    LinuxMapsStream = 0x47670009,
};

constexpr std::uint16_t kArchitectureAmd64 = 9;
constexpr std::uint32_t kPlatformLinux = 0x8201;
// A bit for MiscInfo::Flags1: it marks ProcessId as filled in.
constexpr std::uint32_t kMiscProcessId = 0x1;
constexpr std::uint32_t kCvElfBuildId = 0x4270454C;  // "LEpB" in the file
// This bit names the processor and is part of each kContext value below. A test for one part must
// therefore compare the whole mask: flags & kContextInteger is nonzero even when only the control
// part is present.
constexpr std::uint32_t kContextAmd64 = 0x00100000;
constexpr std::uint32_t kContextControl = kContextAmd64 | 0x1;
constexpr std::uint32_t kContextInteger = kContextAmd64 | 0x2;
constexpr std::uint32_t kContextSegments = kContextAmd64 | 0x4;
constexpr std::uint32_t kContextFloatingPoint = kContextAmd64 | 0x8;
// Works out to 0x0010000F: the processor bit and the four part bits 1, 2, 4 and 8.
constexpr std::uint32_t kContextFull = kContextControl | kContextInteger | kContextSegments | kContextFloatingPoint;

// Dump-type bits that the writer honours; the others are kept in the header.
constexpr int kWithDataSegs = 0x1;
constexpr int kWithIndirectlyReferencedMemory = 0x40;

#pragma pack(push, 1)
// Rva is an offset from the start of the file, not a memory address. Add the two fields in 64 bits
// when checking against the file size: in 32 bits, 0xFFFFFFF0 + 0x20 wraps to 0x10 and would pass.
struct LocationDescriptor {
    std::uint32_t DataSize;
    std::uint32_t Rva;
};

// Stands at offset 0. StreamDirectoryRva leads to NumberOfStreams consecutive Directory entries,
// so three streams need 36 bytes there.
struct Header {
    std::uint32_t Signature;
    std::uint32_t Version;
    std::uint32_t NumberOfStreams;
    std::uint32_t StreamDirectoryRva;
    std::uint32_t CheckSum;
    std::uint32_t TimeDateStamp;
    std::uint64_t Flags;
};

struct Directory {
    std::uint32_t StreamType;
    LocationDescriptor Location;
};

// StartOfMemoryRange is an address in the dumped process, while Memory says where the copied bytes
// lie in the file.
struct MemoryDescriptor {
    std::uint64_t StartOfMemoryRange;
    LocationDescriptor Memory;
};

struct Thread {
    std::uint32_t ThreadId;
    std::uint32_t SuspendCount;
    std::uint32_t PriorityClass;
    std::uint32_t Priority;
    std::uint64_t Teb;
    MemoryDescriptor Stack;
    LocationDescriptor ThreadContext;
};

struct FixedFileInfo {
    std::uint32_t Signature;
    std::uint32_t StrucVersion;
    std::uint32_t FileVersionMS;
    std::uint32_t FileVersionLS;
    std::uint32_t ProductVersionMS;
    std::uint32_t ProductVersionLS;
    std::uint32_t FileFlagsMask;
    std::uint32_t FileFlags;
    std::uint32_t FileOS;
    std::uint32_t FileType;
    std::uint32_t FileSubtype;
    std::uint32_t FileDateMS;
    std::uint32_t FileDateLS;
};

// An address belongs to the module when it is at least BaseOfImage and less than BaseOfImage +
// SizeOfImage. ModuleNameRva comes without a size; the string it leads to starts with its own
// length in bytes. Without the packing, padding before Reserved0 and at the end would make the
// record 112 bytes instead of 108.
struct Module {
    std::uint64_t BaseOfImage;
    std::uint32_t SizeOfImage;
    std::uint32_t CheckSum;
    std::uint32_t TimeDateStamp;
    std::uint32_t ModuleNameRva;
    FixedFileInfo VersionInfo;
    LocationDescriptor CvRecord;
    LocationDescriptor MiscRecord;
    std::uint64_t Reserved0;
    std::uint64_t Reserved1;
};

struct SystemInfo {
    std::uint16_t ProcessorArchitecture;
    std::uint16_t ProcessorLevel;
    std::uint16_t ProcessorRevision;
    std::uint8_t NumberOfProcessors;
    std::uint8_t ProductType;
    std::uint32_t MajorVersion;
    std::uint32_t MinorVersion;
    std::uint32_t BuildNumber;
    std::uint32_t PlatformId;
    std::uint32_t CSDVersionRva;
    std::uint16_t SuiteMask;
    std::uint16_t Reserved2;
    std::uint32_t VendorId[3];
    std::uint32_t VersionInformation;
    std::uint32_t FeatureInformation;
    std::uint32_t AMDExtendedCpuFeatures;
};

struct MiscInfo {
    std::uint32_t SizeOfInfo;
    std::uint32_t Flags1;
    std::uint32_t ProcessId;
    std::uint32_t ProcessCreateTime;
    std::uint32_t ProcessUserTime;
    std::uint32_t ProcessKernelTime;
};

struct ExceptionRecord {
    std::uint32_t ExceptionCode;
    std::uint32_t ExceptionFlags;
    std::uint64_t ExceptionRecord;
    std::uint64_t ExceptionAddress;
    // Counts the used entries of ExceptionInformation; a reader must cap it at 15 before using it
    // as a loop bound.
    std::uint32_t NumberParameters;
    std::uint32_t UnusedAlignment;
    std::uint64_t ExceptionInformation[15];
};

struct ExceptionStreamData {
    std::uint32_t ThreadId;
    std::uint32_t Alignment;
    ExceptionRecord Record;
    LocationDescriptor ThreadContext;
};

// The x86-64 thread context as the minidump format stores it.
struct ContextAmd64 {
    std::uint64_t P1Home, P2Home, P3Home, P4Home, P5Home, P6Home;
    std::uint32_t ContextFlags;
    std::uint32_t MxCsr;
    std::uint16_t SegCs, SegDs, SegEs, SegFs, SegGs, SegSs;
    std::uint32_t EFlags;
    std::uint64_t Dr0, Dr1, Dr2, Dr3, Dr6, Dr7;
    // Rbx comes after Rdx, and Rsp is fifth: 0x78 + 4 * 8 = 0x98. The system's ucontext_t orders
    // its registers differently, so copy them by name, not as a block.
    std::uint64_t Rax, Rcx, Rdx, Rbx, Rsp, Rbp, Rsi, Rdi;
    std::uint64_t R8, R9, R10, R11, R12, R13, R14, R15;
    std::uint64_t Rip;
    std::uint8_t FltSave[512];  // the FXSAVE area
    // 26 registers of 16 bytes are 0x1A0 bytes, which puts VectorControl at 0x100 + 0x200 + 0x1A0
    // = 0x4A0.
    std::uint8_t VectorRegister[26 * 16];
    std::uint64_t VectorControl;
    std::uint64_t DebugControl;
    std::uint64_t LastBranchToRip;
    std::uint64_t LastBranchFromRip;
    std::uint64_t LastExceptionToRip;
    std::uint64_t LastExceptionFromRip;
};
#pragma pack(pop)

// The sizes are fixed by the file format, so a changed field or lost packing stops the build here.
// FixedFileInfo and ExceptionRecord are covered through the structures that contain them.
static_assert(sizeof(Header) == 32);
static_assert(sizeof(Directory) == 12);
static_assert(sizeof(MemoryDescriptor) == 16);
static_assert(sizeof(Thread) == 48);
static_assert(sizeof(Module) == 108);
static_assert(sizeof(SystemInfo) == 56);
static_assert(sizeof(MiscInfo) == 24);
static_assert(sizeof(ExceptionStreamData) == 168);
static_assert(sizeof(ContextAmd64) == 1232);
static_assert(offsetof(ContextAmd64, ContextFlags) == 0x30);
static_assert(offsetof(ContextAmd64, EFlags) == 0x44);
static_assert(offsetof(ContextAmd64, Rax) == 0x78);
static_assert(offsetof(ContextAmd64, Rsp) == 0x98);
static_assert(offsetof(ContextAmd64, Rip) == 0xF8);
static_assert(offsetof(ContextAmd64, FltSave) == 0x100);
static_assert(offsetof(ContextAmd64, VectorControl) == 0x4A0);

}  // namespace plotix_err::minidump
