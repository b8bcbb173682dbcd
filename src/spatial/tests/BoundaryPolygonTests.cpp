// Polygons from boundary polylines: by the IDs on their sides (chains,
// reversed lines, open chains, side loops, the ID fields) and around
// polygon markers (outside, on the boundary, dangling lines), with GEOS's
// polygonizer as the oracle of a cell network.
#include "SpatialFixture.h"

#include "objects/DrawMarker.h"
#include "spatial/PolyByIdDlg.h"

#include <QApplication>
#include <QTimer>

#include <cmath>
#include <limits>

namespace {

// Attribute indexes of the fields that hold the polygon IDs on the two sides of a line. They hold
// for the default field list that SetUp restores.
constexpr int kLeft = 2;   // "Tertiary"
constexpr int kRight = 3;  // "Quaternary"

}  // namespace

// Builds small boundary networks in the fixture's document and gives the tests the polygons made
// from them. Boundary sets the side IDs, Marker places a polygon marker, and ById runs one
// creation by ID in its own undo step.
class BoundaryPolygonTest : public SpatialFixture {
protected:
    void SetUp() override
    {
        SpatialFixture::SetUp();
        // The tests address fields by index, so the list must start from the defaults; a field
        // added later then gets index 4.
        doc->m_DataListMgr.ResetToDefaults();
    }
    CDrawPolyline* Boundary(const std::vector<DPoint2>& pts, const char16_t* left, const char16_t* right = u"")
    {
        CDrawPolyline* line = AddPolyline(pts, 1, false);
        line->SetAttribute(kLeft, left);
        line->SetAttribute(kRight, right);
        return line;
    }
    CDrawMarker* Marker(const DPoint2& at, const char16_t* data = u"")
    {
        auto* m = new CDrawMarker(at, at, doc->GetDefaultMarkerAttr(), 1);
        m->SetPolygonMarker(1);
        m->SetAttribute(0, data);
        // The display list holds the marker from here on, so a test must not delete the returned
        // pointer.
        doc->m_DispList.AddTail(m);
        return m;
    }
    std::vector<CDrawPolygon*> Polygons() const
    {
        // Keeps the order of Objects(), which the tests use to tell the first polygon made from
        // the second.
        std::vector<CDrawPolygon*> out;
        for (CDrawObject* o : Objects())
            if (auto* p = dynamic_cast<CDrawPolygon*>(o)) out.push_back(p);
        return out;
    }
    static double Area(const CDrawPolygon* p)
    {
        const DPoint2* v = p->GetLogicalPoints();
        const int n = p->GetPointCount();
        double a = 0;
        // Shoelace sum; the modulo joins the last point to the first. A repeated closing point
        // adds zero, so open and closed rings give the same area. For the square from 0 to 100 the
        // terms add up to 20000, and half of that is 10000.
        for (int i = 0; i < n; ++i) a += v[i].x * v[(i + 1) % n].y - v[(i + 1) % n].x * v[i].y;
        return std::fabs(a) / 2;
    }
    // Returns the engine's own result, true when a polygon was made. The default values differ
    // from each other, so a value stored in the wrong field shows up.
    bool ById(const char16_t* id, std::vector<CString> values = {u"P1", u"S1", u"T1", u"F1"})
    {
        CSpatEditFunc engine(view.get());
        CUndo* undo = doc->AddUndo(UNDO_POLYGON_CREATION, nullptr, view.get(), nullptr);
        return engine.CreatePolygonById(id, values, undo);
    }
};

TEST_F(BoundaryPolygonTest, IdsOfBothSidesAreListedOnceInListOrder)
{
    Boundary({{0, 0}, {10, 0}}, u"B", u"A");
    Boundary({{0, 0}, {0, 10}}, u"C", u"C");
    Boundary({{0, 0}, {5, 5}}, u"A", u"");
    CSpatEditFunc engine(view.get());
    const std::vector<CString> ids = engine.CollectPolygonIds();
    // The first line gives B from its left side and then A from its right. C counts once although
    // it is on both sides, and the later A and the empty ID add nothing.
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0], CString(u"B"));
    EXPECT_EQ(ids[1], CString(u"A"));
    EXPECT_EQ(ids[2], CString(u"C"));
}

