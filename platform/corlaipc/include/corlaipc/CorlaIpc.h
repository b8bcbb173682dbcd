// The channel between the program and its map downloader, shared by both
// ends: where the channel and the downloader's image cache live, how one
// request is framed on the wire, how a request's text is decoded into
// keys and values, and the checks both ends apply to what a request says
// (numbers, bounds, image paths, help topics).
//
// A request is a 32-bit little-endian byte count followed by that many
// bytes of UTF-16LE text; the answer is a count of 0. Each connection
// carries one request. The text is lines "key=value" separated by LF.
//
// What is not here: serving the channel (CorlaServer) and what the
// program does with a decoded message (CorlaMessages).
#pragma once

#include <commonlib/GString.h>
#include <commonlib/IHelp.h>
#include <commonlib/Vec2d.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace corla {

using Bytes = std::vector<std::uint8_t>;
using Message = std::unordered_map<shr::GString, shr::GString>;

// Largest request the program reads, and the most reply bytes a client accepts.
constexpr std::uint32_t kMaxRequestBytes = 64 * 1024;
constexpr std::uint32_t kMaxReplyBytes = 512;
// A connection that stays silent this long is dropped.
constexpr int kStallMs = 5000;

// "corla-<pid>d": the channel of the program running as process pid.
shr::GString PipeName(unsigned processId);
// The channel's socket path in the user's private runtime folder; empty
// when there is no such folder.
shr::GString PipePath(unsigned processId);
// The folder where the downloader keeps the images it hands over (created
// owner-only when missing); empty when it cannot be made.
shr::GString CacheFolder();
// A new empty file "bitmap-XXXXXX.tif" in the cache folder, made for this
// caller alone; empty with the reason in error when it cannot be made.
shr::GString NewCachedBitmapPath(shr::GString& error);

// A request's text as the wire carries it: the count, then UTF-16LE units.
Bytes FrameRequest(const shr::GString& text);
// The count of a frame header (4 bytes, little-endian).
std::uint32_t FrameCount(const std::uint8_t header[4]);

// The text of a request: 16-bit units (an odd last byte is ignored) up to
// the first NUL.
shr::GString RequestText(const Bytes& request);
// Splits one line at its first "="; an internal error for a line without
// one or with an empty key.
void SplitKeyValue(const shr::GString& line, shr::GString& key, shr::GString& value);
// Decodes a request: lines at LF, empty ones skipped, a CR kept in the
// value, the first value of a repeated key kept.
Message ParseMessage(const Bytes& request);

// The value of a required key as a number; an internal error when it is
// missing or not a finite number.
double GetNumber(const Message& message, const shr::GString& key);
// "boundsleft", "boundstop", "boundsright", "boundsbottom" as a box with
// the smaller of each pair first.
shr::Box2d ReadBounds(const Message& message);
// Each side within 1e-10 of the same side of the extents becomes that side.
shr::Box2d SnapToExtents(const shr::Box2d& bounds, const shr::Box2d& extents);
// The six coefficients of the warp from pixels of a width x height image
// to its bounds (x: px, py, constant; y: the same), rows counting down
// from the top. None when the size or the bounds are empty or a number is
// not finite.
std::optional<std::array<double, 6>> PixelToBoundsCoefficients(double width, double height,
                                                               const shr::Box2d& bounds);

// The client's side of one request: connects to the channel of the
// program running as processId (which must be that process, as this
// user), sends the request and returns the reply (at most kMaxReplyBytes).
// A channel that is gone or closes during the request raises an abort; any
// other failure an internal error with the reason.
Bytes WriteToPipe(unsigned processId, const Bytes& request);

// The request that asks the program to show a help topic: the lines
// "target=help" and "topic=<topic>", each ended by LF, without a NUL.
Bytes HelpRequest(const shr::GString& topic);

// The downloader's help: each topic goes to the program running as
// processId, which shows it. The help-file name is not sent; the reply
// is dropped, and a failed request raises as WriteToPipe does.
class ClientHelpProxy : public shr::IHelp {
public:
    explicit ClientHelpProxy(unsigned processId) : m_processId(processId) {}
    void ShowHelp(const shr::GString& topic, const shr::GString& helpFile) override;

private:
    unsigned m_processId;
};
std::shared_ptr<shr::IHelp> CreateHelpProxy(unsigned processId);

// A help topic that may become part of a help address: letters, digits,
// "_", "-", ".", "/", at most 256 characters, no "..".
bool IsPlainHelpTopic(const shr::GString& topic);
// Whether path names a regular file (not a link) directly or deeper inside
// the cache folder; why not in reason.
bool IsCachedBitmapPath(const shr::GString& path, const shr::GString& cacheFolder, shr::GString& reason);

}  // namespace corla
