// The Grid Data dialog driven as a user drives it: its source, method and
// map controls, the option sections, the data file it writes, and OK
// handing the options to the gridder.
#include "ProjectTestSupport.h"

#include "grid/GridDataDlg.h"

#include "doc/DocDialogs.h"
#include "doc/GlobalOptions.h"
#include "io/relievo/RelvGridData.h"
#include "grid/GridData.h"
#include "grid/GridMethodSections.h"
#include "objects/DrawMarker.h"

#include <mfcwnd/CmdUI.h>
#include <plotix_test/ChildProcess.h>
#include <plotix_test/ModalAnswer.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gdal.h>

#include <fstream>
#include <sstream>

using namespace plotix;

namespace {

// Read in binary so that the "\r\r\n" row ends arrive unchanged. A file that cannot be opened
// gives an empty string.
std::string ReadAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Fixture for a document whose points carry one attribute, "Depth", as their Z. Tests add points,
// build the dialog on the document and on the shared points member, then act on it through Run.
class GridDataDlgTest : public ProjectTest {
protected:
    void SetUp() override
    {
        // The base runs first, because dir and doc are used right below.
        ProjectTest::SetUp();
        oldDataHome = qgetenv("XDG_DATA_HOME");
        // The default output path follows this variable, so pointing it into the test's own
        // directory keeps files out of the user's data folder.
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString((dir / "home").string()));
        // One field, which is also named as the Z level; AddPoint writes its z text into attribute
        // 0 to match.
        doc->m_DataListMgr.SetFieldCount(1);
        doc->m_DataListMgr.SetField(0, {u"Depth", 2});
        doc->m_DataListMgr.m_ZLevelField = u"Depth";
    }
    void TearDown() override
    {
        // The environment belongs to the whole process, so later tests would otherwise inherit the
        // redirected folder.
        qputenv("XDG_DATA_HOME", oldDataHome);
        ProjectTest::TearDown();
    }
    // One point with its Z, as a symbol.
    CDrawMarker* AddPoint(double x, double y, const char16_t* z, BYTE layer = 1)
    {
        // The point is converted to logical units and back again, so the stored world coordinate
        // can differ from x and y in its last digits. Tests with large coordinates compare with
        // that in mind.
        DPoint2 p = DPoint2{x, y} * doc->GetWorldToLogicalMatrix();
        DPoint2 real = p;
        doc->LogicalToWorld(&real, 1);
        auto* line = new CDrawMarker(p, real, CMarkerAttr(), layer);
        // The attribute count is set first, so that index 0 exists when the Z text is stored.
        line->SetAttributeCount(1, nullptr);
        line->SetAttribute(0, z);
        doc->m_DispList.AddTail(line);
        // The document's list now holds the marker; the pointer is handed back just for calls such
        // as Select.
        return line;
    }
    // X runs from 1 to 5 and Y from 2 to 6, the ranges that the geometry checks below rely on.
    void AddThreePoints()
    {
        AddPoint(1, 2, u"10");
        AddPoint(3, 4, u"20");
        AddPoint(5, 6, u"30");
    }
    // The id must belong to a control of the open dialog, since the result is used without a null
    // check.
    static QWidget* Control(CGridDataDlg& dlg, UINT id) { return dlg.GetDlgItem(static_cast<int>(id))->GetWidget(); }
    static void Click(CGridDataDlg& dlg, UINT id)
    {
        // Goes through Qt's click(), which toggles a check box and sends its signals as a user's
        // click does, and does nothing on a disabled button.
        qobject_cast<QAbstractButton*>(Control(dlg, id))->click();
    }
    static bool Checked(CGridDataDlg& dlg, UINT id)
    {
        return qobject_cast<QAbstractButton*>(Control(dlg, id))->isChecked();
    }
    static bool Enabled(CGridDataDlg& dlg, UINT id) { return Control(dlg, id)->isEnabled(); }
    // Returns the section titles in tree order, so a comparison also catches a section in the
    // wrong place.
    static std::vector<CString> Titles(CGridDataDlg& dlg)
    {
        std::vector<CString> titles;
        for (INT_PTR i = 0; i < dlg.m_OptionTree.GetSectionCount(); ++i)
            titles.push_back(static_cast<CPISection*>(dlg.m_OptionTree.GetSection(i))->GetTitle());
        return titles;
    }
    // Searches the sections now in the tree. Which rows exist depends on the method, so an id of
    // another method's section gives null.
    static vtpi::COptionTreeItem* Row(CGridDataDlg& dlg, UINT id)
    {
        for (INT_PTR i = 0; i < dlg.m_OptionTree.GetSectionCount(); ++i)
            if (vtpi::COptionTreeItem* row = dlg.m_OptionTree.GetSection(i)->GetPropItem(id)) return row;
        return nullptr;
    }
    // Types the text into a row and commits it as the tree does.
    static void Enter(CGridDataDlg& dlg, UINT id, const char16_t* text)
    {
        // The cast also yields null when Row finds nothing, so a missing row and a row of the
        // wrong kind both fail here.
        auto* edit = dynamic_cast<vtpi::COptionTreeItemEdit*>(Row(dlg, id));
        ASSERT_NE(edit, nullptr) << id;
        // A spinner is also an edit item, so it is tested for first and gets a number instead of
        // text. std::stod throws on text such as "abc", so that kind of input suits plain edit
        // rows alone.
        if (auto* spin = dynamic_cast<vtpi::COptionTreeItemSpinner*>(edit))
            spin->SetValue(std::stod(CString(text).ToUtf8()));
        else
            edit->SetWindowTextW(text);
        // Setting the text changes just the row; this call is what has the dialog check the value
        // and store it in its options.
        dlg.m_OptionTree.NotifyChanged(edit);
    }
    static void Choose(CGridDataDlg& dlg, UINT id, const char16_t* entry)
    {
        auto* combo = dynamic_cast<vtpi::COptionTreeItemComboBox*>(Row(dlg, id));
        ASSERT_NE(combo, nullptr) << id;
        // The -1 starts the search at the top of the list.
        combo->SelectString(-1, entry);
        dlg.m_OptionTree.NotifyChanged(combo);
    }
    // Reads the number from the row itself, not from m_Options, so tests can compare what is shown
    // with what is stored. The row must exist and be an edit.
    static double Shown(CGridDataDlg& dlg, UINT id)
    {
        double v = -1;
        dynamic_cast<vtpi::COptionTreeItemEdit*>(Row(dlg, id))->GetEditDouble(v);
        return v;
    }
    // Runs the dialog; `fn` acts on it while it shows, then the dialog ends
    // with OK (unless fn has ended it) or Cancel.
    INT_PTR Run(CGridDataDlg& dlg, bool ok, std::function<void()> fn)
    {
        // Queued before DoModal, which blocks; the timer fires inside the dialog's own loop.
        QTimer::singleShot(0, [&dlg, ok, fn] {
            fn();
            // If fn has already ended the dialog, no second click is sent. If an OK inside fn was
            // refused, the dialog is still there and the click below ends it.
            if (QApplication::activeModalWidget() && dlg.GetSafeHwnd()) {
                if (ok)
                    Click(dlg, IDOK);
                else
                    Click(dlg, IDCANCEL);
            }
        });
        return dlg.DoModal();
    }

