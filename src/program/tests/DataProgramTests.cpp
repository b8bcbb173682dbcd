// Data attributes in the running program: the Data Manager docked in the
// main window follows a project with a few objects, Assign Elevations from
// the Map menu numbers the polylines a drag crosses, and Project Settings
// shows its seven pages; Grid Data grids through the contouring server.
#include "MenuDriving.h"
#include "ProgramTestSupport.h"
#include "app/PlotixApp.h"
#include "doc/DocDialogs.h"
#include "doc/PlotixDoc.h"
#include "doc/undo/Undo.h"
#include "objects/DrawPolygon.h"
#include "objects/DrawPolyline.h"
#include "objects/DrawText.h"
#include "view/MainFrm.h"
#include "view/PlotixStatusBar.h"
#include "view/PlotixView.h"
#include "view/PlxDocDataView.h"
#include "view/PropertyInspectorPane.h"
#include "view/ViewCommands.h"

#include <mfcwnd/CWnd.h>
#include <plotix_err/Presenter.h>
#include <plotix_test/ModalAnswer.h>

#include <gtest/gtest.h>

#include <gdal.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <set>

#include <stdlib.h>

namespace {

using plotix_test::RecordingPresenter;
using program_test::SendMouse;

class RunningProgram : public program_test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        if (HasFatalFailure()) return;
        frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
        ASSERT_NE(frame, nullptr);
        view->ZoomFullExtents();
    }
    CDrawPolyline* Line(const char16_t* id, std::vector<DPoint2> pts)
    {
        auto* line = CDrawPolyline::CDrawPolylineFromArrays(pts.data(), pts.data(), static_cast<int>(pts.size()),
                                                            CLineAttr(), static_cast<BYTE>(doc->GetCurrentLayerId()));
        line->SetAttributeCount(doc->GetFieldCount(), nullptr);
        line->SetAttribute(0, id);
        doc->m_DispList.AddObjectToLayer(line);
        return line;
    }
    // A point of the page in logical units, by its fractions across and down.
    CPoint PagePoint(double across, double down)
    {
        CRect page = doc->GetPageRect();
        page.NormalizeRect();
        return CPoint(page.left + static_cast<int>(page.Width() * across),
                      page.top + static_cast<int>(page.Height() * down));
    }
    void Command(UINT id) { frame->SendMessage(WM_COMMAND, id, 0); }
    // A drag of the mouse on the view between two logical points.
    void DragOnView(CPoint fromLogical, CPoint toLogical)
    {
        QWidget* w = view->GetWidget();
        const auto client = [&](CPoint p) {
            view->LogicalToClient(&p, 1);
            return QPoint(p.x, p.y);
        };
        const QPoint from = client(fromLogical), to = client(toLogical);
        SendMouse(w, QEvent::MouseButtonPress, from);
        SendMouse(w, QEvent::MouseMove, (from + to) / 2);
        SendMouse(w, QEvent::MouseMove, to);
        SendMouse(w, QEvent::MouseButtonRelease, to);
    }

    CMainFrame* frame = nullptr;
};

