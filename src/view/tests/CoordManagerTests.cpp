/*
 * Checks a docked pane that lists the vertices of the one selected object in a grid and has a box
 * for the display units. A test builds its own CoordWorld, selects polylines, sets the calibration
 * where it matters and calls Refresh, which brings the pane in line with the document. A typed
 * cell changes the object's world point, the logical point follows through the document's matrix,
 * and one undo step covers both.
 */
#include "ViewTestSupport.h"

#include "calib/CalibrationObject.h"
#include "doc/Units.h"
#include "doc/undo/Undo.h"
#include "objects/GraphicsPX.h"
#include "view/DocCoordManager.h"

#include <vtrender/Image.h>

#include <crskernel/Projection.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/Presenter.h>

#include <QApplication>
#include <QLineEdit>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

// A project in a plot view with the Coordinate Manager docked in a frame.
struct CoordWorld : ViewWorld {
    CoordWorld()
    {
        frame->ShowWindow(SW_SHOW);
        pane = std::make_unique<plotix_test::OnStack<CDocCoordManager>>();
        EXPECT_TRUE(pane->Create(u"Coordinate Manager", frame.get(), RECT{0, 0, 300, 175}, TRUE, 601, 0x50001408));
        pane->ShowControlBar(TRUE, FALSE, TRUE);
        doc->SetUndoLevels(10);
        doc->EnableUndo();
        plotix_err::SetMessagePresenter(&boxes);
        plotix_err::CErrorReporter::Instance().AllowRepeatedMessages();
    }
    ~CoordWorld()
    {
        // The presenter is a member, so its address must be withdrawn before the members are
        // destroyed. The pane's window also goes here, while the frame in the base class still
        // exists.
        plotix_err::SetMessagePresenter(nullptr);
        pane->DestroyWindow();
    }
    // The world points are written by hand, without the document's matrix, so that a mix-up of the
    // two sets shows: logical x 15000 must be listed as 1500.
    CDrawPolyline* Selected(std::vector<DPoint2> pts)
    {
        CDrawPolyline* line = Line(std::move(pts), true);
        // world points a tenth of the logical ones
        for (int i = 0; i < line->GetPointCount(); ++i)
            line->GetRealPoints()[i] = DPoint2(line->GetLogicalPoints()[i].x / 10, line->GetLogicalPoints()[i].y / 10);
        return line;
    }
    void Refresh() { doc->UpdateAllViews(nullptr, 0, nullptr); }
    plotix::PltGridCtrl& Grid() { return pane->GetGrid(); }
    CString Cell(int row, int column) { return Grid().GetItemText(row, column); }
    void Type(int row, int column, const QString& text) { TypeIntoCell(Grid(), row, column, text); }

    std::unique_ptr<plotix_test::OnStack<CDocCoordManager>> pane;
    plotix_test::RecordingPresenter boxes;
};

// Row 0 is the header and counts as a row, so three vertices make 4 rows. Column 0 holds the
// vertex number, 1 the X and 2 the Y: cell (2, 1) is 15000 / 10 = 1500 and cell (3, 2) is 20500 /
// 10 = 2050.
TEST(CoordManager, ListsTheVerticesOfTheOneSelectedObjectOnly)
{
    CoordWorld w;
    EXPECT_EQ(w.Grid().GetRowCount(), 1);
    EXPECT_EQ(w.Cell(0, 1), CString(u"X"));
    EXPECT_EQ(w.Cell(0, 2), CString(u"Y"));
    EXPECT_EQ(w.Grid().GetItemFontWeight(0, 1), 700);
    EXPECT_EQ(w.Grid().GetColumnWidth(2), 85);

    CDrawPolyline* line = w.Selected({{10000, 20000}, {15000, 25000}, {20000, 20500}});
    w.Refresh();
    ASSERT_EQ(w.Grid().GetRowCount(), 4);
    EXPECT_EQ(w.pane->GetListedObject(), line);
    const int decimals = w.doc->GetDecimals();
    EXPECT_EQ(w.Cell(1, 0), CString(u"1"));
    EXPECT_EQ(w.Cell(3, 0), CString(u"3"));
    EXPECT_EQ(w.Cell(2, 1), FormatFixed(decimals, 1500.0));
    EXPECT_EQ(w.Cell(3, 2), FormatFixed(decimals, 2050.0));

    // two selected objects, or none: the header alone
    w.Selected({{1000, 1000}, {2000, 2000}});
    w.Refresh();
    EXPECT_EQ(w.Grid().GetRowCount(), 1);
    EXPECT_EQ(w.pane->GetListedObject(), nullptr);
    w.doc->m_DispList.DeselectAll();
    w.Refresh();
    EXPECT_EQ(w.Grid().GetRowCount(), 1);
}