// Each case lists its lines, the number of polygons expected and, for a success, the exact ring.
TEST_F(BoundaryPolygonTest, ByIdChainsLinesBothWaysAndStopsOnOpenChainsAndSideLoops)
{
    struct Case {
        const char* name;
        std::vector<std::vector<DPoint2>> lines;
        int polygons;
        std::vector<DPoint2> ring;
    } cases[] = {
        {"a ring of two lines, the second drawn backwards",
         {{{0, 0}, {100, 0}, {100, 100}}, {{0, 0}, {0, 100}, {100, 100}}},
         1,
         {{0, 0}, {100, 0}, {100, 100}, {100, 100}, {0, 100}, {0, 0}}},
        {"an open chain", {{{0, 0}, {100, 0}}, {{100, 0}, {100, 100}}, {{100, 100}, {0, 90}}}, 0, {}},
        {"a side loop away from the start",
         {{{0, 0}, {100, 0}}, {{100, 0}, {200, 0}}, {{200, 0}, {200, 100}}, {{200, 100}, {100, 0}}},
         0,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc->m_DispList.DeleteAllUndoable(nullptr);
        for (const auto& l : c.lines) Boundary(l, u"X");
        // This line lies where a side of a case may lie but carries another ID, so the chain must
        // ignore it.
        Boundary({{0, 0}, {100, 0}}, u"other");
        EXPECT_EQ(ById(u"X"), c.polygons == 1);
        const std::vector<CDrawPolygon*> made = Polygons();
        ASSERT_EQ(static_cast<int>(made.size()), c.polygons);
        if (!made.empty()) {
            const std::vector<DPoint2> got(made[0]->GetLogicalPoints(),
                                           made[0]->GetLogicalPoints() + made[0]->GetPointCount());
            EXPECT_EQ(got.size(), c.ring.size());
            // EXPECT_EQ on the sizes does not stop the test, so the shorter length keeps the loop
            // inside both vectors.
            for (std::size_t i = 0; i < std::min(got.size(), c.ring.size()); ++i) EXPECT_EQ(got[i], c.ring[i]) << i;
            EXPECT_FALSE(made[0]->IsSelected());
        }
    }
}

TEST_F(BoundaryPolygonTest, ByIdStoresThePrimaryAlwaysAndTheOthersWhereTheirFieldsExist)
{
    Boundary({{0, 0}, {100, 0}, {100, 100}}, u"X");
    // The ID is on the right side here and on the left of the first line; either side makes a line
    // part of the ring.
    Boundary({{100, 100}, {0, 100}, {0, 0}}, u"", u"X");
    ASSERT_TRUE(ById(u"X"));
    CDrawPolygon* first = Polygons().at(0);
    EXPECT_EQ(first->GetAttribute(0), CString(u"P1"));  // the "Primary" field
    EXPECT_EQ(first->GetAttribute(1), CString(u""));    // "Secondary" is not "Secondary ID"
    EXPECT_EQ(first->GetAttribute(4), CString(u""));

    // The new field has the exact name that the second value needs, so the next polygon stores S1
    // at index 4 while the first had nothing there.
    doc->m_DataListMgr.AddField({CString(u"Secondary ID"), 0});
    // Taken after the first polygon, so the undo check covers only the second creation.
    const std::vector<ObjectState> before = Snapshot();
    ASSERT_TRUE(ById(u"X"));
    CDrawPolygon* second = Polygons().at(1);
    EXPECT_EQ(second->GetAttribute(0), CString(u"P1"));
    EXPECT_EQ(second->GetAttribute(4), CString(u"S1"));
    EXPECT_GT(second->GetLength(), 0);
    CheckUndoRedo(before);
}

TEST_F(BoundaryPolygonTest, ByIdsDiscardsItsStepWhenTheDialogMadeNothing)
{
    Boundary({{0, 0}, {100, 0}}, u"X");
    doc->AddUndo(UNDO_REVERSE_POINT_DIRECTION, nullptr, view.get(), nullptr);
    // CreatePolygonsByIds opens a modal dialog and blocks. The queued call runs inside the
    // dialog's event loop and closes it; without it the test would hang.
    QTimer::singleShot(0, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    CSpatEditFunc(view.get()).CreatePolygonsByIds();
    // The head must still be the step added above, which shows that the empty creation step is
    // gone.
    EXPECT_EQ(HeadUndoCode(), 7363);
}

TEST_F(BoundaryPolygonTest, ByIdDialogCreatesWithTheChosenIdAndDeselectsEvenWithoutOne)
{
    Boundary({{0, 0}, {100, 0}, {100, 100}}, u"X");
    Boundary({{100, 100}, {0, 100}, {0, 0}}, u"X");
    CDrawPolyline* picked = Boundary({{500, 500}, {600, 600}}, u"Y");
    picked->Select(false);
    // Passed unsorted on purpose: the list box sorts them, so index 0 selects X and not the Y that
    // comes first here.
    const std::vector<CString> ids{u"Y", u"X"};
    CSpatEditFunc engine(view.get());
    CUndo* undo = doc->AddUndo(UNDO_POLYGON_CREATION, nullptr, view.get(), nullptr);
    CPolyByIdDlg dlg(view.get(), &ids, undo, &engine);
    ASSERT_TRUE(dlg.Create(view.get()));
    dlg.OnCreate();  // no ID chosen: nothing made
    EXPECT_TRUE(Polygons().empty());
    // Even a creation that makes nothing clears the selection.
    EXPECT_FALSE(picked->IsSelected());
    dlg.m_IdList.SetCurSel(0);  // sorted: "X" first
    dlg.OnSelectId();
    CString primary;
    dlg.GetDlgItem(IDC_POLYID_PRIMARY)->GetWindowText(primary);
    EXPECT_EQ(primary, CString(u"X"));
    dlg.OnCreate();
    ASSERT_EQ(Polygons().size(), 1u);
    EXPECT_EQ(Polygons()[0]->GetAttribute(0), CString(u"X"));
    // One record for the one polygon; the first OnCreate, without an ID, added none.
    EXPECT_EQ(undo->GetRecordCount(), 1);
    dlg.DestroyWindow();
}

TEST_F(BoundaryPolygonTest, LocatorMakesThePolygonAroundEachMarkerInsideOrOnItsRing)
{
    // two squares sharing the side x = 100, each side a polyline of three points
    Boundary({{0, 0}, {50, 0}, {100, 0}}, u"");
    Boundary({{100, 0}, {100, 50}, {100, 100}}, u"");
    Boundary({{100, 100}, {50, 100}, {0, 100}}, u"");
    Boundary({{0, 100}, {0, 50}, {0, 0}}, u"");
    Boundary({{100, 0}, {150, 0}, {200, 0}}, u"");
    Boundary({{200, 0}, {200, 50}, {200, 100}}, u"");
    Boundary({{200, 100}, {150, 100}, {100, 100}}, u"");
    // a dangling line close to the marker is never the start
    Boundary({{30, 40}, {30, 60}}, u"");
    Marker({31, 50}, u"left");
    Marker({100, 50}, u"on the border");
    Marker({500, 500}, u"outside");
    CSpatEditFunc(view.get()).CreatePolygonsByLocator();
    const std::vector<CDrawPolygon*> made = Polygons();
    // Three markers but two polygons, since no ring surrounds (500, 500).
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0]->GetAttribute(0), CString(u"left"));
    EXPECT_DOUBLE_EQ(Area(made[0]), 10000);
    EXPECT_EQ(made[1]->GetAttribute(0), CString(u"on the border"));
    // Both squares measure 10000, so the marker on their common side may get either one.
    EXPECT_DOUBLE_EQ(Area(made[1]), 10000);
    EXPECT_EQ(HeadUndoCode(), 7343);
    // One undo removes both polygons, so the whole run is a single step.
    Undo();
    EXPECT_TRUE(Polygons().empty());
}

