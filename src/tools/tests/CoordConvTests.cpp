// The Coordinate Conversion dialog and tool offscreen: the tool on the
// document's stack, clicks through the view, the rows, the operand checks,
// the residuals against GDAL's control-point transformer and OK's hand-over.
#include "ToolsFixture.h"

#include <plotix_test/Calibration.h>
#include <plotix_test/ModalAnswer.h>
#include <plotix_test/TypingAfterWarning.h>
#include "calib/ui/WksCalibPointSheet.h"
#include "objects/DrawMarker.h"
#include "tools/CoordConv.h"
#include "GcpOracle.h"


#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <winapi/VirtualKeys.h>

namespace {

// Handling one event may post another that is delivered in a later round, so a single round would
// not be enough.
void Pump()
{
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}


// Each test starts with a conversion tool on the document's stack and its dialog open. The tests
// then call the dialog's handlers directly or click through the view, and read the result from the
// dialog, from the recorded message boxes and from what the tool's callback noted.
class CoordConvTest : public ToolsFixture {
protected:
    void SetUp() override
    {
        // The base must come first: Open needs the document it creates.
        ToolsFixture::SetUp();
        doc->m_Decimal = 4;
        Open();
    }
    // A new conversion tool with its dialog.
    void Open()
    {
        // The callback copies the values out because OK closes the dialog, which is then deleted.
        // The conversion itself is replaced by this note, so no object is changed here. Open does
        // not reset the count; a test that opens a second tool must do so.
        auto* tool = new CCoordConvTool(doc.get(), [this](CCoordConv& d) {
            ++conversions;
            seenType = d.m_convType;
            seenX = d.m_xOperand;
            seenY = d.m_yOperand;
        });
        // A failed ASSERT leaves just this function, which is why Open returns nothing and why dlg
        // may still be null or old after a failure.
        ASSERT_TRUE(doc->PushTool(tool));
        dlg = tool->GetDialog();
        ASSERT_NE(dlg, nullptr);
        ASSERT_TRUE(dlg->GetSafeHwnd());
    }
    void TearDown() override
    {
        Pump();  // a closed dialog is deleted after its handler
        ToolsFixture::TearDown();
        // The base's teardown can post events too, and they should not be left for the next test.
        Pump();
    }
    // Null as soon as another tool is current, so the tests that end the tool ask the document for
    // the current tool instead.
    CCoordConvTool* Tool() const { return dynamic_cast<CCoordConvTool*>(doc->GetTool()); }
    void SetText(int id, const char16_t* text) { dlg->GetDlgItem(id)->SetWindowText(text); }
    CString Text(int id) const
    {
        CString t;
        dlg->GetDlgItem(id)->GetWindowText(t);
        return t;
    }
    void SelectOp(int id, int op)
    {
        // SetCurSel sends no change notification in MFC, so the handler the operator's choice
        // would trigger is called by hand.
        static_cast<CComboBox*>(dlg->GetDlgItem(id))->SetCurSel(op);
        id == CCoordConv::IDC_X_OP ? dlg->OnXOpChanged() : dlg->OnYOpChanged();
    }
    void SetUnits(int code)
    {
        // The units code is used as the list index, and the handler is called by hand for the same
        // reason as in SelectOp.
        static_cast<CComboBox*>(dlg->GetDlgItem(CCoordConv::IDC_UNITS))->SetCurSel(code);
        dlg->OnInputUnits();
    }
    // Types the text into the grid cell as the operator would.
    bool Type(int row, int column, const char* text)
    {
        shrgui::CGridCtrl& grid = dlg->GetGrid();
        // False means that the cell refused editing or has no line edit as its editor, so nothing
        // was typed. It does not tell whether the text was accepted as a number.
        if (!grid.EditCell(row, column)) return false;
        auto* edit = qobject_cast<QLineEdit*>(grid.GetEditorWidget());
        if (!edit) return false;
        // With the old text selected the keys replace it; otherwise "12.5" would be added to the
        // "0.00" already there.
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromUtf8(text));
        QTest::keyClick(edit, Qt::Key_Return);
        Pump();
        // Return normally ends the edit; this covers a grid that is still editing after the events
        // have run.
        if (grid.IsEditing()) grid.EndEditing(TRUE);
        return true;
    }
    // Rows of sources and worlds, typed.
    void TypeRows(const std::vector<CCalibPoint>& pts)
    {
        while (dlg->GetRowCount() < static_cast<int>(pts.size())) dlg->OnAdd();
        // Grid row 0 holds the headings, so point i goes into row i + 1. Rows are added when there
        // are too few but never removed, so surplus rows keep their old values. The numbers are
        // typed with the six decimals of std::to_string.
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const int row = static_cast<int>(i) + 1;
            ASSERT_TRUE(Type(row, CCoordConv::COL_SRC_X, std::to_string(pts[i].m_SrcX).c_str()));
            ASSERT_TRUE(Type(row, CCoordConv::COL_SRC_Y, std::to_string(pts[i].m_SrcY).c_str()));
            ASSERT_TRUE(Type(row, CCoordConv::COL_WORLD_X, std::to_string(pts[i].m_WorldX).c_str()));
            ASSERT_TRUE(Type(row, CCoordConv::COL_WORLD_Y, std::to_string(pts[i].m_WorldY).c_str()));
        }
    }
    CPoint Client(int x, int y) const
    {
        // The view's mouse handlers expect client pixels. The way back to logical units is rounded
        // to a pixel, so a clicked position can be compared just roughly.
        CPoint p(x, y);
        view->LogicalToClient(&p, 1);
        return p;
    }
    bool OkEnabled() const { return dlg->GetDlgItem(IDOK)->IsWindowEnabled(); }

    // Keeps the texts of the message boxes for Saw. Clear it between cases that expect the same
    // text, or the box of an earlier case would satisfy the later one.
    plotix_test::InstalledPresenter boxes{plotix_test::kShowBoxes | plotix_test::kAllowRepeats};
    // Not owned. After OK or Cancel it can still be asked for its window until the events are
    // pumped; after that it dangles until Open sets it again.
    CCoordConv* dlg = nullptr;
    int conversions = 0, seenType = -1;
    // NaN equals nothing, so a comparison with an operand the callback never set fails, whatever
    // the expected value.
    double seenX = NAN, seenY = NAN;
};