TEST(CoordManager, TypingANumberMovesOneVertexWithOneUndoStep)
{
    CoordWorld w;
    CDrawPolyline* line = w.Selected({{10000, 20000}, {15000, 25000}, {20000, 20500}});
    w.Refresh();
    const std::vector<DPoint2> worldBefore(line->GetRealPoints(), line->GetRealPoints() + 3);
    const std::vector<DPoint2> logicalBefore(line->GetLogicalPoints(), line->GetLogicalPoints() + 3);
    const int stepsBefore = static_cast<int>(w.doc->GetUndoList().GetCount());

    w.Type(1, 2, "2100.5");
    EXPECT_DOUBLE_EQ(line->GetRealPoints()[0].y, 2100.5);
    EXPECT_DOUBLE_EQ(line->GetRealPoints()[0].x, worldBefore[0].x);
    // The expected logical y comes from the new world point (old x, 2100.5), transformed in place
    // by the document's matrix, and not from the factor of ten that Selected used.
    DPoint2 expected(worldBefore[0].x, 2100.5);
    w.doc->GetWorldToLogicalMatrix().Transform(&expected, &expected, 1);
    EXPECT_DOUBLE_EQ(line->GetLogicalPoints()[0].y, expected.y);
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(line->GetRealPoints()[i], worldBefore[static_cast<std::size_t>(i)]);
        EXPECT_EQ(line->GetLogicalPoints()[i], logicalBefore[static_cast<std::size_t>(i)]);
    }
    ASSERT_EQ(static_cast<int>(w.doc->GetUndoList().GetCount()), stepsBefore + 1);
    EXPECT_EQ(w.doc->GetUndoList().GetHead()->GetCode(), 7361);
    // the grid lists the moved vertex again
    EXPECT_EQ(w.Cell(1, 2), FormatFixed(w.doc->GetDecimals(), 2100.5));

    w.doc->RevertLastUndo(w.view.get());
    EXPECT_EQ(line->GetRealPoints()[0], worldBefore[0]);
    EXPECT_EQ(line->GetLogicalPoints()[0], logicalBefore[0]);
}

// The typed number is where the vertex is listed afterwards, whatever the
// calibration's and the display's units.
TEST(CoordManager, ATypedNumberIsListedAsTyped)
{
    struct Case {
        const char* what;
        int coordSys;    // 0 none, else a projected (local) system
        int calibUnits;  // the calibration's
        int docUnits;    // shown in the box
        double world;    // the vertex's x after typing 100
    };
    // With no system the number is taken in the display unit and stored in the calibration's: 100
    // metres (unit 8) with a calibration in feet (unit 3) become 328.084. With a projected system
    // the world point takes the number as typed, even in the second case, where the two units
    // differ.
    const Case cases[] = {
        {"no system, calibration in feet", 0, 3, 8, 100 * 3.28084},
        {"projected, metres shown as feet", 1, 8, 3, 100},
        {"projected, both metres", 1, 8, 8, 100},
    };
    for (const Case& c : cases) {
        CoordWorld w;
        CCalibrationObject& calib = w.doc->GetTabCalib();
        calib.SetCalibUnits(c.calibUnits);
        if (c.coordSys) {
            calib.m_UseCoordSys = 1;
            calib.m_CoordSysActive = 1;
            // Left at method 1, the system would be unprojected Lat/Long, and the pane would force
            // unit 6 over the case's docUnits at the next Refresh.
            calib.GetProjCalib().SetProjectionMethod(gcs::PROJ_METHOD_LOCAL);
        }
        calib.GetProjCalib().SetDocUnits(c.docUnits);
        CDrawPolyline* line = w.Selected({{10000, 20000}, {15000, 25000}});
        w.Refresh();
        w.Type(1, 1, "100");
        EXPECT_NEAR(line->GetRealPoints()[0].x, c.world, 1e-6) << c.what;
        EXPECT_EQ(w.Cell(1, 1), FormatFixed(w.doc->GetDecimals(), 100.0)) << c.what;
    }
}

