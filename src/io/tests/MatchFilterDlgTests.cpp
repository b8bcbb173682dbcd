// "Select Format" on the offscreen platform.
#include "io/MatchFilterDlg.h"

#include <gtest/gtest.h>

namespace {

// The text serves as both name and description, so the expected rows in the tests don't depend on
// which of the two the dialog shows.
vtio::CFilterInfo Filter(const char16_t* name, std::vector<shr::GString> extensions)
{
    vtio::CFilterInfo f;
    f.name = f.description = name;
    f.extensions = std::move(extensions);
    return f;
}

// Pairs each row's text with its item data, which is a position in the full filter list and not
// the row number. The inner cast keeps the value signed before it narrows to int.
std::vector<std::pair<CString, int>> Rows(CMatchFilterDlg& dlg)
{
    std::vector<std::pair<CString, int>> rows;
    for (int i = 0; i < dlg.m_FormatList.GetCount(); ++i) {
        CString text;
        dlg.m_FormatList.GetText(i, text);
        rows.emplace_back(text, static_cast<int>(static_cast<INT_PTR>(dlg.m_FormatList.GetItemData(i))));
    }
    return rows;
}

}  // namespace

TEST(MatchFilterDlg, RowsAreSortedAndCarryTheFullListIndex)
{
    vtio::IoFilterList all;
    all.push_back(Filter(u"Zeta", {}));
    all.push_back(Filter(u"Beta", {u"b", u"bb"}));
    all.push_back(Filter(u"Alpha", {u"a"}));
    vtio::IoFilterList matching;
    // The matching list holds copies, so the dialog can't tie a row to the full list by the
    // address of its entry.
    matching.push_back(all[1]);
    matching.push_back(all[2]);

    CMatchFilterDlg dlg;
    dlg.m_strFileName = u"data.x";
    dlg.m_pAllFilters = &all;
    dlg.m_pMatchingFilters = &matching;
    ASSERT_TRUE(dlg.Create(nullptr));
    EXPECT_EQ(Rows(dlg), (std::vector<std::pair<CString, int>>{{u"Alpha (a)", 2}, {u"Beta (b, bb)", 1}}));
    EXPECT_EQ(dlg.m_FormatList.GetCurSel(), 0);
    // Carries the selection into m_nFilter. Row 0 is Alpha, whose item data is 2, so 2 is expected
    // and not 0.
    dlg.UpdateData(TRUE);
    EXPECT_EQ(dlg.m_nFilter, 2);

    // Every format: a row without extensions shows the description alone.
    dlg.m_bShowAll = TRUE;
    dlg.FillFormatList();
    EXPECT_EQ(Rows(dlg), (std::vector<std::pair<CString, int>>{{u"Alpha (a)", 2}, {u"Beta (b, bb)", 1}, {u"Zeta", 0}}));

    // A matching filter that the full list lacks gives no index.
    matching.push_back(Filter(u"Omega", {}));
    // The argument is a position in the matching list: 2 is Omega, added behind Beta and Alpha.
    EXPECT_EQ(dlg.FindInAllFilters(2), -1);
}

TEST(MatchFilterDlg, NoMatchingListShowsAllAndUntickingLeavesNoChoice)
{
    vtio::IoFilterList all;
    all.push_back(Filter(u"Beta", {}));
    all.push_back(Filter(u"Alpha", {}));
    CMatchFilterDlg dlg;
    // m_pMatchingFilters stays unset here, and Create then turns m_bShowAll on by itself.
    dlg.m_pAllFilters = &all;
    ASSERT_TRUE(dlg.Create(nullptr));
    EXPECT_TRUE(dlg.m_bShowAll);
    EXPECT_EQ(Rows(dlg).size(), 2u);
    dlg.m_bShowAll = FALSE;
    dlg.FillFormatList();
    EXPECT_EQ(dlg.m_FormatList.GetCount(), 0);
    dlg.UpdateData(TRUE);
    EXPECT_EQ(dlg.m_nFilter, -1);
}
