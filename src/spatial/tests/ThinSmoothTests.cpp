// Thinning and smoothing of the selection by the four methods, and the
// "Line Thinning and Smoothing" dialog's Preview, OK and Cancel over the
// undo list.
#include "SpatialFixture.h"

#include "spatial/ThinSmoothDlg.h"

#include <plotix_err/ErrorReporter.h>
#include <plotix_err/Presenter.h>
#include <plotix_geom/PolyRoutines.h>
#include <plotix_geom/Thinning.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <random>

namespace {

// Points stand 1000 apart in x, and each odd one is lifted by the amplitude on top of a slow rise
// of 10 per point: with 3000, points 0 to 2 are (0, 0), (1000, 3010) and (2000, 20).
std::vector<DPoint2> Zigzag(int n, double amplitude)
{
    std::vector<DPoint2> pts;
    for (int i = 0; i < n; ++i) pts.emplace_back(i * 1000.0, (i % 2 ? amplitude : 0.0) + i * 10.0);
    return pts;
}

// Gives each method the keys it reads. A number other than 0, 1 or 2 falls to the spline's tension
// and point count, so callers pass 3 for that one.
std::map<std::string, double> Params(int method)
{
    switch (method) {
    case 0: return {{"remove", 3}};
    case 1: return {{"deviation", 100}};
    case 2: return {{"average", 3}};
    default: return {{"tension", 5}, {"point", 50}};
    }
}

}  // namespace

class ThinSmoothTest : public SpatialFixture {
protected:
    // The undo step is opened before the engine runs, because the engine records its changes in
    // the step it is handed. Nothing is checked here, so bad methods and values reach the engine
    // as given.
    void Thin(int method, const std::map<std::string, double>& params)
    {
        CSpatEditFunc engine(view.get());
        CUndo* undo = doc->AddUndo(UNDO_SMOOTH_AND_THINNING, nullptr, view.get(), nullptr);
        engine.ThinSelectedObjects(method, params, undo);
    }
    int Count(const CDrawObject* o) const { return o->GetPointCount(); }
};

TEST_F(ThinSmoothTest, EveryMethodKeepsTwoPointLinesAndLeavesMeasuresMatchingThePoints)
{
    for (int method = 0; method < 4; ++method) {
        SCOPED_TRACE(method);
        // Each round starts from fresh objects; otherwise a method would work on what the one
        // before it had already thinned.
        doc->m_DispList.DeleteAllUndoable(nullptr);
        CDrawPolyline* two = AddPolyline({{0, 0}, {5000, 5000}});
        CDrawPolyline* line = AddPolyline(Zigzag(40, 3000));
        CDrawPolygon* islands = AddPolygon({Rect(0, 0, 9000, 9000), Rect(20000, 0, 29000, 9000)});
        CDrawPolyline* unselected = AddPolyline(Zigzag(12, 3000), 1, false);
        // The coordinates are copied, since the pointer from GetLogicalPoints only shows what the
        // object holds at the moment of reading.
        const std::vector<DPoint2> twoBefore(two->GetLogicalPoints(), two->GetLogicalPoints() + 2);
        const int unselectedBefore = unselected->GetPointCount();

        Thin(method, Params(method));
        EXPECT_EQ(Count(two), 2);
        EXPECT_EQ(two->GetLogicalPoints()[0], twoBefore[0]);
        EXPECT_EQ(two->GetLogicalPoints()[1], twoBefore[1]);
        EXPECT_EQ(unselected->GetPointCount(), unselectedBefore);
        // the rings are merged into one
        EXPECT_FALSE(islands->HasMultipleParts());
        // The stored length and bounds are read before the recalculation. They can only agree if
        // the engine already renewed them after changing the points; reading them afterwards would
        // compare the values with themselves.
        for (CDrawObject* o : {static_cast<CDrawObject*>(line), static_cast<CDrawObject*>(islands)}) {
            const double length = o->GetLength();
            const CRect bounds = o->GetBounds();
            o->RecalcMeasures();
            o->RecalcBounds();
            EXPECT_DOUBLE_EQ(o->GetLength(), length);
            EXPECT_EQ(o->GetBounds(), bounds);
        }
        if (method == 3) {
            // every smoothed object gets exactly the points asked for
            EXPECT_EQ(Count(line), 50);
            EXPECT_EQ(Count(islands), 50);
        }
        if (method == 0) {
            // The 40 points have indices 0 to 39. Every third one gives 39 / 3 + 1 = 14, and the
            // last point is already among them, so no extra end point is added.
            EXPECT_EQ(Count(line), 14);  // 0, 3, ..., 39
        }
        if (method == 2) {
            EXPECT_EQ(Count(line), 21);
        }
    }
}

