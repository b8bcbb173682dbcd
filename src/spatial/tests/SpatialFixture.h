// A project with one plot view (the tools' ground) and what the spatial
// tests add: making polygons and polylines, snapshots of the object list,
// Undo and Redo as the Edit commands run them, and GEOS as the oracle.
#pragma once

#include "tools/tests/ToolsFixture.h"

#include "doc/DocLayerList.h"
#include "doc/undo/Undo.h"
#include "objects/DrawPolygon.h"
#include "objects/DrawPolyline.h"
#include "spatial/PolygonPlans.h"
#include "spatial/SpatEditFunc.h"
#include "spatial/SpatialCommands.h"

#include <mfcwnd/CmdUI.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/Presenter.h>
#include <plotix_test/RecordingPresenter.h>

#include <geos_c.h>

#include <memory>
#include <string>
#include <vector>

// The object's logical points, in order.
inline std::vector<DPoint2> LogicalPoints(const CDrawObject* o)
{
    // A copy, so the result keeps its values when the object is edited later.
    return std::vector<DPoint2>(o->GetLogicalPoints(), o->GetLogicalPoints() + o->GetPointCount());
}

// One object as the tests compare it.
struct ObjectState {
    // Holds copies only, so a state outlives its object and can be compared after Undo has
    // replaced it. Selection and status bits are not part of it.
    short type = 0;
    int layer = 0;
    std::vector<DPoint2> logical, real;
    // Points per ring, filled for polygons and left empty for other objects.
    std::vector<int> parts;
    std::vector<std::u16string> attrs;
    // Coordinates are compared exactly, without tolerance, so that Undo has to restore the very
    // same values.
    bool operator==(const ObjectState& o) const
    {
        auto same = [](const std::vector<DPoint2>& a, const std::vector<DPoint2>& b) {
            // The sizes must agree first, as the loop indexes both vectors by the length of `a`.
            if (a.size() != b.size()) return false;
            // NaN never equals itself, so two points whose x is NaN on both sides are accepted as
            // equal, whatever their y.
            for (std::size_t i = 0; i < a.size(); ++i)
                if (!(a[i].x == b[i].x && a[i].y == b[i].y) &&
                    !(std::isnan(a[i].x) && std::isnan(b[i].x)))
                    return false;
            return true;
        };
        return type == o.type && layer == o.layer && same(logical, o.logical) && same(real, o.real) &&
               parts == o.parts && attrs == o.attrs;
    }
};

// Gives tests objects with known points and a check of Undo. The usual order is: add objects, take
// a Snapshot, run the operation, then call CheckUndoRedo with that snapshot.
class SpatialFixture : public ToolsFixture {
protected:
    // An axis-parallel rectangle as a closed ring (5 points).
    static std::vector<DPoint2> Rect(double x0, double y0, double x1, double y1)
    {
        // Five points, the last repeating the first; with x0 < x1 and y0 < y1 the ring runs along
        // increasing x first.
        return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    }

    // Joins the rings into one array and keeps their sizes: two Rects give 10 points and the sizes
    // {5, 5}. The same array serves as logical and as real points, so both agree at the start.
    CDrawPolygon* AddPolygon(const std::vector<std::vector<DPoint2>>& rings, BYTE layer = 1, bool select = true)
    {
        std::vector<DPoint2> pts;
        std::vector<int> sizes;
        for (const auto& r : rings) {
            pts.insert(pts.end(), r.begin(), r.end());
            sizes.push_back(static_cast<int>(r.size()));
        }
        EnsureLayerId(layer);
        // A single ring is passed as one part without a size table; the table goes along only from
        // two rings on.
        const bool parts = sizes.size() > 1;
        CDrawPolygon* p = CDrawPolygon::CDrawPolygonFromArrays(pts.data(), pts.data(), static_cast<int>(pts.size()),
                                                               doc->GetDefaultLineAttr(), doc->GetDefaultFillAttr(), layer,
                                                               parts ? static_cast<int>(sizes.size()) : 1,
                                                               parts ? sizes.data() : nullptr);
        doc->m_DispList.AddTail(p);
        if (select) p->Select(false);
        return p;
    }

