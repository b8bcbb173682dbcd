// Projects with posted data and single-line texts: both forms on disk keep
// the posted points, values and frequency, and single-line texts come back
// as multi-line texts in their place; a stored project with posted values
// reads and writes the same bytes.
#include "ProjectTestSupport.h"

#include "doc/CompoundFile.h"

#include "objects/DrawMText.h"
#include "objects/DrawPostObj.h"
#include "objects/DrawText.h"

TEST_F(ProjectTest, PostedDataAndLegacyTextsSurviveBothFormsOnDisk)
{
    BuildSmallProject();
    CArray<DPoint2> pts;
    pts.vec() = {{11e6, 11e6}, {12e6, 12e6}, {13e6, 11e6}};
    CStringArray values;
    values.vec() = {u"1.5", u"", u"abc"};
    CMarkerAttr symbol;
    auto* post = new CDrawPostObj(pts, symbol, 2, values);
    doc->LogicalToWorld(post->GetRealPoints(), 3);
    post->SetPointFrequency(2);
    doc->m_DispList.AddHead(post);

    CTextAttr look;
    look.m_size = 500.0f;
    look.m_face = u"Courier";
    look.m_align = CTextAttr::ALIGN_CENTER | CTextAttr::ALIGN_TOP;
    const DPoint2 anchor(14e6, 15e6);
    auto* legacy = new CDrawText(anchor, doc->m_LogToWorld.Transform(anchor), look, 0.0, 2, u"Well 7", 1.0);
    legacy->SetMatrix(DMat2(1, 0, 0, 1, 1000, 2000), 0);
    CDrawObject* second = doc->m_DispList.GetNextObject(doc->m_DispList.GetFirstObject());
    doc->m_DispList.InsertBefore(legacy, second);
    const int count = doc->m_DispList.GetCount();

    const std::string flat = PathOf("flat.pjt");
    ASSERT_TRUE(projectfile::Save(*doc, CString::FromUtf8(flat)));
    doc->m_Converted = 1;
    const std::string packed = PathOf("packed.pjt");
    ASSERT_TRUE(projectfile::Save(*doc, CString::FromUtf8(packed)));
    ASSERT_TRUE(compound::IsCompoundFile(packed));

    for (const std::string& path : {flat, packed}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(projectfile::Open(NewDoc(), CString::FromUtf8(path)));
        CDisplayList& list = doc->m_DispList;
        ASSERT_EQ(list.GetCount(), count);
        auto* back = dynamic_cast<CDrawPostObj*>(list.GetFirstObject());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetPointCount(), 3);
        EXPECT_EQ(back->GetLogicalPoints()[2], DPoint2(13e6, 11e6));
        EXPECT_EQ(back->GetRealPoints()[2], doc->m_LogToWorld.Transform(DPoint2(13e6, 11e6)));
        EXPECT_EQ(back->GetDataValues().ToArray().vec(), values.vec());
        EXPECT_EQ(back->GetPointFrequency(), 2);
        EXPECT_EQ(back->GetLayer(), 2);

        // The text keeps its place in the z-order, its anchors, layer and matrix.
        EXPECT_EQ(list.FindFirst([](const CDrawObject* o) { return dynamic_cast<const CDrawText*>(o) != nullptr; }),
                  nullptr);
        auto* mtext = dynamic_cast<CDrawMText*>(list.GetNextObject(back));
        ASSERT_NE(mtext, nullptr);
        EXPECT_EQ(*mtext->GetLogicalPoints(), anchor);
        EXPECT_EQ(*mtext->GetRealPoints(), doc->m_LogToWorld.Transform(anchor));
        EXPECT_EQ(mtext->GetLayer(), 2);
        EXPECT_EQ(mtext->GetMatrix(), DMat2(1, 0, 0, 1, 1000, 2000));
        EXPECT_EQ(mtext->GetTextFace(), CString(u"Courier"));
        EXPECT_EQ(mtext->GetTextArray().GetText(), CString(u"Well 7"));
        // Sized to the page: 85 % of its width over the limits' width.
        const double factor = 0.85 * doc->GetPageRect().Width() / doc->GetLimitsWidth() / doc->GetLogPerInch();
        EXPECT_NEAR(mtext->GetTextSize(), 500.0 * 72.0 * factor, 1e-3);
    }

    // Saved again, the multi-line text stays what it became.
    const Bytes once = projectfile::SaveToBytes(*doc);
    ASSERT_TRUE(Load(once));
    EXPECT_EQ(projectfile::SaveToBytes(*doc), once);
}

