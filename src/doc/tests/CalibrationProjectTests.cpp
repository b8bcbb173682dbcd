// Calibrations in projects: both lists saved and opened in the flat and the
// compound form, and damaged calibration records refused with a message
// that names the calibration.
#include "ProjectTestSupport.h"

#include "calib/CalibrationObject.h"
#include "doc/CompoundFile.h"

#include <crskernel/CSStorage.h>
#include <plotix_test/Calibration.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A control point with a name.
CCalibPoint Point(double sx, double sy, double wx, double wy, bool inUse = true)
{
    // The source position comes first, then the world position that belongs to it.
    CCalibPoint p = plotix_test::CalibPoint(sx, sy, wx, wy, inUse);
    p.m_Id = u"P";
    return p;
}

using plotix_test::PutPoints;

// UTM zone 33 north without a name of its own: its name is made from its parts.
gcs::GCSDef Utm33()
{
    gcs::GCSDef def = plotix_test::Utm33();
    def.SetName(u"");
    return def;
}

// A Cartesian plot with a logarithmic Y axis.
CCalibrationObject* LogPlot()
{
    auto* calib = new CCalibrationObject;
    // Three points fix the plot: 8000 source units across stand for 0 to 80, and 6000 source units
    // up for the five decades from 1 to 1e5, which is 1200 units a decade. Source (5000, 4600) is
    // therefore (40, 1000). The lowest Y is 1 and not 0 because a logarithmic axis has no zero.
    PutPoints(*calib, {Point(1000, 1000, 0, 1), Point(9000, 1000, 80, 1), Point(1000, 7000, 0, 1e5)});
    calib->m_YAxisType = AXIS_LOGARITHMIC;
    EXPECT_TRUE(calib->BuildGeoRef(calib->m_WarpMethod, true));
    return calib;
}

// A tablet sheet in UTM zone 33 with latitude/longitude points: a
// description, latitude/longitude limits, five points of which one is out
// of use, and the projective warp (four points in use).
CCalibrationObject* UtmSheet()
{
    auto* calib = new CCalibrationObject;
    calib->GetProjCalib().SetGCSDef(Utm33());
    calib->m_UseCoordSys = 1;
    calib->m_CoordSysActive = 1;
    calib->SetCalibUnits(CALIB_LATLONG);
    calib->GetProjCalib().m_Description = u"Sheet 33/7, 1:50000";
    // The order is left, top, right, bottom, with north as the top: longitude 14.0 to 14.5,
    // latitude 48.5 down to 48.0.
    calib->GetProjCalib().SetLatLonLimits(DRect(14.0, 48.5, 14.5, 48.0));
    calib->m_WarpMethod = gcs::WARP_PROJECTIVE;
    // World values are longitude, then latitude. The four corners in use are just enough for a
    // projective warp, whose eight coefficients need four point pairs. The fifth point lies well
    // off the position that the corners give for (5000, 5000), about (14.24, 48.22), so it would
    // disturb the fit if it were used.
    PutPoints(*calib, {Point(120, 80, 14.0, 48.0), Point(10120, 95, 14.5, 48.0), Point(10100, 11200, 14.5, 48.5),
                       Point(110, 11180, 14.0, 48.5), Point(5000, 5000, 14.2, 48.3, false)});
    EXPECT_TRUE(calib->BuildGeoRef(calib->m_WarpMethod, true)) << calib->GetGeoRefError().ToUtf8();
    return calib;
}

// Where the count of the first tablet calibration's points lies in a
// project with one calibration and no markers: after its stored system.
std::size_t PointCountOffset(const Bytes& bytes, const CCalibrationObject& calib)
{
    // Encoding the definition again gives the bytes to look for in the saved project, so the
    // offset does not depend on the lengths of the records before it. The first match is taken.
    const Bytes block = gcs::EncodeCSDef(calib.GetProjCalib().GetGCSDef());
    const auto at = std::search(bytes.begin(), bytes.end(), block.begin(), block.end());
    EXPECT_NE(at, bytes.end());
    // Two more bytes lie between the definition and the count. A block of 100 bytes found at
    // offset 400 puts the count at 502.
    return static_cast<std::size_t>(at - bytes.begin()) + block.size() + 2;
}

}  // namespace

