// Arbitrary bytes into the project reader: both forms (flat archive and
// compound file), header, body and every record in it. Each input must end
// in a loaded project or a reported error, never in a crash, a hang or an
// unbounded allocation.
//
// With PLOTIX_FUZZ_WRITE_SEEDS=<folder> the target first writes a small
// project (lines, a polygon, posted data, a single-line text, layers, fields
// and schemes) in both forms into the folder, as a seed corpus; and the same
// with two calibrations (a logarithmic plot and a UTM sheet, one in each
// list), in both forms and under the header versions around each gate of
// the calibration records.
#include "FuzzSupport.h"

#include "doc/CompoundFile.h"
#include "doc/DocAttrServices.h"
#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"
#include "doc/ProjectFile.h"
#include "doc/ProjectLimits.h"

#include "calib/CalibrationObject.h"

#include "objects/DrawPolygon.h"
#include "objects/DrawPostObj.h"
#include "objects/DrawText.h"
#include "objects/TextAttr.h"
#include "objects/DrawPolyline.h"
#include "objects/Schemes.h"

#include <commonlib/Logger.h>
#include <commonlib/Exception.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/Presenter.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace {

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}

CCalibPoint Point(double sx, double sy, double wx, double wy, bool inUse = true)
{
    CCalibPoint p;
    p.m_SrcX = sx;
    p.m_SrcY = sy;
    p.m_WorldX = wx;
    p.m_WorldY = wy;
    p.m_InUse = inUse;
    return p;
}

// A logarithmic plot in the other list and a UTM sheet on the tablet stack.
void AddCalibrations(CPlotixDoc& doc)
{
    std::vector<CCalibPoint> pts(CCalibrationObject::kMaxPoints);
    auto* log = new CCalibrationObject;
    pts[0] = Point(1000, 1000, 0, 1);
    pts[1] = Point(9000, 1000, 80, 1);
    pts[2] = Point(1000, 7000, 0, 1e5);
    log->SetPoints(3, pts);
    log->m_YAxisType = 1;
    log->BuildGeoRef(log->m_WarpMethod, true);
    doc.m_AuxCalibList.AddTail(log);

    auto* utm = new CCalibrationObject;
    const auto& datums = gcs::GCSKnownDatumsList::Instance();
    gcs::GCSDef def;
    def.SetDatum(*datums.Get(datums.FindByToken("DATUM_WGS84")));
    gcs::ProjectionDef zone(gcs::PROJ_METHOD_UTM);
    zone.SetParameter(gcs::PROJ_PARAM_UTM_ZONE, 33);
    def.SetProjection(&zone);
    utm->GetProjCalib().SetGCSDef(def);
    utm->m_UseCoordSys = 1;
    utm->m_CoordSysActive = 1;
    utm->SetCalibUnits(CALIB_LATLONG);
    utm->GetProjCalib().m_Description = u"Sheet 33/7";
    utm->GetProjCalib().SetLatLonLimits(DRect(14.0, 48.5, 14.5, 48.0));
    utm->m_WarpMethod = gcs::WARP_PROJECTIVE;
    pts[0] = Point(120, 80, 14.0, 48.0);
    pts[1] = Point(10120, 95, 14.5, 48.0);
    pts[2] = Point(10100, 11200, 14.5, 48.5);
    pts[3] = Point(110, 11180, 14.0, 48.5);
    pts[4] = Point(5000, 5000, 14.2, 48.3, false);
    utm->SetPoints(5, pts);
    utm->BuildGeoRef(utm->m_WarpMethod, true);
    doc.PushTabCalib(utm);
}

