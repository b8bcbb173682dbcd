// What the calibration tests share: the project-file version in effect,
// settable, and the calibration points of a few shapes.
#pragma once

#include "calib/CalibrationObject.h"

#include "objects/AttrServices.h"

#include <plotix_err/ErrorReporter.h>
#include <plotix_err/Presenter.h>
#include <plotix_test/Calibration.h>
#include <plotix_test/RecordingPresenter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace calibtest {

// The version of the file being read, for the life of the object.
class FileVersion : public plotix::IAttrServices {
public:
    explicit FileVersion(int v) : version(v) { plotix::SetAttrServices(this); }
    ~FileVersion() override { plotix::SetAttrServices(nullptr); }
    int GetCurrentFileVersion() const override { return version; }
    int version;
};

// Four points of a tablet sheet mapped by x' = 2x + 100, y' = 3y - 50.
inline std::vector<CCalibPoint> Square()
{
    using plotix_test::CalibPoint;
    return {CalibPoint(0, 0, 100, -50), CalibPoint(10, 0, 120, -50), CalibPoint(10, 10, 120, -20),
            CalibPoint(0, 10, 100, -20)};
}

// A sheet of cells kept in a map.
class FakeSheet : public ICalibPointSheet {
public:
    struct Cell {
        int type;
        double value;
        std::string text;
    };
    void Num(int r, int c, double v) { Put(r, c, {kNumber, v, {}}); }
    void Text(int r, int c, const std::string& t) { Put(r, c, {kText, 0, t}); }
    int GetCellType(int r, int c) override
    {
        auto it = cells.find({r, c});
        return it == cells.end() ? kEmpty : it->second.type;
    }
    double GetCellValue(int r, int c) override { return cells.at({r, c}).value; }
    CString GetCellText(int r, int c) override { return CString::FromUtf8(cells.at({r, c}).text); }
    bool GetLastUsed(int& lastRow, int& lastColumn) override
    {
        lastRow = maxRow;
        lastColumn = maxCol;
        return maxRow >= 0;
    }
    std::map<std::pair<int, int>, Cell> cells;
    int maxRow = -1, maxCol = -1;

private:
    void Put(int r, int c, Cell cell)
    {
        cells[{r, c}] = cell;
        maxRow = std::max(maxRow, r);
        maxCol = std::max(maxCol, c);
    }
};

}  // namespace calibtest
