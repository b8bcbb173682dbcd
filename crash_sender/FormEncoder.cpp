/*
 * Builds a multipart/form-data body as a list of segments and hands it out in blocks. Encode picks
 * a boundary, settles each part's transfer encoding and records the start and encoded length of
 * every segment; ReadBody later finds the segment for an offset and copies its bytes or encodes
 * them on the spot. ReportBase64Length must agree to the byte with what EncodeLines and
 * EncodeLastLine write, since it fixes Content-Length and the offsets before anything is encoded.
 * The chunks must stay unchanged between Encode and the last ReadBody, because segments refer to
 * them by index.
 */
#include "FormEncoder.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "SenderState.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vtcrash {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kLineCharacters = 72;
// Four characters carry three bytes, so a full line of 72 characters takes 72 / 4 * 3 = 54 bytes.
// The line length has to stay a multiple of 4, or a group would straddle a line break.
constexpr std::size_t kLineBytes = kLineCharacters / 4 * 3;

// Searches raw bytes, so zero bytes in the data do not end the search.
bool Contains(const std::vector<char>& data, const std::string& text)
{
    return !data.empty() && memmem(data.data(), data.size(), text.data(), text.size()) != nullptr;
}

bool EqualsNoCase(const std::string& a, const char* b)
{
    const std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    // The casts matter: tolower is undefined for negative values, which a plain char above 127 can
    // have.
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// Four characters of one group of up to three bytes.
inline void EncodeGroup(const std::uint8_t* in, std::size_t count, char* out)
{
    // The first byte lands in the lowest bits, the reverse of standard Base64. The single byte 65
    // gives 65 & 63 = 1 and 65 >> 6 = 1, hence "BB==", where the standard encoding gives "QQ==".
    const std::uint32_t v = in[0] | (count > 1 ? in[1] << 8 : 0) | (count > 2 ? in[2] << 16 : 0);
    out[0] = kAlphabet[v & 63];
    out[1] = kAlphabet[(v >> 6) & 63];
    out[2] = count > 1 ? kAlphabet[(v >> 12) & 63] : '=';
    out[3] = count > 2 ? kAlphabet[v >> 18] : '=';
}

}  // namespace

void CMultFormChunk::SetData(const void* data, std::size_t length)
{
    const char* bytes = static_cast<const char*>(data);
    // A null pointer counts as no data, whatever length says.
    m_data.assign(bytes, bytes + (bytes ? length : 0));
}

void CMultFormChunk::Clear()
{
    m_data.clear();
    // clear() alone keeps the capacity, so this asks for a large part's memory to be given back.
    m_data.shrink_to_fit();
    m_file.clear();
    disposition.clear();
    name.clear();
    filename.clear();
    contentType.clear();
    transferEncoding.clear();
}

bool CheckPlainText(const char* data, std::size_t length)
{
    if (!data || length == 0) return false;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        const bool printable = c >= ' ' && c <= '~' && c != '`';
        if (!printable && c != '\t' && c != '\r' && c != '\n') return false;
    }
    return true;
}

// For 55 bytes: 19 groups make 76 characters, which need 2 lines, so 76 + 2 * 2 = 80. For 54 bytes
// it is 72 + 2 = 74, as the last line also gets its break. Zero bytes give 0.
std::size_t ReportBase64Length(std::size_t length)
{
    const std::size_t characters = (length + 2) / 3 * 4;
    const std::size_t lines = (characters + kLineCharacters - 1) / kLineCharacters;
    return characters + lines * 2;
}

