// Hostile line networks through the cleaning operations: coordinates of
// any double (NaN and infinities included), repeated vertices, zero-length
// and overlapping segments, and any snap tolerance.
// Every operation must end, never crash or allocate without bound; trim
// and snap must give what their literal walk (restarted from the bottom
// after every change) gives.
//
// The first byte picks the operations, the second the tolerance; then up
// to 8 lines of 2 to 6 vertices follow (a byte below 200 gives a small
// integer coordinate, so that lines meet; otherwise 8 raw bytes a double).
#include "FuzzReader.h"
#include "FuzzSupport.h"

#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"
#include "objects/DrawPolyline.h"
#include "spatial/SpatEditFunc.h"
#include "view/DocViewHooks.h"
#include "view/PlotixView.h"

#include <mfcwnd/Frame.h>

#include <QApplication>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Reader = fuzzsupport::ByteReader;

struct Project {
    Project()
    {
        fuzzsupport::InitQuietDocumentServices();
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "network_fuzz";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
        SetDocViewHooks(&hooks);
        frame.Create(nullptr, u"network");
        doc = new CPlotixDoc;
        doc->EnsureLayer();
        view = new CPlotixView;
        view->CreateEx(0, nullptr, nullptr, 0, 0, 0, 200, 200, nullptr, nullptr);
        view->SetDocument(doc);
    }
    void Clear()
    {
        for (CUndoList* l : {&doc->GetUndoList(), &doc->GetRedoList()})
            while (!l->IsEmpty()) delete l->RemoveHead();
        doc->m_DispList.RemoveAll();
    }
    void Load(const std::vector<std::vector<DPoint2>>& lines)
    {
        Clear();
        const BYTE layer = static_cast<BYTE>(doc->GetCurrentLayerId());
        for (const auto& l : lines) {
            CDrawPolyline* p = CDrawPolyline::CDrawPolylineFromArrays(l.data(), l.data(), static_cast<int>(l.size()),
                                                                      doc->GetDefaultLineAttr(), layer);
            p->UpdateRealEndPoints();
            p->RecalcMeasures();
            doc->m_DispList.AddTail(p);
            p->Select(false);
        }
    }
    // The type and logical points of every object, bottom first (NaN equal to NaN).
    std::vector<std::pair<int, std::vector<DPoint2>>> Snapshot() const
    {
        std::vector<std::pair<int, std::vector<DPoint2>>> out;
        for (POSITION pos = doc->m_DispList.GetHeadPosition(); pos;) {
            const CDrawObject* o = doc->m_DispList.GetNext(pos);
            out.emplace_back(o->Type(), std::vector<DPoint2>(o->GetLogicalPoints(),
                                                             o->GetLogicalPoints() + o->GetPointCount()));
        }
        return out;
    }
    static bool Same(const std::vector<std::pair<int, std::vector<DPoint2>>>& a,
                     const std::vector<std::pair<int, std::vector<DPoint2>>>& b)
    {
        if (a.size() != b.size()) return false;
        auto same = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i].first != b[i].first || a[i].second.size() != b[i].second.size()) return false;
            for (std::size_t k = 0; k < a[i].second.size(); ++k)
                if (!same(a[i].second[k].x, b[i].second[k].x) || !same(a[i].second[k].y, b[i].second[k].y))
                    return false;
        }
        return true;
    }

    CDocViewHooks hooks;
    CFrameWnd frame;
    CPlotixDoc* doc = nullptr;
    CPlotixView* view = nullptr;
};

Project& The()
{
    static Project* p = new Project;
    return *p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    Project& p = The();
    Reader in(data, size);
    const std::uint8_t ops = in.Byte();
    const std::uint8_t tolerance = in.Byte();
    std::vector<std::vector<DPoint2>> lines(in.Byte() % 8 + 1);
    for (auto& l : lines) {
        l.resize(in.Byte() % 5 + 2);  // a polyline has two points at least
        for (DPoint2& v : l) {
            v.x = in.Coordinate(10.0);
            v.y = in.Coordinate(10.0);
        }
    }
    DPoint2 a(0, 0), b(tolerance, 0);
    p.doc->LogicalToWorld(&a, 1);
    p.doc->LogicalToWorld(&b, 1);
    p.doc->m_SnapTol = tolerance == 255 ? std::nan("") : std::hypot(b.x - a.x, b.y - a.y);

    // trim and snap, each beside its literal walk
    for (const bool snap : {false, true}) {
        std::vector<std::pair<int, std::vector<DPoint2>>> results[2];
        for (const bool literal : {true, false}) {
            p.Load(lines);
            CSpatEditFunc f(p.view);
            if (snap)
                f.SnapUndershoots(literal);
            else
                f.TrimOvershoots(literal);
            results[literal ? 0 : 1] = p.Snapshot();
        }
        if (!Project::Same(results[0], results[1])) std::abort();
    }
    p.Load(lines);
    {
        CSpatEditFunc f(p.view);
        if (ops & 1) f.CreateLineIntersections();
        if (ops & 2) f.CreateIntersectionPoints();
        if (ops & 4) f.SnapAllSegments();
        if (ops & 8) f.RemoveDuplicates(true, true, true);
        if (ops & 16) f.RemoveByLength(tolerance, ops & 32);
    }
    // resampling the first line at a step from the input
    std::vector<DPoint2> samples;
    const double step = lines[0][0].x, start = lines[0][0].y;
    double count = 0;
    if (spatial::CheckResampleValues(start, start + 100, step, ops & 64, count) == 0)
        CSpatEditFunc::ResampleSamples(lines[0].data(), static_cast<int>(lines[0].size()), start, start + 100, step,
                                       ops & 128, samples);
    if (samples.size() > static_cast<std::size_t>(spatial::kMaxObjectPoints) + 1) std::abort();
    p.Clear();
    return 0;
}
