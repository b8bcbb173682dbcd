// Reading a fuzz input as bytes and coordinates: past its end every byte
// reads 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fuzzsupport {

class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_pos >= m_size; }
    std::uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    // Mostly small integers times the scale (so that edges meet and
    // overlap); a leading byte of 200 or more reads any double instead.
    double Coordinate(double scale = 1.0)
    {
        const std::uint8_t kind = Byte();
        if (kind < 200) return scale * static_cast<std::int8_t>(Byte());
        double d = 0;
        std::uint8_t raw[sizeof d] = {};
        for (std::uint8_t& b : raw) b = Byte();
        std::memcpy(&d, raw, sizeof d);
        return d;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

}  // namespace fuzzsupport
