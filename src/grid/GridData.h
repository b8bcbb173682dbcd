// The scattered points that gridding works on: X and Y from the drawing
// objects' vertices in a chosen unit, Z from each object's Z-level data,
// and the text data file that holds them.
#pragma once

#include "objects/Services.h"

#include <latticelib/Lattice.h>

#include <functional>
#include <string>

class CPlotixDoc;

namespace plotix {

// Receives the points of drawing objects into a collection; points whose
// X, Y or Z is not finite are left out. The objects' coordinates are
// converted by the document given, else by the current one.
class CGridDataCollector : public IXYZData {
public:
    explicit CGridDataCollector(grd::CData& data, IObjectDocument* doc = nullptr) : m_data(data), m_doc(doc) {}
    void AppendObject(const CDrawObject& obj, int field, int unit, bool polygon) override;
    void AppendDatum(double x, double y, double z) override;

private:
    grd::CData& m_data;
    IObjectDocument* m_doc;
};

// Refills the collection from the objects of the document's display list
// (bottom to top) that the filter accepts, X and Y in the unit code (0..14;
// 0 keeps world units, metres when the calibration is in a length unit).
// Z comes from the Z-level field, or the primary-ID field when none is set.
void CollectGridData(grd::CData& data, CPlotixDoc& doc, int unit,
                     const std::function<bool(const CDrawObject&)>& filter);

// Appends "x,y,z" and the line end CR CR LF, each number in the shortest
// form that reads back to the same double.
void AppendGridDataLine(std::string& out, const grd::CDatum& d);

// Writes the points to `path`: the text goes to a new temporary file in the
// same folder, which then replaces `path`, so that no link standing at
// `path` is followed. False with the reason in `error`.
bool WriteGridDataFile(const grd::CData& data, const std::string& path, std::string& error);

}  // namespace plotix