namespace {

// A full line as it stands in the output, with its CR and LF: 74 characters. Dividing an offset in
// the text by this gives the line number, and the remainder gives the place within the line.
constexpr std::size_t kLineOut = kLineCharacters + 2;

// Whole lines: each 54 bytes give 72 characters and a line break. Two
// characters for each 12 bits: the low six bits first.
char* EncodeLines(const std::uint8_t* in, std::size_t lines, char* p)
{
    // Built once, on first use: for each 12-bit value, the two characters it encodes to. A group
    // of three bytes then takes two lookups instead of four.
    static const auto pairs = [] {
        std::array<char, 2 * 4096> table{};
        for (std::size_t i = 0; i < 4096; ++i) {
            table[2 * i] = kAlphabet[i & 63];
            table[2 * i + 1] = kAlphabet[i >> 6];
        }
        return table;
    }();
    for (; lines > 0; --lines, in += kLineBytes) {
        for (std::size_t g = 0; g < kLineBytes; g += 3, p += 4) {
            const std::uint32_t v = in[g] | in[g + 1] << 8 | in[g + 2] << 16;
            std::memcpy(p, &pairs[2 * (v & 4095)], 2);
            std::memcpy(p + 2, &pairs[2 * (v >> 12)], 2);
        }
        *p++ = '\r';
        *p++ = '\n';
    }
    return p;
}

// The last, shorter line of 1 to 53 bytes, padded.
char* EncodeLastLine(const std::uint8_t* in, std::size_t left, char* p)
{
    // The input pointer must advance before left is reduced, as both steps are computed from the
    // old left. Four bytes make one full group and then a group of one, which ends in "==".
    for (; left > 0; in += std::min<std::size_t>(3, left), left -= std::min<std::size_t>(3, left), p += 4)
        EncodeGroup(in, std::min<std::size_t>(3, left), p);
    *p++ = '\r';
    *p++ = '\n';
    return p;
}

// Up to `size` characters of the Base64 text of `total` bytes from
// `offset` on; the count written. `window` holds the bytes from line
// `firstLine` on, at least those of the lines that the characters come from.
std::size_t ReadBase64(const std::uint8_t* window, std::size_t firstLine, std::size_t total, std::uint64_t offset,
                       char* out, std::size_t size)
{
    const std::uint8_t* in = window - firstLine * kLineBytes;
    const std::size_t lines = total / kLineBytes, rest = total % kLineBytes;
    std::size_t done = 0;
    while (done < size) {
        const std::uint64_t at = offset + done;
        const auto line = static_cast<std::size_t>(at / kLineOut);
        const auto within = static_cast<std::size_t>(at % kLineOut);
        // Whole lines are encoded straight into the output when the position is at a line start
        // and a full line still fits. The shorter last line is excluded here, since EncodeLines
        // reads 54 bytes for each line.
        if (line < lines && within == 0 && size - done >= kLineOut) {
            const std::size_t count = std::min(lines - line, (size - done) / kLineOut);
            EncodeLines(in + line * kLineBytes, count, out + done);
            done += count * kLineOut;
            continue;
        }
        // A line begun or ended in the middle goes through a line of its own.
        char one[kLineOut];
        std::size_t length = 0;
        if (line < lines) length = static_cast<std::size_t>(EncodeLines(in + line * kLineBytes, 1, one) - one);
        else if (line == lines && rest > 0)
            length = static_cast<std::size_t>(EncodeLastLine(in + lines * kLineBytes, rest, one) - one);
        // Past the end of the text length is 0 or no greater than within, so the loop ends here
        // with a short count rather than spinning.
        if (within >= length) break;
        const std::size_t take = std::min(length - within, size - done);
        std::memcpy(out + done, one + within, take);
        done += take;
    }
    return done;
}

// Lines of a file part read at a time: about 1 MiB.
constexpr std::size_t kFileWindowLines = (1 << 20) / kLineBytes;

}  // namespace

// Segments hold this through a shared_ptr, so the descriptor closes when the last segment using it
// is dropped. Read moves the window even though ReadBody is const, so reads of one file part share
// state.
struct CMultiFormEncoder::FileSource {
    int fd = -1;
    std::size_t size = 0;
    std::vector<std::uint8_t> window;  // the bytes of lines firstLine .. firstLine + lines - 1
    std::size_t firstLine = 0;
    std::size_t lines = 0;

    ~FileSource()
    {
        if (fd >= 0) ::close(fd);
    }

