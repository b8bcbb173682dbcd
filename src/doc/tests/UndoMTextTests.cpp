// The undo record of a multi-line text's formatted text.
#include <gtest/gtest.h>

#include "AppFixture.h"
#include "doc/undo/UndoMTextRecord.h"

#include "objects/DrawMText.h"

namespace {

// Remembers the repaints the records ask for.
struct RepaintHooks : RecordingHooks {
    // Logs the request for the test to inspect. A call without a rectangle is passed over, so an
    // entry in repaints has a rectangle to compare.
    void InvalidateLogicalRect(CPlotixView*, const CRect* rect, bool erase, int margin) override
    {
        if (rect) repaints.push_back({*rect, erase, margin});
    }
    struct Repaint {
        CRect rect;
        bool erase;
        int margin;
    };
    std::vector<Repaint> repaints;
};

class MTextUndoTest : public DocTest {
protected:
    void SetUp() override
    {
        DocTest::SetUp();
        // Set after the base class set-up, so that these hooks are the ones in force during the
        // test. They are held by address, and the fixture owns them.
        SetDocViewHooks(&repaint);
    }
    RepaintHooks repaint;
};

TEST_F(MTextUndoTest, TextEditUndoAndRedoSwapTheText)
{
    const plotix::MtxArrayLegacy shortText(u"ab", u"DejaVu Sans", 12, shr::Color4b(0, 0, 0), 0, 4);
    const plotix::MtxArrayLegacy longText(u"a longer line", u"DejaVu Sans", 30, shr::Color4b(0, 0, 0), 0, 4);
    auto* text = new CDrawMText(DPoint2(1000, 2000), DPoint2(), &shortText);
    doc->m_DispList.AddTail(text);
    const CRect shortBounds = text->GetBounds();

    CUndo* step = doc->AddUndo(UNDO_PROPERTIES, &doc->m_DispList, TestView(), nullptr);
    // Has to run before SetTextArray, while the text is still "ab", because the record keeps the
    // old text for undo.
    text->RecordTextEditUndo(step);
    ASSERT_EQ(step->GetRecordCount(), 2);  // the object states, then the text
    EXPECT_STREQ(step->GetRecord(1)->GetRecordName(), "CUndoMTTextEdit");
    text->SetTextArray(longText);
    text->RecalcBounds();
    const CRect longBounds = text->GetBounds();
    // The longer, larger text must change the bounds, or the comparisons after undo and redo would
    // pass without proving anything.
    ASSERT_NE(longBounds, shortBounds);

    Perform(doc->GetUndoList(), CUndo::PERFORM_UNDO);
    EXPECT_EQ(text->GetTextArray().GetText(), CString(u"ab"));
    EXPECT_EQ(text->GetBounds(), shortBounds);
    ASSERT_FALSE(repaint.repaints.empty());
    // The first entry since set-up is taken, so a repaint of another rectangle requested before
    // the undo would fail here too.
    EXPECT_EQ(repaint.repaints.front().rect, shortBounds);
    EXPECT_FALSE(repaint.repaints.front().erase);
    EXPECT_EQ(repaint.repaints.front().margin, 1000);

    Perform(doc->GetRedoList(), CUndo::PERFORM_REDO);
    EXPECT_EQ(text->GetTextArray().GetText(), CString(u"a longer line"));
    // The size 30 belongs to the long text's formatting, so redo has to restore more than the
    // characters.
    EXPECT_EQ(text->GetTextArray()[0].m_size, 30);
    EXPECT_EQ(text->GetBounds(), longBounds);
}

}  // namespace