TEST_F(RunningProgram, TheDockedDataManagerFollowsTheProject)
{
    CPlxDocDataView& pane = frame->GetDataPane();
    ASSERT_TRUE(pane.GetSafeHwnd());
    CDrawPolyline* a = Line(u"A", {PagePoint(0.1, 0.1), PagePoint(0.2, 0.2)});
    Line(u"B", {PagePoint(0.3, 0.1), PagePoint(0.4, 0.2)});
    CDrawPolyline* c = Line(u"C", {PagePoint(0.5, 0.1), PagePoint(0.6, 0.2)});
    const CPoint at = PagePoint(0.5, 0.5);
    auto* text = new CDrawText(DPoint2(at.x, at.y), DPoint2(at.x, at.y), doc->GetDefaultTextAttr(), 0.0,
                               static_cast<BYTE>(doc->GetCurrentLayerId()), u"Note", 1.0);
    text->SetAttributeCount(doc->GetFieldCount(), nullptr);
    doc->m_DispList.AddObjectToLayer(text);
    doc->UpdateAllViews(nullptr, 0, nullptr);

    // top-most first: the text, C, B, A
    ASSERT_EQ(pane.GetGrid().GetRowCount(), 5);
    EXPECT_EQ(pane.GetRowObject(1), text);
    EXPECT_EQ(pane.GetCell(2, 2).strText, CString(u"C"));
    EXPECT_EQ(pane.GetCell(3, 2).strText, CString(u"B"));
    EXPECT_EQ(pane.GetCell(4, 2).strText, CString(u"A"));
    // the text's data cells are empty and refuse edits; it has no length or area
    EXPECT_TRUE(pane.GetCell(1, 2).strText.IsEmpty());
    EXPECT_FALSE(pane.CanEditCell(1, 2));
    const int columns = pane.GetGrid().GetColumnCount();
    EXPECT_EQ(pane.GetCell(1, columns - 3).strText, CString(u"NC"));  // Length
    EXPECT_EQ(pane.GetCell(1, columns - 2).strText, CString(u"NC"));  // Area

    // a click on A's type icon hides it in one step
    CRect cell;
    ASSERT_TRUE(pane.GetGrid().GetCellRect(4, 1, &cell));
    pane.OnTypeIconClick(4, CPoint(cell.left + 4, cell.top + 2));
    EXPECT_FALSE(a->IsVisible());
    EXPECT_EQ(doc->GetUndoList().GetHead()->GetCode(), UNDO_VISIBILITY);

    // selecting C's row selects C; Delete in the grid deletes it
    pane.GetGrid().SetSelectedRange(2, 0, 2, columns - 1);
    pane.OnRowsSelected();
    EXPECT_TRUE(c->IsSelected());
    EXPECT_EQ(doc->m_DispList.GetSelCount(), 1);
    pane.OnDeleteKey();
    EXPECT_EQ(doc->m_DispList.GetCount(), 3);
    EXPECT_EQ(doc->m_DispList.Find(c), nullptr);
    EXPECT_EQ(pane.GetGrid().GetRowCount(), 4);
}

