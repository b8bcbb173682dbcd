// Region cell formats: the reference format, the mixed detection over
// cells, rows, columns and the worksheet, the merge, and applying with and
// without a mask (cancel included).
#include "worksheet/WlCellFormat.h"
#include "worksheet/WlDialog.h"

#include "WorksheetTestSupport.h"


#include <gtest/gtest.h>

using namespace wkslib2;

namespace {

using wks_test::Fmt;

struct CellFormat : wks_test::WindowTest {
    // A 3 x 3 used block at rows 2..4, columns 2..4.
    void Fill()
    {
        for (int r = 2; r <= 4; ++r)
            for (int c = 2; c <= 4; ++c) ASSERT_TRUE(wks2::wksSetCell(w, r, c, r * 10.0 + c));
    }
    wks2::WKSFORMAT CellFmt(int r, int c)
    {
        wks2::WKSFORMAT f;
        EXPECT_TRUE(wks2::wksGetCellFormat(w, r, c, f));
        return f;
    }
    // The format and mask of a region of rectangles {left, top, right, bottom}.
    std::uint32_t Mixed(const std::vector<CellRect>& rects, wks2::WKSFORMAT* format = nullptr)
    {
        CellRegion* region = MakeRegion(rects);
        wks2::WKSFORMAT f;
        std::uint32_t mixed = 0xDEAD;
        EXPECT_TRUE(wlGetRegionFormat(w, region, f, mixed));
        FreeRegion(region);
        if (format) *format = f;
        return mixed;
    }
    bool Apply(const std::vector<CellRect>& rects, const wks2::WKSFORMAT& f, std::uint32_t mixed)
    {
        CellRegion* region = MakeRegion(rects);
        const bool ok = wlSetRegionFormat(w, region, f, mixed);
        FreeRegion(region);
        return ok;
    }
};

TEST(CellFormatMerge, MixedPropertiesKeepTheirValuesAndTheTextIsAlwaysTheRequests)
{
    wks2::WKSFORMAT request = Fmt(1, 3, 0x0000FF, 2, 0x1);
    request.text = u"new";
    request.attribute = 7;
    wks2::WKSFORMAT existing = Fmt(4, 5, 0x00FF00, 3, 0x2);
    existing.text = u"old";
    existing.attribute = 9;
    EXPECT_EQ(FormatDifference(request, existing), 0x7Fu);
    EXPECT_EQ(FormatDifference(request, request), 0u);

    const wks2::WKSFORMAT none = MergeFormat(request, 0, existing);
    EXPECT_EQ(none, request);
    const wks2::WKSFORMAT all = MergeFormat(request, 0x7F, existing);
    EXPECT_EQ(all.numberType, 4);
    EXPECT_EQ(all.decimals, 5);
    EXPECT_EQ(all.flags, 0x2);
    EXPECT_EQ(all.alignment, 3);
    EXPECT_EQ(all.background, 0x00FF00u);
    EXPECT_EQ(all.attribute, 9u);
    EXPECT_EQ(all.text.ToUtf8(), "new");
    // the flag bits merge one by one
    EXPECT_EQ(MergeFormat(request, MIXED_THOUSANDS, existing).flags, 0x0);
    EXPECT_EQ(MergeFormat(request, MIXED_FLAG1, existing).flags, 0x3);
}

TEST_F(CellFormat, MixedDetectionComparesCellsRowsColumnsAndTheWorksheet)
{
    Fill();
    // cells differ in background (row 2) and in alignment (row 3)
    ASSERT_TRUE(wks2::wksSetCellFormat(w, 2, 2, Fmt(1, 2, 0x0000FF)));
    ASSERT_TRUE(wks2::wksSetCellFormat(w, 2, 3, Fmt(1, 2, 0x00FF00)));
    ASSERT_TRUE(wks2::wksSetCellFormat(w, 3, 2, Fmt(0, 2, kNoBackground, 1)));
    ASSERT_TRUE(wks2::wksSetCellFormat(w, 3, 3, Fmt(0, 2, kNoBackground, 3)));
    // columns 3 and 4 have formats of their own differing in digits; column 0 in type
    ASSERT_TRUE(wks2::wksSetColumnFormat(w, 3, Fmt(0, 4)));
    ASSERT_TRUE(wks2::wksSetColumnFormat(w, 4, Fmt(0, 5)));
    ASSERT_TRUE(wks2::wksSetColumnFormat(w, 0, Fmt(2, 2)));
    ASSERT_TRUE(wks2::wksSetRowFormat(w, 6, Fmt(0, 2, kNoBackground, 2)));

    struct Case {
        const char* name;
        std::vector<CellRect> rects;
        std::uint32_t mixed;
    } cases[] = {
        {"one cell", {{2, 2, 3, 3}}, 0},
        {"two cells differing in colour only", {{2, 2, 4, 3}}, MIXED_BACKGROUND},
        {"two cells differing in alignment only", {{2, 3, 4, 4}}, MIXED_ALIGNMENT},
        {"a column of cells", {{2, 2, 3, 4}}, MIXED_TYPE | MIXED_BACKGROUND | MIXED_ALIGNMENT},
        // whole columns left of the used ones: the worksheet format, no cell
        {"whole columns 0-1", {{0, -1, 2, 0}}, MIXED_TYPE},
        {"whole column 1", {{1, -1, 2, 0}}, 0},
        // whole columns inside: their column formats, not the cells below them
        {"whole columns 3-4", {{3, -1, 5, 0}}, MIXED_DIGITS},
        {"whole column 3", {{3, -1, 4, 0}}, 0},
        // whole rows: row formats, and the worksheet's for the columns outside the used ones
        {"whole row 6", {{-1, 6, 0, 7}}, MIXED_ALIGNMENT},
        {"the whole worksheet", {{-1, -1, 0, 0}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Mixed(c.rects), c.mixed);
    }
    // the reference: the highest level among the rectangles (cell, row, column, worksheet)
    wks2::WKSFORMAT ref;
    Mixed({{3, -1, 5, 0}}, &ref);
    EXPECT_EQ(ref.decimals, 4);
    Mixed({{-1, 6, 0, 7}}, &ref);
    EXPECT_EQ(ref.alignment, 2);
    Mixed({{-1, 6, 0, 7}, {0, -1, 1, 0}}, &ref);
    EXPECT_EQ(ref.numberType, 2);

    // an empty worksheet: the reference alone, nothing mixed
    HWKS empty = wks2::wksCreateWindow(Wl().engine);
    CellRegion* region = MakeRegion({{0, 0, 5, 5}});
    wks2::WKSFORMAT f;
    std::uint32_t mixed = 1;
    EXPECT_TRUE(wlGetRegionFormat(empty, region, f, mixed));
    EXPECT_EQ(mixed, 0u);
    FreeRegion(region);
    wks2::wksDestroyWindow(empty);
}

TEST_F(CellFormat, ALongCheckWarnsOnceAndKeepsWhatItFound)
{
    for (int r = 0; r < 40; ++r)
        for (int c = 0; c < 30; ++c) ASSERT_TRUE(wks2::wksSetCell(w, r, c, 1.0));
    ASSERT_TRUE(wks2::wksSetCellFormat(w, 0, 1, Fmt(0, 7)));
    ASSERT_TRUE(wks2::wksSetCellFormat(w, 39, 29, Fmt(3, 2)));  // beyond the point where time runs out
    unsigned long long now = 0;
    FormatCheckClock() = [&now] { return now += 400; };
    const std::uint32_t mixed = Mixed({{0, 0, 30, 40}});
    FormatCheckClock() = nullptr;
    EXPECT_EQ(mixed, MIXED_DIGITS);
    ASSERT_EQ(wks_test::Errors().reports.size(), 1u);
    EXPECT_NE(wks_test::Errors().Last().find("too large to check for mixed format"), std::string::npos);
}

TEST_F(CellFormat, ApplyingWithoutAMaskSetsTheWholeFormat)
{
    Fill();
    ASSERT_TRUE(wks2::wksSetCellFormat(w, 2, 2, Fmt(1, 2, 0x0000FF)));
    const wks2::WKSFORMAT request = Fmt(5, 1, 0x00FFFF, 3);
    ASSERT_TRUE(Apply({{2, 2, 4, 4}}, request, 0));
    for (int r = 2; r < 4; ++r)
        for (int c = 2; c < 4; ++c) EXPECT_EQ(CellFmt(r, c), request);
    EXPECT_NE(CellFmt(4, 4), request);
    ASSERT_FALSE(wks_test::Notes().empty());
    EXPECT_EQ(wks_test::Notes().back().code, WLN_FORMATS_SET);
}

TEST_F(CellFormat, AMaskKeepsEachCellsMixedProperties)
{
    Fill();
    ASSERT_TRUE(wks2::wksSetCellFormat(w, 2, 2, Fmt(1, 2, 0x0000FF)));
    ASSERT_TRUE(wks2::wksSetCellFormat(w, 2, 3, Fmt(1, 2, 0x00FF00)));
    wks2::WKSFORMAT f;
    const std::uint32_t mixed = Mixed({{2, 2, 4, 3}}, &f);
    ASSERT_EQ(mixed, MIXED_BACKGROUND);
    f.alignment = 2;  // only the alignment changed
    ASSERT_TRUE(Apply({{2, 2, 4, 3}}, f, mixed));
    EXPECT_EQ(CellFmt(2, 2).background, 0x0000FFu);
    EXPECT_EQ(CellFmt(2, 3).background, 0x00FF00u);
    EXPECT_EQ(CellFmt(2, 2).alignment, 2);
    EXPECT_EQ(CellFmt(2, 3).alignment, 2);
}

TEST_F(CellFormat, WholeRowsColumnsAndTheSheetSetTheirOwnFormats)
{
    Fill();
    // cell (2, 3) takes its format from column 3, cell (3, 2) has its own
    ASSERT_TRUE(wks2::wksSetColumnFormat(w, 3, Fmt(0, 2, 0x0000FF)));
    ASSERT_TRUE(wks2::wksSetCellFormat(w, 3, 2, Fmt(1, 4, 0x00FF00)));
    const wks2::WKSFORMAT request = Fmt(2, 3, kNoBackground, 1);

    // whole rows without a mask: the row format; the column-sourced cell is left to it
    ASSERT_TRUE(Apply({{-1, 2, 0, 3}}, request, 0));
    wks2::WKSFORMAT row;
    ASSERT_TRUE(wks2::wksGetRowFormat(w, 2, row));
    EXPECT_EQ(row, request);
    EXPECT_EQ(wks2::wksGetCellFormatSource(w, 2, 3), wks2::WKS_FORMAT_FROM_ROW);
    EXPECT_EQ(CellFmt(2, 3), request);

    // whole rows with a mask: a column-sourced cell gets the merge as its own format
    ASSERT_TRUE(wks2::wksSetColumnFormat(w, 4, Fmt(0, 2, 0xFF0000)));
    ASSERT_TRUE(Apply({{-1, 4, 0, 5}}, request, MIXED_BACKGROUND));
    EXPECT_EQ(wks2::wksGetCellFormatSource(w, 4, 4), wks2::WKS_FORMAT_FROM_CELL);
    EXPECT_EQ(CellFmt(4, 4).background, 0xFF0000u);
    EXPECT_EQ(CellFmt(4, 4).numberType, 2);

    // whole columns: cells with their own format get the request, the column its format
    ASSERT_TRUE(Apply({{2, -1, 3, 0}}, request, 0));
    EXPECT_EQ(CellFmt(3, 2), request);
    wks2::WKSFORMAT column;
    ASSERT_TRUE(wks2::wksGetColumnFormat(w, 2, column));
    EXPECT_EQ(column, request);

    // the whole sheet: the worksheet format and every used column
    const wks2::WKSFORMAT sheet = Fmt(3, 0);
    ASSERT_TRUE(Apply({{-1, -1, 0, 0}}, sheet, 0));
    wks2::WKSFORMAT f;
    ASSERT_TRUE(wks2::wksGetWorksheetFormat(w, f));
    EXPECT_EQ(f, sheet);
    ASSERT_TRUE(wks2::wksGetColumnFormat(w, 4, column));
    EXPECT_EQ(column, sheet);
    EXPECT_EQ(CellFmt(9, 9), sheet);
}


TEST_F(CellFormat, CancellingKeepsTheCellsWrittenSoFar)
{
    wks_test::CancellingProgress progress(5);
    shr::IProgress* saved = Wl().progress;
    Wl().progress = &progress;
    CSafeWksLibProgress::LastReported() = 0;
    const wks2::WKSFORMAT request = Fmt(1, 6);
    const bool ok = Apply({{0, 0, 10, 10}}, request, 0);
    Wl().progress = saved;
    EXPECT_FALSE(ok);
    EXPECT_EQ(CellFmt(0, 0), request);  // column by column, the first cells are written
    EXPECT_NE(CellFmt(9, 9), request);
}

TEST_F(CellFormat, RangeOperationsWorkOnOneRectangle)
{
    Fill();
    const wks2::WKSFORMAT request = Fmt(1, 0);
    ASSERT_TRUE(wlSetRangeFormat(w, 2, 2, 3, 3, request, 0));
    wks2::WKSFORMAT f;
    std::uint32_t mixed = 1;
    ASSERT_TRUE(wlGetRangeFormat(w, 2, 2, 3, 3, f, mixed));
    EXPECT_EQ(f, request);
    EXPECT_EQ(mixed, 0u);
    ASSERT_TRUE(wlGetRangeFormat(w, 2, 2, 4, 4, f, mixed));
    EXPECT_EQ(mixed, MIXED_TYPE | MIXED_DIGITS);
}

TEST_F(CellFormat, TheSampleHoldsTheActiveCellsValueAndFormat)
{
    ASSERT_TRUE(wks2::wksSetCell(w, 1, 1, 1234.5));
    ASSERT_TRUE(wks2::wksSetCellFormat(w, 1, 1, Fmt(1, 1, 0x00FF00)));
    ASSERT_TRUE(wks2::wksSetActiveCell(w, 1, 1));
    HWKS sample = CreateFormatSample(w);
    ASSERT_NE(sample, nullptr);
    double v = 0;
    EXPECT_EQ(wks2::wksGetCell(sample, 0, 0, &v, 8), wks2::WKS_CELL_NUMBER);
    EXPECT_EQ(v, 1234.5);
    wks2::WKSFORMAT a, b;
    ASSERT_TRUE(wks2::wksGetCellFormat(sample, 0, 0, a));
    ASSERT_TRUE(wks2::wksGetCellFormat(sample, 0, 1, b));
    EXPECT_EQ(a, Fmt(1, 1, 0x00FF00));
    EXPECT_EQ(b, a);
    wks2::wksDestroyWindow(sample);
}

}  // namespace
