// The project-limits record operations and the world extents of a
// project's objects.
#include "ProjectTestSupport.h"

#include "doc/ProjectLimits.h"
#include "objects/DrawPolyline.h"

#include <gtest/gtest.h>

namespace {

// Fields run in the same order as the parameters of Record, so an expected row can be read against
// the call that builds its input. Swapping two fields here would still compile, because they are
// all doubles.
struct Expected {
    double xmin, xmax, ymin, ymax, xunits, yunits, width, height;
};

// Non-fatal checks are used so that one wrong field still lets the other seven be reported.
void ExpectRecord(const ProjectLimits& l, const Expected& e)
{
    EXPECT_DOUBLE_EQ(l.m_Xmin, e.xmin);
    EXPECT_DOUBLE_EQ(l.m_Xmax, e.xmax);
    EXPECT_DOUBLE_EQ(l.m_Ymin, e.ymin);
    EXPECT_DOUBLE_EQ(l.m_Ymax, e.ymax);
    EXPECT_DOUBLE_EQ(l.m_XUnits, e.xunits);
    EXPECT_DOUBLE_EQ(l.m_YUnits, e.yunits);
    EXPECT_DOUBLE_EQ(l.widthInches_, e.width);
    EXPECT_DOUBLE_EQ(l.heightInches_, e.height);
}

ProjectLimits Record(double xmin, double xmax, double ymin, double ymax, double xu, double yu, double w, double h)
{
    ProjectLimits l;
    l.m_Xmin = xmin;
    l.m_Xmax = xmax;
    l.m_Ymin = ymin;
    l.m_Ymax = ymax;
    l.m_XUnits = xu;
    l.m_YUnits = yu;
    l.widthInches_ = w;
    l.heightInches_ = h;
    return l;
}

}  // namespace

TEST(ProjectLimitsRecord, OperationsGiveTheirRecords)
{
    // Grow moves all four sides outward by one distance: spans of 100 and 50 both gain 5 at each
    // end, while scale and page size stay as given. With reversed axes the larger value still
    // moves up (100 to 105) and the smaller down (0 to -5), so the direction is kept. FromScale
    // divides the span by units per inch, 100/10 and 50/5, giving a 10 by 10 page. FromPageSize
    // divides by the page instead, 100/20 and 50/10, giving 5 units per inch.
    const struct {
        const char* name;
        ProjectLimits result;
        Expected expected;
    } cases[] = {
        {"Grow by a tenth", ProjectLimits::Grow(Record(0, 100, 0, 50, 10, 5, 10, 10), 0.1),
         {-5, 105, -5, 55, 10, 5, 10, 10}},
        {"Grow of reversed axes", ProjectLimits::Grow(Record(100, 0, 50, 0, 10, 5, 10, 10), 0.1),
         {105, -5, 55, -5, 10, 5, 10, 10}},
        {"Grow by nothing", ProjectLimits::Grow(Record(0, 100, 0, 50, 10, 5, 10, 10), 0),
         {0, 100, 0, 50, 10, 5, 10, 10}},
        {"FromScale", ProjectLimits::FromScale(DRect(0, 50, 100, 0), 10, 5), {0, 100, 0, 50, 10, 5, 10, 10}},
        {"FromPageSize", ProjectLimits::FromPageSize(DRect(0, 50, 100, 0), 20, 10), {0, 100, 0, 50, 5, 5, 20, 10}},
    };
    for (const auto& c : cases) {
        // The trace adds the row's name to a failure, since the checks themselves sit in a shared
        // helper.
        SCOPED_TRACE(c.name);
        ExpectRecord(c.result, c.expected);
    }
}

class ProjectLimitsDoc : public ProjectTest {};

TEST_F(ProjectLimitsDoc, CenterOnKeepsPageAndScaleAndAppliesTheLimits)
{
    ProjectLimits p = Record(0, 100, 0, 100, 10, 10, 10, 10);
    // The target's centre is (1100, 600). Only that centre is used: p keeps its own span of 100,
    // giving 1050 to 1150 and 550 to 650, and the target's scale and page of 1 are ignored.
    const ProjectLimits target = Record(1000, 1200, 500, 700, 1, 1, 1, 1);
    ProjectLimits::CenterOn(*doc, p, target);
    ExpectRecord(p, {1050, 1150, 550, 650, 10, 10, 10, 10});
    EXPECT_DOUBLE_EQ(doc->m_Xmin, 1050);
    EXPECT_DOUBLE_EQ(doc->m_Xmax, 1150);
    EXPECT_DOUBLE_EQ(doc->m_Ymin, 550);
    EXPECT_DOUBLE_EQ(doc->m_Ymax, 650);
}

TEST_F(ProjectLimitsDoc, RealObjectExtentsAreLeftAsTheyAreWithoutObjects)
{
    // Four different values show that the call writes nothing when there are no objects, so a
    // caller must fill the rectangle beforehand.
    DRect r(1, 2, 3, 4);
    doc->GetRealObjectExtents(r);
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.top, 2);
    EXPECT_EQ(r.right, 3);
    EXPECT_EQ(r.bottom, 4);

    // one line: its world extents grown by a hundredth of its size
    SetProjectLimits(*doc, ProjectLimits::FromPageSize(DRect(0, 1000, 1000, 0), 10, 10));
    const DPoint2 world[2] = {{100, 100}, {300, 500}};
    // The logical points come from the document's matrix, so the limits have to be set before this
    // line.
    DPoint2 logical[2] = {doc->m_WorldToLog.Transform(world[0]), doc->m_WorldToLog.Transform(world[1])};
    doc->m_DispList.AddTail(CDrawPolyline::CDrawPolylineFromArrays(logical, world, 2, CLineAttr(), 1));
    doc->GetRealObjectExtents(r);
    // The line spans 200 by 400, so the margins are 2 and 4. The tolerance of 1 is smaller than
    // both, so extents without the margin would fail.
    EXPECT_NEAR(r.left, 98, 1.0);
    EXPECT_NEAR(r.right, 302, 1.0);
    // Taking the smaller and larger of top and bottom keeps the check independent of which way the
    // rectangle's y axis runs.
    EXPECT_NEAR(std::min(r.top, r.bottom), 96, 1.0);
    EXPECT_NEAR(std::max(r.top, r.bottom), 504, 1.0);
}