// The point file questions answered with one file: written by Save, read by Load.
struct OneFileUi : ICalibPointFileUi {
    // The registration is global and the destructor clears it without restoring an earlier one, so
    // keep one object at a time, alive for the whole of the save and load.
    explicit OneFileUi(CString file) : path(std::move(file)) { calibsvc::SetPointFileUi(this); }
    ~OneFileUi() override { calibsvc::SetPointFileUi(nullptr); }
    bool AskExportFile(void*, CString& out) override
    {
        out = path;
        return true;
    }
    std::unique_ptr<ICalibPointSheet> OpenDataSheet(void*) override
    {
        auto sheet = std::make_unique<CWksCalibPointSheet>();
        // A file that cannot be read gives no sheet; otherwise the caller takes over ownership of
        // it.
        if (!sheet->Load(path, 4)) return nullptr;
        return sheet;
    }
    bool AskColumns(void*, ICalibPointSheet& sheet, CalibPointColumns& columns) override
    {
        // No column is chosen by hand: loading depends on the header that saving wrote being
        // recognised.
        return DetectCalibPointHeader(sheet, columns);
    }
    CString path;
};

}  // namespace

TEST_F(CoordConvTest, OpensWithOneZeroRowInMathModeAndOkAtOnceConvertsNothingButEndsTheTool)
{
    EXPECT_EQ(Tool()->GetToolId(), coordconv::kToolId);
    EXPECT_EQ(dlg->GetRowCount(), 1);
    for (int c = CCoordConv::COL_SRC_X; c <= CCoordConv::COL_WORLD_Y; ++c)
        EXPECT_EQ(dlg->GetGrid().GetItemText(1, c), CString(u"0.00"));
    EXPECT_EQ(dlg->m_convType, 0);
    EXPECT_EQ(Text(CCoordConv::IDC_X_OPERAND), CString(u"0.00"));
    EXPECT_EQ(dlg->GetGrid().GetItemText(0, CCoordConv::COL_ERROR), CString(u"Point Error"));
    auto* marker = new CDrawMarker(DPoint2(100, 100), DPoint2(100, 100), doc->GetDefaultMarkerAttr(), 1);
    doc->m_DispList.AddTail(marker);
    marker->Select(false);
    // Adding the marker may have marked the document as changed; cleared here, the flag seen below
    // must come from OK.
    doc->SetModifiedFlag(FALSE);
    dlg->OnOK();
    EXPECT_EQ(conversions, 0);
    EXPECT_EQ(doc->m_DispList.GetSelCount(), 0);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_NE(doc->GetTool()->GetToolId(), coordconv::kToolId);
    // Read before any event is pumped, while the closed dialog object still exists.
    EXPECT_FALSE(dlg->GetSafeHwnd());
}

