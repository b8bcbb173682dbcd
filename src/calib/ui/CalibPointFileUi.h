// The questions of the calibration's point files, asked with the
// program's dialogs: the save dialog for a ".dat" file, a data file opened
// into a hidden worksheet, and "Load Calibration Points" for its columns.
// The worksheet sits above this library: its opener is installed from
// above, and without one no data file can be opened.
#pragma once

#include "calib/CalibPointFiles.h"

#include <functional>
#include <memory>

class CWnd;

namespace calibui {

// Lets the user open a data file or database into a hidden worksheet; null
// when nothing was opened.
using DataSheetOpener = std::function<std::unique_ptr<ICalibPointSheet>(CWnd* parent)>;

class CCalibPointFileUi : public ICalibPointFileUi {
public:
    explicit CCalibPointFileUi(DataSheetOpener opener = {}) : m_opener(std::move(opener)) {}
    void SetOpener(DataSheetOpener opener) { m_opener = std::move(opener); }

    bool AskExportFile(void* parent, CString& path) override;
    std::unique_ptr<ICalibPointSheet> OpenDataSheet(void* parent) override;
    bool AskColumns(void* parent, ICalibPointSheet& sheet, CalibPointColumns& columns) override;

private:
    DataSheetOpener m_opener;
};

}  // namespace calibui