void WriteSeeds(const std::string& folder)
{
    CPlotixDoc doc;
    doc.EnsureLayer();
    ResetProject(doc);
    auto wells = std::make_shared<CLayer>(BYTE{2});
    wells->SetName(u"Wells");
    wells->SetFormatField(u"Secondary");
    doc.m_LayerList.push_back(wells);
    const DPoint2 a[3] = {{10e6, 10e6}, {12e6, 11e6}, {15e6, 19e6}};
    const DPoint2 ring[4] = {{11e6, 11e6}, {13e6, 11e6}, {13e6, 13e6}, {11e6, 11e6}};
    DPoint2 ra[3], rr[4];
    for (int i = 0; i < 3; ++i) ra[i] = doc.m_LogToWorld.Transform(a[i]);
    for (int i = 0; i < 4; ++i) rr[i] = doc.m_LogToWorld.Transform(ring[i]);
    CDrawPolyline* line = CDrawPolyline::CDrawPolylineFromArrays(a, ra, 3, CLineAttr(), 2);
    line->SetAttributeCount(4, nullptr);
    line->SetAttribute(1, u"12.5");
    doc.m_DispList.AddTail(line);
    doc.m_DispList.AddTail(CDrawPolygon::CDrawPolygonFromArrays(ring, rr, 4, CLineAttr(), CFillAttr(), 1, 1, nullptr));
    // Posted data with values, and a single-line text of an older version.
    CArray<DPoint2> posted;
    posted.vec() = {{12e6, 12e6}, {13e6, 12e6}, {14e6, 13e6}};
    CStringArray values;
    values.vec() = {u"1.5", u"", u"abc"};
    auto* post = new CDrawPostObj(posted, CMarkerAttr(), 1, values);
    doc.LogicalToWorld(post->GetRealPoints(), 3);
    post->SetPointFrequency(2);
    doc.m_DispList.AddTail(post);
    CTextAttr look;
    look.m_size = 300.0f;
    doc.m_DispList.AddTail(new CDrawText(DPoint2(12e6, 14e6), doc.m_LogToWorld.Transform(DPoint2(12e6, 14e6)), look,
                                         30.0, 2, u"Well 7", 1.5));
    auto* keyword = new CSchemeKeyWord;
    keyword->m_Name = u"Layer - 1";
    keyword->m_Items.AddTail(new CSchemeKeyWordItems(u"Oak"));
    auto* range = new CSchemeRange;
    range->m_Name = u"Wells";
    range->m_Items.AddTail(new CSchemeRangeItems(0, 100));
    doc.m_SchemeList.AddScheme(keyword);
    doc.m_SchemeList.AddScheme(range);
    // Both overlay option records, with texts in both length forms.
    doc.m_GridOpts.m_bApplied = true;
    doc.m_GridOpts.m_XLinesOn = doc.m_GridOpts.m_YLinesOn = 1;
    doc.m_GridOpts.m_XPrefix = u"E ";
    doc.m_GridOpts.m_Units = 3;
    doc.m_GratOpts.m_YSuffix = CString(std::u16string(300, u'N'));
    doc.m_GratOpts.m_UseDefaultAngles = 0;
    doc.m_GratOpts.m_XAngle = 45.0;
    const std::vector<std::uint8_t> flat = projectfile::SaveToBytes(doc);
    WriteFile(folder + "/flat.pjt", flat);
    compound::WriteSingleStreamFile(folder + "/compound.pjt", "Contents", flat.data(), flat.size());

    AddCalibrations(doc);
    std::vector<std::uint8_t> calibrated = projectfile::SaveToBytes(doc);
    WriteFile(folder + "/calib-flat.pjt", calibrated);
    compound::WriteSingleStreamFile(folder + "/calib-compound.pjt", "Contents", calibrated.data(), calibrated.size());
    for (int version : {257, 258, 261, 262, 266, 267, 276, 277, 278, 279}) {
        std::memcpy(calibrated.data(), &version, sizeof version);
        WriteFile(folder + "/calib-v" + std::to_string(version) + ".pjt", calibrated);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::InitQuietDocumentServices();
    InstallSchemeDefaultsSource();
    if (const char* folder = std::getenv("PLOTIX_FUZZ_WRITE_SEEDS")) WriteSeeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    plotix_err::CErrorReporter::Instance().AllowRepeatedMessages();
    auto doc = std::make_unique<CPlotixDoc>();
    projectfile::LoadBytes(*doc, data, size, u"fuzz.pjt");
    return 0;
}
