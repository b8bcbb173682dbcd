// Vertex reshape: the edit model (hit test, moving with the closing point
// and the page clamp, inserting on a segment and at the ends of an open
// part, deleting down to the minimum sizes, two-part polygons), the entry
// checks, and the real input loop driven through the view's window.
#include "SelectToolsFixture.h"

#include "tools/ModalInput.h"
#include "tools/Reshape.h"

namespace {

// Checks vertex editing on two levels. Some tests call CReshapeTracker directly and look at its
// points, part sizes and current vertex; others run the blocking reshape functions while scripted
// mouse and key events arrive through the view. The points of all parts lie in one flat list that
// the part sizes divide, and a closed part stores its first point again as its last, so a triangle
// has four entries. Points are in logical units, while scripted events use window positions: C
// converts to them and L converts back.
class Reshape : public SelectToolsFixture {
protected:
    static std::vector<DPoint2> Pts(std::initializer_list<std::pair<int, int>> xy)
    {
        std::vector<DPoint2> out;
        for (const auto& [x, y] : xy) out.emplace_back(x, y);
        return out;
    }
    // Builds a tracker with spline mode off and draws it at once, so the tests edit a shape that
    // is already on the overlay.
    std::unique_ptr<CReshapeTracker> Track(const std::vector<DPoint2>& pts, std::vector<int> sizes, bool closed)
    {
        auto t = std::make_unique<CReshapeTracker>(view.get(), DMat2(), pts.data(), sizes.data(),
                                                   static_cast<int>(sizes.size()), closed, false);
        t->DrawAll();
        return t;
    }
};

TEST_F(Reshape, InsertingOnASegmentAndAtTheEndsOfAnOpenPart)
{
    const std::vector<DPoint2> line = Pts({{6000, 10000}, {10000, 10000}, {14000, 10000}});
    struct Case {
        const char* what;
        std::vector<DPoint2> pts;
        CPoint at;
        int position;
    };
    // The position is the index the new vertex gets. A click at (8000, 10300) belongs to the
    // segment from 6000 to 10000, so it takes index 1 and the later points move up. Past either
    // end of the three-point line it becomes the new first or last point. The two-point line
    // differs: past its end the vertex takes index 1, between the two points, and (10000, 10000)
    // stays last.
    const Case cases[] = {
        {"middle of the first segment", line, CPoint(8000, 10300), 1},
        {"middle of the second segment", line, CPoint(12000, 9700), 2},
        {"beyond the first point", line, CPoint(4000, 10000), 0},
        {"beyond the last point", line, CPoint(16000, 10000), 3},
        {"beside the first point, level with it", line, CPoint(6000, 12000), 0},
        {"beyond the end of a two-point line", Pts({{6000, 10000}, {10000, 10000}}), CPoint(12000, 10000), 1},
        {"beyond the start of a two-point line", Pts({{6000, 10000}, {10000, 10000}}), CPoint(5000, 10000), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto t = Track(c.pts, {static_cast<int>(c.pts.size())}, false);
        t->InsertVertex(c.at);
        ASSERT_EQ(t->Points().size(), c.pts.size() + 1);
        // The vertex lands exactly where the click was, not on the nearest spot of the segment:
        // (8000, 10300) keeps its 300 units of offset.
        EXPECT_EQ(t->Points()[static_cast<std::size_t>(c.position)], DPoint2(c.at.x, c.at.y));
        EXPECT_EQ(t->CurrentVertex(), c.position);
        EXPECT_EQ(t->PartSizes(), std::vector<int>{static_cast<int>(c.pts.size()) + 1});
        EXPECT_TRUE(t->IsModified());
    }
}

TEST_F(Reshape, DeletingKeepsTheMinimumSizesAndClosedRingsClosed)
{
    const std::vector<DPoint2> triangle = Pts({{6000, 6000}, {12000, 6000}, {9000, 12000}, {6000, 6000}});
    const std::vector<DPoint2> square = Pts({{6000, 6000}, {12000, 6000}, {12000, 12000}, {6000, 12000}, {6000, 6000}});
    const std::vector<DPoint2> twoPoints = Pts({{6000, 6000}, {12000, 6000}});
    struct Case {
        const char* what;
        std::vector<DPoint2> pts;
        bool closed;
        int vertex;
        std::vector<DPoint2> after;
        int current;
    };
    // A ring keeps at least four entries and an open line two, so the first two cases change
    // nothing. Deleting vertex 0 of the square makes (12000, 6000) the first point and copies it
    // to the closing entry, leaving four. Deleting vertex 3 or the end of an open line makes the
    // previous vertex current, since the index would otherwise fall on the closing point or past
    // the end.
    const Case cases[] = {
        {"a triangle", triangle, true, 1, triangle, 1},
        {"a two-point line", twoPoints, false, 0, twoPoints, 0},
        {"the first point of a ring", square, true, 0,
         Pts({{12000, 6000}, {12000, 12000}, {6000, 12000}, {12000, 6000}}), 0},
        {"the last vertex before the closing point", square, true, 3,
         Pts({{6000, 6000}, {12000, 6000}, {12000, 12000}, {6000, 6000}}), 2},
        {"the end of an open line", Pts({{6000, 6000}, {9000, 6000}, {12000, 6000}}), false, 2,
         Pts({{6000, 6000}, {9000, 6000}}), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto t = Track(c.pts, {static_cast<int>(c.pts.size())}, c.closed);
        t->SetCurrentVertex(c.vertex);
        t->DeleteCurrentVertex();
        EXPECT_EQ(t->Points(), c.after);
        EXPECT_EQ(t->CurrentVertex(), c.current);
        EXPECT_EQ(t->PartSizes(), std::vector<int>{static_cast<int>(c.after.size())});
    }
}

TEST_F(Reshape, MovingTheFirstPointOfARingMovesItsClosingPointAndStaysOnThePage)
{
    auto t = Track(Pts({{6000, 6000}, {12000, 6000}, {9000, 12000}, {6000, 6000}}), {4}, true);
    t->SetCurrentVertex(0);
    t->MoveCurrentVertex(CPoint(7000, 5000));
    EXPECT_EQ(t->Points().front(), DPoint2(7000, 5000));
    EXPECT_EQ(t->Points().back(), DPoint2(7000, 5000));
    const CRect page = doc->GetPageRect();
    // The target lies 5000 beyond both the left and the bottom edge, so each coordinate is clamped
    // by itself and the vertex ends in the page corner, with its closing copy.
    t->MoveCurrentVertex(CPoint(page.left - 5000, page.bottom + 5000));
    EXPECT_EQ(t->Points().front(), DPoint2(page.left, page.bottom));
    EXPECT_EQ(t->Points().back(), DPoint2(page.left, page.bottom));
}

TEST_F(Reshape, InTwoPartsADeleteShortensOnlyItsOwnPart)
{
    // Indices 0 to 4 are the first ring and 5 to 9 the second, so (21000, 15000) is vertex 6 of
    // the flat list.
    const std::vector<DPoint2> pts =
        Pts({{3000, 3000}, {9000, 3000}, {9000, 9000}, {3000, 9000}, {3000, 3000},              // first ring
             {15000, 15000}, {21000, 15000}, {21000, 21000}, {15000, 21000}, {15000, 15000}});  // second
    auto t = Track(pts, {5, 5}, true);
    // the hit test finds the second ring's vertex, and the part goes with it
    EXPECT_EQ(t->HitTest(CPoint(21000, 15000)), 6);
    t->SetCurrentVertex(6);
    EXPECT_EQ(t->CurrentPart(), 1);
    t->DeleteCurrentVertex();
    EXPECT_EQ(t->PartSizes(), (std::vector<int>{5, 4}));
    // Index 4 is the first ring's closing entry; a delete that took its point from the wrong part
    // would show here.
    EXPECT_EQ(t->Points()[4], DPoint2(3000, 3000));  // the first ring stays closed
    EXPECT_EQ(t->Points().back(), DPoint2(15000, 15000));
    // deleting the second ring's first point closes it on its next point
    t->SetCurrentVertex(5);
    // The second ring is already down to four entries, so this delete is refused and the sizes
    // stay as they were.
    t->DeleteCurrentVertex();
    EXPECT_EQ(t->PartSizes(), (std::vector<int>{5, 4}));  // four is the least a ring keeps
    // an insert near the first ring goes into it
    t->InsertVertex(CPoint(6000, 2800));
    // The click is 200 units from the first ring's edge between (3000, 3000) and (9000, 3000).
    // That nearness picks the part, even though the current vertex was in the second ring, and the
    // current part changes with it.
    EXPECT_EQ(t->PartSizes(), (std::vector<int>{6, 4}));
    EXPECT_EQ(t->Points()[1], DPoint2(6000, 2800));
    EXPECT_EQ(t->CurrentPart(), 0);
}

TEST_F(Reshape, TheEntryChecksFailBeforeAnythingIsDrawn)
{
    const std::vector<DPoint2> pts = Pts({{3000, 3000}, {9000, 3000}, {9000, 9000}, {3000, 3000}});
    std::vector<DPoint2> out;
    std::vector<int> outSizes;
    struct Case {
        const char* what;
        std::function<void()> run;
        const char* text;
    };
    // Each case gets past the checks before the one it names: {4, 4} adds up to 8 instead of 4,
    // while {2, 2} does add up to 4 and so fails only on the size of a ring.
    const Case cases[] = {
        {"sizes that do not add up",
         [&] { ReshapePolygonParts(view.get(), DMat2(), pts.data(), {4, 4}, 4, out, outSizes); }, "sizesMatchCount"},
        {"a ring below three points",
         [&] { ReshapePolygonParts(view.get(), DMat2(), pts.data(), {2, 2}, 4, out, outSizes); },
         "inCount >= EXPECTED_PTS"},
        {"a line of one point", [&] { ReshapePolyline(view.get(), DMat2(), pts.data(), 1, out, false); },
         "inCount >= EXPECTED_PTS"},
        {"no parts", [&] { RunReshapeLoop(view.get(), DMat2(), pts.data(), nullptr, 0, out, outSizes, true, false); },
         "pInPts && pInCounts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(Contains(InternalError(c.run), std::string("Passert failed: ") + c.text));
        // Nothing may stay on the overlay when a check fails, since no loop ran that would clear
        // it.
        EXPECT_EQ(view->GetToolOverlay().FigureCount(), 0u);
    }
}

TEST_F(Reshape, TheLoopDragsInsertsDeletesAndKeepsWithEnter)
{
    const std::vector<DPoint2> line = Pts({{6000, 10000}, {10000, 10000}, {14000, 10000}});
    const CPoint v1 = C(CPoint(10000, 10000)), to = C(CPoint(10000, 14000));
    // Once the middle vertex is at about (10000, 14000), the first segment slopes, and this click
    // lies beside it rather than on it. It is still the nearest segment, so the new vertex goes
    // there.
    const CPoint mid = C(CPoint(8000, 10000));
    std::vector<DPoint2> out;
    // drag the middle vertex down, Ctrl+click on the first segment (a new
    // vertex, which becomes current), Delete it again, Enter
    Script({[&] { Press(v1); }, [&] { MoveTo(to, true); }, [&] { Release(to); },
            [&] { Press(mid, Qt::ControlModifier); }, [&] { Release(mid, Qt::ControlModifier); },
            [&] { KeyPress(Qt::Key_Delete); }, [&] { KeyPress(Qt::Key_Return); }});
    // The call blocks until Enter, which is why the script is queued beforehand. The insert and
    // the delete cancel out, leaving three points with only the middle one moved.
    ASSERT_TRUE(ReshapePolyline(view.get(), DMat2(), line.data(), 3, out, false));
    // Shows that the loop did not end before all the steps had been played.
    EXPECT_TRUE(ScriptDone());
    ASSERT_EQ(out.size(), 3u);
    // The expected point is converted back from the window position, because rounding to whole
    // pixels can shift it from (10000, 14000).
    const CPoint moved = L(to.x, to.y);
    EXPECT_EQ(out[1], DPoint2(moved.x, moved.y));
    EXPECT_EQ(out[0], line[0]);
    EXPECT_EQ(out[2], line[2]);
    // the overlay and the mouse are free again
    EXPECT_EQ(view->GetToolOverlay().FigureCount(), 0u);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

TEST_F(Reshape, EscEnterWithoutChangesAndTheLossOfTheMouse)
{
    const std::vector<DPoint2> ring = Pts({{6000, 6000}, {12000, 6000}, {9000, 12000}, {6000, 6000}});
    const CPoint v0 = C(CPoint(6000, 6000)), to = C(CPoint(7000, 8000));
    std::vector<DPoint2> out;
    // Esc drops a change
    Script({[&] { Press(v0); }, [&] { MoveTo(to, true); }, [&] { Release(to); }, [&] { KeyPress(Qt::Key_Escape); }});
    // The result is false even though a vertex was dragged: true is returned only when there are
    // changes to keep.
    EXPECT_FALSE(ReshapePolygon(view.get(), DMat2(), ring.data(), 4, out, false));
    // Enter with nothing changed gives nothing
    Script({[&] { KeyPress(Qt::Key_Return); }});
    EXPECT_FALSE(ReshapePolygon(view.get(), DMat2(), ring.data(), 4, out, false));
    // another window taking the mouse ends it as Enter does
    QWidget other;
    Script({[&] { Press(v0); }, [&] { MoveTo(to, true); }, [&] { Release(to); }, [&] { other.grabMouse(); }});
    ASSERT_TRUE(ReshapePolygon(view.get(), DMat2(), ring.data(), 4, out, false));
    // The other widget must give up the mouse before the next script presses in the view again.
    other.releaseMouse();
    const CPoint moved = L(to.x, to.y);
    EXPECT_EQ(out.front(), DPoint2(moved.x, moved.y));
    // The closing entry has followed the dragged first vertex, so the returned ring is still
    // closed.
    EXPECT_EQ(out.back(), out.front());
    // a press outside the window ends it too, keeping the change
    Script({[&] { Press(v0); }, [&] { MoveTo(to, true); }, [&] { Release(to); }, [&] { Press(CPoint(-20, -20)); }});
    EXPECT_TRUE(ReshapePolygon(view.get(), DMat2(), ring.data(), 4, out, false));
}

TEST_F(Reshape, InSplineModeTheWholeCurveFollows)
{
    const std::vector<DPoint2> controls = Pts({{6000, 10000}, {10000, 14000}, {14000, 10000}});
    const int sizes[1] = {3};
    // Built directly because Track leaves spline mode off; the last argument turns it on.
    CReshapeTracker t(view.get(), DMat2(), controls.data(), sizes, 1, false, true);
    t.DrawAll();
    // the curve is one figure; the handles are three more
    EXPECT_EQ(view->GetToolOverlay().FigureCount(), 4u);
    // Finds the curve as the figure with more than one point. It returns a copy, so the shape
    // taken before the drag survives the redraw.
    const auto curveOf = [&] {
        for (const CToolOverlay::Figure* f : view->GetToolOverlay().Figures())
            if (f->pts.size() > 1) return f->pts;
        return std::vector<CPoint>();
    };
    const std::vector<CPoint> before = curveOf();
    ASSERT_EQ(before.size(), 30u);
    const CPoint v = C(CPoint(10000, 14000));
    // The events go straight to Dispatch, with no reshape loop running. The middle control is
    // pressed and moved down 20 pixels.
    Script({[&] { t.Dispatch(ModalInputEvent{ModalInputEvent::LButtonDown, 0, MK_LBUTTON, v}); },
            [&] { t.Dispatch(ModalInputEvent{ModalInputEvent::MouseMove, 0, MK_LBUTTON, v + CPoint(0, 20)}); }});
    // With no modal loop to run the script, the queued steps get their turn here, before the curve
    // is read again.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const std::vector<CPoint> after = curveOf();
    ASSERT_EQ(after.size(), 30u);
    // Index 15 of the 30 points is near the middle, where the moved control pulls the curve; the
    // first point stays, because its end control was not touched.
    EXPECT_NE(after[15], before[15]);
    EXPECT_EQ(after.front(), before.front());
}

}  // namespace