    CDrawPolyline* AddPolyline(const std::vector<DPoint2>& pts, BYTE layer = 1, bool select = true)
    {
        EnsureLayerId(layer);
        CDrawPolyline* l = CDrawPolyline::CDrawPolylineFromArrays(pts.data(), pts.data(), static_cast<int>(pts.size()),
                                                                  doc->GetDefaultLineAttr(), layer);
        doc->m_DispList.AddTail(l);
        if (select) l->Select(false);
        return l;
    }

    void EnsureLayerId(BYTE id)
    {
        // Makes repeated calls harmless: the Add helpers ask for their layer with each object, and
        // only the first call adds it.
        if (HasLayer(*doc, id)) return;
        auto layer = std::make_shared<CLayer>(id);
        CString name;
        name.Format(u"Layer %d", int(id));
        layer->SetName(name.GetString());
        AddLayer(*doc, layer, false);
    }

    // States follow the list order, so a changed z-order makes two snapshots differ even if each
    // object is unchanged.
    std::vector<ObjectState> Snapshot() const
    {
        std::vector<ObjectState> out;
        for (CDrawObject* o : Objects()) {
            ObjectState s;
            s.type = o->Type();
            s.layer = o->GetLayer();
            s.logical.assign(o->GetLogicalPoints(), o->GetLogicalPoints() + o->GetPointCount());
            s.real.assign(o->GetRealPoints(), o->GetRealPoints() + o->GetPointCount());
            if (auto* p = dynamic_cast<CDrawPolygon*>(o)) s.parts = p->GetPartCounts();
            for (int i = 0; i < o->GetAttribCount(); ++i) s.attrs.push_back(o->GetAttribute(i).GetString());
            out.push_back(s);
        }
        return out;
    }

    // Edit Undo and Edit Redo of the newest step.
    void Undo()
    {
        ASSERT_FALSE(doc->GetUndoList().IsEmpty());
        // The step leaves the list before it is performed and is deleted at the end of the
        // function. Redo then relies on the performed step having put its counterpart on the redo
        // list.
        std::unique_ptr<CUndo> step(doc->GetUndoList().RemoveHead());
        step->Perform(*doc, view.get(), CUndo::PERFORM_UNDO);
    }
    void Redo()
    {
        ASSERT_FALSE(doc->GetRedoList().IsEmpty());
        std::unique_ptr<CUndo> step(doc->GetRedoList().RemoveHead());
        step->Perform(*doc, view.get(), CUndo::PERFORM_REDO);
    }
    int HeadUndoCode() const
    {
        // 0 stands for "no step", which lets a test expect that an operation left nothing to undo.
        return doc->GetUndoList().IsEmpty() ? 0 : doc->GetUndoList().GetHead()->GetCode();
    }
    // Runs the operation; then Undo gives back `before` and Redo what the
    // operation made, exactly.
    void CheckUndoRedo(const std::vector<ObjectState>& before)
    {
        // The operation has already run when this is called and its step must be the newest. The
        // result is recorded first, since Undo removes it and Redo is measured against it.
        const std::vector<ObjectState> after = Snapshot();
        Undo();
        EXPECT_EQ(Snapshot(), before);
        Redo();
        EXPECT_EQ(Snapshot(), after);
    }
};

// GEOS called directly: the oracle of the polygon tests.
class Geos {
public:
    // The handle belongs to this object and is passed to each GEOS call. It must outlive every G,
    // whose deleter uses it.
    Geos() : h(GEOS_init_r()) {}
    ~Geos() { GEOS_finish_r(h); }
    // A copy would finish the same handle a second time.
    Geos(const Geos&) = delete;
    Geos& operator=(const Geos&) = delete;