TEST_F(CoordConvTest, OperandsAreCheckedBeforeTheConversion)
{
    struct Case {
        int xOp;
        const char16_t* x;
        int yOp;
        const char16_t* y;
        bool converts;
        const char* message;
    };
    // The operations are 0 add, 1 subtract, 2 multiply and 3 divide. Zero is refused for multiply
    // and for divide but is fine for add, and 1e-17 counts as zero. The last case shows that the
    // check looks at the magnitude: dividing by -4 is allowed.
    const Case cases[] = {
        {2, u"0", 0, u"0", false, "Value cannot be close to or equal to zero."},
        {3, u"1e-17", 0, u"0", false, "Value cannot be close to or equal to zero."},
        {0, u"abc", 0, u"0", false, "Please enter a numeric value!"},
        {0, u"0", 2, u"2", true, nullptr},
        {1, u"5", 3, u"-4", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.xOp << " " << c.yOp);
        boxes.Clear();
        SelectOp(CCoordConv::IDC_X_OP, c.xOp);
        SelectOp(CCoordConv::IDC_Y_OP, c.yOp);
        SetText(CCoordConv::IDC_X_OPERAND, c.x);
        SetText(CCoordConv::IDC_Y_OPERAND, c.y);
        if (!c.converts) {
            // After a refusal the dialog and the tool stay, so the next case goes on with the same
            // dialog.
            dlg->OnOK();
            EXPECT_EQ(conversions, 0);
            EXPECT_TRUE(boxes.Saw(c.message));
            EXPECT_TRUE(dlg->GetSafeHwnd());
            EXPECT_EQ(Tool()->GetToolId(), coordconv::kToolId);
            continue;
        }
        dlg->OnOK();
        EXPECT_EQ(conversions, 1);
        EXPECT_EQ(seenType, 0);
        EXPECT_EQ(seenX, std::stod(CString(c.x).ToUtf8()));
        EXPECT_EQ(seenY, std::stod(CString(c.y).ToUtf8()));
        EXPECT_TRUE(boxes.texts.empty());
        // The accepted OK has ended the tool, so the old dialog is let go before a new one is
        // opened, and the count starts again for the next case.
        Pump();
        Open();
        conversions = 0;
    }
}

// A refused operand is emptied and keeps the focus, so what is typed next
// is the operand that Enter then converts with.
TEST_F(CoordConvTest, AnOperandTypedAfterAWarningIsTheOneUsed)
{
    // The box is shown and accepted instead of just being recorded, so the focus can really leave
    // the operand and has to come back.
    boxes.whileShown = plotix_test::ShowAndAcceptBox;
    SelectOp(CCoordConv::IDC_X_OP, 2);
    const struct {
        const char* refused;
        const char* message;
    } cases[] = {{"abc", "Please enter a numeric value!"}, {"0", "Value cannot be close to or equal to zero."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused);
        boxes.Clear();
        auto* operand = qobject_cast<QLineEdit*>(dlg->GetDlgItem(CCoordConv::IDC_X_OPERAND)->GetWidget());
        ASSERT_NE(operand, nullptr);
        // Types the refused text and Return, then "4" once the warning is gone. Had the operand
        // not been emptied, the text would read "abc4" or "04".
        const plotix_test::AfterWarning after =
            plotix_test::TypeAfterWarning(operand, QString::fromLatin1(c.refused), Qt::Key_Return, QStringLiteral("4"));
        EXPECT_TRUE(boxes.Saw(c.message));
        EXPECT_EQ(conversions, 0);
        EXPECT_TRUE(after.focusBack);
        EXPECT_EQ(after.selected, QString());
        EXPECT_EQ(after.typed, QStringLiteral("4"));
    }
    // The key goes to whichever widget has the focus, not to the operand by name, so this also
    // checks that Enter works from where the typing ended.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(conversions, 1);
    EXPECT_EQ(seenX, 4);
}

