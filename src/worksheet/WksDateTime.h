// A serializable date/time value of the worksheet layer: the engine's date
// number and its status, stored as an 8-byte double then a 4-byte status.
#pragma once

#include <commonlib/DateTime.h>
#include <mfc/CObject.h>

namespace wkslib2 {

// The plain form that other code exchanges: the date number, and whether the
// value is invalid.
struct DateTimeValue {
    double DATE = 0.0;
    bool invalid = false;
};

class CWksDateTime : public CObject, public shr::DateTime {
    DECLARE_SERIAL(CWksDateTime)
public:
    CWksDateTime() = default;
    explicit CWksDateTime(double date) : shr::DateTime(date) {}

    // Only a valid value may be stored (else an internal error); a stored
    // status 0 loads as valid, any other as invalid.
    void Serialize(CArchive& ar) override;

    // The status follows the flag; the date is taken only from a valid value.
    void FromValue(const DateTimeValue& value);
    // A valid or invalid value converts; a null one is an internal error.
    DateTimeValue ToValue() const;
};

}  // namespace wkslib2
