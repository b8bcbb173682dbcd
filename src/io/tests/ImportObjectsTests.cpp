// Transfer objects into the received list: shapes, texts, symbols, layer
// marks, fonts, the attribute step and the limits of a polygon.
#include "IoTestSupport.h"

#include "doc/DocLayerList.h"
#include "objects/DrawMarker.h"
#include "objects/DrawPolygon.h"
#include "objects/DrawText.h"

#include <commonlib/Exception.h>

#include <cmath>

namespace {

// Flattens the import's received list, in list order, so that a test can count and index what
// DispatchTransferObject made of its input. The objects are looked at here before any
// TransferObjectsToDocument call; the vector holds plain pointers and frees nothing.
std::vector<CDrawObject*> Received(CImport& import)
{
    std::vector<CDrawObject*> out;
    import.GetReceivedObjects().ForEach([&out](CDrawObject* o) { out.push_back(o); });
    return out;
}

}  // namespace

TEST_F(ImportTest, TransferShapesBecomeReceivedObjects)
{
    CImport import(doc.get());

    vtio::TrEllipse ellipse;
    ellipse.box = shr::Box2d(0, 0, 10, 4);
    EXPECT_TRUE(import.DispatchTransferObject(ellipse));
    // Shapes with too few points: a polygon of two, a polyline of one and a polyline of none. Each
    // dispatch still returns true, so true means that the import may go on, not that an object was
    // made.
    vtio::TrPolygon twoPoints;
    twoPoints.points = {{0, 0}, {1, 1}};
    EXPECT_TRUE(import.DispatchTransferObject(twoPoints));
    vtio::TrPolyline onePoint, none;
    onePoint.points = {{3, 3}};
    EXPECT_TRUE(import.DispatchTransferObject(onePoint));
    EXPECT_TRUE(import.DispatchTransferObject(none));

    const std::vector<CDrawObject*> objs = Received(import);
    ASSERT_EQ(objs.size(), 1u);  // the ellipse only
    // A circle of radius 5 about the box centre: the height is not used.
    const DPoint2* pts = objs[0]->GetRealPoints();
    // Guards the read of vertex 90 below as well as the fineness of the circle.
    ASSERT_GT(objs[0]->GetPointCount(), 359);
    for (int i = 0; i < objs[0]->GetPointCount(); ++i) EXPECT_NEAR(std::hypot(pts[i].x - 5, pts[i].y - 2), 5.0, 1e-9);
    // The centre is (5, 2) and the radius is half the box width, so vertex 90 has to be the one
    // with the greatest y, 2 + 5 = 7. This pins where the vertices start and how far apart they
    // are, which the distance check alone would not.
    EXPECT_NEAR(pts[90].y, 7.0, 1e-9);
}

TEST_F(ImportTest, TextsAreEscapedAndKeepTheFilesAlignment)
{
    CImport import(doc.get());
    vtio::TrText text;
    // Braces and backslashes must each gain a backslash on the way in: a{b}\c is stored as
    // a\{b\}\\c.
    text.text = u"a{b}\\c";
    text.position = shr::Vec2d(100, 200);
    text.hAlign = vtio::TrText::H_RIGHT;
    text.vAlign = vtio::TrText::V_CENTER;
    // The rotation goes in as radians and is read back as degrees, so a quarter turn is 90.
    text.SetRotationAndScale(M_PI / 2, 2.0);
    EXPECT_TRUE(import.DispatchTransferObject(text));
    // A text without characters is accepted but adds no object, hence the single object expected
    // below.
    vtio::TrText empty;
    EXPECT_TRUE(import.DispatchTransferObject(empty));

    const std::vector<CDrawObject*> objs = Received(import);
    ASSERT_EQ(objs.size(), 1u);
    auto* t = dynamic_cast<CDrawText*>(objs[0]);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetText(), CString(u"a\\{b\\}\\\\c"));
    EXPECT_NEAR(t->GetAngle(), 90.0, 1e-9);
    EXPECT_DOUBLE_EQ(t->GetXScale(), 2.0);
    EXPECT_EQ(t->GetTextAttr()->m_align, CTextAttr::ALIGN_RIGHT | CTextAttr::ALIGN_VCENTER);
}