    using G = std::unique_ptr<GEOSGeometry, std::function<void(GEOSGeometry*)>>;
    // Takes over the geometry, which is destroyed through the handle when the G goes.
    G Own(GEOSGeometry* g) const
    {
        return G(g, [h = h](GEOSGeometry* x) {
            if (x) GEOSGeom_destroy_r(h, x);
        });
    }
    // The caller gets the raw ring and has to pass it on to a polygon, which then owns it. `r`
    // must not be empty, as its first point is read.
    GEOSGeometry* Ring(const std::vector<DPoint2>& r) const
    {
        std::vector<DPoint2> closed = r;
        // GEOS wants closed rings, so an open one gets its first point again at the end; 4 open
        // corners become 5 points.
        if (closed.front().x != closed.back().x || closed.front().y != closed.back().y) closed.push_back(closed.front());
        GEOSCoordSequence* s = GEOSCoordSeq_create_r(h, static_cast<unsigned>(closed.size()), 2);
        for (unsigned i = 0; i < closed.size(); ++i) GEOSCoordSeq_setXY_r(h, s, i, closed[i].x, closed[i].y);
        // The ring takes over the coordinate sequence, so `s` is not destroyed here.
        return GEOSGeom_createLinearRing_r(h, s);
    }
    // The polygon of the shape's rings: the first the shell, the others holes.
    G Polygon(const spatial::PolygonShape& shape) const
    {
        std::vector<std::vector<DPoint2>> rings;
        std::size_t first = 0;
        std::vector<int> sizes = shape.rings;
        // Without ring sizes all the points form one ring.
        if (sizes.empty()) sizes.push_back(static_cast<int>(shape.points.size()));
        for (int s : sizes) {
            // `first` is the start of the current ring: the sizes {5, 4} cut the points into 0 to
            // 4 and 5 to 8.
            rings.emplace_back(shape.points.begin() + first, shape.points.begin() + first + s);
            first += s;
        }
        std::vector<GEOSGeometry*> holes;
        for (std::size_t i = 1; i < rings.size(); ++i) holes.push_back(Ring(rings[i]));
        // The polygon takes over shell and holes; only the vector of pointers remains to be freed
        // here.
        return Own(GEOSGeom_createPolygon_r(h, Ring(rings[0]), holes.data(), static_cast<unsigned>(holes.size())));
    }
    // A clipper polygon's pieces as GEOS polygons (outer then holes).
    G FromGpc(const geom::GpcPolygon& p) const
    {
        std::vector<GEOSGeometry*> polys;
        const auto& cs = p.GetContours();
        for (std::size_t i = 0; i < cs.size();) {
            // Finds the end of the holes that follow contour i. With the order outer, hole, hole,
            // outer the first pass takes 0 to 2 and the second starts at 3.
            std::size_t e = i + 1;
            while (e < cs.size() && p.IsHole(e)) ++e;
            auto ring = [&](std::size_t k) {
                std::vector<DPoint2> r;
                for (const auto& v : cs[k]) r.emplace_back(v.x, v.y);
                return Ring(r);
            };
            std::vector<GEOSGeometry*> holes;
            for (std::size_t k = i + 1; k < e; ++k) holes.push_back(ring(k));
            polys.push_back(GEOSGeom_createPolygon_r(h, ring(i), holes.data(), static_cast<unsigned>(holes.size())));
            i = e;
        }
        return Own(GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, polys.data(), static_cast<unsigned>(polys.size())));
    }
    G UnaryUnion(const std::vector<const GEOSGeometry*>& parts) const
    {
        // The collection takes over its members, while `parts` still belong to the caller, so it
        // gets clones.
        std::vector<GEOSGeometry*> copies;
        for (const GEOSGeometry* g : parts) copies.push_back(GEOSGeom_clone_r(h, g));
        G all = Own(GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, copies.data(),
                                                static_cast<unsigned>(copies.size())));
        // The union is a new geometry; `all` and the clones in it are destroyed on return.
        return Own(GEOSUnaryUnion_r(h, all.get()));
    }
    double Area(const GEOSGeometry* g) const
    {
        double a = 0;
        GEOSArea_r(h, g, &a);
        return a;
    }
    // The area of the symmetric difference.
    double SymDiffArea(const GEOSGeometry* a, const GEOSGeometry* b) const
    {
        G d = Own(GEOSSymDifference_r(h, a, b));
        // GEOS returns null when the operation fails. The huge value then makes a comparison with
        // a small tolerance fail instead of passing as equal.
        return d ? Area(d.get()) : 1e300;
    }

    GEOSContextHandle_t h;
};
