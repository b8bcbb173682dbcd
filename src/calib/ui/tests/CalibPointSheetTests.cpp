// Point files read back through the worksheet's own reader: what the
// calibration exports and what another program writes as CSV.
#include "calib/CalibrationObject.h"
#include "calib/tests/CalibTestSupport.h"
#include "calib/ui/WksCalibPointSheet.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>

namespace {

// Writes the same points to text twice, once with the calibration's own export and once with
// Python's csv module, and reads both back through the worksheet. Each reading goes in a fixed
// order: Load fills the sheet, DetectCalibPointHeader finds the columns, and LoadPointsFromSheet
// uses them to read the rows. A wrong header and an empty file come last.
CCalibPoint P(const char* id, double sx, double sy, double wx, double wy, bool inUse = true)
{
    CCalibPoint p = plotix_test::CalibPoint(sx, sy, wx, wy, inUse);
    p.m_Id = CString::FromUtf8(id);
    return p;
}

void ExpectSamePoints(const CCalibrationObject& got, const std::vector<CCalibPoint>& want)
{
    // Stops before the loop, which would otherwise index past the points that were loaded.
    ASSERT_EQ(got.GetNumPoints(), static_cast<int>(want.size()));
    for (std::size_t i = 0; i < want.size(); ++i) {
        const CCalibPoint& g = got.GetPointArray()[i];
        EXPECT_EQ(g.m_Id.ToUtf8(), want[i].m_Id.ToUtf8()) << i;
        EXPECT_NEAR(g.m_SrcX, want[i].m_SrcX, 1e-6) << i;
        EXPECT_NEAR(g.m_SrcY, want[i].m_SrcY, 1e-6) << i;
        EXPECT_NEAR(g.m_WorldX, want[i].m_WorldX, 1e-6) << i;
        EXPECT_NEAR(g.m_WorldY, want[i].m_WorldY, 1e-6) << i;
        // The flag in want is not compared: loaded points are in use, even B,2, which was exported
        // with false.
        EXPECT_TRUE(g.m_InUse);
    }
}

}  // namespace

TEST(CalibPointSheet, ExportedAndPythonFilesLoadToTheSamePoints)
{
    plotix_test::InstalledPresenter boxes{plotix_test::kAllowRepeats};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The comma and the quotes in the ids force quoting in the file; the coordinates mix
    // fractions, a negative and large values.
    const std::vector<CCalibPoint> pts = {P("A", 1, 2, 500000.25, 4.5), P("B,2", 10, 2, 600000, -3, false),
                                          P("C", 10, 20.5, 550000, 7000000), P("D \"q\"", 0, 20, 1, 2)};
    CCalibrationObject calib;
    // The array has the full kMaxPoints entries; the count passed to SetPoints tells how many are
    // filled.
    std::vector<CCalibPoint> array(CCalibrationObject::kMaxPoints);
    std::copy(pts.begin(), pts.end(), array.begin());
    calib.SetPoints(static_cast<int>(pts.size()), array);
    const std::string dat = dir.filePath("points.dat").toStdString();
    ASSERT_TRUE(calib.WritePointsFile(CString::FromUtf8(dat)));

    CWksCalibPointSheet sheet;
    ASSERT_TRUE(sheet.Load(CString::FromUtf8(dat), 4));
    CalibPointColumns cols;
    ASSERT_TRUE(DetectCalibPointHeader(sheet, cols));
    CCalibrationObject loaded;
    loaded.LoadPointsFromSheet(sheet, cols);
    ExpectSamePoints(loaded, pts);

    // The same points written by Python's csv module.
    const std::string csv = dir.filePath("python.csv").toStdString();
    // Each quote in the last id is escaped for C++ and again for the shell, so Python sees D "q".
    const std::string cmd = "python3 -c \"import csv,sys\n"
                            "w=csv.writer(open(sys.argv[1],'w',newline=''))\n"
                            "w.writerow(['Point ID','Source X','Source Y','World X','World Y'])\n"
                            "w.writerows([['A',1,2,500000.25,4.5],['B,2',10,2,600000,-3],"
                            "['C',10,20.5,550000,7000000],['D \\\"q\\\"',0,20,1,2]])\" " + csv;
    // Skipping leaves the test here, so the header and empty-file checks below do not run either.
    if (std::system("python3 -c pass >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 missing";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_TRUE(sheet.Load(CString::FromUtf8(csv), 4));
    CalibPointColumns pyCols;
    ASSERT_TRUE(DetectCalibPointHeader(sheet, pyCols));
    CCalibrationObject fromPython;
    fromPython.LoadPointsFromSheet(sheet, pyCols);
    ExpectSamePoints(fromPython, pts);

    // A lower-case header is not taken for a point file; an empty file loads nothing.
    std::ofstream(dir.filePath("lower.csv").toStdString()) << "point id,a,b,c,d\n1,2,3,4,5\n";
    ASSERT_TRUE(sheet.Load(CString::FromUtf8(dir.filePath("lower.csv").toStdString()), 4));
    CalibPointColumns none;
    EXPECT_FALSE(DetectCalibPointHeader(sheet, none));
    EXPECT_EQ(none.id, -1);
    std::ofstream(dir.filePath("empty.csv").toStdString()) << "";
    // The result is not checked; what counts is that no rows of the previous file remain.
    sheet.Load(CString::FromUtf8(dir.filePath("empty.csv").toStdString()), 4);
    EXPECT_FALSE(DetectCalibPointHeader(sheet, none));
    // loaded still holds four points and cols is still valid, so a count of 0 shows that loading
    // replaces the old points.
    loaded.LoadPointsFromSheet(sheet, cols);
    EXPECT_EQ(loaded.GetNumPoints(), 0);
}