// The Data Manager acts on the rows the user sees highlighted: clicks,
// Ctrl and Shift clicks and Delete on the real grid of the main window, and
// the rows follow a selection made in the drawing or undone by Deselect All.
TEST_F(RunningProgram, TheDataManagerActsOnTheRowsTheUserClicks)
{
    CPlxDocDataView& pane = frame->GetDataPane();
    ASSERT_TRUE(pane.GetSafeHwnd());
    pane.ShowControlBar(TRUE, FALSE, TRUE);
    // three squares side by side, the first digitized last in the rows
    std::vector<CDrawPolygon*> squares;
    for (const char16_t* id : {u"P1", u"P2", u"P3"}) {
        const double left = 0.1 + 0.3 * static_cast<double>(squares.size());
        std::vector<DPoint2> ring = {DPoint2(PagePoint(left, 0.4).x, PagePoint(left, 0.4).y),
                                     DPoint2(PagePoint(left + 0.2, 0.4).x, PagePoint(left + 0.2, 0.4).y),
                                     DPoint2(PagePoint(left + 0.2, 0.6).x, PagePoint(left + 0.2, 0.6).y),
                                     DPoint2(PagePoint(left, 0.6).x, PagePoint(left, 0.6).y)};
        ring.push_back(ring.front());
        std::vector<DPoint2> real = ring;
        doc->LogicalToMap(real.data(), static_cast<int>(real.size()));
        auto* square = CDrawPolygon::CDrawPolygonFromArrays(ring.data(), real.data(), static_cast<int>(ring.size()),
                                                            doc->GetDefaultLineAttr(), doc->GetDefaultFillAttr(),
                                                            static_cast<BYTE>(doc->GetCurrentLayerId()));
        square->SetAttributeCount(doc->GetFieldCount(), nullptr);
        square->SetAttribute(0, id);
        doc->m_DispList.AddObjectToLayer(square);
        squares.push_back(square);
    }
    doc->UpdateAllViews(nullptr, 0, nullptr);
    QTableView* table = pane.GetGrid().GetTableView();
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(table->isVisible());
    ASSERT_EQ(pane.GetGrid().GetRowCount(), 4);
    // row r shows squares[3 - r]
    const auto square = [&](int row) { return squares[static_cast<std::size_t>(3 - row)]; };
    const auto click = [&](int row, Qt::KeyboardModifiers modifiers = {}) {
        CRect cell;
        ASSERT_TRUE(pane.GetGrid().GetCellRect(row, 2, &cell));
        const QPoint at = QPoint(cell.CenterPoint().x, cell.CenterPoint().y) - table->viewport()->pos();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers, at);
    };
    // the objects selected, by row, and the rows highlighted as drawn
    const auto selectedRows = [&] {
        std::vector<int> rows;
        for (int row = 1; row <= 3; ++row)
            if (square(row)->IsSelected()) rows.push_back(row);
        return rows;
    };
    const auto highlightedRows = [&] {
        std::vector<int> rows;
        QAbstractItemModel* model = table->model();
        for (int row = 1; row <= 3; ++row) {
            const bool drawnSelected = table->selectionModel()->isSelected(model->index(row - 1, 1)) ||
                                       (pane.GetCell(row, 2).nState & shrgui::GVIS_SELECTED);
            if (drawnSelected) rows.push_back(row);
        }
        return rows;
    };
    const auto status = [&] { return frame->GetStatusBar().GetPaneText(0).ToUtf8(); };
    // the data values the Property Manager shows
    const auto inspected = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QWidget* pane = frame->GetPropertyPane().GetWidget();
        std::set<std::string> values;
        for (QLineEdit* edit : pane->findChildren<QLineEdit*>())
            if (edit->isVisibleTo(pane) && edit->text().startsWith('P')) values.insert(edit->text().toStdString());
        return values;
    };
    using Texts = std::set<std::string>;
    using Rows = std::vector<int>;

    click(1);
    EXPECT_EQ(selectedRows(), Rows{1});
    EXPECT_EQ(status(), "1 object selected");
    EXPECT_EQ(inspected(), Texts{"P3"});
    click(2);
    EXPECT_EQ(selectedRows(), Rows{2});
    EXPECT_EQ(highlightedRows(), Rows{2});
    EXPECT_EQ(inspected(), Texts{"P2"});
    click(2);  // the row already highlighted stays selected
    EXPECT_EQ(selectedRows(), Rows{2});
    click(3, Qt::ControlModifier);
    EXPECT_EQ(selectedRows(), (Rows{2, 3}));
    EXPECT_EQ(status(), "2 objects selected");
    click(2, Qt::ControlModifier);
    EXPECT_EQ(selectedRows(), Rows{3});
    EXPECT_EQ(highlightedRows(), Rows{3});
    click(1);
    click(3, Qt::ShiftModifier);
    EXPECT_EQ(selectedRows(), (Rows{1, 2, 3}));
    EXPECT_EQ(highlightedRows(), (Rows{1, 2, 3}));
    EXPECT_EQ(status(), "3 objects selected");

    // Deselect All leaves no row highlighted
    Command(ID_EDIT_DESELECT_ALL);
    EXPECT_TRUE(selectedRows().empty());
    EXPECT_TRUE(highlightedRows().empty());
    EXPECT_TRUE(pane.GetGrid().GetSelectedRows().empty());

    // a click in the drawing on the middle square highlights its row alone
    QWidget* plot = view->GetWidget();
    CPoint middle = PagePoint(0.5, 0.5);
    view->LogicalToClient(&middle, 1);
    SendMouse(plot, QEvent::MouseButtonPress, QPoint(middle.x, middle.y));
    SendMouse(plot, QEvent::MouseButtonRelease, QPoint(middle.x, middle.y));
    ASSERT_EQ(selectedRows(), Rows{2});
    EXPECT_EQ(highlightedRows(), Rows{2});
    // a Shift click on the grid goes on from it, a Ctrl click adds to it
    click(3, Qt::ShiftModifier);
    EXPECT_EQ(selectedRows(), (Rows{2, 3}));
    click(1, Qt::ControlModifier);
    EXPECT_EQ(selectedRows(), (Rows{1, 2, 3}));
    EXPECT_EQ(highlightedRows(), (Rows{1, 2, 3}));

    // Delete deletes the objects of the rows highlighted, and those alone
    click(3);
    CDrawPolygon* third = square(3);
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_EQ(doc->m_DispList.GetCount(), 2);
    EXPECT_EQ(doc->m_DispList.Find(third), nullptr);
    EXPECT_EQ(pane.GetGrid().GetRowCount(), 3);
    EXPECT_EQ(doc->m_DispList.GetSelCount(), 0);
    EXPECT_TRUE(pane.GetGrid().GetSelectedRows().empty());
    EXPECT_EQ(status(), "Nothing selected");
    EXPECT_TRUE(presenter.texts.empty());
}