    QByteArray oldDataHome;
    // The dialogs get a pointer to this and fill it from the chosen source, so tests can count
    // what was collected.
    grd::CData points;
};

}  // namespace

TEST_F(GridDataDlgTest, OpensOnThePointsAndWritesTheDataFile)
{
    AddThreePoints();
    CGridDataDlg dlg(&points, *doc);
    const INT_PTR result = Run(dlg, false, [&] {
        // nothing selected: the layer source, with the one layer that has points
        EXPECT_TRUE(Checked(dlg, IDC_GRID_LAYER));
        EXPECT_FALSE(Enabled(dlg, IDC_GRID_SELECTED));
        EXPECT_EQ(dlg.m_LayerBox.GetCount(), 1);
        EXPECT_EQ(dlg.m_LayerBox.GetCurSel(), 0);
        EXPECT_FALSE(Checked(dlg, IDC_GRID_CREATE_MAP));
        EXPECT_FALSE(Enabled(dlg, IDC_GRID_IMAGE));
        EXPECT_TRUE(Enabled(dlg, IDOK));
        // the default output lies in the user's own data folder
        const std::string out = dlg.m_OutputFile.ToUtf8();
        // rfind with position 0 can match just at the start, so this asks whether the path begins
        // with the test's data folder.
        EXPECT_EQ(out.rfind((dir / "home").string(), 0), 0u) << out;
        // "/plotix.grd" has 11 characters, hence the length cut from the end.
        EXPECT_EQ(out.substr(out.size() - 11), "/plotix.grd");
        // nothing is written before OK
        EXPECT_FALSE(std::filesystem::exists(out + ".dat"));
        // geometry and ranges follow the points
        const GriddingOptions& o = dlg.m_Options;
        EXPECT_EQ(o.method, GM_NEAREST_NEIGHBOR);
        EXPECT_EQ(o.xMin, 1);
        EXPECT_EQ(o.xMax, 5);
        EXPECT_EQ(o.yMin, 2);
        EXPECT_EQ(o.yMax, 6);
        EXPECT_EQ(o.r2Factor, 0.43);
        // The points span 4 by 4, and the diagonal, the square root of 32 or about 5.657, rounds
        // to this 5.66.
        EXPECT_EQ(o.searchRange1, 5.66);
        EXPECT_EQ(o.searchRange2, 5.66);
        EXPECT_EQ(Titles(dlg), (std::vector<CString>{u"Nearest Neighbor Options", u"Grid Line Geometry"}));
        // The rows must show the same numbers that the options hold.
        EXPECT_EQ(Shown(dlg, GOI_RANGE1), 5.66);
        EXPECT_EQ(Shown(dlg, GOI_X_MAX), 5);

        // the map check box enables its radios
        Click(dlg, IDC_GRID_CREATE_MAP);
        EXPECT_TRUE(Enabled(dlg, IDC_GRID_CONTOUR));
        EXPECT_TRUE(Enabled(dlg, IDC_GRID_SHADED));
    });
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(GridDataDlgTest, SelectionSourceAndFullPrecision)
{
    // Two selected points lie on layer 1; the third, added below on layer 2, stays unselected. The
    // sources "selected" and "all" therefore give different data.
    AddPoint(512345.67, 4512345.6, u"0.5")->Select(false);
    AddPoint(512346.5, 4512346.0, u"2")->Select(false);
    // Layer 2 has to be in the document's list, because the third point is placed on it.
    auto wells = std::make_shared<CLayer>(BYTE{2});
    wells->SetName(u"Wells");
    doc->m_LayerList.push_back(wells);
    AddPoint(9, 9, u"99", 2);
    CGridDataDlg dlg(&points, *doc);
    Run(dlg, false, [&] {
        EXPECT_TRUE(Checked(dlg, IDC_GRID_SELECTED));
        // all the digits, where six significant ones would give 512346 and 4.51235e+06
        ASSERT_TRUE(dlg.CollectAndWriteData());
        const std::string text = ReadAll(dlg.m_DataFile.ToUtf8());
        // Compared up to the first decimal only, since the round trip in AddPoint may change the
        // digits after it.
        EXPECT_EQ(text.rfind("512345.6", 0), 0u) << text;
        EXPECT_NE(text.find(",4512345.6"), std::string::npos) << text;
        // The second row is matched whole, between two row ends. Its values must come out without
        // padding, trailing zeros or an exponent.
        EXPECT_NE(text.find("\r\r\n512346.5,4512346,2\r\r\n"), std::string::npos) << text;
        // all objects take the third point too
        Click(dlg, IDC_GRID_ALL);
        // Switching the source collects the points again at once, and the geometry follows: the
        // third point's X of 9 becomes the new minimum.
        EXPECT_EQ(points.size(), 3u);
        EXPECT_EQ(dlg.m_Options.xMin, 9);
    });
}

TEST_F(GridDataDlgTest, MethodChangeRebuildsTheSectionsAndRefitsTheGeometry)
{
    AddThreePoints();
    CGridDataDlg dlg(&points, *doc);
    Run(dlg, false, [&] {
        // Two typed values that differ from the fitted ones, so that the refit after the method
        // change can be seen.
        Enter(dlg, GOI_X_MIN, u"-50");
        Enter(dlg, GOI_RANGE1, u"3");
        EXPECT_EQ(dlg.m_Options.xMin, -50);
        EXPECT_EQ(dlg.m_Options.searchRange1, 3);
        // keys on the method box: from "Nearest Neighbor" up twice
        auto* methods = qobject_cast<QComboBox*>(Control(dlg, IDC_GRID_METHOD));
        methods->setFocus();
        // Real key presses, so the method changes the way a user's choice does, without a call to
        // RefreshData from the test.
        QTest::keyClick(methods, Qt::Key_Up);
        QTest::keyClick(methods, Qt::Key_Up);
        EXPECT_EQ(dlg.m_Options.method, GM_INVERSE_DISTANCE);
        EXPECT_EQ(Titles(dlg), (std::vector<CString>{u"Inverse Distance Options", u"Grid Line Geometry"}));
        // The typed -50 and 3 are gone: a new method fits geometry and search ranges to the points
        // again.
        EXPECT_EQ(dlg.m_Options.xMin, 1);
        EXPECT_EQ(dlg.m_Options.searchRange1, 5.66);
        // the shared anisotropy follows into another method's section
        Enter(dlg, GOI_ANISOTROPY_ANGLE, u"45");
        // End jumps to the last method in the list. Unlike the geometry, the anisotropy angle is
        // kept, and the new section opens on 45.
        QTest::keyClick(methods, Qt::Key_End);
        EXPECT_EQ(Titles(dlg), (std::vector<CString>{u"Triangluation Options", u"Grid Line Geometry"}));
        EXPECT_EQ(Shown(dlg, GOI_ANISOTROPY_ANGLE), 45);
    });
}

TEST_F(GridDataDlgTest, SectionsRefuseValuesOutOfRange)
{
    AddThreePoints();
    CGridDataDlg dlg(&points, *doc);
    // One value typed into one row of one method. message is null for accepted values, which must
    // raise no message.
    struct Case {
        int method;
        UINT id;
        const char16_t* text;
        bool accepted;
        const char* message;
    };
    // The limits of X and Y depend on the opposite end: X minimum must stay below the maximum of
    // 5, so 5.0001 and 5 itself are refused, and Y maximum must exceed 2. The ratio's lower limit
    // is the smallest normal positive float, so 0 is refused. The iteration limit is the largest
    // int.
    const Case cases[] = {
        {GM_INVERSE_DISTANCE, GOI_POWER, u"abc", false, "Invalid numeric value"},
        {GM_INVERSE_DISTANCE, GOI_POWER, u"3.5", true, nullptr},
        {GM_INVERSE_DISTANCE, GOI_ANISOTROPY_RATIO, u"0", false, "Value must be >= 1.17549435082E-38 and <= 99999"},
        {GM_INVERSE_DISTANCE, GOI_SMOOTHING, u"0", true, nullptr},
        {GM_MINIMUM_CURVATURE, GOI_MAX_ITERATION, u"2147483647", true, nullptr},
        {GM_MINIMUM_CURVATURE, GOI_MAX_ITERATION, u"0", false, "Value must be >= 1 and <= 2147483647"},
        {GM_NEAREST_NEIGHBOR, GOI_SEARCH_ANGLE, u"361", false, "Value must be >= -360 and <= 360"},
        {GM_NEAREST_NEIGHBOR, GOI_X_MIN, u"5.0001", false, "Value must be < 5"},
        {GM_NEAREST_NEIGHBOR, GOI_X_MIN, u"5", false, "Value must be < 5"},
        {GM_NEAREST_NEIGHBOR, GOI_Y_MAX, u"1.9999", false, "Value must be > 2"},
        {GM_NEAREST_NEIGHBOR, GOI_ROWS, u"10001", false, "Value must be >= 1 and <= 10000"},
        {GM_NEAREST_NEIGHBOR, GOI_COLUMNS, u"250", true, nullptr},
    };
    Run(dlg, false, [&] {
        auto* methods = qobject_cast<QComboBox*>(Control(dlg, IDC_GRID_METHOD));
        for (const Case& c : cases) {
            SCOPED_TRACE(CString(c.text).ToUtf8());
            // The index is set in code, for which Qt does not send the signal of a user's choice,
            // so the test calls RefreshData itself. The row for c.id exists only after that.
            if (dlg.m_Options.method != c.method) {
                methods->setCurrentIndex(c.method);
                dlg.RefreshData();
            }
            const double before = Shown(dlg, c.id);
            presenter.Clear();
            // "Value must be < 5" is expected twice in a row; the second message has to come
            // through as well.
            plotix_err::CErrorReporter::Instance().AllowRepeatedMessages();
            Enter(dlg, c.id, c.text);
            if (c.accepted) {
                EXPECT_TRUE(presenter.texts.empty());
                // An accepted value must still be shown after the commit.
                EXPECT_EQ(Shown(dlg, c.id), std::stod(CString(c.text).ToUtf8()));
            } else {
                // A refusal gives exactly one message and puts the row back to the number it
                // showed before.
                ASSERT_EQ(presenter.texts.size(), 1u);
                EXPECT_NE(presenter.Text(0).find(c.message), std::string::npos) << presenter.Text(0);
                EXPECT_EQ(Shown(dlg, c.id), before);
            }
        }
        // Accepted values outlast the later method changes, while refused ones left no trace: rows
        // is still 100 after 10001, and X minimum still 1.
        EXPECT_EQ(dlg.m_Options.power, 3.5);
        EXPECT_EQ(dlg.m_Options.maxIteration, 2147483647);
        EXPECT_EQ(dlg.m_Options.cols, 250);
        EXPECT_EQ(dlg.m_Options.rows, 100);
        EXPECT_EQ(dlg.m_Options.xMin, 1);

        // the basis list opens on the stored function and stores the data of the choice
        methods->setCurrentIndex(GM_RADIAL_BASIS);
        dlg.RefreshData();
        auto* basis = dynamic_cast<vtpi::COptionTreeItemComboBox*>(Row(dlg, GOI_BASIS_FUNCTION));
        CString text;
        // Reads the text of the current entry, to show that the list opened on the stored function
        // and not just on its first entry.
        basis->GetLBText(basis->GetCurSel(), text);
        EXPECT_EQ(text, CString(u"Inverse Multiquadric"));
        Choose(dlg, GOI_BASIS_FUNCTION, u"Thin Plate Spline");
        EXPECT_EQ(dlg.m_Options.basisFunction, 5);
        Choose(dlg, GOI_BASIS_FUNCTION, u"Natural Cubic Spline");
        EXPECT_EQ(dlg.m_Options.basisFunction, 3);
    });
}

TEST_F(GridDataDlgTest, BrowseTakesANewFileAndOkGrids)
{
    AddThreePoints();
    const std::filesystem::path out = dir / "new.grd";
    CGridDataDlg dlg(&points, *doc);
    const INT_PTR result = Run(dlg, true, [&] {
        // browse: a file that does not exist yet is accepted
        plotix_test::AnswerNextModal(true, [&](QDialog* d) {
            // This handler is registered before the tool bar action is triggered, because that
            // call does not return until the file dialog is closed.
            auto* files = qobject_cast<QFileDialog*>(d);
            ASSERT_NE(files, nullptr);
            // AnyFile lets the user name a file that is not there yet; a mode for existing files
            // would refuse it.
            EXPECT_EQ(files->fileMode(), QFileDialog::AnyFile);
            plotix_test::TypeFileName(files, QString::fromStdString(out.string()));
        });
        auto* bar = dlg.m_OutputBox.GetToolBar();
        ASSERT_NE(bar, nullptr);
        auto* tools = qobject_cast<QToolBar*>(bar->GetWidget());
        ASSERT_NE(tools, nullptr);
        for (QAction* a : tools->actions()) {
            // a picture, so that the narrow button never falls back to a clipped text
            EXPECT_FALSE(a->icon().isNull()) << a->toolTip().toStdString();
            auto* button = qobject_cast<QToolButton*>(tools->widgetForAction(a));
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
        }
        // Triggered after the checks above, since this is where the file dialog opens.
        for (QAction* a : tools->actions()) a->trigger();
        // The choice must reach both the dialog's member and the text in the output box.
        EXPECT_EQ(dlg.m_OutputFile.ToUtf8(), out.string());
        EXPECT_EQ(qobject_cast<QLineEdit*>(Control(dlg, IDC_GRID_OUTPUT))->text().toStdString(), out.string());
    });
    ASSERT_EQ(result, IDOK);
    // The point file takes the output's full name plus ".dat", so new.grd gives new.grd.dat.
    EXPECT_EQ(dlg.m_DataFile.ToUtf8(), out.string() + ".dat");
    EXPECT_EQ(ReadAll(out.string() + ".dat"), "1,2,10\r\r\n3,4,20\r\r\n5,6,30\r\r\n");

    // an existing output is replaced only after Yes; No writes nothing,
    // neither the grid nor the point file
    std::ofstream(out) << "old";
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the dialog looks at the file.
    std::ofstream(out.string() + ".dat") << "old points";
    CGridDataDlg again(&points, *doc);
    // Set before the dialog runs, because the question comes up inside the click on OK.
    presenter.answer = IDNO;
    const INT_PTR kept = Run(again, false, [&] {
        again.m_OutputBox.SetWindowText(CString(out.string().c_str()));
        // After No the dialog stays open, so Run ends it with Cancel and the result is IDCANCEL.
        Click(again, IDOK);
        EXPECT_TRUE(presenter.Saw("Replace Existing File: " + out.string() + "?"));
        ASSERT_FALSE(presenter.styles.empty());
        // The low four bits of a message box style hold the button set; the mask drops the icon
        // and other flags.
        EXPECT_EQ(presenter.styles.back() & 0xFu, static_cast<UINT>(MB_YESNO));
    });
    EXPECT_EQ(kept, IDCANCEL);
    EXPECT_EQ(ReadAll(out.string() + ".dat"), "old points");
    EXPECT_EQ(ReadAll(out.string()), "old");
}

TEST_F(GridDataDlgTest, GridDataGridsThroughTheContouringServer)
{
    // The server program is set before the probe is reset, so that the next probe meets this
    // program. The end of the test does the same in reverse.
    plotix_com::SetRelievoServerProgram(CString(RELIEVO_SERVER), {"--diagnostics"});
    plotix_com::ResetRelievoProbe();
    InstallGridDataCommand();
    IGridDataCommand* command = GetGridDataCommand();
    ASSERT_NE(command, nullptr);
    AddPoint(1, 2, u"10");
    AddPoint(3, 4, u"20");
    CCmdUI ui;
    ui.m_nID = ID_GRID_DATA;
    // Two points are enough to enable the command; the shortage is reported when it runs.
    ui.DoUpdate(doc.get(), TRUE);
    EXPECT_TRUE(ui.m_bEnabled);
    command->Run(*doc);
    ASSERT_EQ(presenter.texts.size(), 1u);
    EXPECT_NE(presenter.Text(0).find("insufficient data to create a grid file"), std::string::npos);

    // Four points now. The first three lie on the line y = x + 1, and this last pair adds one
    // beside it.
    AddPoint(5, 6, u"30");
    AddPoint(1, 6, u"40");
    const std::filesystem::path out = dir / "out.grd";
    // Fills the output box, and checks "Create Relievo Map" when asked.
    const auto answer = [&](const std::filesystem::path& grid, bool map) {
        // Grid and map are copied into the handler, because it runs later, when the dialog opens,
        // and answer has returned by then.
        plotix_test::AnswerNextModal(true, [grid, map](QDialog*) {
            QWidget* modal = QApplication::activeModalWidget();
            for (QLineEdit* e : modal->findChildren<QLineEdit*>())
                if (e->isReadOnly()) e->setText(QString::fromStdString(grid.string()));
            if (map)
                for (QAbstractButton* b : modal->findChildren<QAbstractButton*>())
                    if (b->text() == QStringLiteral("&Create Relievo Map")) b->click();
        });
    };
    // what the shown server holds while the program reports its result
    std::string diag;
    // The server ends with the command, so its state can be read just while the message is up.
    // Unless exactly one server is shown, diag becomes empty.
    presenter.whileShown = [&] {
        const std::vector<plotix_com::RelvObject> shown = plotix_com::ShownRelievoServers();
        diag = shown.size() == 1 ? CString(shown[0].Invoke(relv::app::Diagnostics).s).ToUtf8() : "";
    };
    presenter.Clear();
    // Queued before Run, which blocks in the dialog until it is answered.
    answer(out, false);
    command->Run(*doc);
    // without a map the server quits, leaving the grid, and the user is told where it is
    ASSERT_EQ(presenter.texts.size(), 1u);
    EXPECT_EQ(presenter.Text(0), "Relievo wrote the grid file " + out.string() + ".");
    EXPECT_EQ(plotix_com::LastRelievoServerExit(), 0);
    EXPECT_TRUE(plotix_com::ShownRelievoServers().empty());
    // Drawing must be enabled again once the command is done.
    EXPECT_TRUE(GetGlobalOptions().IsDrawingEnabled());
    const std::string info = plotix_test::RunShellCommand("gdalinfo " + out.string());
    EXPECT_NE(info.find("Size is 100, 100"), std::string::npos) << info;
    // GDAL finds no formats until its drivers are registered, so this comes before GDALOpen.
    GDALAllRegister();
    GDALDatasetH grid = GDALOpen(out.string().c_str(), GA_ReadOnly);
    ASSERT_NE(grid, nullptr);
    double gt[6];
    GDALGetGeoTransform(grid, gt);
    // GDAL gives the outer edge of the first cell, and the node lies half a cell further in. With
    // 100 nodes from 1 to 5 the spacing is 4/99, about 0.0404, so the edge is near 0.9798 and the
    // node at 1.0.
    EXPECT_NEAR(gt[0] + gt[1] / 2, 1.0, 1e-9);  // the first node lies on X minimum
    GDALClose(grid);

    // with the image map (the dialog's default) the server is shown, with
    // two plot documents, the second holding the map; the user is told
    // where the grid and the map are, and the server ends with the command
    presenter.Clear();
    answer(dir / "mapped.grd", true);
    command->Run(*doc);
    EXPECT_NE(diag.find("visible 1\nredraw 1\ndocuments 2\ndocument 1 maps 0\ndocument 2 maps 1\nmap image "),
              std::string::npos)
        << diag;
    const std::string mapped = (dir / "mapped.grd").string();
    ASSERT_EQ(presenter.texts.size(), 1u);
    EXPECT_EQ(presenter.Text(0),
              "Relievo wrote the grid file " + mapped + " and its image map " + mapped + "-image.tif.");
    // The map's name is the grid's full name plus "-image.tif", as the message says.
    EXPECT_TRUE(std::filesystem::exists(mapped + "-image.tif"));
    EXPECT_TRUE(plotix_com::ShownRelievoServers().empty());
    EXPECT_EQ(plotix_com::LastRelievoServerExit(), 3);  // released: it ended with its link
    // The handler refers to the local diag, so it is removed before that variable goes away.
    presenter.whileShown = nullptr;

    // a grid the server cannot write is reported by its name
    std::filesystem::create_directories(dir / "taken.grd");
    // The path exists, so the dialog asks before replacing it; without Yes the server would never
    // be asked to write.
    presenter.answer = IDYES;  // replace the "existing file"
    answer(dir / "taken.grd", false);
    command->Run(*doc);
    ASSERT_FALSE(presenter.texts.empty());
    // The replace question came first, so the last message is the one to check.
    EXPECT_NE(presenter.Last().find("Relievo could not write the grid file " + (dir / "taken.grd").string()),
              std::string::npos)
        << presenter.Last();
    EXPECT_EQ(plotix_com::LastRelievoServerExit(), 0);
    EXPECT_TRUE(GetGlobalOptions().IsDrawingEnabled());

    // The command, the dialog hook and the server program were set for the whole process, so they
    // are taken back for the tests that follow.
    SetGridDataCommand(nullptr);
    plotix_com::SetRelvGridDataDialog(nullptr);
    plotix_com::SetRelievoServerProgram(CString());
    plotix_com::ResetRelievoProbe();
}
