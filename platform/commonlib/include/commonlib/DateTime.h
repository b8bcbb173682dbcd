// A date and time as the worksheet engine and the databases count it: days
// since 30 December 1899 (the fraction is the time of day), with a status.
#pragma once

namespace shr {

class DateTime {
public:
    enum Status { valid = 0, invalid = 1, null = 2 };

    DateTime() = default;
    explicit DateTime(double date) : m_date(date) {}

    double GetValue() const { return m_date; }
    void SetValue(double date) { m_date = date; }
    Status GetStatus() const { return m_status; }
    void SetStatus(Status status) { m_status = status; }
    bool IsValid() const { return m_status == valid; }

protected:
    double m_date = 0.0;
    Status m_status = valid;
};

}  // namespace shr