// Starts each test without a tablet calibration: whatever the base fixture's document has on its
// stack is removed and deleted. One PushTabCalib then leaves exactly one entry, the "tablet
// calibration 1" of the expected messages.
class CalibrationProjectTest : public ProjectTest {
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        while (!doc->m_TabCalibStack.IsEmpty()) delete doc->m_TabCalibStack.RemoveHead();
    }
};

TEST_F(CalibrationProjectTest, BothListsSurviveTheFlatAndTheCompoundForm)
{
    doc->m_AuxCalibList.AddTail(LogPlot());
    doc->PushTabCalib(UtmSheet());
    // These copies keep the saved values for the comparisons, which run after Open has filled doc
    // from a file.
    const CCalibrationObject originalLog(*static_cast<CCalibrationObject*>(doc->m_AuxCalibList.GetHead()));
    const CCalibrationObject originalUtm(doc->GetTabCalib());
    const std::string flat = PathOf("flat.pjt");
    const std::string packed = PathOf("packed.pjt");
    ASSERT_TRUE(projectfile::Save(*doc, CString::FromUtf8(flat)));
    // With this flag set, Save writes the compound form; the check with IsCompoundFile below makes
    // sure that the second file really differs in kind from the first.
    doc->m_Converted = 1;
    ASSERT_TRUE(projectfile::Save(*doc, CString::FromUtf8(packed)));
    ASSERT_TRUE(compound::IsCompoundFile(packed));
    const Bytes first = ReadFileBytes(flat);

    // A control point in use, the source position of the point out of use, and a position that
    // belongs to no point.
    const DPoint2 samples[3] = {{120, 80}, {5000, 5000}, {7777, 1234}};
    for (const std::string& path : {flat, packed}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(projectfile::Open(NewDoc(), CString::FromUtf8(path)));
        EXPECT_TRUE(presenter.texts.empty()) << presenter.Text(0);
        ASSERT_EQ(doc->m_AuxCalibList.GetCount(), 1);
        ASSERT_EQ(doc->GetTabCalibCount(), 1);
        const auto& log = *static_cast<CCalibrationObject*>(doc->m_AuxCalibList.GetHead());
        const CCalibrationObject& utm = doc->GetTabCalib();
        // Whole objects are compared first; the single fields and the computed results below then
        // hold the round trip to more than the equality operator.
        EXPECT_TRUE(log == originalLog);
        EXPECT_TRUE(utm == originalUtm);
        EXPECT_EQ(utm.m_WarpMethod, gcs::WARP_PROJECTIVE);
        EXPECT_EQ(utm.GetProjCalib().m_Description, originalUtm.GetProjCalib().m_Description);
        EXPECT_EQ(utm.GetProjCalib().GetLatLonLimits(), DRect(14.0, 48.5, 14.5, 48.0));
        EXPECT_EQ(utm.GetProjCalib().GetDisplayName(), CString(u"WGS 84 / UTM Zone 33N"));
        // Index 4 is the fifth point, the one out of use: it must be kept in the file together
        // with its flag, not dropped.
        EXPECT_FALSE(utm.GetPoint(4).m_InUse);
        for (const DPoint2& s : samples) {
            for (bool degrees : {false, true}) {
                // SourceToWorld overwrites the points it is given, so each calibration gets its
                // own copy. The results must be equal to the last bit, not merely close, because
                // both fits are built from the same stored values.
                DPoint2 a = s, b = s;
                EXPECT_EQ(originalUtm.SourceToWorld(&a, 1, degrees, true), utm.SourceToWorld(&b, 1, degrees, true));
                EXPECT_EQ(a, b);
            }
            DPoint2 a = s, b = s;
            originalLog.SourceToWorld(&a, 1, false, true);
            log.SourceToWorld(&b, 1, false, true);
            EXPECT_EQ(a, b);
        }
        // Four entries suffice, one for each point in use.
        double rmsA = 0, rmsB = 0, errA[4], errB[4];
        originalUtm.ComputeError(&rmsA, errA, 4);
        utm.ComputeError(&rmsB, errB, 4);
        EXPECT_EQ(rmsA, rmsB);
        // A second save gives the same bytes.
        EXPECT_EQ(projectfile::SaveToBytes(*doc), first);
    }
}

