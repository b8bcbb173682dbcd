// Compound (structured-storage) files of projects over libgsf: whether a
// file is one, which streams its root storage holds, reading one stream
// and writing a file of one stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace compound {

// Whether the bytes begin with the compound-file signature.
bool HasSignature(const std::uint8_t* data, std::size_t size);
// Whether the file begins with the compound-file signature; false when it
// cannot be read.
bool IsCompoundFile(const std::string& path);

// One stream of a compound file, read from the file as it is needed. The
// storage that opened it must outlive it.
class CStream {
public:
    CStream() = default;
    ~CStream();
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    bool IsOpen() const { return m_input != nullptr; }
    std::uint64_t Size() const { return m_size; }
    std::uint64_t Position() const;
    // Reads up to `count` bytes; how many were read (fewer at the end of the
    // stream, none when its blocks cannot be read).
    std::size_t Read(void* buffer, std::size_t count);
    // False when the position lies outside the stream.
    bool Seek(std::uint64_t position);
    void Close();

private:
    friend class CStorage;
    void* m_input = nullptr;  // GsfInput*
    std::uint64_t m_size = 0;
};

// The root storage of a compound file, read-only.
class CStorage {
public:
    CStorage();
    ~CStorage();
    CStorage(const CStorage&) = delete;
    CStorage& operator=(const CStorage&) = delete;

    // False (with the reason) when the file or the bytes are no valid
    // compound file. A file is read where it lies, as its streams are
    // read; the bytes must outlive the storage.
    bool Open(const std::string& path, std::string* error = nullptr);
    bool OpenMemory(const std::uint8_t* data, std::size_t size, std::string* error = nullptr);
    void Close();

    bool HasStream(const char* name) const;
    // Opens a stream of the root storage for reading; false (with the
    // reason) when it is missing or its directory entry declares more bytes
    // than the whole file holds.
    bool OpenStream(const char* name, CStream& stream, std::string* error = nullptr) const;
    // The whole stream; false when it is missing, longer than `maxBytes`
    // or cannot be read.
    bool ReadStream(const char* name, std::vector<std::uint8_t>& out, std::uint64_t maxBytes,
                    std::string* error = nullptr) const;

private:
    bool Adopt(void* input, std::string* error);
    void* m_infile = nullptr;  // GsfInfile*
    std::uint64_t m_size = 0;  // of the whole file
};

// Writes a compound file whose root storage holds the one stream: into
// the open, empty file of the descriptor (which stays open), or in place
// of the file at `path`, which stays whole until the new one is complete.
bool WriteSingleStream(int fd, const char* streamName, const std::uint8_t* data, std::size_t size,
                       std::string* error = nullptr);
bool WriteSingleStreamFile(const std::string& path, const char* streamName, const std::uint8_t* data,
                           std::size_t size, std::string* error = nullptr);

}  // namespace compound