// A refusal puts back the listed text and leaves the world point alone. 12abc shows that a leading
// number is not enough, while inf, -inf and nan are texts that common number parsers accept, so
// they call for a check for finite values.
TEST(CoordManager, TextThatIsNotAFiniteNumberIsRefused)
{
    CoordWorld w;
    CDrawPolyline* line = w.Selected({{10000, 20000}, {15000, 25000}});
    w.Refresh();
    const CString before = w.Cell(1, 1);
    const DPoint2 world = line->GetRealPoints()[0];
    const int stepsBefore = static_cast<int>(w.doc->GetUndoList().GetCount());
    for (const char* text : {"abc", "12abc", "inf", "nan", "-inf", ""}) {
        w.Type(1, 1, text);
        EXPECT_EQ(w.Cell(1, 1), before) << text;
        EXPECT_EQ(line->GetRealPoints()[0], world) << text;
    }
    EXPECT_EQ(static_cast<int>(w.doc->GetUndoList().GetCount()), stepsBefore);
    // row numbers and the header are not edited
    EXPECT_FALSE(w.Grid().EditCell(1, 0));
    EXPECT_FALSE(w.Grid().EditCell(0, 1));
}

// The units are set to 8 first, so the 6 found after Refresh must have been written by the update.
// The box's index equals the unit code: 6 for Lat/Long, 8 for metres.
TEST(CoordManager, UnprojectedLatLongForcesItsUnitsAndRefusesOthers)
{
    CoordWorld w;
    CCalibrationObject& calib = w.doc->GetTabCalib();
    calib.m_UseCoordSys = 1;
    calib.m_CoordSysActive = 1;
    calib.GetProjCalib().SetDocUnits(8);
    ASSERT_EQ(calib.GetProjCalib().GetProjectionMethod(), 1);
    w.Selected({{10000, 20000}, {15000, 25000}});
    w.Refresh();
    EXPECT_EQ(calib.GetProjCalib().GetDocUnits(), 6);
    CComboBox& box = w.pane->GetUnitsBox();
    ASSERT_EQ(box.GetCount(), 15);
    EXPECT_EQ(box.GetCurSel(), 6);
    CString text;
    box.GetLBText(6, text);
    EXPECT_EQ(text, CString(u"Lat/Long (dec. deg.)"));

    // the user picks Meters: MSG_LATLONG_DISPLAY_REQUIRED and back to Lat/Long
    box.SetCurSel(8);
    // SetCurSel does not notify the parent, so the message of a user's choice is sent by hand:
    // control id in the low word, CBN_SELCHANGE in the high word, the box's handle in lParam.
    w.pane->SendMessage(WM_COMMAND, MAKELONG(CDocCoordManager::kUnitsBoxId, CBN_SELCHANGE),
                        reinterpret_cast<LPARAM>(box.GetSafeHwnd()));
    ASSERT_EQ(w.boxes.texts.size(), 1u);
    EXPECT_EQ(w.boxes.texts[0], CString(u"Display coordinates must be set to Lat/Long for Unprojected Lat/Long."));
    EXPECT_EQ(box.GetCurSel(), 6);
    EXPECT_EQ(calib.GetProjCalib().GetDocUnits(), 6);
}

// With a projection any unit may be chosen: it is stored and the vertices
// are listed again.
TEST(CoordManager, ChoosingUnitsOfAProjectedSystemStoresThem)
{
    CoordWorld w;
    CCalibrationObject& calib = w.doc->GetTabCalib();
    calib.m_UseCoordSys = 1;
    calib.m_CoordSysActive = 1;
    calib.GetProjCalib().SetProjectionMethod(gcs::PROJ_METHOD_LOCAL);
    calib.GetProjCalib().SetDocUnits(8);
    CDrawPolyline* line = w.Selected({{10000, 20000}, {15000, 25000}});
    w.Refresh();
    CComboBox& box = w.pane->GetUnitsBox();
    EXPECT_EQ(box.GetCurSel(), 8);
    box.SetCurSel(3);
    w.pane->SendMessage(WM_COMMAND, MAKELONG(CDocCoordManager::kUnitsBoxId, CBN_SELCHANGE),
                        reinterpret_cast<LPARAM>(box.GetSafeHwnd()));
    EXPECT_TRUE(w.boxes.texts.empty());
    EXPECT_EQ(calib.GetProjCalib().GetDocUnits(), 3);
    EXPECT_EQ(box.GetCurSel(), 3);
    EXPECT_NE(w.doc->GetAreaUnits(), 0);
    EXPECT_EQ(w.pane->GetListedObject(), line);
    EXPECT_EQ(w.Grid().GetRowCount(), 3);
}

