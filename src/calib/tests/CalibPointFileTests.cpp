// The ".dat" point files, the row loader over a data sheet, and the
// calibration's report lines.
#include "CalibTestSupport.h"

#include "calib/CalibPointFiles.h"

#include <plotix_test/FailingSync.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace calibtest;
using namespace plotix_test;
namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct TempDir {
    TempDir()
    {
        std::string t = (fs::temp_directory_path() / "calibptsXXXXXX").string();
        path = ::mkdtemp(t.data());
    }
    ~TempDir()
    {
        ::chmod(path.c_str(), 0700);
        fs::remove_all(path);
    }
    fs::path path;
};

CCalibrationObject ThreeWithOneUnused()
{
    std::vector<CCalibPoint> pts = {CalibPoint(1, 2, 3, 4), CalibPoint(5, 6, 7, 8, false), CalibPoint(9, 10, 11, 12.5)};
    pts[0].m_Id = u"A";
    pts[1].m_Id = u"B";
    pts[2].m_Id = u"C";
    return WithPoints(pts);
}


using calibtest::FakeSheet;

}  // namespace

TEST(CalibPointFile, TextHasTheHeaderAndEveryPointWithSixDecimals)
{
    const CCalibrationObject calib = ThreeWithOneUnused();
    const std::string expected = "Point ID, Source X, Source Y, World X, World Y\r\n"
                                 "A,1.000000,2.000000,3.000000,4.000000\r\n"
                                 "B,5.000000,6.000000,7.000000,8.000000\r\n"
                                 "C,9.000000,10.000000,11.000000,12.500000\r\n";
    EXPECT_EQ(FormatCalibPointsText(calib.GetPointArray().data(), calib.GetNumPoints()), expected);

    // The decimal point stays a '.' under a locale with a decimal comma.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        EXPECT_EQ(FormatCalibPointsText(calib.GetPointArray().data(), calib.GetNumPoints()), expected);
    }
    std::setlocale(LC_ALL, old.c_str());

    // IDs that a comma-separated reader would split are quoted.
    std::vector<CCalibPoint> pts = {CalibPoint(1, 2, 3, 4), CalibPoint(1, 2, 3, 4), CalibPoint(1, 2, 3, 4)};
    pts[0].m_Id = u"a,b";
    pts[1].m_Id = u"say \"x\"";
    pts[2].m_Id = u"two\nlines";
    EXPECT_EQ(FormatCalibPointsText(pts.data(), 3), "Point ID, Source X, Source Y, World X, World Y\r\n"
                                                    "\"a,b\",1.000000,2.000000,3.000000,4.000000\r\n"
                                                    "\"say \"\"x\"\"\",1.000000,2.000000,3.000000,4.000000\r\n"
                                                    "\"two\nlines\",1.000000,2.000000,3.000000,4.000000\r\n");
}

TEST(CalibPointFile, WritesNewFilesAndKeepsTheOldOneOnFailure)
{
    plotix_test::InstalledPresenter boxes{plotix_test::kAllowRepeats};
    TempDir dir;
    const fs::path file = dir.path / "new.dat";
    CCalibrationObject calib = ThreeWithOneUnused();
    ASSERT_TRUE(calib.WritePointsFile(CString::FromUtf8(file.string())));
    EXPECT_EQ(ReadAll(file), FormatCalibPointsText(calib.GetPointArray().data(), 3));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);

    // Python's csv module reads five fields and the quoted ID back.
    calib.GetPointArray()[0].m_Id = u"P,\"1\"";
    ASSERT_TRUE(calib.WritePointsFile(CString::FromUtf8(file.string())));
    if (std::system("python3 -c 'pass' >/dev/null 2>&1") == 0) {
        const std::string cmd = "python3 -c \"import csv,sys; r=list(csv.reader(open(sys.argv[1],newline='')));"
                                " sys.exit(0 if len(r)==4 and all(len(x)==5 for x in r) and r[1][0]=='P,\\\"1\\\"'"
                                " else 1)\" " + file.string();
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }

    // A folder that cannot be written keeps the old file and names it.
    const std::string before = ReadAll(file);
    ::chmod(dir.path.c_str(), 0500);
    if (::access(dir.path.c_str(), W_OK) != 0) {
        calib.GetPointArray()[0].m_Id = u"changed";
        EXPECT_FALSE(calib.WritePointsFile(CString::FromUtf8(file.string())));
        EXPECT_EQ(ReadAll(file), before);
        ASSERT_FALSE(boxes.texts.empty());
        EXPECT_NE(boxes.Last().find(file.string()), std::string::npos);
    }
    ::chmod(dir.path.c_str(), 0700);

    // A path under a file is refused with a message naming it; nothing is left behind.
    const fs::path under = file / "x.dat";
    boxes.Clear();
    EXPECT_FALSE(calib.WritePointsFile(CString::FromUtf8(under.string())));
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_NE(boxes.Text(0).find(under.string()), std::string::npos);
    EXPECT_EQ(ReadAll(file), before);
}