TEST_F(BoundaryPolygonTest, LocatorWithNothingToTraceLeavesNoStep)
{
    // A single line cannot close a ring, so the run must leave the polygons and the undo list as
    // they were.
    Boundary({{0, 0}, {100, 0}}, u"");
    Marker({50, 50});
    doc->AddUndo(UNDO_REVERSE_POINT_DIRECTION, nullptr, view.get(), nullptr);
    CSpatEditFunc(view.get()).CreatePolygonsByLocator();
    EXPECT_TRUE(Polygons().empty());
    EXPECT_EQ(HeadUndoCode(), 7363);
}

TEST_F(BoundaryPolygonTest, LocatorCellsMatchTheFacesOfGeosPolygonize)
{
    // a 6 x 5 network of cells with slanted inner nodes, one marker per cell
    const int nx = 6, ny = 5;
    // Shifts the nodes by at most 97 across and 122 up, for example node(1, 1) at (1097, 1061).
    // The marker 500 units into each cell therefore stays inside it.
    auto node = [](int i, int j) { return DPoint2(i * 1000.0 + (j % 2) * 97.0, j * 1000.0 + (i % 3) * 61.0); };
    std::vector<std::vector<DPoint2>> lines;
    // 36 lines along the rows and 35 along the columns. Each is a polyline of its own with two
    // points, so every node is a junction where the path has to choose.
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i < nx; ++i) lines.push_back({node(i, j), node(i + 1, j)});
    for (int i = 0; i <= nx; ++i)
        for (int j = 0; j < ny; ++j) lines.push_back({node(i, j), node(i, j + 1)});
    for (const auto& l : lines) Boundary(l, u"");
    // Placed row by row, so polygon k belongs to column k % 6 and row k / 6; the comparison below
    // relies on this order.
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) Marker({i * 1000.0 + 500, j * 1000.0 + 500});
    CSpatEditFunc(view.get()).CreatePolygonsByLocator();
    const std::vector<CDrawPolygon*> made = Polygons();
    ASSERT_EQ(static_cast<int>(made.size()), nx * ny);

    Geos geos;
    std::vector<GEOSGeometry*> geomLines;
    for (const auto& l : lines) {
        GEOSCoordSequence* s = GEOSCoordSeq_create_r(geos.h, 2, 2);
        for (unsigned k = 0; k < 2; ++k) GEOSCoordSeq_setXY_r(geos.h, s, k, l[k].x, l[k].y);
        // The line string takes over the coordinate sequence, so only the geometries are destroyed
        // later.
        geomLines.push_back(GEOSGeom_createLineString_r(geos.h, s));
    }
    Geos::G faces = geos.Own(GEOSPolygonize_r(geos.h, geomLines.data(), static_cast<unsigned>(geomLines.size())));
    // GEOSPolygonize_r leaves its input with the caller, and the faces do not depend on it.
    for (GEOSGeometry* g : geomLines) GEOSGeom_destroy_r(geos.h, g);
    ASSERT_EQ(GEOSGetNumGeometries_r(geos.h, faces.get()), nx * ny);
    for (int k = 0; k < nx * ny; ++k) {
        const int i = k % nx, j = k / nx;
        Geos::G at = geos.Own(GEOSGeom_createPointFromXY_r(geos.h, i * 1000.0 + 500, j * 1000.0 + 500));
        // GEOS returns the faces in an order of its own, so each is found by the marker it
        // contains. If none does, -1 remains, which no area can match.
        double want = -1;
        for (int f = 0; f < nx * ny; ++f) {
            const GEOSGeometry* face = GEOSGetGeometryN_r(geos.h, faces.get(), f);
            // The call returns 2 on an error, so the result is compared with 1 and not used as a
            // truth value.
            if (GEOSContains_r(geos.h, face, at.get()) == 1) want = geos.Area(face);
        }
        EXPECT_NEAR(Area(made[static_cast<std::size_t>(k)]), want, 1e-6) << i << "," << j;
    }
}

