// What the calibration tests share: the boxes the error reporter would
// show, recorded; the project-file version in effect, settable; and the
// calibration points of a few shapes.
#pragma once

#include "calib/CalibrationObject.h"

#include "objects/AttrServices.h"

#include <plotix_err/ErrorReporter.h>
#include <plotix_err/Presenter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace calibtest {

// Installed for its life: records every box and answers OK.
class RecordedMessages : public plotix_err::IMessagePresenter {
public:
    RecordedMessages()
    {
        m_previous = plotix_err::SetMessagePresenter(this);
        plotix_err::CErrorReporter::Instance().AllowRepeatedMessages();
    }
    ~RecordedMessages() override { plotix_err::SetMessagePresenter(m_previous); }
    int ShowMessageBox(const CString& text, const CString&, UINT, QWidget*) override
    {
        shown.push_back(text.ToUtf8());
        plotix_err::CErrorReporter::Instance().AllowRepeatedMessages();
        return 1;
    }
    void Beep(UINT) override {}

    std::vector<std::string> shown;

private:
    plotix_err::IMessagePresenter* m_previous = nullptr;
};

// The version of the file being read, for the life of the object.
class FileVersion : public plotix::IAttrServices {
public:
    explicit FileVersion(int v) : version(v) { plotix::SetAttrServices(this); }
    ~FileVersion() override { plotix::SetAttrServices(nullptr); }
    int GetCurrentFileVersion() const override { return version; }
    int version;
};

inline CCalibPoint Point(double sx, double sy, double wx, double wy, bool inUse = true)
{
    CCalibPoint p;
    p.m_SrcX = sx;
    p.m_SrcY = sy;
    p.m_WorldX = wx;
    p.m_WorldY = wy;
    p.m_InUse = inUse;
    return p;
}

// The points at the head of a full array of 256, as a loaded calibration holds them.
inline CCalibrationObject WithPoints(const std::vector<CCalibPoint>& pts, int method = gcs::WARP_AFFINE)
{
    CCalibrationObject calib;
    calib.m_WarpMethod = method;
    std::vector<CCalibPoint> array(CCalibrationObject::kMaxPoints);
    std::copy(pts.begin(), pts.end(), array.begin());
    calib.SetPoints(static_cast<int>(pts.size()), array);
    return calib;
}

// Four points of a tablet sheet mapped by x' = 2x + 100, y' = 3y - 50.
inline std::vector<CCalibPoint> Square()
{
    return {Point(0, 0, 100, -50), Point(10, 0, 120, -50), Point(10, 10, 120, -20), Point(0, 10, 100, -20)};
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