// Points with y = x / 2 lie on the chord itself, so their distance of 0 is within the deviation of
// 5 and only the ends stay. The polygon's run starts and ends at (0, 0), and its farthest corner,
// (4, 0), is just 4 away, so nothing between the two ends survives.
TEST_F(ThinSmoothTest, DeviationThinsAStraightLineToItsEndsAndAPolygonToItsFirstPointTwice)
{
    std::vector<DPoint2> straight;
    for (int i = 0; i <= 100; ++i) straight.emplace_back(i * 100.0, i * 50.0);
    CDrawPolyline* line = AddPolyline(straight);
    CDrawPolygon* flat = AddPolygon({{{0, 0}, {3, 1}, {4, 0}, {2, 2}}});
    Thin(1, {{"deviation", 5}});
    ASSERT_EQ(Count(line), 2);
    EXPECT_EQ(line->GetLogicalPoints()[1], straight.back());
    ASSERT_EQ(Count(flat), 2);
    EXPECT_EQ(flat->GetLogicalPoints()[0], DPoint2(0, 0));
    EXPECT_EQ(flat->GetLogicalPoints()[1], DPoint2(0, 0));
}

TEST_F(ThinSmoothTest, InvalidAndNonFiniteObjectsAreLeftOutAndBadValuesChangeNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The third point holds a NaN, which has to keep the whole object out of the thinning and not
    // just that point.
    CDrawPolyline* holed = AddPolyline({{0, 0}, {100, 500}, {nan, 3}, {300, 0}, {400, 700}});
    CDrawPolyline* good = AddPolyline(Zigzag(10, 2000));
    const std::vector<ObjectState> before = Snapshot();
    plotix_err::CErrorReporter::Instance();
    // The checks below expect a refused value to surface as an exception, so no handler may take
    // the internal error first.
    shr::CSystemInfo::Instance().InternalErrorHandler(nullptr);
    EXPECT_THROW(Thin(0, {{"remove", 0}}), shr::InternalErrorException);
    EXPECT_THROW(Thin(1, {{"deviation", -1}}), shr::InternalErrorException);
    EXPECT_THROW(Thin(2, {{"average", 0}}), shr::InternalErrorException);
    EXPECT_ANY_THROW(Thin(7, {}));
    // One comparison after all four calls is enough, as a change made by any of them before it
    // threw would still show here.
    EXPECT_EQ(Snapshot(), before);

    Thin(0, {{"remove", 2}});
    // Had the line been thinned at rate 2, points 0, 2 and 4 would remain, so a count of 5 shows
    // it was left out.
    EXPECT_EQ(Count(holed), 5);
    // Indices 0, 2, 4, 6 and 8 stay, and the last point, 9, is kept although the rate skips it: 6
    // in all.
    EXPECT_EQ(Count(good), 6);
}

TEST_F(ThinSmoothTest, OneUndoStepTakesBackTheWholeApplicationWithTheSplinePrepass)
{
    AddPolyline({{0, 0}, {1000, 0}, {2000, 0}, {3000, 2000}, {4000, 0}});
    AddPolygon({Rect(0, 0, 9000, 9000)});
    const std::vector<ObjectState> before = Snapshot();
    Thin(3, Params(3));
    // The step at the head must be the one Thin opened, so whatever the spline method does
    // beforehand may not put a step of its own on top.
    EXPECT_EQ(HeadUndoCode(), 7342);
    CheckUndoRedo(before);
}