TEST_F(CalibrationProjectTest, DamagedCalibrationRecordsNameTheirCalibration)
{
    doc->PushTabCalib(UtmSheet());
    // This refers into the document, so it serves only to work out the offsets, before the loop
    // calls NewDoc.
    const CCalibrationObject& calib = doc->GetTabCalib();
    const Bytes good = projectfile::SaveToBytes(*doc);
    const std::string name = "CCalibrationObject";
    // The class name stands in the record as plain text, and the unit code follows directly after
    // it.
    const auto tag = std::search(good.begin(), good.end(), name.begin(), name.end());
    ASSERT_NE(tag, good.end());
    const std::size_t unitsAt = static_cast<std::size_t>(tag - good.begin()) + name.size();
    const std::size_t countAt = PointCountOffset(good, calib);
    // Undoes the sum of PointCountOffset to get back to the start of the definition: a count at
    // 502 after a block of 100 bytes gives 400.
    const std::size_t blockAt = countAt - 2 - gcs::EncodeCSDef(calib.GetProjCalib().GetGCSDef()).size();

    struct Case {
        const char* what;
        std::size_t at;
        // Written over four bytes at the offset. For the wrong class it packs four characters,
        // lowest byte first, so that on a little-endian machine "CCal" becomes "XCal" and the name
        // reads XCalibrationObject.
        int value;
        const char* message;  // null: the project opens
    } cases[] = {
        {"257 points", countAt, 257, "tablet calibration 1 cannot be read: it holds 257 calibration points"},
        {"-1 points", countAt, -1, "tablet calibration 1 cannot be read: it holds -1 calibration points"},
        {"another class", unitsAt - name.size(), 'X' | 'C' << 8 | 'a' << 16 | 'l' << 24,
         "tablet calibration 1 is not a calibration record"},
        {"a truncated system definition", blockAt, 10,
         "tablet calibration 1 cannot be read: The stored coordinate system is cut short."},
        {"unit code 15", unitsAt, 15, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = good;
        // Overwrites the four bytes in place, so the length of the file and all later offsets stay
        // the same. The copy is by bytes because the offset need not be aligned for an int.
        std::memcpy(b.data() + c.at, &c.value, 4);
        const std::string path = PathOf("case.pjt");
        WriteFileBytes(path, b);
        // Lets the reporter show a message again that it has already shown, so that no case
        // depends on the ones before it.
        plotix_err::CErrorReporter::Instance().AllowRepeatedMessages();
        presenter.Clear();
        const bool opened = projectfile::Open(NewDoc(), CString::FromUtf8(path));
        EXPECT_EQ(ReadFileBytes(path), b);  // the file is never changed
        if (!c.message) {
            ASSERT_TRUE(opened);
            // Unit code 15 is not refused: the project opens and its calibration is in metres.
            EXPECT_EQ(doc->GetTabCalib().GetProjCalib().GetCalibUnits(), CALIB_METER);
            continue;
        }
        EXPECT_FALSE(opened);
        ASSERT_FALSE(presenter.texts.empty());
        EXPECT_TRUE(presenter.Saw(c.message)) << presenter.Text(0);
        // LogPlot is not part of this project, so the list must be as empty after the refusal as
        // before it.
        EXPECT_TRUE(doc->m_AuxCalibList.IsEmpty());
    }
}
