#include "io/ExportFormats.h"

#include <gtest/gtest.h>

TEST(ExportFormats, RowsAreSortedOrdinallyWithTheLasRow)
{
    const auto rows = BuildExportFormatList(u"Zeta (*.z)|*.z|alpha (*.al)|*.al|Alpha (*.a)|*.a|");
    ASSERT_EQ(rows.size(), 4u);
    // Upper case before lower case; the LAS row's index is the exchange list's length.
    EXPECT_EQ(rows[0].description, CString(u"Alpha (*.a)"));
    EXPECT_EQ(rows[0].index, 2);
    EXPECT_EQ(rows[1].description, CString(kLasFormatDescription));
    EXPECT_EQ(rows[1].index, 3);
    EXPECT_EQ(rows[2].description, CString(u"Zeta (*.z)"));
    EXPECT_EQ(rows[2].index, 0);
    EXPECT_EQ(rows[3].description, CString(u"alpha (*.al)"));
    EXPECT_EQ(JoinExportFormatList(rows),
              CString(u"Alpha (*.a)|*.a|LAS Log ASCII Standard (*.las)|*.las|Zeta (*.z)|*.z|alpha (*.al)|*.al||"));
    // The list stops at the first empty description or pattern.
    const auto cut = BuildExportFormatList(u"A|*.a||*.b|C|*.c|");
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[1].index, 1);  // the LAS row after the one exchange filter
    EXPECT_EQ(BuildExportFormatList(CString()).size(), 1u);
}

TEST(ExportFormats, CustomFilterIds)
{
    CString id;
    ASSERT_TRUE(CustomFilterIdFor(u"/data/well.txt", id));
    EXPECT_EQ(id, CString(u"plotix-txt"));
    EXPECT_TRUE(IsCustomFilterId(id));
    EXPECT_FALSE(IsCustomFilterId(u"Plotix-las"));
    EXPECT_FALSE(IsCustomFilterId(u"tif"));
    id = u"kept";
    EXPECT_FALSE(CustomFilterIdFor(u"/data/well", id));
    EXPECT_FALSE(CustomFilterIdFor(u"/data/well.", id));
    EXPECT_EQ(id, CString(u"kept"));
}