TEST_F(CoordConvTest, RowsAddRemoveAndFocusWrap)
{
    SetUnits(8);
    dlg->OnAdd();
    EXPECT_EQ(dlg->GetRowCount(), 2);
    EXPECT_EQ(dlg->m_convType, 1);
    EXPECT_EQ(Text(CCoordConv::IDC_TOTAL_RMS), CString(u"Not Calibrated"));
    // Two points cannot fix a transformation, so there is no fit yet and OK is disabled.
    EXPECT_FALSE(OkEnabled());
    EXPECT_EQ(dlg->GetGrid().GetItemText(2, CCoordConv::COL_USE), CString(u"Yes"));

    // right button: down, wrapping from the last row to row 1; Ctrl: up
    dlg->GetGrid().SetFocusCell(2, 3);
    view->OnRButtonDown(0, Client(100, 100));
    EXPECT_EQ(dlg->GetGrid().GetFocusCell().row, 1);
    // Going up from row 1 wraps as well, to the last row, which is 2 here.
    view->OnRButtonDown(MK_CONTROL, Client(100, 100));
    EXPECT_EQ(dlg->GetGrid().GetFocusCell().row, 2);

    while (dlg->GetRowCount() < coordconv::kMaxPoints) dlg->OnAdd();
    EXPECT_EQ(dlg->GetRowCount(), 256);
    // At the limit of 256 rows a further Add changes nothing and raises no failure; the point list
    // below must keep the same length as the grid.
    dlg->OnAdd();
    EXPECT_EQ(dlg->GetRowCount(), 256);
    // Shift with the right button appends as Add does, nothing once full
    view->OnRButtonDown(MK_SHIFT, Client(100, 100));
    EXPECT_EQ(dlg->GetRowCount(), 256);
    EXPECT_EQ(dlg->m_points.size(), 256u);

    // Remove works on the focus row, so the focus is set first. With row 2 gone it moves to row 1
    // and does not stay on the row that took its place.
    dlg->GetGrid().SetFocusCell(2, 3);
    dlg->OnRemove();
    EXPECT_EQ(dlg->GetRowCount(), 255);
    EXPECT_EQ(dlg->GetGrid().GetFocusCell().row, 1);
}

TEST_F(CoordConvTest, ShiftRightButtonAppendsARowAndMovesUp)
{
    SetUnits(8);
    view->OnRButtonDown(MK_SHIFT, Client(100, 100));
    EXPECT_EQ(dlg->GetRowCount(), 2);
    // The focus ends on row 1 and not on the row just appended.
    EXPECT_EQ(dlg->GetGrid().GetFocusCell().row, 1);
    EXPECT_TRUE(dlg->GetRowPoint(2).m_InUse);
}

TEST_F(CoordConvTest, CellEditsStoreNumbersAndKeepTheMarker)
{
    SetUnits(8);
    const CPoint at = Client(5000, 6000);
    dlg->GetGrid().SetFocusCell(1, 3);
    view->OnLButtonDown(MK_LBUTTON, at);
    const CCalibPoint clicked = dlg->GetRowPoint(1);
    // The click fills m_CalcX and m_CalcY, which in a row's point hold the marker's logical
    // position; the wide tolerance allows for pixel rounding.
    ASSERT_TRUE(std::isfinite(clicked.m_CalcX));
    EXPECT_NEAR(clicked.m_CalcX, 5000, 200);
    EXPECT_NEAR(clicked.m_CalcY, 6000, 200);

    // The edit itself goes through, hence true, but text that is no number leaves the value at 0
    // and the cell shows it again as "0.00".
    EXPECT_TRUE(Type(1, CCoordConv::COL_WORLD_X, "abc"));
    EXPECT_EQ(dlg->GetRowPoint(1).m_WorldX, 0.0);
    EXPECT_EQ(dlg->GetGrid().GetItemText(1, CCoordConv::COL_WORLD_X), CString(u"0.00"));
    EXPECT_TRUE(Type(1, CCoordConv::COL_WORLD_X, "12.5"));
    EXPECT_EQ(dlg->GetRowPoint(1).m_WorldX, 12.5);
    EXPECT_TRUE(Type(1, CCoordConv::COL_ID, "P1"));
    EXPECT_EQ(dlg->GetRowPoint(1).m_Id, CString(u"P1"));
    // the marker stays where the point was clicked
    EXPECT_EQ(dlg->GetRowPoint(1).m_CalcX, clicked.m_CalcX);
    EXPECT_EQ(dlg->GetRowPoint(1).m_CalcY, clicked.m_CalcY);
    // These two columns are not for typing: one shows Yes for a point in use, the other the
    // computed residual.
    EXPECT_FALSE(dlg->OnBeginCellEdit(1, CCoordConv::COL_USE));
    EXPECT_FALSE(dlg->OnBeginCellEdit(1, CCoordConv::COL_ERROR));
}

