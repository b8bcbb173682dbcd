// A calibration record of a project file that cannot be read: the text
// says what is wrong; the reader of the calibration lists adds which
// calibration it is.
#pragma once

#include <commonlib/Exception.h>

class CCalibRecordError : public shr::Exception {
public:
    explicit CCalibRecordError(const shr::GString& what) : shr::Exception(u"Plotix", u"calib/CalibrationObject", 0, what) {}
};
