// Reads where a crash happened from a minidump: the exception stream gives
// the failing instruction, the module list the module that holds it. The
// dump is untrusted: every count, offset and length is checked against the
// file, and anything out of place gives the empty location, never a fault.
//
// The failing instruction is the instruction pointer of the exception's
// thread context; only when that context is missing is the exception
// record's address used (for a memory fault our dumps record the data
// address there, as the signal reports it).
#pragma once

#include "SenderState.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace vtcrash {

// Reads `size` bytes at `offset` into `out`; false when they are not all there.
using DumpReader = std::function<bool(std::uint64_t offset, std::size_t size, void* out)>;

// The location from a dump read through `read`; empty and 0 when the dump
// has no exception stream or is damaged. A crash outside every module keeps
// the empty module name and the address itself as offset.
CrashLocation ParseCrashLocation(const DumpReader& read);

// The same over bytes in memory.
CrashLocation ParseCrashLocation(const std::uint8_t* data, std::size_t size);

// The module name as the report records it: the file part after the last
// "/" of the 8-bit name, with every character but "+", "-", "_", digits and
// ASCII letters made "_".
std::string CleanModuleName(const std::string& name);

// The dump of the report: the last file whose path is longer than four
// characters and ends in ".dmp" (any case); empty when there is none.
QString FindMinidump(const std::vector<ReportFile>& files);

// The location from the report's minidump (read from the file, which may
// change or shrink while it is read).
CrashLocation ReadCrashLocation(const std::vector<ReportFile>& files);

}  // namespace vtcrash
