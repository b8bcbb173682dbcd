// The report's upload form: a multipart/form-data body with its request
// headers. Parts that are not plain text go as "base64" in the report
// server's own Base64 (the first byte in the lowest bits, the lowest six
// bits emitted first; 72-character lines).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vtcrash {

// One form part. Empty texts mean the defaults: disposition "form-data",
// content type "application/octet-stream", and a transfer encoding that the
// encoder chooses from the data.
class CMultFormChunk {
public:
    void SetData(const void* data, std::size_t length);
    // Takes the bytes over without copying them.
    void SetData(std::vector<char>&& data) { m_data = std::move(data); }
    // The part's bytes are those of a file, read as the body is read, so
    // that a large file is never held whole; the file must stay as it is
    // until the body has been read. Such a part goes as "base64".
    void SetFile(std::string path) { m_file = std::move(path); }
    void Clear();

    const std::vector<char>& Data() const { return m_data; }
    const std::string& File() const { return m_file; }

    std::string disposition;
    std::string name;
    std::string filename;
    std::string contentType;
    std::string transferEncoding;

private:
    std::vector<char> m_data;
    std::string m_file;
};

class CMultiFormEncoder {
public:
    void AddChunk(const CMultFormChunk& chunk) { m_chunks.push_back(chunk); }
    void AddChunk(CMultFormChunk&& chunk) { m_chunks.push_back(std::move(chunk)); }
    void Clear();

    // Lays the body out and builds the header block; false when a "base64"
    // part has no data, a file part cannot be opened, is empty or is to go
    // in another encoding, or memory runs out. The body itself is not held: it
    // is read in blocks, encoded as it is read, so that a large report
    // needs no second copy of itself.
    bool Encode();

    std::uint64_t BodySize() const { return m_bodySize; }
    // Copies up to `size` bytes of the body from `offset` on into `out`;
    // the count copied (0 at or past the end, and short of `size` where a
    // file part can no longer be read).
    std::size_t ReadBody(std::uint64_t offset, char* out, std::size_t size) const;
    // The whole body in one string.
    std::string Body() const;
    const std::string& Headers() const { return m_headers; }
    const std::string& Boundary() const { return m_boundary; }
    const std::vector<CMultFormChunk>& Chunks() const { return m_chunks; }

    // true: parts that are not plain text go as "base64", else "binary".
    bool useBase64 = true;

    // The random numbers behind the boundary (0 to 32767); tests replace it.
    int (*random)() = nullptr;

private:
    void ChooseBoundary();

    // A file part's file, open while the encoder has its body, with the
    // lines of it read last.
    struct FileSource;

    // One run of the body: a text of the form, a part's bytes as they are,
    // or a part's bytes (held, or read from its file) in Base64.
    struct Segment {
        enum Kind { Text, Raw, Base64 } kind = Text;
        std::string text;                  // Text
        std::size_t chunk = 0;             // Raw, Base64
        std::shared_ptr<FileSource> file;  // Base64 of a file part
        std::uint64_t start = 0;           // offset in the body
        std::uint64_t length = 0;
    };

    std::vector<CMultFormChunk> m_chunks;
    std::vector<Segment> m_segments;
    std::uint64_t m_bodySize = 0;
    std::string m_headers;
    std::string m_boundary = "__NotInitializedYet__";
};

// Printable ASCII from space to "~" without the backquote, plus tab, CR and
// LF; false for no data.
bool CheckPlainText(const char* data, std::size_t length);

// The length of the Base64 text of `length` bytes, line breaks included.
std::size_t ReportBase64Length(std::size_t length);

// Encodes into `out` (at least ReportBase64Length + 1 bytes; a zero byte
// ends the text, not counted in `written`). False for no input or too small
// an output.
bool ReportBase64Encode(const void* data, std::size_t length, char* out, std::size_t outSize, std::size_t& written);

}  // namespace vtcrash