TEST_F(CoordConvTest, ClicksWithoutInputUnitsWarnAndStayInMathMode)
{
    SetUnits(0);
    dlg->GetGrid().SetFocusCell(1, 3);
    view->OnLButtonDown(MK_LBUTTON, Client(5000, 6000));
    EXPECT_TRUE(boxes.Saw("Input units must be specified."));
    EXPECT_EQ(dlg->m_convType, 0);
    EXPECT_TRUE(dlg->GetDlgItem(CCoordConv::IDC_MATH) != nullptr);
}

TEST_F(CoordConvTest, ResidualsAndRmsMatchGdalTransform)
{
    SetUnits(8);
    // The worlds are slightly off any exact fit, so the residuals are not all zero. A second-order
    // polynomial has six coefficients per axis, so seven points leave one to spare.
    const std::vector<CCalibPoint> pts = {plotix_test::CalibPoint(0, 0, 100, 200),      plotix_test::CalibPoint(1000, 0, 2100, 190),
                                          plotix_test::CalibPoint(0, 1000, 95, 1210),   plotix_test::CalibPoint(1000, 1000, 2110, 1195),
                                          plotix_test::CalibPoint(500, 400, 1150, 610), plotix_test::CalibPoint(200, 800, 520, 1015),
                                          plotix_test::CalibPoint(800, 300, 1705, 480)};
    TypeRows(pts);
    std::vector<DPoint2> sources;
    for (const CCalibPoint& p : pts) sources.emplace_back(p.m_SrcX, p.m_SrcY);
    auto* methods = static_cast<CComboBox*>(dlg->GetDlgItem(CCoordConv::IDC_METHOD));
    // the affine warp is GDAL's first order, the second-order polynomial its second
    for (const auto& [method, order] : {std::pair{3, 1}, std::pair{5, 2}}) {
        SCOPED_TRACE(order);
        int index = -1;
        // The method code is stored as item data and need not equal the list index, so the entry
        // has to be searched for; a code not in the list leaves -1.
        for (int i = 0; i < methods->GetCount(); ++i)
            if (static_cast<int>(methods->GetItemData(i)) == method) index = i;
        ASSERT_GE(index, 0);
        methods->SetCurSel(index);
        dlg->OnMethodChanged();
        ASSERT_TRUE(dlg->m_calibrated);
        EXPECT_EQ(dlg->m_warpMethod, method);
        EXPECT_TRUE(OkEnabled());
        const std::vector<DPoint2> predicted = GdalTransform(pts, order, sources);
        ASSERT_EQ(predicted.size(), pts.size());
        double sum = 0;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            // The residual is the straight distance in world units between the predicted and the
            // typed point.
            const double e = std::hypot(predicted[i].x - pts[i].m_WorldX, predicted[i].y - pts[i].m_WorldY);
            sum += e * e;
            const CString shown = dlg->GetGrid().GetItemText(static_cast<int>(i) + 1, CCoordConv::COL_ERROR);
            EXPECT_NEAR(std::stod(shown.ToUtf8()), e, 1e-4) << i;
        }
        // The sum is divided by the number of points, not by the points left over after the fit:
        // the total is sqrt(sum / 7) for both orders.
        EXPECT_NEAR(std::stod(Text(CCoordConv::IDC_TOTAL_RMS).ToUtf8()), std::sqrt(sum / pts.size()), 1e-4);
    }
    // the conversion points carry the typed worlds in a Cartesian destination
    ASSERT_EQ(dlg->m_convPoints.size(), pts.size());
    EXPECT_EQ(dlg->m_convPoints[1].m_WorldX, 2100);
    // In m_convPoints m_CalcX carries the destination coordinate, unlike in the row points, where
    // it is the marker.
    EXPECT_EQ(dlg->m_convPoints[1].m_CalcX, 2100);
    EXPECT_EQ(dlg->m_convPoints[1].m_SrcX, 1000);
}