    // Reads the window from `line` on, as far as the file and the window go; false on a read error.
    bool Load(std::size_t line)
    {
        // The line must start inside the file, because size - from is unsigned. The window starts
        // on a line boundary and spans whole lines, so that no group of three bytes is cut; a
        // partial line can occur only at the end of the file.
        const std::size_t from = line * kLineBytes;
        const std::size_t want = std::min(kFileWindowLines * kLineBytes, size - from);
        window.resize(want);
        std::size_t got = 0;
        while (got < want) {
            // pread may deliver less than asked, hence the loop. A result of 0 means that the file
            // has become shorter than the size taken in Encode, and counts as a failure too.
            const ssize_t n = ::pread(fd, window.data() + got, want - got, static_cast<off_t>(from + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // With no lines the window matches no request, so a later Read loads again instead
                // of using half-filled bytes.
                lines = 0;
                return false;
            }
            got += static_cast<std::size_t>(n);
        }
        firstLine = line;
        lines = (want + kLineBytes - 1) / kLineBytes;
        return true;
    }

    // Up to `count` characters of the file's Base64 text from `offset` on; the count written.
    std::size_t Read(std::uint64_t offset, char* out, std::size_t count)
    {
        std::size_t done = 0;
        while (done < count) {
            const std::uint64_t at = offset + done;
            const auto line = static_cast<std::size_t>(at / kLineOut);
            // Sequential reads mostly stay within the window; a jump outside it, forwards or
            // backwards, loads a new one starting at the wanted line.
            if (line < firstLine || line >= firstLine + lines) {
                if (!Load(line)) break;
            }
            // as far as the window's lines go
            const std::uint64_t windowEnd = static_cast<std::uint64_t>(firstLine + lines) * kLineOut;
            const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, windowEnd - at));
            // At the last, shorter line windowEnd lies beyond the real end of the text, so got may
            // be less than take; the next round then gets 0 and stops.
            const std::size_t got = ReadBase64(window.data(), firstLine, size, at, out + done, take);
            if (got == 0) break;
            done += got;
        }
        return done;
    }
};

bool ReportBase64Encode(const void* data, std::size_t length, char* out, std::size_t outSize, std::size_t& written)
{
    written = 0;
    if (!data || length == 0) return false;
    const std::size_t needed = ReportBase64Length(length);
    // The extra byte is for the closing zero. Nothing has been written to out when this fails, and
    // written is 0.
    if (!out || outSize < needed + 1) return false;
    const auto* in = static_cast<const std::uint8_t*>(data);
    char* p = EncodeLines(in, length / kLineBytes, out);
    if (length % kLineBytes > 0) p = EncodeLastLine(in + length / kLineBytes * kLineBytes, length % kLineBytes, p);
    *p = '\0';
    written = static_cast<std::size_t>(p - out);
    return true;
}

// Dropping the segments also releases the files they hold open. The boundary, useBase64 and random
// keep their values.
void CMultiFormEncoder::Clear()
{
    m_chunks.clear();
    m_segments.clear();
    m_bodySize = 0;
    m_headers.clear();
}

void CMultiFormEncoder::ChooseBoundary()
{
    if (!random) {
        std::srand(SystemTickCount());
        random = [] { return std::rand() % 32768; };
    }
    // Draws again until no held part contains the boundary, since a reader would take it for the
    // end of the part. File parts have no held data to search, but they go as Base64, whose
    // alphabet has no underscore. A replacement for random should vary its numbers: with a fixed
    // one this would not end once a part contains that boundary.
    for (;;) {
        char text[48];
        std::snprintf(text, sizeof text, "_____Boundary%08d_____", random());
        m_boundary = text;
        const bool used = std::any_of(m_chunks.begin(), m_chunks.end(),
                                      [&](const CMultFormChunk& chunk) { return Contains(chunk.Data(), m_boundary); });
        if (!used) return;
    }
}