class ThinSmoothDialogTest : public ThinSmoothTest {
protected:
    // Raises the button handlers to public, so that a test can press OK or Cancel by a plain call
    // on a dialog made with Create, without a modal loop.
    struct Dlg : CThinSmoothDlg {
        Dlg(CWnd* parent, CSpatEditFunc* f) : CThinSmoothDlg(parent, f) {}
        using CThinSmoothDlg::OnCancel;
        using CThinSmoothDlg::OnOK;
    };
    void SetRate(Dlg& dlg, const char16_t* text) { dlg.GetDlgItem(IDC_THIN_REMOVAL)->SetWindowText(text); }
    // Counts in the undo list only; GetNext moves the position on and leaves it null after the
    // last step, which ends the loop.
    int StepsOf(int code) const
    {
        int n = 0;
        for (POSITION pos = doc->GetUndoList().GetHeadPosition(); pos;)
            if (doc->GetUndoList().GetNext(pos)->GetCode() == code) ++n;
        return n;
    }
};

TEST_F(ThinSmoothDialogTest, PreviewsReplaceEachOtherAndCancelLeavesNothing)
{
    AddPolyline(Zigzag(30, 2000));
    const std::vector<ObjectState> before = Snapshot();
    CSpatEditFunc engine(view.get());
    Dlg dlg(view.get(), &engine);
    ASSERT_TRUE(dlg.Create(view.get()));
    SetRate(dlg, u"3");
    dlg.OnPreview();
    SetRate(dlg, u"5");
    dlg.OnPreview();
    // The second preview has to take back the first before it applies its own, or two steps would
    // stand here.
    EXPECT_EQ(StepsOf(7342), 1);
    // Rate 5 on the original 30 points keeps six of them plus the last. Applied to the 11 points
    // left by rate 3, it would keep only 3, so 7 proves that the preview started from the
    // original.
    EXPECT_EQ(Objects().front()->GetPointCount(), 7);  // 0, 5, ..., 25, 29
    dlg.OnCancel();
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(StepsOf(7342), 0);
    // A cancelled preview must not be reachable through Redo either.
    EXPECT_TRUE(doc->GetRedoList().IsEmpty());
    dlg.DestroyWindow();
}

TEST_F(ThinSmoothDialogTest, PreviewThenOkLeavesOneStepAppliedOnce)
{
    AddPolyline(Zigzag(30, 2000));
    CSpatEditFunc engine(view.get());
    Dlg dlg(view.get(), &engine);
    ASSERT_TRUE(dlg.Create(view.get()));
    SetRate(dlg, u"3");
    dlg.OnPreview();
    dlg.OnOK();
    EXPECT_EQ(StepsOf(7342), 1);
    // Rate 3 keeps 0, 3, ..., 27 and the end point 29, which makes 11. A second pass over those 11
    // would leave 5.
    EXPECT_EQ(Objects().front()->GetPointCount(), 11);  // thinned once, not twice
    dlg.DestroyWindow();
}

TEST_F(ThinSmoothDialogTest, UndoLevelsZeroStillLetPreviewsBeTakenBack)
{
    AddPolyline(Zigzag(30, 2000));
    const std::vector<ObjectState> before = Snapshot();
    // With no undo levels a preview would have no step to be taken back by, so one level has to be
    // lent while the dialog is in use.
    doc->SetUndoLevels(0);
    {
        CSpatEditFunc engine(view.get());
        Dlg dlg(view.get(), &engine);
        EXPECT_EQ(doc->GetUndoLevels(), 1);
        ASSERT_TRUE(dlg.Create(view.get()));
        dlg.OnPreview();
        dlg.OnPreview();
        dlg.OnCancel();
        EXPECT_EQ(Snapshot(), before);
        dlg.DestroyWindow();
    }
    // Read after the inner block has ended, because the document's own setting is due back only
    // once the dialog and the engine are gone.
    EXPECT_EQ(doc->GetUndoLevels(), 0);
}