TEST_F(ImportTest, FontStyleBitsSetTheTextAttributes)
{
    struct Case {
        std::int32_t style;
        bool bold, italic, underline, strikeout;
    } cases[] = {{7, true, false, false, false},     {6, false, false, false, false}, {0x17, true, true, false, false},
                 {0x24, false, false, true, false},  {0x40, false, false, false, true}};
    // One import serves all the rows, so each font must also clear what the one before it set: the
    // second row fails if bold is left over from the first.
    CImport import(doc.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        vtio::TrFont font;
        font.style = c.style;
        font.size = 14;
        EXPECT_TRUE(import.DispatchTransferObject(font));
        const CTextAttr& a = import.GetCurrentText();
        EXPECT_EQ(a.IsBold(), c.bold);
        EXPECT_EQ(a.IsItalic(), c.italic);
        EXPECT_EQ(a.IsUnderline(), c.underline);
        EXPECT_EQ(a.IsStrikeout(), c.strikeout);
        EXPECT_EQ(a.m_size, 14.0f);
        // The test sets no face, so this one comes from a default.
        EXPECT_EQ(a.m_face, CString(u"Arial"));
    }
}

TEST_F(ImportTest, MarkerSetsOfNoSizeTakeTheDocumentsSymbol)
{
    // Line and fill differ so that the test can tell which one reaches the markers: both of their
    // colours must be the document's line colour, and the red fill must not show up.
    doc->GetDefaultMarkerAttr().m_lineColor = RGB(10, 20, 30);
    doc->GetDefaultMarkerAttr().m_fillColor = RGB(200, 0, 0);
    CImport import(doc.get());
    vtio::TrMarkerSet set;
    set.size = 0;
    set.positions = {{1, 2}, {3, 4}};
    EXPECT_TRUE(import.DispatchTransferObject(set));
    const std::vector<CDrawObject*> objs = Received(import);
    // One object for each position, and the attribute map counts both of them too.
    ASSERT_EQ(objs.size(), 2u);
    const CMarkerAttr* a = objs[1]->GetMarkerAttr();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_fillColor, RGB(10, 20, 30));
    EXPECT_EQ(a->m_lineColor, RGB(10, 20, 30));
    EXPECT_EQ(objs[1]->GetRealPoints()[0], DPoint2(3, 4));
    EXPECT_EQ(import.GetAttributeMap().size(), 2u);
}

TEST_F(ImportTest, LayerMarksPutTheirObjectsOnTheirLayers)
{
    CImport import(doc.get());
    const BYTE current = GetCurrentLayerId(*doc);
    const auto line = [&](double x) {
        vtio::TrPolyline l;
        // Two points, since a polyline of fewer would be dropped and the list of names would come
        // out short.
        l.points = {{x, 0}, {x, 1}};
        EXPECT_TRUE(import.DispatchTransferObject(l));
    };
    const auto mark = [&](std::int32_t event, const char16_t* name) {
        vtio::TrLayer l(event, name);
        EXPECT_TRUE(import.DispatchTransferObject(l));
    };
    // A mark without a name is "Imported"; a mark within another (a
    // drawing's own layers among its entities) chooses its layer, and the
    // outer one's comes back after it; the layer current before takes what
    // comes after the last.
    mark(vtio::TrLayer::BEGIN, u"");
    line(1);
    mark(vtio::TrLayer::END, u"");
    mark(vtio::TrLayer::BEGIN, u"entities");
    mark(vtio::TrLayer::BEGIN, u"Roads");
    line(2);
    mark(vtio::TrLayer::END, u"Roads");
    line(3);
    mark(vtio::TrLayer::BEGIN, u"Imported");
    line(4);
    mark(vtio::TrLayer::END, u"Imported");
    mark(vtio::TrLayer::END, u"entities");
    // Checked before the last line is sent: closing the outermost mark alone must bring the first
    // layer back.
    EXPECT_EQ(GetCurrentLayerId(*doc), current);
    line(5);
    std::vector<CString> names;
    // Pairs each object with its layer by position, so this relies on the received list keeping
    // the order of dispatch. Only names are compared.
    for (CDrawObject* obj : Received(import)) names.push_back(doc->GetLayerById(obj->GetLayer())->GetName());
    const CString before = doc->GetLayerById(current)->GetName();
    EXPECT_EQ(names, (std::vector<CString>{u"Imported", u"Roads", u"entities", u"Imported", before}));
}

