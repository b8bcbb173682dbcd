// sheetlib2 (namespace wks2): the data range of a statistic, which decides
// for every number whether it is left out. Type 0 keeps all numbers; 1
// keeps low <= x <= high; 2 keeps x < low or x > high; 3 leaves out the
// numbers within the tolerance (high) of the value (low).
#pragma once

namespace wks2 {

class ExclusionRange {
public:
    enum Type : int { ALL = 0, INSIDE = 1, OUTSIDE = 2, EXCEPT = 3 };

    void Init(double low, double high, int type)
    {
        m_low = low;
        m_high = high;
        m_type = type;
    }
    // True for a number that is left out. An unknown type keeps everything.
    bool Exclude(double x) const
    {
        switch (m_type) {
        case INSIDE: return !(x >= m_low && x <= m_high);
        case OUTSIDE: return !(x < m_low || x > m_high);
        case EXCEPT: return (x >= m_low ? x - m_low : m_low - x) <= m_high;
        default: return false;
        }
    }
    double Low() const { return m_low; }
    double High() const { return m_high; }
    int GetType() const { return m_type; }

private:
    double m_low = 0.0;
    double m_high = 0.0;
    int m_type = ALL;
};

}  // namespace wks2