TEST_F(CoordConvTest, GeoreferenceOkHandsOverAndANewDestinationReplacesTheCalibration)
{
    SetUnits(8);
    // Three points fix an affine fit exactly, here world = 2 * source + (10, 20), so OK has a
    // valid transformation to hand over.
    TypeRows({plotix_test::CalibPoint(0, 0, 10, 20), plotix_test::CalibPoint(100, 0, 210, 20), plotix_test::CalibPoint(0, 100, 10, 220)});
    CCalibrationObject dest;
    dest.m_UseCoordSys = 1;
    dest.m_CoordSysActive = 1;
    dest.GetProjCalib().SetGCSDef(plotix_test::Utm33());
    dest.SetCalibUnits(8);
    dlg->TakeDestination(dest);
    EXPECT_EQ(dlg->m_destCalib.m_CoordSysActive, 1);
    dlg->OnOK();
    EXPECT_EQ(conversions, 1);
    EXPECT_EQ(seenType, 1);
    // The document takes over the destination's coordinate system but not the dialog's points, so
    // it is left without a calibration.
    CCalibrationObject& now = doc->GetTabCalib();
    EXPECT_EQ(now.m_UseCoordSys, 1);
    EXPECT_EQ(now.GetNumPoints(), 0);
    EXPECT_FALSE(now.IsCalibrated());
    EXPECT_NE(doc->GetTool()->GetToolId(), coordconv::kToolId);
}

TEST_F(CoordConvTest, ACartesianDestinationClearsTheProjectionFlag)
{
    CCalibrationObject dest;
    // The two flags contradict each other on purpose: a destination without a coordinate system
    // must not keep one marked as active.
    dest.m_UseCoordSys = 0;
    dest.m_CoordSysActive = 1;
    dlg->TakeDestination(dest);
    EXPECT_EQ(dlg->m_destCalib.m_CoordSysActive, 0);
}

TEST_F(CoordConvTest, GeoreferenceOkWithoutAValidFitWarnsAndStays)
{
    SetUnits(8);
    // All sources have y = 0, so nothing tells how the world changes with y and no affine fit
    // exists, although the three points agree with each other.
    TypeRows({plotix_test::CalibPoint(0, 0, 10, 20), plotix_test::CalibPoint(100, 0, 210, 20), plotix_test::CalibPoint(200, 0, 410, 20)});  // collinear
    dlg->OnOK();
    EXPECT_EQ(conversions, 0);
    EXPECT_TRUE(boxes.Saw("No Georeference transformation created."));
    EXPECT_TRUE(dlg->GetSafeHwnd());
}

