#include "FormEncoder.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "SenderState.h"

namespace vtcrash {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kLineCharacters = 72;
constexpr std::size_t kLineBytes = kLineCharacters / 4 * 3;

bool Contains(const std::vector<char>& data, const std::string& text)
{
    return !data.empty() && memmem(data.data(), data.size(), text.data(), text.size()) != nullptr;
}

bool EqualsNoCase(const std::string& a, const char* b)
{
    const std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// Four characters of one group of up to three bytes.
inline void EncodeGroup(const std::uint8_t* in, std::size_t count, char* out)
{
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
    m_data.assign(bytes, bytes + (bytes ? length : 0));
}

void CMultFormChunk::Clear()
{
    m_data.clear();
    m_data.shrink_to_fit();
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

std::size_t ReportBase64Length(std::size_t length)
{
    const std::size_t characters = (length + 2) / 3 * 4;
    const std::size_t lines = (characters + kLineCharacters - 1) / kLineCharacters;
    return characters + lines * 2;
}

bool ReportBase64Encode(const void* data, std::size_t length, char* out, std::size_t outSize, std::size_t& written)
{
    written = 0;
    if (!data || length == 0) return false;
    const std::size_t needed = ReportBase64Length(length);
    if (!out || outSize < needed + 1) return false;
    // Two characters for each 12 bits: the low six bits first.
    static const auto pairs = [] {
        std::array<char, 2 * 4096> table{};
        for (std::size_t i = 0; i < 4096; ++i) {
            table[2 * i] = kAlphabet[i & 63];
            table[2 * i + 1] = kAlphabet[i >> 6];
        }
        return table;
    }();
    const auto* in = static_cast<const std::uint8_t*>(data);
    char* p = out;
    std::size_t left = length;
    // Whole lines: 54 bytes give 72 characters and a line break.
    while (left >= kLineBytes) {
        for (std::size_t g = 0; g < kLineBytes; g += 3, p += 4) {
            const std::uint32_t v = in[g] | in[g + 1] << 8 | in[g + 2] << 16;
            std::memcpy(p, &pairs[2 * (v & 4095)], 2);
            std::memcpy(p + 2, &pairs[2 * (v >> 12)], 2);
        }
        *p++ = '\r';
        *p++ = '\n';
        in += kLineBytes;
        left -= kLineBytes;
    }
    if (left > 0) {
        for (; left > 0; in += std::min<std::size_t>(3, left), left -= std::min<std::size_t>(3, left), p += 4)
            EncodeGroup(in, std::min<std::size_t>(3, left), p);
        *p++ = '\r';
        *p++ = '\n';
    }
    *p = '\0';
    written = static_cast<std::size_t>(p - out);
    return true;
}

void CMultiFormEncoder::Clear()
{
    m_chunks.clear();
    m_body.reset();
    m_bodySize = 0;
    m_headers.clear();
}

void CMultiFormEncoder::ChooseBoundary()
{
    if (!random) {
        std::srand(SystemTickCount());
        random = [] { return std::rand() % 32768; };
    }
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
    m_body.reset();
    m_bodySize = 0;
    m_headers.clear();
    try {
        ChooseBoundary();
        // Each part's header lines, then the size of the whole body, so
        // that the body is one block written once.
        std::vector<std::string> heads;
        std::size_t total = 0;
        for (std::size_t index = 0; index < m_chunks.size(); ++index) {
            CMultFormChunk& chunk = m_chunks[index];
            if (chunk.transferEncoding.empty()) {
                chunk.transferEncoding = CheckPlainText(chunk.Data().data(), chunk.Data().size()) ? "7bit"
                                         : useBase64                                               ? "base64"
                                                                                                   : "binary";
            }
            const bool base64 = EqualsNoCase(chunk.transferEncoding, "base64");
            if (base64 && chunk.Data().empty()) return false;
            std::string head = "--" + m_boundary + "\r\nContent-Type: " +
                               (chunk.contentType.empty() ? std::string("application/octet-stream") : chunk.contentType) +
                               "\r\nContent-Disposition: " +
                               (chunk.disposition.empty() ? std::string("form-data") : chunk.disposition) + "; name=\"" +
                               (chunk.name.empty() ? "noname" + std::to_string(index + 1) : chunk.name) + "\"";
            if (!chunk.filename.empty()) head += "; filename=\"" + chunk.filename + "\"";
            head += "\r\nContent-Transfer-Encoding: " + chunk.transferEncoding + "\r\n\r\n";
            total += head.size() + (base64 ? ReportBase64Length(chunk.Data().size()) : chunk.Data().size()) + 2;
            heads.push_back(std::move(head));
        }
        const std::string tail = "--" + m_boundary + "--\r\n";
        total += tail.size();

        m_body.reset(new char[total + 1]);
        char* p = m_body.get();
        const auto put = [&p](std::string_view text) {
            if (text.empty()) return;  // an empty part may have no data at all
            std::memcpy(p, text.data(), text.size());
            p += text.size();
        };
        for (std::size_t index = 0; index < m_chunks.size(); ++index) {
            const CMultFormChunk& chunk = m_chunks[index];
            put(heads[index]);
            if (EqualsNoCase(chunk.transferEncoding, "base64")) {
                std::size_t written = 0;
                const std::size_t room = static_cast<std::size_t>(m_body.get() + total + 1 - p);
                if (!ReportBase64Encode(chunk.Data().data(), chunk.Data().size(), p, room, written)) {
                    m_body.reset();
                    return false;
                }
                p += written;
            } else {
                put(std::string_view(chunk.Data().data(), chunk.Data().size()));
            }
            put("\r\n");
        }
        put(tail);
        m_bodySize = static_cast<std::size_t>(p - m_body.get());

        m_headers = "Content-Type: multipart/form-data; boundary=" + m_boundary + "\r\nContent-Length: " +
                    std::to_string(m_bodySize) + "\r\n\r\n";
        return true;
    } catch (const std::bad_alloc&) {
        m_body.reset();
        m_bodySize = 0;
        m_headers.clear();
        return false;
    }
}

}  // namespace vtcrash