// A file put in place that the disk may not keep (the folder's sync after
// the rename fails) is told as such, with the reason, not as a file that
// could not be created.
TEST(CalibPointFile, AFileTheDiskMayNotKeepIsToldAsSuch)
{
    plotix_test::InstalledPresenter boxes{plotix_test::kAllowRepeats};
    TempDir dir;
    const fs::path file = dir.path / "points.dat";
    CCalibrationObject calib = ThreeWithOneUnused();
    {
        FailingFolderSync failing;
        EXPECT_FALSE(calib.WritePointsFile(CString::FromUtf8(file.string())));
    }
    EXPECT_EQ(ReadAll(file), FormatCalibPointsText(calib.GetPointArray().data(), 3));
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.Text(0), "File " + file.string() + " could not be saved: " + dir.path.string() +
                                 " could not be synced to the disk: Input/output error (the new file is in place, "
                                 "but the disk may not keep it)");
}

TEST(CalibPointFile, LoaderReadsChosenColumnsOfAtMost256Rows)
{
    plotix_test::InstalledPresenter boxes{plotix_test::kAllowRepeats};
    CalibPointColumns cols;
    cols.id = 0;
    cols.srcX = 1;
    cols.srcY = 2;
    cols.worldX = 3;
    cols.worldY = 11;
    FakeSheet sheet;
    sheet.Text(0, 0, "point id");
    sheet.Text(0, 1, "source x");
    for (int r = 1; r <= 300; ++r) {
        sheet.Num(r, 0, r == 1 ? 7 : r);
        sheet.Num(r, 1, r);
        sheet.Num(r, 2, 2.0 * r);
        sheet.Num(r, 3, r * r);
        sheet.Num(r, 11, -r);
    }
    sheet.Text(2, 1, "P7");                           // text in a coordinate column
    sheet.Num(3, 2, std::nan(""));                    // a number that is not finite
    sheet.Num(4, 3, INFINITY);

    CCalibrationObject calib;
    cols.skipRows = true;
    cols.skipCount = 1;
    calib.LoadPointsFromSheet(sheet, cols);
    ASSERT_EQ(calib.GetNumPoints(), 256);
    const auto& p = calib.GetPointArray();
    EXPECT_EQ(p[0].m_Id.ToUtf8(), "7");
    EXPECT_EQ(p[0].m_SrcX, 1);
    EXPECT_EQ(p[0].m_WorldY, -1);
    EXPECT_EQ(p[1].m_SrcX, 0);      // "P7" ignored
    EXPECT_EQ(p[2].m_SrcY, 0);      // NaN ignored
    EXPECT_EQ(p[3].m_WorldX, 0);    // infinity ignored
    EXPECT_EQ(p[255].m_SrcX, 256);
    EXPECT_TRUE(p[255].m_InUse);

    // Without skipping, the header row is a point of zeros named by its ID cell.
    cols.skipRows = false;
    calib.LoadPointsFromSheet(sheet, cols);
    EXPECT_EQ(calib.GetPointArray()[0].m_Id.ToUtf8(), "point id");
    EXPECT_EQ(calib.GetPointArray()[0].m_SrcX, 0);
    EXPECT_EQ(calib.GetPointArray()[1].m_Id.ToUtf8(), "7");

    // A skip count past the end, and an empty sheet, leave no points.
    cols.skipRows = true;
    cols.skipCount = 301;
    calib.LoadPointsFromSheet(sheet, cols);
    EXPECT_EQ(calib.GetNumPoints(), 0);
    FakeSheet empty;
    calib.LoadPointsFromSheet(empty, cols);
    EXPECT_EQ(calib.GetNumPoints(), 0);
}

TEST(CalibPointFile, ReportTextOfACartesianSystem)
{
    CCalibrationObject calib;
    calib.m_YAxisType = AXIS_LOGARITHMIC;
    EXPECT_EQ(calib.GetReportText().ToUtf8(),
              "Cartesian Coordinate System\r\nX Axis Type: Linear\r\nY Axis Type: Logarithmic\r\n");
}
