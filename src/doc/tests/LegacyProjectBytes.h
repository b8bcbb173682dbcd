// First-generation projects built field by field: the seven streams, and
// their packing into a compound file by an outside writer (gsf createole).
#pragma once

#include <plotix_test/ByteWriter.h>

#include <plotix_geom/DPoint2.h>

#include <QProcess>
#include <QStringList>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// kind selects the stream that record points into, counted from 0: 1 for symbols, 2 for lines, 3
// for polygons. Other kinds can be written too, since nothing here checks them.
struct LegacyObject {
    int kind = 1;
    int record = 0;
    int position = 0;
    std::string ids[4];
    std::vector<DPoint2> vertices;
    int owner = -1;  // the object number its vertices carry; -1 for its own
};

// A first-generation project, field by field.
struct LegacyProject {
    double xmin = 0, xmax = 100, ymin = 0, ymax = 50;
    BYTE xLinear = 1, yLinear = 1;
    int settingsSize = 128;
    int textSize = 10;
    short bold = 0, italic = 0;
    // Left empty, the true number of objects is stored; a value here makes the stored count
    // disagree with ObjectGroup. pointCount does the same for the Calibration stream.
    std::optional<int> objectCount;
    struct Point {
        std::string id;
        int sx, sy;
        double wx, wy;
    };
    std::vector<Point> points{{"P1  ", 100, 200, 10.0, 20.0}, {"P2", 300, 400, 30.0, 40.0}};
    std::optional<short> pointCount;
    std::vector<LegacyObject> objects;
    Bytes symbols, lines, polygons;
    std::set<std::string> missing;
    Bytes vertexTail;  // bytes after the last vertex

    // Appends to what is there, so the first call makes record 0 and the next record 1. Line and
    // Polygon do the same with their own streams.
    void Symbol(int index, int size, int colour) { symbols = (W{symbols} << index << size << colour).b; }
    void Line(int kind, int colour)
    {
        W r{lines};
        r << kind << 0 << colour;
        for (int i = 0; i < 8; ++i) r << 0;
        lines = r.b;
    }
    void Polygon(int kind, int width, int colour, int fill, int fillColour)
    {
        polygons = (W{polygons} << kind << width << colour << fill << fillColour).b;
    }

    std::map<std::string, Bytes> Streams() const
    {
        std::map<std::string, Bytes> s;
        const int block = settingsSize - 128;
        W settings;
        settings << xmin << 0.0 << xmax << ymin << ymax << static_cast<short>(pointCount.value_or(points.size()))
                 << BYTE{0} << xLinear << yLinear << 0.0 << 0.0f << 0.0f << short{0};
        // The other fields take 122 bytes and six fillers bring them to 128; a size of 200 adds 72
        // more ahead of the text size. Below 122 the loop does not run, and the stream stays at
        // 122 bytes.
        for (int i = 0; i < 6 + block; ++i) settings << BYTE{0xEE};
        settings << textSize << bold << italic;
        for (int i = 0; i < 7; ++i) settings << 0;
        settings << objectCount.value_or(static_cast<int>(objects.size())) << 0 << 0 << 0 << BYTE{0} << BYTE{0} << 0
                 << BYTE{0};
        s["Settings"] = settings.b;
        W calib;
        for (const Point& p : points) calib.Text(p.id, 16) << p.sx << p.sy << p.wx << p.wy << 0.0;
        s["Calibration"] = calib.b;
        W group, verts;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            const LegacyObject& o = objects[i];
            group << o.kind << o.record;
            for (int k = 0; k < 4; ++k) group << 0;
            group << o.position;
            group.Text(o.ids[0], 24).Text(o.ids[1], 24).Text(o.ids[2], 50).Text(o.ids[3], 50) << 0;
            // The vertices of all objects run on in one stream, and only the number in front ties
            // each to its object. An object with no vertices leaves a gap in those numbers.
            for (const DPoint2& v : o.vertices) verts << (o.owner < 0 ? static_cast<int>(i) : o.owner) << v.x << v.y;
        }
        verts.b.insert(verts.b.end(), vertexTail.begin(), vertexTail.end());
        s["ObjectGroup"] = group.b;
        s["VertStorage"] = verts.b;
        s["SymbolData"] = symbols;
        s["PolylineData"] = lines;
        s["PolygonData"] = polygons;
        // Removed last, so the stream is absent from the file, not merely empty.
        for (const std::string& name : missing) s.erase(name);
        return s;
    }
};

// Writes the streams as files into a folder beside the compound file
// `name`.pjt in `dir`, and packs them; the file's path. `error` gets what
// went wrong, if anything.
inline std::string PackLegacyProject(const LegacyProject& project, const std::filesystem::path& dir,
                                     const std::string& name, std::string* error)
{
    const std::filesystem::path folder = dir / (name + "-streams");
    std::filesystem::create_directories(folder);
    const std::string path = (dir / (name + ".pjt")).string();
    QStringList args{"createole", QString::fromStdString(path)};
    for (const auto& [stream, bytes] : project.Streams()) {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // gsf reads it.
        std::ofstream((folder / stream).string(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
        args << QString::fromStdString((folder / stream).string());
    }
    QProcess gsf;
    gsf.start("gsf", args);
    // Waits up to 30 seconds. A program that could not be started also ends up here, as
    // waitForFinished then returns false. The path is returned either way, so callers must look at
    // error, which stays untouched on success.
    if (!gsf.waitForFinished(30000) || gsf.exitCode() != 0)
        *error = "gsf createole failed: " + gsf.readAllStandardError().toStdString();
    return path;
}
