// First-generation projects opened through the program's open path: the
// seven streams are written as files here and packed into a compound file
// by an outside writer (gsf createole).
#include "LegacyProjectBytes.h"
#include "ProjectTestSupport.h"

#include "doc/CompoundFile.h"

#include "objects/DrawMarkLabel.h"
#include "objects/DrawMarker.h"
#include "objects/DrawPgonLabel.h"
#include "objects/DrawPlineLabel.h"
#include "objects/DrawPolygon.h"

#include <QStandardPaths>

#include <algorithm>

namespace {

// Each test fills a LegacyProject, Open packs it into a file and opens that into a new document,
// and the checks then read doc. Packing needs the gsf program, so each test has to skip itself
// when that is not found.
class LegacyTest : public ProjectTest {
protected:
    // Packs the streams into a compound file; its path.
    std::string Pack(const LegacyProject& project)
    {
        std::string error;
        // The counter gives each packed file its own name, legacy1, legacy2 and so on, so one test
        // can pack several projects. A packing failure is recorded but does not stop the test
        // here.
        const std::string path = PackLegacyProject(project, dir, "legacy" + std::to_string(++packed), &error);
        EXPECT_TRUE(error.empty()) << error;
        return path;
    }
    // Opens the packed project in a fresh document.
    bool Open(const LegacyProject& project)
    {
        const std::string path = Pack(project);
        plotix_err::CErrorReporter::Instance().AllowRepeatedMessages();
        presenter.Clear();
        return projectfile::Open(NewDoc(), CString::FromUtf8(path));
    }
    CDrawObject* Object(int i)
    {
        // Walks the list from its first object, which is number 0, and gives null when the list is
        // shorter.
        CDrawObject* obj = doc->m_DispList.GetFirstObject();
        while (obj && i--) obj = doc->m_DispList.GetNextObject(obj);
        return obj;
    }
    // record counts from 0 within the stream of its kind: for kind 2, record 1 is the second Line
    // call. owner keeps -1, so the vertices carry the object's own place in the project.
    static LegacyObject Obj(int kind, int record, std::vector<DPoint2> vertices, std::string id = "A1",
                            int position = 0)
    {
        LegacyObject o;
        o.kind = kind;
        o.record = record;
        o.vertices = std::move(vertices);
        o.ids[0] = std::move(id);
        o.position = position;
        return o;
    }
    int packed = 0;
};

// A label's text, or "-" for no label.
std::string LabelText(CDrawObject* obj)
{
    // Only the first label is looked at. A label without text gives an empty string, not "-", and
    // the checks on blank IDs depend on that difference.
    auto* label = dynamic_cast<CDrawLabel*>(obj->GetLabels().GetFirstObject());
    return label ? label->GetText().ToUtf8() : "-";
}

}  // namespace