TEST_F(BoundaryPolygonTest, LocatorPathsStopAtAThousandPolylines)
{
    // 1001 sides is the last ring that succeeds and 1002 the first that fails; 900 and 1200 lie
    // well to either side.
    for (int sides : {900, 1001, 1002, 1200}) {
        SCOPED_TRACE(sides);
        doc->m_DispList.DeleteAllUndoable(nullptr);
        const double r = 1000000;
        auto at = [&](int k) {
            // The modulo gives the last side exactly the first point as its end, so the ring
            // closes without a rounding gap. With a radius of a million even 1200 sides are about
            // 5236 units long, so rounding to whole numbers keeps the corners apart.
            const double a = 2 * M_PI * (k % sides) / sides;
            return DPoint2(std::round(r * std::cos(a)), std::round(r * std::sin(a)));
        };
        for (int k = 0; k < sides; ++k) Boundary({at(k), at(k + 1)}, u"");
        // just inside the first side
        const DPoint2 a = at(0), b = at(1);
        // The middle of the first side, moved about 1000 units towards the centre.
        Marker({(a.x + b.x) / 2 * 0.999, (a.y + b.y) / 2 * 0.999});
        CSpatEditFunc(view.get()).CreatePolygonsByLocator();
        // the closing line may be the 1001st entry of the path; one more and the path fails
        EXPECT_EQ(Polygons().size(), sides <= 1001 ? 1u : 0u);
    }
}

TEST_F(BoundaryPolygonTest, LocatorLeavesOutLinesWithoutValidCoordinates)
{
    // Three kinds of unusable line follow: one with a NaN coordinate, one marked invalid by its
    // status, and one whose finite coordinates overflow a double when multiplied.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Boundary({{0, 0}, {100, 0}}, u"");
    Boundary({{100, 0}, {100, 100}}, u"");
    Boundary({{100, 100}, {0, 100}}, u"");
    Boundary({{0, 100}, {0, 0}}, u"");
    // closer to the marker than the square, but not usable
    Boundary({{40, 40}, {nan, 60}, {40, 0}}, u"");
    CDrawPolyline* invalid = Boundary({{45, 0}, {45, 100}}, u"");
    // The coordinates of this line are good and pass 5 units from the marker, so only the status
    // bit can keep it out.
    invalid->m_wStatus |= STATUS_REAL_INVALID;
    Boundary({{-1e300, 0}, {1e300, 1e300}, {0, 0}}, u"");
    Marker({50, 50}, u"square");
    CSpatEditFunc(view.get()).CreatePolygonsByLocator();
    ASSERT_EQ(Polygons().size(), 1u);
    // The full area shows that none of the three lines cut the square.
    EXPECT_DOUBLE_EQ(Area(Polygons()[0]), 10000);
}