// Map > Data > Assign Elevations... says in the status bar what it waits
// for, and why a drag that crosses no polyline brings no dialog.
TEST_F(RunningProgram, AssignElevationsSaysWhatItWaitsForAndWhyADragBroughtNoDialog)
{
    for (double across : {0.5, 0.6, 0.7}) Line(u"", {PagePoint(across, 0.2), PagePoint(across, 0.8)});
    doc->UpdateAllViews(nullptr, 0, nullptr);
    ASSERT_TRUE(program_test::Choose({"Map", "Data", "Assign Elevations..."}));
    ASSERT_NE(doc->GetTool(), nullptr);
    EXPECT_EQ(doc->GetTool()->GetToolId(), static_cast<UINT>(ID_ASSIGN_ELEVATIONS));
    EXPECT_EQ(frame->GetStatusBar().GetPaneText(2), CString(u"Specify a start and end line to specify elevation data"));

    // a drag left of the polylines: no dialog, and the tool ends saying why
    DragOnView(PagePoint(0.1, 0.3), PagePoint(0.3, 0.6));
    EXPECT_NE(doc->GetTool() ? doc->GetTool()->GetToolId() : 0u, static_cast<UINT>(ID_ASSIGN_ELEVATIONS));
    EXPECT_EQ(frame->GetStatusBar().GetPaneText(2),
              CString(u"The line crossed no polyline: no elevations were assigned."));
    EXPECT_TRUE(presenter.texts.empty());
}

// Draw > Resample Polyline... with one polyline of five points selected: on
// while the map has no coordinate system active, off while it has one.
TEST_F(RunningProgram, ResamplePolylineIsOnForOneSelectedPolylineOfAMapWithoutACoordinateSystem)
{
    CDrawPolyline* line = Line(u"", {PagePoint(0.1, 0.5), PagePoint(0.3, 0.2), PagePoint(0.5, 0.6), PagePoint(0.7, 0.3),
                                     PagePoint(0.9, 0.5)});
    ASSERT_EQ(line->GetPointCount(), 5);
    const auto resample = [] { return program_test::MenuItem({"Draw", "Resample Polyline..."}); };
    ASSERT_NE(resample(), nullptr);
    EXPECT_FALSE(resample()->isEnabled());  // nothing selected
    line->Select(false);
    EXPECT_TRUE(resample()->isEnabled());
    CCalibrationObject& calib = doc->GetTabCalib();
    calib.m_CoordSysActive = 1;
    EXPECT_FALSE(resample()->isEnabled());
    calib.m_CoordSysActive = 0;
    EXPECT_TRUE(resample()->isEnabled());
}

