// Arbitrary bytes as the program's own clipboard data ("PlotixObjectCF"),
// which any program on the desktop can offer: each input must end in
// objects read onto the current layer or in damaged data refused with
// nothing kept, never in a crash, a hang or an unbounded allocation.
//
// With PLOTIX_FUZZ_WRITE_SEEDS=<folder> the target first writes what Copy
// puts on the clipboard for a few selections (lines, a polygon, a text, a
// symbol) into the folder, as a seed corpus.
#include "FuzzSupport.h"

#include "doc/ClipboardObjects.h"
#include "objects/DrawMarker.h"
#include "objects/DrawPolygon.h"
#include "objects/DrawPolyline.h"
#include "objects/DrawText.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

CPlotixDoc& Document() { return fuzzsupport::QuietDocument(); }

void WriteSeed(const std::string& path, CDisplayList& list)
{
    list.SelectAll(true);
    const std::vector<std::uint8_t> bytes = WriteClipboardObjects(list);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}

void WriteSeeds(const char* folder)
{
    CPlotixDoc& doc = Document();
    const DPoint2 pts[4] = {{1000, 1000}, {5000, 1000}, {5000, 4000}, {1000, 1000}};
    doc.m_DispList.AddTail(CDrawPolyline::CDrawPolylineFromArrays(pts, pts, 3, CLineAttr(), 1));
    WriteSeed(std::string(folder) + "/line", doc.m_DispList);
    doc.m_DispList.AddTail(CDrawPolygon::CDrawPolygonFromArrays(pts, pts, 4, CLineAttr(), CFillAttr(), 1));
    doc.m_DispList.AddTail(CDrawPolyline::CDrawPolylineFromArrays(pts + 1, pts + 1, 2, CLineAttr(), 1));
    WriteSeed(std::string(folder) + "/mixed", doc.m_DispList);
    doc.m_DispList.DeselectAll();
    while (!doc.m_DispList.IsEmpty()) doc.m_DispList.DeleteObject(doc.m_DispList.GetFirstObject());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static bool seeded = [] {
        Document();
        if (const char* folder = std::getenv("PLOTIX_FUZZ_WRITE_SEEDS")) WriteSeeds(folder);
        return true;
    }();
    (void)seeded;
    CPlotixDoc& doc = Document();
    CDisplayList pasted;
    if (ReadClipboardObjects(data, size, doc, static_cast<BYTE>(doc.GetCurrentLayerId()), pasted)) {
        for (POSITION pos = pasted.GetHeadPosition(); pos;)
            if (pasted.GetNext(pos)->GetLayer() != doc.GetCurrentLayerId()) std::abort();
    } else if (!pasted.IsEmpty()) {
        std::abort();
    }
    return 0;
}