TEST_F(LegacyTest, ProjectsOpenCalibratedWithTheirObjects)
{
    if (QStandardPaths::findExecutable("gsf").isEmpty()) GTEST_SKIP() << "gsf (libgsf-bin) is not installed";
    LegacyProject p;
    // Joins the two default points, so three are stored. All three obey world = source / 10, for
    // example 400 to 40, so the calculated value of a point should match its stored world value.
    p.points.push_back({"P3", 100, 400, 10.0, 40.0});
    p.settingsSize = 200;  // a block of 72 bytes before the label text size
    p.textSize = 14;
    p.bold = 1;
    p.Symbol(3, 5000, 0x0000FF);
    p.Line(3, 0x00FF00);
    p.Line(12, 0xFF0000);
    p.Polygon(8, 55, 0x123456, 3, 0x654321);
    LegacyObject symbol = Obj(1, 0, {{10, 10}, {20, 20}, {30, 30}}, "  S1 ");
    symbol.ids[1] = "second";
    symbol.ids[2] = "third";
    symbol.ids[3] = "fourth";
    p.objects.push_back(symbol);
    p.objects.push_back(Obj(2, 0, {{0, 0}, {50, 25}}, "L1", 7));
    p.objects.push_back(Obj(2, 1, {{0, 5}, {40, 5}}, "   "));            // line kind 12, blank ID
    p.objects.push_back(Obj(3, 0, {{60, 10}, {80, 10}, {80, 30}, {60, 10}}, "   "));  // already closed
    p.objects.push_back(Obj(1, 0, {}, "no vertices"));                      // its vertex group is missing
    p.objects.push_back(Obj(5, 0, {{1, 1}, {2, 2}}));                       // an unknown kind
    p.objects.push_back(Obj(1, 0, {{70, 40}}, std::string(24, 'X')));      // a full 24-character ID
    // The 24 characters fill the ID field to its end with no room for a terminator, and the second
    // text follows at once. A reader that ran on would return both as one text.
    p.objects.back().ids[1] = "next";
    p.objects.push_back(Obj(1, 0, {{75, 45}}, "   "));                      // blank: no symbol label
    shr::g_Logger.Enable(true);
    // Emptied before the open, so the position warning looked for further down can only come from
    // this project.
    shr::g_Logger.ClearBufferedMessages();

    ASSERT_TRUE(Open(p)) << (presenter.texts.empty() ? "" : presenter.Text(0));
    // The unknown label position is only logged; it must not reach the user as a message.
    EXPECT_TRUE(presenter.texts.empty());
    EXPECT_EQ(doc->m_Converted, 1);

    // Limits and scale: 10 inches along each axis.
    EXPECT_EQ(doc->m_Xmax, 100.0);
    EXPECT_EQ(doc->m_Ymax, 50.0);
    EXPECT_EQ(doc->m_XUnits, 10.0);
    EXPECT_EQ(doc->m_YUnits, 5.0);

    // The calibration: points, warp method 3, linear axes, no units.
    ASSERT_EQ(doc->GetTabCalibCount(), 1);
    const CCalibrationObject& calib = doc->GetTabCalib();
    ASSERT_EQ(calib.GetNumPoints(), 3);
    EXPECT_TRUE(calib.IsCalibrated());
    EXPECT_EQ(calib.GetPoint(0).m_Id, CString(u"P1"));
    EXPECT_EQ(calib.GetPoint(1).m_SrcX, 300.0);
    EXPECT_EQ(calib.GetPoint(1).m_WorldY, 40.0);
    EXPECT_EQ(calib.GetPoint(1).m_CalcY, 40.0);
    EXPECT_TRUE(calib.GetPoint(0).m_InUse);
    EXPECT_EQ(calib.m_WarpMethod, 3);
    EXPECT_EQ(calib.m_XAxisType, AXIS_LINEAR);
    EXPECT_EQ(calib.GetCalibUnits(), CALIB_NONE);

    // Eight records go in and six objects come out: record 4 has no vertices and record 5 an
    // unknown kind. The numbers shift from there, so Object(4) is record 6 and Object(5) is record
    // 7.
    ASSERT_EQ(doc->m_DispList.GetCount(), 6);
    auto* s = dynamic_cast<CDrawMarker*>(Object(0));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(*s->GetRealPoints(), DPoint2(10, 10));  // the first of three vertices
    EXPECT_EQ(*s->GetLogicalPoints(), doc->m_WorldToLog.Transform(DPoint2(10, 10)));
    EXPECT_EQ(s->GetMarkerAttr()->m_code, 35);
    EXPECT_EQ(s->GetMarkerAttr()->m_fillColor, 0x0000FFu);
    EXPECT_EQ(LabelText(s), "S1");
    auto* sl = dynamic_cast<CDrawMarkLabel*>(s->GetLabels().GetFirstObject());
    EXPECT_EQ(sl->GetTextAttr()->m_align, 0x204);
    EXPECT_EQ(sl->GetTextAttr()->m_size, 14.0f);  // the size after the 72-byte block
    EXPECT_TRUE(sl->GetTextAttr()->IsBold());
    EXPECT_FALSE(sl->GetTextAttr()->IsItalic());
    // The four texts in the fields of a new project.
    for (const auto& [field, text] : std::vector<std::pair<const char16_t*, const char16_t*>>{
             {u"Primary", u"S1"}, {u"Secondary", u"second"}, {u"Tertiary", u"third"}, {u"Quaternary", u"fourth"}})
        EXPECT_EQ(s->GetAttribute(doc->FindField(field)), CString(text)) << CString(field).ToUtf8();

    // Line widths are scaled by the page's share of the limits.
    const double factor = std::fabs(doc->GetPageRect().Width() / doc->GetLimitsWidth() / doc->GetLogPerInch());
    auto* l1 = dynamic_cast<CDrawPolyline*>(Object(1));
    ASSERT_NE(l1, nullptr);
    EXPECT_EQ(l1->GetLineAttr()->m_style, 3);
    EXPECT_EQ(l1->GetLineAttr()->m_width, 0);
    EXPECT_EQ(l1->GetRealEndPoint(), DPoint2(50, 25));
    auto* label = dynamic_cast<plotix_ui::CDrawPlineLabel*>(l1->GetLabels().GetFirstObject());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetVertexIndex(), plotix_ui::CDrawPlineLabel::ExtLeft);  // position 7: left, with a warning
    EXPECT_NE(shr::g_Logger.GetBufferedMessages().ToUtf8().find(
                  "Converting CreatePolylineLabel position type (7) unknown, setting to left."),
              std::string::npos);

    auto* l2 = dynamic_cast<CDrawPolyline*>(Object(2));
    ASSERT_NE(l2, nullptr);
    EXPECT_EQ(l2->GetLineAttr()->m_style, 3);  // kind 12 keeps what kind 3 left
    // Only the style carries over from the line before; the colour still comes from this line's
    // own record.
    EXPECT_EQ(l2->GetLineAttr()->m_color, 0xFF0000u);
    EXPECT_EQ(LabelText(l2), "");  // blanks: a label with no text

    auto* pg = dynamic_cast<CDrawPolygon*>(Object(3));
    ASSERT_NE(pg, nullptr);
    EXPECT_EQ(pg->GetPointCount(), 5);  // the closed ring gets its first vertex once more
    EXPECT_EQ(pg->GetRealPoints()[4], DPoint2(60, 10));
    EXPECT_EQ(pg->GetFillAttr()->m_patternIndex, 4);
    EXPECT_EQ(pg->GetFillAttr()->m_fgColor, 0x654321u);
    EXPECT_EQ(pg->GetLineAttr()->m_style, 0);  // kind 8: width 30 in place of the stored 55
    // The cast cuts off the fraction, so a product of 12.9 would have to arrive as 12, not 13.
    EXPECT_EQ(pg->GetLineAttr()->m_width, static_cast<LONG>(30 * factor));
    EXPECT_EQ(pg->GetLineAttr()->m_color, 0x123456u);
    // The polygon's ID is blank, yet it gets a label, as the line with a blank ID does. A symbol
    // with a blank ID gets none.
    EXPECT_NE(dynamic_cast<CDrawPgonLabel*>(pg->GetLabels().GetFirstObject()), nullptr);

    // No object for the record without vertices nor for kind 5; the next
    // record still found its own vertices.
    auto* full = dynamic_cast<CDrawMarker*>(Object(4));
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(*full->GetRealPoints(), DPoint2(70, 40));
    EXPECT_EQ(full->GetAttribute(doc->FindField(u"Primary")), CString(std::u16string(24, u'X')));
    EXPECT_EQ(full->GetAttribute(doc->FindField(u"Secondary")), CString(u"next"));
    EXPECT_EQ(LabelText(Object(5)), "-");

    // Saved, it opens again through the compound form.
    const std::string saved = PathOf("converted.pjt");
    ASSERT_TRUE(projectfile::Save(*doc, CString::FromUtf8(saved)));
    // The conversion left m_Converted at 1, and with that set Save writes the compound form.
    EXPECT_TRUE(compound::IsCompoundFile(saved));
    ASSERT_TRUE(projectfile::Open(NewDoc(), CString::FromUtf8(saved)));
    EXPECT_EQ(doc->m_DispList.GetCount(), 6);
}