TEST_F(ThinSmoothDialogTest, DeviationEditRefusesValuesAboveThreeAndPointsTakeWhatTheSpinCannot)
{
    plotix_test::InstalledPresenter boxes{plotix_test::kShowBoxes | plotix_test::kAllowRepeats};
    CSpatEditFunc engine(view.get());
    Dlg dlg(view.get(), &engine);
    ASSERT_TRUE(dlg.Create(view.get()));
    CString text;
    dlg.GetDlgItem(IDC_THIN_DEVIATION)->GetWindowText(text);
    EXPECT_EQ(text, CString(u"0.50"));
    dlg.GetDlgItem(IDC_THIN_DEVIATION)->SetWindowText(u"4");
    dlg.OnDeviationKillFocus();
    ASSERT_FALSE(boxes.texts.empty());
    EXPECT_NE(boxes.Last().find("1E-05"), std::string::npos) << boxes.Last();
    EXPECT_NE(boxes.Last().find("3"), std::string::npos);
    // The refused 4 must not reach the member, which still holds the value the dialog opened with.
    EXPECT_EQ(dlg.m_dDeviation, 0.5);

    // The edit needs a valid deviation again, because UpdateData checks all the fields and would
    // otherwise fail on this one instead of the point count.
    dlg.GetDlgItem(IDC_THIN_DEVIATION)->SetWindowText(u"0.25");
    dlg.GetDlgItem(IDC_THIN_POINTS)->SetWindowText(u"100000");
    EXPECT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.m_nGeneratePoints, 100000);
    dlg.GetDlgItem(IDC_THIN_POINTS)->SetWindowText(u"100001");
    EXPECT_FALSE(dlg.UpdateData(TRUE));
    dlg.DestroyWindow();
}

// On lines whose x grows (every chord's foot within the chord) the point
// reduction keeps exactly what GEOS's Douglas-Peucker keeps.
TEST(ReducePointsOracle, MatchesGeosSimplifyOnMonotoneLines)
{
    Geos geos;
    // The fixed seed gives the same lines on every run, so a failure can be repeated.
    std::mt19937 rng(5);
    // Steps of 1 in x with y within 0.3 of zero keep each foot inside its chord: for a chord n
    // long in x, the projection of an inner point is at least n - 0.6 * 0.6, which is above 0.
    std::uniform_real_distribution<double> wiggle(-0.3, 0.3);
    // No point can lie more than 0.6 from a chord, so tolerance 1.0 covers the case where only the
    // ends remain, and 0.0 the strictest one.
    for (double tolerance : {0.0, 0.05, 0.1, 0.25, 1.0}) {
        for (int n : {2, 3, 17, 500}) {
            std::vector<DPoint2> line;
            for (int i = 0; i < n; ++i) line.emplace_back(i, wiggle(rng));
            std::vector<DPoint2> ours;
            ReducePoints(line.begin(), line.end(), std::back_inserter(ours), tolerance);

            // The points are read as one flat run of doubles, which needs DPoint2 to be exactly x
            // followed by y. The two zeros say that there is no Z and no M.
            GEOSCoordSequence* seq = GEOSCoordSeq_copyFromBuffer_r(geos.h, &line[0].x, static_cast<unsigned>(n), 0, 0);
            // The line string takes over the sequence, so only the geometry is owned here; freeing
            // the sequence as well would free it twice.
            Geos::G g = geos.Own(GEOSGeom_createLineString_r(geos.h, seq));
            Geos::G simple = geos.Own(GEOSSimplify_r(geos.h, g.get(), tolerance));
            // This sequence is borrowed from the simplified geometry: it is not freed here and is
            // valid only while that geometry lives.
            const GEOSCoordSequence* out = GEOSGeom_getCoordSeq_r(geos.h, simple.get());
            unsigned size = 0;
            GEOSCoordSeq_getSize_r(geos.h, out, &size);
            // Stops the test on a mismatch, since the loop below indexes our points by the size
            // GEOS reports.
            ASSERT_EQ(ours.size(), size) << n << " points, tolerance " << tolerance;
            for (unsigned i = 0; i < size; ++i) {
                double x = 0, y = 0;
                GEOSCoordSeq_getXY_r(geos.h, out, i, &x, &y);
                // Exact equality is right here, as both sides pick from the input points and
                // compute no new coordinates.
                EXPECT_EQ(ours[i], DPoint2(x, y)) << i;
            }
        }
    }
}