bool CMultiFormEncoder::Encode()
{
    m_segments.clear();
    m_bodySize = 0;
    m_headers.clear();
    try {
        ChooseBoundary();
        std::uint64_t at = 0;
        // Starts come out strictly ascending because empty segments are left out, and ReadBody's
        // binary search relies on that order.
        const auto add = [&](Segment segment) {
            segment.start = at;
            at += segment.length;
            if (segment.length > 0) m_segments.push_back(std::move(segment));  // an empty part may have no data at all
        };
        const auto addText = [&](std::string text) {
            Segment segment;
            segment.length = text.size();
            segment.text = std::move(text);
            add(std::move(segment));
        };
        for (std::size_t index = 0; index < m_chunks.size(); ++index) {
            CMultFormChunk& chunk = m_chunks[index];
            // The choice is stored in the chunk itself, so a later Encode finds it set and does
            // not choose again, even if useBase64 has changed.
            if (chunk.transferEncoding.empty() && !chunk.File().empty()) {
                chunk.transferEncoding = "base64";
            } else if (chunk.transferEncoding.empty()) {
                // CheckPlainText is false for no data, so an empty held part without an encoding
                // becomes "base64" and makes Encode fail below; with useBase64 off it goes as
                // "binary" with zero length.
                chunk.transferEncoding = CheckPlainText(chunk.Data().data(), chunk.Data().size()) ? "7bit"
                                         : useBase64                                               ? "base64"
                                                                                                   : "binary";
            }
            const bool base64 = EqualsNoCase(chunk.transferEncoding, "base64");
            std::shared_ptr<FileSource> file;
            if (!chunk.File().empty()) {
                file = std::make_shared<FileSource>();
                file->fd = ::open(chunk.File().c_str(), O_RDONLY | O_CLOEXEC);
                struct stat info {};
                if (file->fd >= 0 && ::fstat(file->fd, &info) == 0 && S_ISREG(info.st_mode))
                    file->size = static_cast<std::size_t>(info.st_size);
                // The size stays 0 if the file could not be opened, is not a regular file or is
                // empty, so this one test covers all three.
                if (!base64 || file->size == 0) {
                    m_segments.clear();
                    return false;
                }
            } else if (base64 && chunk.Data().empty()) {
                m_segments.clear();
                return false;
            }
            // An unnamed part is called after its position counted from 1: the first is "noname1".
            std::string head = "--" + m_boundary + "\r\nContent-Type: " +
                               (chunk.contentType.empty() ? std::string("application/octet-stream") : chunk.contentType) +
                               "\r\nContent-Disposition: " +
                               (chunk.disposition.empty() ? std::string("form-data") : chunk.disposition) + "; name=\"" +
                               (chunk.name.empty() ? "noname" + std::to_string(index + 1) : chunk.name) + "\"";
            if (!chunk.filename.empty()) head += "; filename=\"" + chunk.filename + "\"";
            head += "\r\nContent-Transfer-Encoding: " + chunk.transferEncoding + "\r\n\r\n";
            addText(std::move(head));
            Segment data;
            data.kind = base64 ? Segment::Base64 : Segment::Raw;
            data.chunk = index;
            data.length = file ? ReportBase64Length(file->size)
                          : base64 ? ReportBase64Length(chunk.Data().size())
                                   : chunk.Data().size();
            data.file = std::move(file);
            add(std::move(data));
            // This line break belongs to the boundary line that follows, not to the part. Base64
            // data already ends with its own break, so there a blank line results.
            addText("\r\n");
        }
        addText("--" + m_boundary + "--\r\n");
        // Set only when everything is laid out: after an early failure the size is still 0, and
        // ReadBody returns nothing.
        m_bodySize = at;

        m_headers = "Content-Type: multipart/form-data; boundary=" + m_boundary + "\r\nContent-Length: " +
                    std::to_string(m_bodySize) + "\r\n\r\n";
        return true;
    } catch (const std::bad_alloc&) {
        m_segments.clear();
        m_bodySize = 0;
        m_headers.clear();
        return false;
    }
}

std::size_t CMultiFormEncoder::ReadBody(std::uint64_t offset, char* out, std::size_t size) const
{
    if (!out || offset >= m_bodySize) return 0;
    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, m_bodySize - offset));
    // The segment that holds the offset, then those after it.
    auto segment = std::upper_bound(m_segments.begin(), m_segments.end(), offset,
                                    [](std::uint64_t at, const Segment& s) { return at < s.start; });
    // The search finds the first segment starting after the offset, so the one before it holds the
    // offset. With starts 0, 120 and 200, offset 150 finds 200, steps back to 120 and begins 30
    // bytes in.
    if (segment != m_segments.begin()) --segment;
    std::size_t done = 0;
    for (; segment != m_segments.end() && done < size; ++segment) {
        const std::uint64_t within = offset + done - segment->start;
        if (within >= segment->length) continue;
        const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, segment->length - within));
        switch (segment->kind) {
        case Segment::Text: std::memcpy(out + done, segment->text.data() + within, take); break;
        case Segment::Raw: std::memcpy(out + done, m_chunks[segment->chunk].Data().data() + within, take); break;
        case Segment::Base64:
            if (segment->file) {
                const std::size_t got = segment->file->Read(within, out + done, take);
                // Stops here rather than going on to the next segment, which would put later bytes
                // at wrong offsets.
                if (got < take) return done + got;  // the file can no longer be read
            } else {
                const std::vector<char>& data = m_chunks[segment->chunk].Data();
                ReadBase64(reinterpret_cast<const std::uint8_t*>(data.data()), 0, data.size(), within, out + done, take);
            }
            break;
        }
        done += take;
    }
    return done;
}

std::string CMultiFormEncoder::Body() const
{
    std::string body(static_cast<std::size_t>(m_bodySize), '\0');
    // Cuts the string to what was really read, which is less than the full size if a file part
    // fails.
    body.resize(ReadBody(0, body.data(), body.size()));
    return body;
}

}  // namespace vtcrash