TEST_F(LegacyTest, LimitsScaleAndLogarithmicAxes)
{
    if (QStandardPaths::findExecutable("gsf").isEmpty()) GTEST_SKIP() << "gsf (libgsf-bin) is not installed";
    LegacyProject p;
    p.points.clear();  // no calibration points: a calibration without points
    p.xmin = 1;
    p.xmax = 1000;
    p.xLinear = 0;
    ASSERT_TRUE(Open(p));
    // A logarithmic axis holds exponents: the limits 1 and 1000 become 0 and 3, and the scale is 3
    // / 10 = 0.3. Y stays linear, with 50 / 10 = 5.
    EXPECT_DOUBLE_EQ(doc->m_Xmin, 0.0);
    EXPECT_DOUBLE_EQ(doc->m_Xmax, 3.0);
    EXPECT_NEAR(doc->m_XUnits, 0.3, 1e-12);
    EXPECT_DOUBLE_EQ(doc->m_YUnits, 5.0);
    ASSERT_EQ(doc->GetTabCalibCount(), 1);
    // The calibration exists even without points, and it still carries the axis types.
    EXPECT_EQ(doc->GetTabCalib().GetNumPoints(), 0);
    EXPECT_EQ(doc->GetTabCalib().m_XAxisType, AXIS_LOGARITHMIC);
    EXPECT_EQ(doc->GetTabCalib().m_YAxisType, AXIS_LINEAR);
    EXPECT_TRUE(doc->m_DispList.IsEmpty());
}

