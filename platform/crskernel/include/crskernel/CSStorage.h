// The stored form of a coordinate-system definition, as project files and
// user lists keep it: one length-prefixed block with its own format
// version. All numbers are little-endian.
//
//   u32  length of what follows (at most kMaxCSDefBlock)
//   u16  format version (1)
//   u8   kind (CSType: 1 earth system, 2 user system)
//   str  name
//   kind 1 only:
//     datum: str name, str token, str ellipsoid name, str ellipsoid token,
//            f64 semimajor axis, f64 flattening, i32 method, 7 x f64 shift
//     u8 has projection; then i32 method, str ellipsoid token,
//            u32 count, count x (i32 id, f64 value)
//   u8   has warp; then i32 method, u32 count, count x 4 f64 (source x, y,
//        destination x, y), 6 x f64 coefficients
//   kind 1, when present: f64 prime meridian, i32 conversion target,
//        i32 datum type (blocks written before them end at the warp)
//
// "str" is a u32 count of UTF-16 code units followed by the units. Reading
// checks every count against the bytes that remain, looks every token up
// in the known lists (an unknown token is refused, never handed on) and
// refuses numbers that are not finite; bytes after the known fields of a
// block are skipped.
#pragma once

#include <crskernel/GCSDef.h>

#include <commonlib/GString.h>
#include <commonlib/ISerialize.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace gcs {

constexpr std::uint32_t kMaxCSDefBlock = 1u << 20;
constexpr std::uint16_t kCSDefFormatVersion = 1;

// The whole block, length prefix included.
std::vector<std::uint8_t> EncodeCSDef(const CSDef& def);
void WriteCSDef(shr::ISerialize& out, const CSDef& def);

// Null, with the reason, when the block is damaged, cut short, too long or
// of a newer format.
std::unique_ptr<CSDef> ReadCSDef(shr::ISerialize& in, shr::GString& error);
// The body of a block (what follows the length prefix).
std::unique_ptr<CSDef> DecodeCSDefBody(const std::uint8_t* data, std::size_t size, shr::GString& error);

}  // namespace gcs