TEST_F(RunningProgram, AssignElevationsFromTheMapMenuNumbersTheCrossedPolylines)
{
    // three upright polylines; the drag goes from left to right across them
    CDrawPolyline* lines[3];
    const double across[3] = {0.5, 0.3, 0.4};
    for (int i = 0; i < 3; ++i)
        lines[i] = Line(u"", {PagePoint(across[i], 0.2), PagePoint(across[i], 0.8)});
    doc->UpdateAllViews(nullptr, 0, nullptr);
    Command(ID_ASSIGN_ELEVATIONS);
    ASSERT_NE(doc->GetTool(), nullptr);
    ASSERT_EQ(doc->GetTool()->GetToolId(), static_cast<UINT>(ID_ASSIGN_ELEVATIONS));

    plotix_test::AnswerNextModal(true, [](QDialog* dialog) {
        for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
            if (edit->text() == "20") edit->setText("-2.5");
        if (auto* combo = dialog->findChild<QComboBox*>()) combo->setCurrentIndex(combo->findText("Secondary"));
    });
    DragOnView(PagePoint(0.2, 0.4), PagePoint(0.7, 0.6));

    EXPECT_EQ(lines[1]->GetAttribute(1), CString(u"1000"));
    EXPECT_EQ(lines[2]->GetAttribute(1), CString(u"997.5"));
    EXPECT_EQ(lines[0]->GetAttribute(1), CString(u"995"));
    EXPECT_EQ(doc->GetUndoList().GetHead()->GetCode(), UNDO_DATA_ELEVATION);
    EXPECT_NE(doc->GetTool() ? doc->GetTool()->GetToolId() : 0u, static_cast<UINT>(ID_ASSIGN_ELEVATIONS));
    EXPECT_TRUE(presenter.texts.empty());
}

TEST_F(RunningProgram, ProjectSettingsShowsItsSevenPagesInOrder)
{
    QStringList titles;
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, &titles] {
        auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!sheet) return;
        timer->stop();
        timer->deleteLater();
        if (auto* tabs = sheet->findChild<QTabWidget*>())
            for (int i = 0; i < tabs->count(); ++i) titles << tabs->tabText(i);
        sheet->reject();
    });
    timer->start();
    Command(ID_PROJECT_SETTINGS);
    ASSERT_EQ(titles.size(), 7) << titles.join(", ").toStdString();
    EXPECT_EQ(titles[0], "General");
    EXPECT_EQ(titles[1], "Tolerance Settings");
    EXPECT_EQ(titles[2], "Digitizing Settings");
}

}  // namespace

TEST_F(RunningProgram, GridDataFromTheMapMenuWritesAGridThatGdalReads)
{
    // Z from the primary ID, as no Z-level field is set
    Line(u"10", {PagePoint(0.2, 0.2), PagePoint(0.8, 0.3)});
    Line(u"20", {PagePoint(0.3, 0.7), PagePoint(0.6, 0.5)});
    Line(u"30", {PagePoint(0.5, 0.9), PagePoint(0.9, 0.6)});
    char pattern[] = "/tmp/plotix-griddata-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string grid = std::string(pattern) + "/program.grd";
    plotix_test::AnswerNextModal(true, [grid](QDialog* dialog) {
        for (QLineEdit* e : dialog->findChildren<QLineEdit*>())
            if (e->isReadOnly()) e->setText(QString::fromStdString(grid));
    });
    Command(ID_GRID_DATA);
    GDALAllRegister();
    GDALDatasetH ds = GDALOpen(grid.c_str(), GA_ReadOnly);
    ASSERT_NE(ds, nullptr) << (presenter.texts.empty() ? "" : presenter.texts.back().ToUtf8());
    EXPECT_STREQ(GDALGetDriverShortName(GDALGetDatasetDriver(ds)), "GTiff");
    EXPECT_EQ(GDALGetRasterXSize(ds), 100);
    GDALClose(ds);
    std::filesystem::remove_all(pattern);
}