TEST_F(LegacyTest, BrokenFilesFailOnceWithMessage5245)
{
    if (QStandardPaths::findExecutable("gsf").isEmpty()) GTEST_SKIP() << "gsf (libgsf-bin) is not installed";
    // Adds one valid symbol with its record and vertex, so the damage done afterwards is the only
    // thing wrong with the project.
    const auto one = [](LegacyProject& p) {
        p.Symbol(0, 100, 0);
        p.objects.push_back(LegacyTest::Obj(1, 0, {{5, 5}}));
    };
    // Each damage starts from a fresh default project. objectCount and pointCount claim more than
    // is stored, the tail of 7 bytes is shorter than a vertex record of 20 (an int and two
    // doubles), and the missing polygon stream counts even though no object uses it.
    struct Case {
        const char* name;
        std::function<void(LegacyProject&)> damage;
    } cases[] = {
        {"Settings under 128 bytes", [](LegacyProject& p) { p.settingsSize = 100; }},
        {"object count beyond ObjectGroup", [&](LegacyProject& p) { one(p); p.objectCount = 2; }},
        {"symbol record past SymbolData", [&](LegacyProject& p) { one(p); p.objects[0].record = 1; }},
        {"negative record number", [&](LegacyProject& p) { one(p); p.objects[0].record = -1; }},
        {"vertex cut off", [&](LegacyProject& p) { one(p); p.vertexTail = Bytes(7, 0); }},
        {"Calibration cut off", [](LegacyProject& p) { p.pointCount = 3; }},
        {"a missing stream", [](LegacyProject& p) { p.missing.insert("PolygonData"); }},
        {"limits of no width", [](LegacyProject& p) { p.xmax = p.xmin; }},
        {"log axis at zero", [](LegacyProject& p) { p.xLinear = 0; p.xmin = 0; }},
        {"limits not numbers", [](LegacyProject& p) { p.ymax = std::nan(""); }},
        {"polyline of one vertex",
         [](LegacyProject& p) {
             p.Line(0, 0);
             // The line's attribute record is in order, but one vertex makes no line. This case
             // shows two messages, the internal error first and then the general one.
             p.objects.push_back(LegacyTest::Obj(2, 0, {{5, 5}}));
         }},
        {"over 256 calibration points",
         [](LegacyProject& p) {
             // pointCount is left unset, so the stored count is 257 as well and agrees with the
             // stream; only the limit of 256 is broken.
             p.points.assign(257, LegacyProject::Point{"P", 1, 1, 1.0, 1.0});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LegacyProject p;
        c.damage(p);
        const std::string path = Pack(p);
        std::ifstream in(path, std::ios::binary);
        // Read before the open, so the end of the loop can show that the failed open left the file
        // as it was.
        const Bytes before((std::istreambuf_iterator<char>(in)), {});
        // The cases expect the same message one after another, so repeats have to be let through.
        plotix_err::CErrorReporter::Instance().AllowRepeatedMessages();
        presenter.Clear();
        EXPECT_FALSE(projectfile::Open(NewDoc(), CString::FromUtf8(path)));
        // Once, after the internal error of a polyline that cannot be made.
        const auto is5245 = [](const std::string& text) {
            return text.find("Plotix has a problem opening the Plotix 1.0 project file.") != std::string::npos;
        };
        const std::vector<std::string> shown = presenter.Shown();
        EXPECT_EQ(std::count_if(shown.begin(), shown.end(), is5245), 1);
        ASSERT_FALSE(presenter.texts.empty());
        EXPECT_TRUE(is5245(presenter.Last()));
        // The expected number hangs on the case's name, so renaming that case needs the same
        // change here.
        EXPECT_EQ(presenter.texts.size(), std::string(c.name) == "polyline of one vertex" ? 2u : 1u);
        EXPECT_TRUE(doc->m_DispList.IsEmpty());
        EXPECT_EQ(doc->GetTabCalibCount(), 0);
        std::ifstream again(path, std::ios::binary);
        EXPECT_EQ(Bytes((std::istreambuf_iterator<char>(again)), {}), before);
    }
}