// The vertex of the focused row is drawn as a green square handle.
TEST(CoordManager, FocusedRowHighlightsItsVertex)
{
    CoordWorld w;
    CDrawPolyline* line = w.Selected({{10, 10}, {50, 40}, {20, 50}});
    w.Refresh();
    line->m_pDisplayList->m_szHandle = CSize(3, 3);
    auto drawn = [&w] {
        vtd::Image image(64, 64);
        image.GetQImage().fill(Qt::white);
        GraphicsPX g(image, nullptr);
        w.pane->DrawFocusVertex(g);
        return image.GetQImage();
    };
    EXPECT_EQ(drawn().pixelColor(50, 40), QColor(Qt::white));  // no focused row
    // Row 2 is vertex 1, at logical (50, 40). Its world point is (5, 4), so a green pixel at (50,
    // 40) also shows that the handle is placed by the logical points.
    w.Grid().SetFocusCell(2, 1);
    const QImage focused = drawn();
    EXPECT_EQ(focused.pixelColor(50, 40), QColor(0, 255, 0));
    EXPECT_EQ(focused.pixelColor(10, 10), QColor(Qt::white));
    // the list forgets the object with the selection
    w.doc->m_DispList.DeselectAll();
    // The focus was on row 2 until now; without a listed object nothing may be drawn, whatever row
    // the grid had in focus.
    w.Refresh();
    EXPECT_EQ(drawn().pixelColor(50, 40), QColor(Qt::white));
}

// Delete and Ctrl go to the pane before the frame's accelerators; right
// clicks on the grid are swallowed.
TEST(CoordManager, KeysAndRightClicksBeforeTheFrame)
{
    CoordWorld w;
    struct Case {
        HWND target;
        UINT message;
        WPARAM key;
        BOOL taken;
    };
    const HWND grid = mfcwnd::HandleOf(w.Grid().GetTableView()->viewport());
    const HWND box = w.pane->GetUnitsBox().GetSafeHwnd();
    // Right clicks are taken when aimed at the grid, but the same click on the box is passed on.
    // Delete is 0x2E and Ctrl 0x11; the letter A (0x41) and a left click are passed on too.
    const Case cases[] = {
        {grid, WM_RBUTTONDOWN, 0, TRUE}, {grid, WM_RBUTTONUP, 0, TRUE},   {box, WM_RBUTTONDOWN, 0, FALSE},
        {grid, WM_KEYDOWN, 0x2E, TRUE},  {box, WM_KEYDOWN, 0x11, TRUE},   {grid, WM_KEYDOWN, 0x41, FALSE},
        {grid, WM_LBUTTONDOWN, 0, FALSE},
    };
    for (const Case& c : cases) {
        MSG msg{};
        msg.hwnd = c.target;
        msg.message = c.message;
        msg.wParam = c.key;
        EXPECT_EQ(w.pane->PreTranslateMessage(&msg), c.taken) << c.message << " " << c.key;
    }
}

// The box shows only with a coordinate system and room for twice its height.
TEST(CoordManager, UnitsBoxNeedsACoordinateSystemAndRoom)
{
    CoordWorld w;
    CCalibrationObject& calib = w.doc->GetTabCalib();
    calib.m_UseCoordSys = 0;
    // High enough for the box, as the same size shows it below once m_UseCoordSys is 1. So only
    // the missing system can hide it here.
    w.pane->MoveWindow(0, 0, 300, 200);
    w.Refresh();
    EXPECT_FALSE(w.pane->GetUnitsBox().IsWindowVisible());
    EXPECT_FALSE(w.pane->GetUnitsLabel().IsWindowVisible());
    CRect usable, grid;
    w.pane->GetUsableClientRect(usable);
    w.Grid().GetWindowRect(&grid);
    EXPECT_EQ(grid.Height(), usable.Height());

    calib.m_UseCoordSys = 1;
    w.Refresh();
    EXPECT_TRUE(w.pane->GetUnitsBox().IsWindowVisible());
    EXPECT_TRUE(w.pane->GetUnitsLabel().IsWindowVisible());

    // An index of -1 asks for the height of the box's closed field, not of a list entry.
    const int boxHeight = w.pane->GetUnitsBox().GetItemHeight(-1);
    ASSERT_GT(boxHeight, 0);
    struct Case {
        int usableHeight;
        bool shown;
    };
    // The limit itself still counts as room: with a box height of 20, usable heights of 40 and 41
    // show the box and 39 hides it.
    for (const Case c : {Case{2 * boxHeight, true}, Case{2 * boxHeight + 1, true}, Case{2 * boxHeight - 1, false}}) {
        // The window is 2 higher than the usable area it is to have, so a usable height of 40
        // needs a window of 42.
        w.pane->MoveWindow(0, 0, 300, c.usableHeight + 2);
        // Pending resize events are delivered before Refresh, so the layout is made for the new
        // size.
        QApplication::processEvents();
        w.Refresh();
        EXPECT_EQ(w.pane->GetUnitsBox().IsWindowVisible() != FALSE, c.shown) << c.usableHeight;
    }
}

}  // namespace