// The open leaves out its text pass when the objects read hold no legacy
// text and none stored selected; any one of them anywhere, labels included,
// still brings every object back deselected and every text converted.
TEST_F(ProjectTest, OpenedObjectsEndDeselectedWithTheirLabelTextsConverted)
{
    const DPoint2 a[2] = {{11e6, 12e6}, {19e6, 18e6}};
    const DPoint2 anchor(14e6, 15e6);
    const auto legacyText = [&] {
        return new CDrawText(anchor, doc->m_LogToWorld.Transform(anchor), CTextAttr(), 0.0, 1, u"Well 7", 1.0);
    };
    struct Case {
        const char* name;
        std::function<void(CDrawObject& first, CDrawObject& second)> mark;
        int mtextLabels;
    };
    const Case cases[] = {
        {"nothing marked", [](CDrawObject&, CDrawObject&) {}, 0},
        {"the last object selected", [](CDrawObject&, CDrawObject& second) { second.SetSelectState(1); }, 0},
        {"a label selected",
         [&](CDrawObject& first, CDrawObject&) {
             CDrawObject* label = MakeWorldLine(a, 2, 1);
             label->SetSelectState(1);
             first.GetLabels().AddTail(label);
         },
         0},
        {"a legacy text as a label",
         [&](CDrawObject&, CDrawObject& second) { second.GetLabels().AddTail(legacyText()); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewDoc().EnsureLayer();
        ResetProject(*doc);
        CDrawObject* first = doc->m_DispList.AddTail(MakeWorldLine(a, 2, 1));
        CDrawObject* second = doc->m_DispList.AddTail(MakeWorldLine(a, 2, 1));
        first->SetSelectState(0);
        second->SetSelectState(0);
        c.mark(*first, *second);
        ASSERT_TRUE(Load(projectfile::SaveToBytes(*doc)));
        ASSERT_EQ(doc->m_DispList.GetCount(), 2);
        int mtexts = 0;
        for (CDrawObject* obj = doc->m_DispList.GetFirstObject(); obj; obj = doc->m_DispList.GetNextObject(obj)) {
            EXPECT_FALSE(obj->GetSelectState());
            CDisplayList& labels = obj->GetLabels();
            for (CDrawObject* label = labels.GetFirstObject(); label; label = labels.GetNextObject(label)) {
                EXPECT_FALSE(label->GetSelectState());
                EXPECT_EQ(dynamic_cast<CDrawText*>(label), nullptr);
                mtexts += dynamic_cast<CDrawMText*>(label) != nullptr;
            }
        }
        EXPECT_EQ(mtexts, c.mtextLabels);
    }
}

// A project with posted values as this system stores them comes back from
// an open and a save as the same bytes, values and all.
TEST_F(ProjectTest, StoredPostedValuesReadAndWriteTheSameBytes)
{
    // Empty, numbers, non-ASCII text and a value longer than the short length form.
    const std::vector<std::u16string> values = {u"1.5", u"", u"-2e3", u"B\u00e4r \u2603", std::u16string(300, u'7'),
                                                u"abc"};
    const std::string stored = (std::filesystem::path(PLOTIX_DOC_TEST_DATA) / "posted-values.pjt").string();
    const Bytes before = ReadFileBytes(stored);
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(projectfile::Open(NewDoc(), CString::FromUtf8(stored)));
    auto* post = dynamic_cast<CDrawPostObj*>(doc->m_DispList.GetFirstObject());
    ASSERT_NE(post, nullptr);
    ASSERT_EQ(post->GetDataValues().GetCount(), static_cast<int>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(CString(post->GetDataValues()[static_cast<int>(i)]), CString(values[i])) << i;
    const std::string again = PathOf("again.pjt");
    ASSERT_TRUE(projectfile::Save(*doc, CString::FromUtf8(again)));
    EXPECT_EQ(ReadFileBytes(again), before);
}
