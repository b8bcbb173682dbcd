// Arbitrary bytes as a ".dat" point file: read by the worksheet's
// delimited-text reader into a hidden sheet, its header recognised or not,
// then the calibration's row loader and its point checks. Every input must
// end in at most 256 points, never in a crash or a hang.
// Seeds: fuzz/seeds/calib_points (files the calibration exported).
#include "FuzzScratch.h"

#include "calib/CalibrationObject.h"
#include "calib/ui/WksCalibPointSheet.h"

#include <plotix_err/ErrorReporter.h>
#include <plotix_err/Presenter.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace {

// Warnings of the point checks are answered at once.
class SilentBoxes : public plotix_err::IMessagePresenter {
public:
    int ShowMessageBox(const CString&, const CString&, UINT, QWidget*) override
    {
        plotix_err::CErrorReporter::Instance().AllowRepeatedMessages();
        return 1;
    }
    void Beep(UINT) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static SilentBoxes boxes;
    static const bool installed = (plotix_err::SetMessagePresenter(&boxes), true);
    (void)installed;
    static const std::string path = fuzzscratch::File("points.dat");
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    static CWksCalibPointSheet sheet;
    if (!sheet.Load(CString::FromUtf8(path), 4)) return 0;
    CalibPointColumns columns;
    if (!DetectCalibPointHeader(sheet, columns)) {
        columns.id = 0;
        columns.srcX = 1;
        columns.srcY = 2;
        columns.worldX = 3;
        columns.worldY = 4;
    }
    CCalibrationObject calib;
    calib.LoadPointsFromSheet(sheet, columns);
    if (calib.GetNumPoints() > CCalibrationObject::kMaxPoints) __builtin_trap();
    return 0;
}
