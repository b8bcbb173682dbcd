// Workbook cells that readers get wrong: a far last cell, what formulas
// computed; checked against what xlrd and openpyxl read.
#include "FileTestSupport.h"

#include "../src/Internal.h"

#include <sheetlib2/Wks.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>

using namespace wks2;

namespace {

struct WorkbookCells : EngineFileTest {
    // The workbooks of make_edge_books.py and what python's readers saw in them.
    QJsonObject MakeBooks()
    {
        const std::string command =
            "/usr/bin/python3 '" SHEETLIB2_TEST_DATA "/make_edge_books.py' '" + dir.path().toStdString() + "'";
        if (std::system(command.c_str()) != 0) return {};
        QFile file(dir.path() + "/expected.json");
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    std::string Text(int r, int c) const
    {
        shr::GString text;
        wksGetCell(w, r, c, text);
        return text.ToUtf8();
    }
    // Every cell holding a value, in the order the walk finds them.
    std::vector<std::pair<int, int>> Walk() const
    {
        std::vector<std::pair<int, int>> cells;
        int r = 0, c = 0;
        while (wksGetNextCell(w, r, c)) {
            cells.emplace_back(r, c);
            if (++c == WKS_MAX_COLUMNS) {
                c = 0;
                ++r;
            }
        }
        return cells;
    }
};

TEST_F(WorkbookCells, TheWalkFindsOnlyTheCellsHeld)
{
    ASSERT_FALSE(MakeBooks().isEmpty()) << "python3 with xlwt, xlrd and openpyxl is needed";
    ASSERT_TRUE(Load(Path("lastcell.xlsx"), 18));
    int r1, c1, r2, c2;
    ASSERT_TRUE(wksGetUsedLimits(w, r1, c1, r2, c2));
    EXPECT_EQ(r2, WKS_MAX_ROWS - 1);
    EXPECT_EQ(c2, WKS_MAX_COLUMNS - 1);
    EXPECT_EQ(Walk(), (std::vector<std::pair<int, int>>{{WKS_MAX_ROWS - 1, WKS_MAX_COLUMNS - 1}}));

    // row by row, a cell at the start place itself included; a cleared cell is none
    wksSetCell(w, 0, 3, 1.0);
    wksSetCell(w, 2, 0, shr::GString(u"a"));
    wksSetCell(w, 2, 7, 2.0);
    wksSetCell(w, 5, 1, 3.0);
    wksClearCell(w, 5, 1);
    EXPECT_EQ(Walk(), (std::vector<std::pair<int, int>>{{0, 3}, {2, 0}, {2, 7}, {WKS_MAX_ROWS - 1, WKS_MAX_COLUMNS - 1}}));
    int r = 2, c = 1;
    ASSERT_TRUE(wksGetNextCell(w, r, c));
    EXPECT_EQ(std::make_pair(r, c), std::make_pair(2, 7));
    r = -1;
    EXPECT_FALSE(wksGetNextCell(w, r, c));
    EXPECT_EQ(wksGetError(w), WKS_ERR_ARGUMENT);
}

// xlwt writes the formulas; their results go into its records as a
// spreadsheet program stores them (a long text over a CONTINUE record too).
TEST_F(WorkbookCells, XlsFormulasComeInWithTheirResults)
{
    const QJsonObject expected = MakeBooks();
    ASSERT_FALSE(expected.isEmpty()) << "python3 with xlwt, xlrd and openpyxl is needed";
    ASSERT_TRUE(Load(Path("formulas.xls"), 5));
    for (const auto& value : expected["formulas"].toArray()) {
        const QJsonArray cell = value.toArray();
        const int r = cell[0].toInt(), c = cell[1].toInt(), kind = cell[2].toInt();
        if (r == 0) continue;  // the boolean and error cells
        SCOPED_TRACE(std::to_string(r) + "," + std::to_string(c));
        switch (kind) {
        case 1: {
            ASSERT_EQ(wksGetCellType(w, r, c), WKS_CELL_NUMBER);
            double v = 0;
            wksGetCell(w, r, c, &v, 8);
            EXPECT_EQ(v, cell[3].toDouble());
            break;
        }
        case 3:  // booleans as the XLSX reader gives them
            EXPECT_EQ(wksGetCellType(w, r, c), WKS_CELL_TEXT);
            EXPECT_EQ(Text(r, c), cell[3].toBool() ? "TRUE" : "FALSE");
            break;
        default:  // texts, and errors as their text
            EXPECT_EQ(wksGetCellType(w, r, c), WKS_CELL_TEXT);
            EXPECT_EQ(Text(r, c), cell[3].toString().toStdString());
        }
    }
    EXPECT_EQ(wksGetCellType(w, 1, 5), WKS_CELL_EMPTY);
}

}  // namespace
