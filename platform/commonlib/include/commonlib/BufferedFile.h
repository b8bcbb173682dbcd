// commonlib's buffered text-file reader: a file (or a block of memory) read
// line by line. A line longer than the reader's limit is cut there and the
// rest of it skipped, so no line costs more memory than the limit.
#pragma once

#include <cstdio>
#include <string>

namespace shr {

class CBufferedFile {
public:
    // Lines are kept up to this many bytes.
    static constexpr std::size_t kMaxLine = 4096;

    CBufferedFile() = default;
    ~CBufferedFile();
    CBufferedFile(const CBufferedFile&) = delete;
    CBufferedFile& operator=(const CBufferedFile&) = delete;

    // Opens a file (path in UTF-8) for reading; false when it cannot be read.
    bool Open(const std::string& path);
    // Reads from a copy of the bytes.
    bool OpenMemory(const void* data, std::size_t size);
    void Close();
    bool IsOpen() const { return m_file != nullptr || m_inMemory; }

    // The next line without its line end ("\n", "\r\n" or a lone "\r" at the
    // end); false at the end of the file. `cut` tells whether the line was
    // longer than kMaxLine.
    bool ReadLine(std::string& line, bool* cut = nullptr);

private:
    int NextByte();

    std::FILE* m_file = nullptr;
    std::string m_memory;
    std::size_t m_position = 0;
    bool m_inMemory = false;
};

}  // namespace shr
