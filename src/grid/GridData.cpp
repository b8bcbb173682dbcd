/*
 * Gathers x, y, z points from the drawing's objects and writes them as comma-separated lines.
 * CollectGridData picks the attribute that gives z and passes a collector to the objects; the
 * collector converts an object's points to the wanted unit and appends them with the same z.
 * WriteGridDataFile turns the result into text in chunks and replaces the target file.
 */
#include "grid/GridData.h"

#include "doc/PlotixDoc.h"
#include "objects/DisplayList.h"
#include "objects/DrawObject.h"

#include <winapi/Files.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plotix {

void CGridDataCollector::AppendDatum(double x, double y, double z)
{
    if (std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) m_data.push_back({x, y, z});
}

void CGridDataCollector::AppendObject(const CDrawObject& obj, int field, int unit, bool)
{
    if (field < 0 || field >= obj.GetAttribCount()) return;
    double z = 0.0;
    if (!ParseNumericString(obj.GetAttribute(field), z)) return;
    const int n = obj.GetPointCount();
    if (n <= 0) return;
    IObjectDocument* doc = m_doc ? m_doc : GetDoc();
    if (!doc) return;
    IObjectCalibration& calib = doc->GetTabCalib();
    const CALIB_UNITS wanted = static_cast<CALIB_UNITS>(unit);
    const bool fromReal = calib.HasCoordSystem() && wanted == CALIB_LATLONG;
    const DPoint2* src = fromReal ? obj.GetRealPoints() : obj.GetLogicalPoints();
    if (!src) return;
    // The conversions work in place, so they get a copy and the object's own points stay as they
    // are.
    std::vector<DPoint2> pts(src, src + n);
    if (calib.HasCoordSystem()) {
        // Real points are used as they stand. Logical ones come out of LogicalToWorld in meters
        // here, so only another unit needs a second conversion.
        if (!fromReal) {
            doc->LogicalToWorld(pts.data(), n);
            if (wanted != CALIB_METER) doc->ConvertPointsFromMeters(wanted, pts.data(), n);
        }
    } else {
        doc->LogicalToWorld(pts.data(), n);
        if (wanted != calib.GetCalibUnits()) {
            doc->ConvertPointsToMeters(calib.GetCalibUnits(), pts.data(), n);
            doc->ConvertPointsFromMeters(wanted, pts.data(), n);
        }
        calib.AntiLogPoints(pts.data(), n);
    }
    for (const DPoint2& p : pts) AppendDatum(p.x, p.y, z);
}

void CollectGridData(grd::CData& data, CPlotixDoc& doc, int unit, const std::function<bool(const CDrawObject&)>& filter)
{
    data.clear();
    int field = doc.GetZLevelField();
    if (field < 0) field = doc.GetPrimaryIdField();
    CGridDataCollector collector(data, &doc);
    const CDisplayList& list = doc.GetDisplayList();
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        const CDrawObject* obj = list.GetNext(pos);
        if (obj && (!filter || filter(*obj))) obj->AppendXYZData(collector, field, unit);
    }
}

namespace {
void AppendNumber(std::string& out, double v)
{
    char buf[32];
    // Writes the shortest text that reads back as the same double, at most 24 characters, with a
    // decimal point whatever the locale, so the commas stay unambiguous. One million comes out as
    // 1e+06.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}
}  // namespace

void AppendGridDataLine(std::string& out, const grd::CDatum& d)
{
    AppendNumber(out, d.x);
    out += ',';
    AppendNumber(out, d.y);
    out += ',';
    AppendNumber(out, d.z);
    out += "\r\r\n";
}

bool WriteGridDataFile(const grd::CData& data, const std::string& path, std::string& error)
{
    // Written beside the old file, which it replaces whole once it is on the
    // disk; a link there is replaced, not written through.
    winapi::CReplacingFile out;
    bool ok = out.Open(path, nullptr, false);
    std::string buf;
    constexpr std::size_t kChunk = 1 << 20;
    // A line takes at most 77 bytes: three numbers of 24, two commas and three bytes of line end.
    // The spare 128 therefore hold the line that crosses the chunk limit without the buffer
    // growing.
    buf.reserve(kChunk + 128);
    for (const grd::CDatum& d : data.vec()) {
        if (!ok) break;
        AppendGridDataLine(buf, d);
        if (buf.size() >= kChunk) {
            ok = out.Write(buf.data(), buf.size());
            buf.clear();
        }
    }
    // The rest of the buffer goes out before Commit, which runs only if every write succeeded.
    ok = ok && out.Write(buf.data(), buf.size()) && out.Commit();
    if (!ok) {
        out.Abandon();
        error = "File " + path + " could not be created!";
        return false;
    }
    return true;
}

}  // namespace plotix
