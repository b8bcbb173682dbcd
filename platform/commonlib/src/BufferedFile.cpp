/*
 * Reads lines from either a stdio file or a private copy of a memory block; both openers first
 * close the previous source, and ReadLine takes its bytes from the active one through NextByte.
 */
#include <commonlib/BufferedFile.h>

namespace shr {

CBufferedFile::~CBufferedFile() { Close(); }

bool CBufferedFile::Open(const std::string& path)
{
    Close();
    m_file = std::fopen(path.c_str(), "rb");
    return m_file != nullptr;
}

bool CBufferedFile::OpenMemory(const void* data, std::size_t size)
{
    Close();
    m_memory.assign(static_cast<const char*>(data), size);
    m_inMemory = true;
    return true;
}

void CBufferedFile::Close()
{
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
    m_memory.clear();
    m_position = 0;
    m_inMemory = false;
}

int CBufferedFile::NextByte()
{
    if (m_file) return std::getc(m_file);
    // The cast keeps a 0xFF byte from being taken for EOF.
    if (m_inMemory && m_position < m_memory.size()) return static_cast<unsigned char>(m_memory[m_position++]);
    return EOF;
}

bool CBufferedFile::ReadLine(std::string& line, bool* cut)
{
    line.clear();
    if (cut) *cut = false;
    int c = NextByte();
    if (c == EOF) return false;
    for (; c != EOF && c != '\n'; c = NextByte()) {
        // Bytes past kMaxLine are read but not stored, so the next call starts at a true line
        // start.
        if (line.size() < kMaxLine)
            line.push_back(static_cast<char>(c));
        else if (cut)
            *cut = true;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

}  // namespace shr