TEST_F(CoordConvTest, SaveThenLoadGivesTheSameRows)
{
    QTemporaryDir dir;
    OneFileUi ui(CString::FromUtf8(dir.filePath("points.dat").toStdString()));
    SetUnits(8);
    dlg->OnAdd();
    dlg->OnSave();  // two rows: nothing is written
    EXPECT_FALSE(QFile::exists(dir.filePath("points.dat")));
    const std::vector<CCalibPoint> pts = {plotix_test::CalibPoint(0, 0, 10, 20), plotix_test::CalibPoint(100, 0, 210.5, 20),
                                          plotix_test::CalibPoint(0, 100, 10, 220.25), plotix_test::CalibPoint(50, 50, 111, 119)};
    TypeRows(pts);
    ASSERT_TRUE(Type(2, CCoordConv::COL_ID, "B"));
    // Column c is kept at index c - 1, which works because COL_USE is column 1, right after the Id
    // column or whatever stands at 0.
    std::vector<std::vector<CString>> saved;
    for (int r = 1; r <= dlg->GetRowCount(); ++r) {
        saved.emplace_back();
        for (int c = CCoordConv::COL_USE; c <= CCoordConv::COL_WORLD_Y; ++c)
            saved.back().push_back(dlg->GetGrid().GetItemText(r, c));
    }
    dlg->OnSave();
    ASSERT_TRUE(QFile::exists(dir.filePath("points.dat")));

    // Leaves one row on purpose. Loading must replace it: four rows are expected afterwards, not
    // five.
    while (dlg->GetRowCount() > 1) {
        dlg->GetGrid().SetFocusCell(1, 3);
        dlg->OnRemove();
    }
    dlg->OnLoad();
    ASSERT_EQ(dlg->GetRowCount(), 4);
    for (int r = 1; r <= 4; ++r) {
        const CCalibPoint& p = dlg->GetRowPoint(r);
        const CCalibPoint& q = pts[static_cast<std::size_t>(r - 1)];
        EXPECT_EQ(p.m_SrcX, q.m_SrcX);
        EXPECT_EQ(p.m_WorldX, q.m_WorldX);
        EXPECT_EQ(p.m_WorldY, q.m_WorldY);
        EXPECT_EQ(dlg->GetGrid().GetItemText(r, CCoordConv::COL_USE), CString(u"Yes"));
        // Compared as numbers, so a different count of decimals after loading does not matter.
        for (int c = CCoordConv::COL_SRC_X; c <= CCoordConv::COL_WORLD_Y; ++c)
            EXPECT_EQ(std::stod(dlg->GetGrid().GetItemText(r, c).ToUtf8()),
                      std::stod(saved[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)].ToUtf8()));
        // the marker of a loaded source is its logical position
        DPoint2 marker(q.m_SrcX, q.m_SrcY);
        // A loaded point was never clicked, so its marker has to be worked out from the source
        // coordinates through the document's matrix.
        marker = doc->GetWorldToLogicalMatrix().Transform(marker);
        EXPECT_NEAR(p.m_CalcX, marker.x, 1e-6);
        EXPECT_NEAR(p.m_CalcY, marker.y, 1e-6);
    }
    EXPECT_EQ(dlg->GetRowPoint(2).m_Id, CString(u"B"));
    EXPECT_EQ(dlg->m_convType, 1);
    // Loading also computes the fit again; no further edit is needed before OK.
    EXPECT_TRUE(dlg->m_calibrated);
}

TEST_F(CoordConvTest, CommandsButHelpAreSwallowedWhileTheToolIsCurrent)
{
    // False tells the caller that the command is not to be carried out; the call of Command below
    // checks the same on the whole way through the document.
    EXPECT_FALSE(Tool()->OnCommand(view.get(), ID_TOOL_SELECT));
    EXPECT_FALSE(Tool()->OnCommand(view.get(), 32836));
    Command(ID_TOOL_SELECT);
    EXPECT_EQ(doc->GetTool()->GetToolId(), coordconv::kToolId);
    // Esc does not end the tool either
    view->OnKeyDown(VK_ESCAPE, 1, 0);
    EXPECT_EQ(doc->GetTool()->GetToolId(), coordconv::kToolId);
}

TEST_F(CoordConvTest, CancelClosesTheDialogAndEndsTheTool)
{
    // Cancel ends the tool as OK does, but the callback must not run.
    dlg->OnCancel();
    EXPECT_FALSE(dlg->GetSafeHwnd());
    EXPECT_NE(doc->GetTool()->GetToolId(), coordconv::kToolId);
    EXPECT_EQ(conversions, 0);
}

TEST(CoordConvMath, OperationsByType)
{
    struct Case {
        int type;
        double v, a, expected;
        const char16_t* name;
    };
    // With 5 and 2 the four results 7, 3, 10 and 2.5 all differ, so a mixed-up table entry shows,
    // and so does a swapped order of operands in subtract and divide.
    const Case cases[] = {{0, 5, 2, 7, u"add"}, {1, 5, 2, 3, u"subtract"}, {2, 5, 2, 10, u"multiply"},
                          {3, 5, 2, 2.5, u"divide"}};
    for (const Case& c : cases) {
        const coordconv::MathOp& op = coordconv::FindMathOp(c.type);
        // The operation changes its first argument in place, so it gets a copy of the constant
        // case's value.
        double v = c.v;
        op.apply(v, c.a);
        EXPECT_EQ(v, c.expected);
        EXPECT_EQ(std::u16string(op.name), std::u16string(c.name));
    }
    // A type outside the table is an internal error and gives no default operation, so callers
    // must pass 0 to 3.
    EXPECT_TRUE(Contains(InternalError([] { coordconv::FindMathOp(4); }), "mathOp != std::end(MATH_OPS)"));
}
