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

// The root storage of a compound file, read-only.
class CStorage {
public:
    CStorage();
    ~CStorage();
    CStorage(const CStorage&) = delete;
    CStorage& operator=(const CStorage&) = delete;

    // False (with the reason) when the file or the bytes are no valid
    // compound file. The bytes must outlive the storage.
    bool Open(const std::string& path, std::string* error = nullptr);
    bool OpenMemory(const std::uint8_t* data, std::size_t size, std::string* error = nullptr);
    void Close();

    bool HasStream(const char* name) const;
    // The whole stream; false when it is missing, longer than `maxBytes`
    // or cannot be read.
    bool ReadStream(const char* name, std::vector<std::uint8_t>& out, std::uint64_t maxBytes,
                    std::string* error = nullptr) const;

private:
    bool Adopt(void* input, std::string* error);
    void* m_infile = nullptr;  // GsfInfile*
    std::uint64_t m_size = 0;  // of the whole file
};

// Writes a compound file whose root storage holds the one stream.
bool WriteSingleStreamFile(const std::string& path, const char* streamName, const std::uint8_t* data,
                           std::size_t size, std::string* error = nullptr);

}  // namespace compound