TEST_F(ImportTest, ZLevelFillsThePrimaryField)
{
    ASSERT_EQ(FieldNames(), (std::vector<CString>{u"Primary", u"Secondary", u"Tertiary", u"Quaternary"}));
    CImport import(doc.get());
    vtio::TrNamedIds catalog;
    // "Primary" exists already and must not be added twice; "Name" is new and becomes the fifth
    // field, index 4.
    catalog.names = {u"Primary", u"Name"};
    EXPECT_TRUE(import.DispatchTransferObject(catalog));
    vtio::TrMarkerSet set;
    set.positions = {{1, 1}};
    set.GetAttributes().Set(u"Primary", u"7");
    // Competes with the "Primary" value of 7 for field 0 and wins, so 120 is read back. It gets no
    // field of its own.
    set.GetAttributes().Set(u"ZLEVEL", u"120");
    set.GetAttributes().Set(u"Name", u"well");
    EXPECT_TRUE(import.DispatchTransferObject(set));
    // Moves the received marker into the document and returns the number of objects moved; the
    // values are then read from the document's list, after ApplyNamedIds.
    EXPECT_EQ(import.TransferObjectsToDocument(), 1);
    EXPECT_TRUE(import.ApplyNamedIds());
    EXPECT_EQ(FieldNames(), (std::vector<CString>{u"Primary", u"Secondary", u"Tertiary", u"Quaternary", u"Name"}));
    CDrawObject* obj = doc->m_DispList.GetFirstObject();
    EXPECT_EQ(obj->GetAttribute(0), CString(u"120"));
    EXPECT_EQ(obj->GetAttribute(4), CString(u"well"));
}

TEST_F(ImportTest, PolygonsBeyondThePointLimitEndTheImport)
{
    CImport import(doc.get());
    vtio::TrPolygon huge;
    huge.points = {{0, 0}, {1, 0}, {1, 1}};
    // The rings claim 300,000,000 points though only three are present. Sizes that merely disagree
    // with the points drop a polygon quietly, as below, so the limit has to be tested on the
    // claimed total first.
    huge.ringSizes = {200000000, 100000000};
    Allow();
    EXPECT_FALSE(import.DispatchTransferObject(huge));
    EXPECT_TRUE(presenter.Saw("Too many points."));
    // Called directly, ReceiveObject throws for the same polygon that DispatchTransferObject
    // answers with false.
    EXPECT_THROW(import.ReceiveObject(huge), shr::AbortException);

    // Ring sizes that do not add up to the points leave the polygon out.
    vtio::TrPolygon damaged;
    damaged.points = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // 3 + 3 = 6 against four points: the polygon is skipped, yet the import goes on.
    damaged.ringSizes = {3, 3};
    EXPECT_TRUE(import.DispatchTransferObject(damaged));
    vtio::TrPolygon island;
    island.points = {{0, 0}, {4, 0}, {4, 4}, {0, 0}, {1, 1}, {2, 1}, {2, 2}, {1, 1}};
    // Two closed rings of four points, each repeating its first point, fill the eight points
    // exactly and become one object of two parts.
    island.ringSizes = {4, 4};
    EXPECT_TRUE(import.DispatchTransferObject(island));
    const std::vector<CDrawObject*> objs = Received(import);
    // Only the island is in the list, so neither the huge nor the damaged polygon left anything
    // behind.
    ASSERT_EQ(objs.size(), 1u);
    EXPECT_EQ(dynamic_cast<CDrawPolygon*>(objs[0])->GetPartCount(), 2);
}

TEST_F(ImportTest, GridsAreRefusedAsTransferObjects)
{
    CImport import(doc.get());
    // Left as constructed, so it is refused for its type and not for its contents. The result is
    // false, as for too many points, and not the true of a shape that is just skipped.
    vtio::TrLattice lattice;
    Allow();
    EXPECT_FALSE(import.DispatchTransferObject(lattice));
    EXPECT_TRUE(presenter.Saw("Plotix does not import grids via vtio this way..."));
}
