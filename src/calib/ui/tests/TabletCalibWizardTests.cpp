// The tablet calibration wizard offscreen with a host of its own: pen
// presses on the point page as tablet packets, typed cells, clicks on the
// wizard's buttons, the checks of each page with their messages. World
// positions on a projection are checked against cs2cs.
#include "DialogTestSupport.h"
#include "WizardTestSupport.h"

#include <plotix_test/Calibration.h>
#include <plotix_test/ClippedText.h>
#include "calib/tests/CalibTestSupport.h"
#include "calib/ui/CRSSelectDlg.h"
#include "calib/ui/CalibrationDialog.h"
#include "calib/ui/EnterLLLimits.h"
#include "calib/ui/TabletWizardHost.h"

#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plvc/NumberText.h>

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using calibui::Back;
using calibui::Click;
using calibui::Cs2cs;
using calibui::Next;
using calibui::Number;
using calibui::Press;
using calibui::Pump;
using calibui::SetPointsInUse;
using calibui::TypeCell;
using calibui::WizardButton;

namespace {

// The document, settings and tablet as the wizard sees them.
class FakeWizardHost : public ITabletWizardHost {
public:
    // The wizard learns this number through GetPacketMessage, and Pen sends the same one. Both
    // must use this constant or presses will not reach the point page.
    static constexpr UINT kPacketMessage = 0x7FF0;

    int GetDecimals() const override { return decimals; }
    void SetDecimals(int d) override { decimals = d; }
    // This is the bound for the snap tolerance on the final settings page: an entry of 5000 is
    // refused there because it exceeds 1000.
    double GetLimitsMaxExtent() const override { return 1000; }
    // Without extents the rectangle is left untouched and false is returned, which is how the
    // wizard learns that the project has no objects.
    bool GetObjectExtents(DRect& extents) const override
    {
        if (objectExtents) extents = *objectExtents;
        return objectExtents.has_value();
    }
    const CCalibrationObject& GetCurrentCalibration() const override { return calibration; }
    int GetPrimaryIdField() const override { return 0; }
    int GetCurrentLayerId() const override { return 0; }
    int GetLogPerInch() const override { return 1000000; }

    CString FormatFixed(int d, double value) const override
    {
        char format[] = "%.2lf";
        // Replaces the digit at index 2 of "%.2lf", so 4 decimals give "%.4lf". A count outside 0
        // to 9 would need more than one character, so it leaves the format at two decimals.
        if (d >= 0 && d <= 9) format[2] = static_cast<char>('0' + d);
        // Large enough for any finite double: the largest has 309 digits before the point, and
        // sign, point and nine decimals still fit.
        char buffer[512];
        std::snprintf(buffer, sizeof buffer, format, value);
        return CString::FromUtf8(buffer);
    }
    int GetPageUnits() const override { return pageUnits; }
    // The spin controls number the units differently from the page: page units 2 become 1, and any
    // other value becomes 2.
    int GetSpinPageUnits() const override { return pageUnits == 2 ? 1 : 2; }
    // The wizard checks with no range (op 0) and with a closed one (op 4).
    bool ReadDlgNumber(CWnd* dialog, int id, double* out, int op, double lo, double hi, bool report) const override
    {
        CString text;
        dialog->GetDlgItem(id)->GetWindowText(text);
        double v = 0;
        CString message;
        // Parsing is checked first, since the range test needs a number. The range test is written
        // as a negated "inside", so a NaN would fail it as well; both ends belong to the range.
        if (!plvc::ParseDialogNumber(text, v)) message = plotix_err::FmtMsg(plotix_err::MSG_INVALID_NUMBER, text);
        else if (op == 4 && !(lo <= v && v <= hi)) message = plotix_err::FmtMsg(plotix_err::MSG_VALUE_RANGE, lo, hi);
        // *out is written only on success, so after a refusal the caller still has the value it
        // passed in.
        if (message.IsEmpty()) {
            *out = v;
            return true;
        }
        // With report off the failure shows only in the return value. Otherwise the message goes
        // through the error reporter, where the fixture's presenter records it.
        if (report) plotix_err::CErrorReporter::Instance().DlgErrorMsg(dialog, id, message, nullptr, u"test", __LINE__);
        return false;
    }

    // Section and key are joined with a slash, for example "Settings/Calibration Grid Move". A key
    // that was never stored gives the caller's default, so a stored 0 can be told from a missing
    // entry only by asking with another default.
    int GetSettingInt(const char16_t* section, const char16_t* key, int defaultValue) override
    {
        const auto at = settings.find(std::u16string(section) + u"/" + key);
        return at == settings.end() ? defaultValue : at->second;
    }
    void SetSettingInt(const char16_t* section, const char16_t* key, int value) override
    {
        settings[std::u16string(section) + u"/" + key] = value;
    }
    void LoadDefaultCalibMarkerAttr(CMarkerAttr&) override {}
    bool GetAliasLines() override { return true; }
    bool GetAliasText() override { return true; }

    CSize GetTabletExtents() override { return CSize(12000, 9000); }
    // The window remembered here is the one Pen sends its packets to. DeactivateTablet clears it,
    // so a test can see whether the wizard gave the tablet back.
    void ActivateTablet(HWND window) override { tabletWindow = window; }
    void DeactivateTablet() override { tabletWindow = nullptr; }
    UINT GetPacketMessage() const override { return kPacketMessage; }
    // A packet can be fetched once: it is removed as it is handed out. An unknown or already used
    // serial returns false and leaves the caller's packet alone.
    bool GetTabletPacket(WPARAM serial, LPARAM, TabletWizardPacket& packet) override
    {
        const auto at = packets.find(serial);
        if (at == packets.end()) return false;
        packet = at->second;
        packets.erase(at);
        return true;
    }
    int GetButtonFunctionCount() const override { return 6; }
    // The code is the index into this list, so choosing "Cancel" for a button stores 5. The bound
    // must stay in step with the array and with GetButtonFunctionCount.
    CString GetButtonFunctionText(int code) const override
    {
        const char16_t* texts[] = {u"Nothing", u"Tablet On/Off", u"Stream Mode", u"Digitize", u"Finish", u"Cancel"};
        return code >= 0 && code < 6 ? CString(texts[code]) : CString();
    }

    // A press of a pen button at a place of the tablet, announced to the
    // window that activated the tablet as the driver does.
    void Pen(int x, int y, int button = 0)
    {
        // Without a window that activated the tablet the press is dropped, so the point page has
        // to be showing before a test uses the pen.
        if (!tabletWindow) return;
        const WPARAM serial = nextSerial++;
        // Stored before the message is sent: SendMessage runs the handler before it returns, and
        // the handler fetches the packet by this serial. For the same reason a test can read the
        // grid straight after Pen.
        packets[serial] = TabletWizardPacket{x, y, button, true};
        if (CWnd* w = CWnd::FromHandlePermanent(tabletWindow)) w->SendMessage(kPacketMessage, serial, 1);
    }

    int decimals = 3;
    int pageUnits = 1;
    // Empty means a project without objects.
    std::optional<DRect> objectExtents;
    CCalibrationObject calibration;
    std::map<std::u16string, int> settings;
    // Null while no window holds the tablet.
    HWND tabletWindow = nullptr;
    std::map<WPARAM, TabletWizardPacket> packets;
    WPARAM nextSerial = 1;
};

// The calibration of five points in use on a plain Cartesian system.
CCalibrationObject FivePoints()
{
    CCalibrationObject calib;
    // Each row is tablet x, tablet y, world x, world y. The first three fit 5 tablet counts per
    // world unit exactly. The last two are slightly off: (4100 - 100) / 5 is 800 where 800.5 is
    // given, and (2100 - 100) / 5 is 400 where 401 is given, so an affine fit leaves residuals.
    const double pts[5][4] = {
        {100, 100, 0, 0}, {5100, 100, 1000, 0}, {5100, 4100, 1000, 800}, {100, 4100, 0, 800.5}, {2600, 2100, 500, 401}};
    SetPointsInUse(calib, pts);
    return calib;
}

// The calibration on UTM zone 33 north, projection active.
void ProjectOnUtm33(CCalibrationObject& calib)
{
    // The calibration keeps two flags, and the wizard clears both when the user goes back to
    // Cartesian, so both are set here.
    calib.m_UseCoordSys = 1;
    calib.m_CoordSysActive = 1;
    calib.GetProjCalib().SetGCSDef(plotix_test::Utm33());
}

// Tests set calib, the limits, the scales and the host, then call RunWizard, which may be called
// several times in one test. The host keeps its state between runs, while the sheet is rebuilt
// each time and stays alive afterwards so that its results can be read.
class TabletWizard : public ::testing::Test {
protected:
    static void SetUpTestSuite() { calibui::EnsureApp(); }

    // Runs the wizard on a fresh sheet over the values below, as the
    // Tablet Calibration command fills it; act drives it once it is open.
    INT_PTR RunWizard(const std::function<void(CCalibrationDialog&)>& act)
    {
        // The host gets its own copy as the document's calibration and the sheet another one to
        // work on, so a test can tell whether the wizard changed the document.
        host.calibration = calib;
        // Replaces the sheet of the run before, so a pointer or reference into an earlier sheet is
        // no longer valid after this.
        sheet = std::make_unique<CCalibrationDialog>(host, false);
        sheet->m_Calib = calib;
        sheet->m_Calib.m_TabletCalib = 1;
        sheet->m_Decimals = host.decimals;
        // The y range is always 0 to 1000; only the x range and the scales come from the fixture.
        CCalibLimitScale& limits = sheet->m_Limits;
        limits.m_Xmin = xmin, limits.m_Xmax = xmax, limits.m_Ymin = 0, limits.m_Ymax = 1000;
        limits.m_XUnits = xunits, limits.m_YUnits = yunits;
        limits.m_LogPerInch = 1000000;
        limits.m_SetLimits = setLimits;
        // Set up before DoModal, which blocks until the sheet closes. If act returns with the
        // wizard still open, also through a failed ASSERT, WhenOpen cancels it, so a failing test
        // does not hang.
        calibui::WhenOpen<CCalibrationDialog>([act](CCalibrationDialog& open) {
            Pump();
            act(open);
        });
        return sheet->DoModal();
    }

    // Declared ahead of sheet, which is given a reference to it: members are destroyed in reverse
    // order, so the sheet goes first.
    FakeWizardHost host;
    // The document's calibration, x limits and scales (per inch).
    CCalibrationObject calib;
    // 0 to 1000 at 100 units per inch makes a 10-inch x axis. On a logarithmic axis these values
    // are logarithms.
    double xmin = 0, xmax = 1000, xunits = 100, yunits = 100;
    int setLimits = 0;
    std::unique_ptr<CCalibrationDialog> sheet;
    plotix_test::InstalledPresenter messages{plotix_test::kAllowRepeats};
};

}  // namespace

TEST_F(TabletWizard, CancelOnAnyPageLeavesOnlyTheDecimalsSet)
{
    calib = FivePoints();
    // The pages count from 0: settings, point entry, residuals, final settings, limits and scale.
    for (int page = 0; page < 5; ++page) {
        SCOPED_TRACE(page);
        // The pass on page 3 leaves 5 in the host, so the count is put back before each run.
        host.decimals = 3;
        const INT_PTR result = RunWizard([&](CCalibrationDialog& open) {
            for (int i = 0; i < page; ++i) ASSERT_TRUE(Next(open));
            ASSERT_EQ(open.GetActiveIndex(), page);
            // Leaving the decimals field hands the number to the host at once, so Cancel does not
            // take it back. The limit typed on page 4 goes no further than the sheet.
            if (page == 3) calibui::Enter(open.m_Final, CCalibFinalSettings::IDC_DECIMALS, u"5");
            if (page == 4) calibui::Enter(open.m_Limits, CCalibLimitScale::IDC_XMAX, u"5000");
            ASSERT_TRUE(Click(open, "Cancel"));
        });
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(host.decimals, page == 3 ? 5 : 3);
        // the tablet is given back on the way out
        EXPECT_EQ(host.tabletWindow, nullptr);
    }
    EXPECT_TRUE(messages.texts.empty());
}

// Every page of the wizard, and the point page with the reason why Next is
// not offered, shows its texts whole.
TEST_F(TabletWizard, EveryPageShowsItsTextsWhole)
{
    calib = FivePoints();
    RunWizard([&](CCalibrationDialog& open) {
        for (int page = 0; page < 5; ++page) {
            // The wizard opens on page 0, so Next is pressed only for the pages after it.
            if (page > 0) {
                ASSERT_TRUE(Next(open));
            }
            // Lets pending layout and paint events run, so that the texts are measured against the
            // final sizes of their controls.
            Pump();
            ASSERT_EQ(open.GetActiveIndex(), page);
            EXPECT_EQ(plotix_test::ClippedTexts(open.GetWidget()), "") << "page " << page;
        }
        ASSERT_TRUE(Click(open, "Cancel"));
    });
}

// The status line of the point page shows both of its lines whole, inside
// the page and clear of the other controls: the user reads why Next is not
// offered.
TEST_F(TabletWizard, PointEntryStatusIsReadableWhole)
{
    // No points are set, so the point page opens with its one starting row and the status has to
    // give its two-line reason.
    RunWizard([&](CCalibrationDialog& open) {
        ASSERT_TRUE(Next(open));
        Pump();
        CCalibrationEntry& entry = open.m_Entry;
        auto* status = qobject_cast<QLabel*>(entry.GetDlgItem(CCalibrationEntry::IDC_STATUS)->GetWidget());
        ASSERT_NE(status, nullptr);
        ASSERT_TRUE(status->isVisible());
        EXPECT_EQ(status->text(),
                  QStringLiteral("Invalid calibration:\nThree different non-collinear points are needed."));
        const QFontMetrics fm(status->font());
        const QRect room = status->contentsRect();
        // Measured with the label's own font, alignment and width plus word wrap, so a line that
        // wraps counts with its extra height.
        const QRect need = fm.boundingRect(room, int(status->alignment()) | Qt::TextWordWrap, status->text());
        EXPECT_GE(room.height(), need.height());
        EXPECT_GE(room.height(), 2 * fm.height());
        EXPECT_GE(room.width(), need.width());
        QWidget* page = entry.GetWidget();
        // geometry() is relative to the parent widget, so it can be compared with the page's own
        // rectangle.
        EXPECT_TRUE(page->rect().contains(status->geometry())) << "the page ends above the status line";
        // Only direct children are compared: the geometry of a deeper widget is relative to
        // another parent and would not line up with that of the status line.
        for (QWidget* other : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (other != status && other->isVisible()) {
                EXPECT_FALSE(other->geometry().intersects(status->geometry())) << other->metaObject()->className();
            }
        ASSERT_TRUE(Click(open, "Cancel"));
    });
}

// One long session on the point page. The steps build on each other: the expected row counts and
// focus rows follow from what the earlier steps left, so a step added in between can change the
// numbers further down.
TEST_F(TabletWizard, PointEntryStatusFollowsTheRowsShown)
{
    RunWizard([&](CCalibrationDialog& open) {
        ASSERT_TRUE(Next(open));
        CCalibrationEntry& entry = open.m_Entry;
        shrgui::CGridCtrl& grid = entry.m_Grid;
        const char16_t* first[] = {u"1", u"Yes", u"", u"0", u"0", u"0.00", u"0.00"};
        for (int c = 0; c < CCalibrationEntry::COL_COUNT; ++c)
            EXPECT_EQ(grid.GetItemText(1, c), CString(first[c])) << c;
        // Row 0 is the heading, so the first point is grid row 1 and m_Points[0].
        EXPECT_EQ(grid.GetFocusCell(), shrgui::CCellID(1, 1));
        // the tablet's cells are the tablet's; a world cell takes numbers only
        EXPECT_FALSE(grid.EditCell(1, CCalibrationEntry::COL_TABLET_X));
        // The cell can be edited, but text that is no number is dropped without a message and the
        // old value comes back.
        ASSERT_TRUE(TypeCell(grid, 1, CCalibrationEntry::COL_WORLD_X, "abc"));
        EXPECT_EQ(grid.GetItemText(1, CCalibrationEntry::COL_WORLD_X), CString(u"0.00"));
        ASSERT_TRUE(TypeCell(grid, 1, CCalibrationEntry::COL_WORLD_X, "12.5"));
        EXPECT_EQ(entry.m_Points[0].m_WorldX, 12.5);
        EXPECT_EQ(entry.m_Points[0].m_CalcX, 12.5);
        ASSERT_TRUE(TypeCell(grid, 1, CCalibrationEntry::COL_ID, "P1"));
        EXPECT_EQ(entry.m_Points[0].m_Id, CString(u"P1"));

        // four points by pen and keyboard
        const int places[4][2] = {{200, 300}, {3000, 400}, {3100, 2600}, {300, 2500}};
        const double world[4][2] = {{0, 0}, {1000, 0}, {1000, 800}, {0, 800}};
        // A pen press fills the row that has the focus, so the first one needs the focus on row 1.
        grid.SetFocusCell(1, CCalibrationEntry::COL_TABLET_X);
        for (int i = 0; i < 4; ++i) {
            // Adding a row also moves the focus to it; the next press has to land there although
            // the press before had sent the focus back to row 1.
            if (i > 0) Press(entry, CCalibrationEntry::IDC_ADD_POINT);
            host.Pen(places[i][0], places[i][1]);
            EXPECT_EQ(grid.GetItemText(i + 1, CCalibrationEntry::COL_TABLET_X),
                      CString::FromUtf8(std::to_string(places[i][0]).c_str()));
            // the tip on the last row moves the focus back to row 1
            EXPECT_EQ(grid.GetFocusCell().row, 1);
            // std::to_string writes six decimals and the cell keeps the text as typed, so 1000
            // stays "1000.000000" until it is checked again further down.
            ASSERT_TRUE(TypeCell(grid, i + 1, CCalibrationEntry::COL_WORLD_X, std::to_string(world[i][0]).c_str()));
            ASSERT_TRUE(TypeCell(grid, i + 1, CCalibrationEntry::COL_WORLD_Y, std::to_string(world[i][1]).c_str()));
            // Two points can never fix the calibration; three that are not on one line are the
            // least.
            if (i == 1) {
                EXPECT_FALSE(entry.IsStatusValid()) << "two points";
            }
        }
        EXPECT_TRUE(entry.IsStatusValid());
        EXPECT_TRUE(WizardButton(open, "&Next >")->isEnabled());
        // pressed twice on a row, it keeps one symbol and one label
        grid.SetFocusCell(2, CCalibrationEntry::COL_TABLET_X);
        host.Pen(2900, 450);
        // Four rows with a symbol and a label each make 8 objects. The second press on row 2 has
        // to replace its pair; adding another would make 10.
        EXPECT_EQ(entry.m_PreviewObjects.GetCount(), 8);
        // the second button moves to the next row, the third adds one; other
        // buttons and packets that cannot be fetched do nothing
        host.Pen(100, 100, 1);
        // The repeated press on row 2 advanced the focus to row 3, and the second button moves it
        // one further, to 4.
        EXPECT_EQ(grid.GetFocusCell().row, 4);
        host.Pen(100, 100, 5);
        // No packet was stored under this serial, so the host returns false and the page has to
        // ignore the message.
        entry.SendMessage(FakeWizardHost::kPacketMessage, 987654, 0);
        EXPECT_EQ(entry.GetPointRows(), 4);
        host.Pen(100, 100, 2);
        EXPECT_EQ(entry.GetPointRows(), 5);
        grid.SetFocusCell(5, CCalibrationEntry::COL_TABLET_X);
        Press(entry, CCalibrationEntry::IDC_DELETE_POINT);
        EXPECT_EQ(entry.GetPointRows(), 4);

        // without a focused point row nothing is deleted
        grid.SetFocusCell(-1, -1);
        // The row count stays at 4: a focus of -1 must not be taken for the first or the last row.
        Press(entry, CCalibrationEntry::IDC_DELETE_POINT);
        EXPECT_EQ(entry.GetPointRows(), 4);
        // deleting the first row leaves three good rows: the status looks at them only
        grid.SetFocusCell(1, CCalibrationEntry::COL_TABLET_X);
        Press(entry, CCalibrationEntry::IDC_DELETE_POINT);
        EXPECT_EQ(entry.GetPointRows(), 3);
        // The rows are renumbered after a deletion. The former second point, with world x 1000, is
        // now number 1.
        EXPECT_EQ(grid.GetItemText(1, CCalibrationEntry::COL_NUMBER), CString(u"1"));
        EXPECT_EQ(grid.GetItemText(1, CCalibrationEntry::COL_WORLD_X), CString(u"1000.000000"));
        EXPECT_TRUE(entry.IsStatusValid());
        EXPECT_EQ(calibui::Text(entry, CCalibrationEntry::IDC_STATUS), CString(u"Calibration status OK."));
        // Deletes one of the three good rows. Two points are left, so the status turns invalid and
        // Next goes off.
        Press(entry, CCalibrationEntry::IDC_DELETE_POINT);
        Pump();
        EXPECT_FALSE(entry.IsStatusValid());
        EXPECT_FALSE(WizardButton(open, "&Next >")->isEnabled());
        // The focus is not set again between the presses, so each deletion has to leave it on a
        // remaining row until the grid is empty.
        for (int i = 0; i < 2; ++i) Press(entry, CCalibrationEntry::IDC_DELETE_POINT);
        EXPECT_EQ(entry.GetPointRows(), 0);
        EXPECT_FALSE(entry.IsStatusValid());

        // at most 256 rows
        for (int i = 0; i < 260; ++i) Press(entry, CCalibrationEntry::IDC_ADD_POINT);
        // Four of the 260 presses come after the limit is reached and have no effect, again
        // without a message.
        EXPECT_EQ(entry.GetPointRows(), CCalibrationObject::kMaxPoints);

        // without auto advance the focus stays; the choice is kept in the settings
        calibui::SetChecked(entry, CCalibrationEntry::IDC_AUTO_ADVANCE, false);
        Press(entry, CCalibrationEntry::IDC_AUTO_ADVANCE);
        // Asked with a default of 1, so a result of 0 proves that the choice was stored.
        EXPECT_EQ(host.GetSettingInt(u"Settings", u"Calibration Grid Move", 1), 0);
        grid.SetFocusCell(3, CCalibrationEntry::COL_TABLET_X);
        host.Pen(700, 800);
        EXPECT_EQ(grid.GetFocusCell().row, 3);
    });
    EXPECT_TRUE(messages.texts.empty());
}

TEST_F(TabletWizard, ResidualsKeepThreePointsInUseAndNeedAUsableMethod)
{
    calib = FivePoints();
    RunWizard([&](CCalibrationDialog& open) {
        ASSERT_TRUE(Next(open));
        ASSERT_TRUE(Next(open));
        CCalibrationRMS& rms = open.m_RMS;
        EXPECT_EQ(calibui::Selected(rms, CCalibrationRMS::IDC_METHOD), CString(u"Affine"));
        // ToggleUse takes the grid row, counted from 1. After rows 5 and 4 are switched off
        // exactly three points remain in use, the least that is allowed.
        rms.ToggleUse(5);
        rms.ToggleUse(4);
        EXPECT_TRUE(messages.texts.empty());
        // a fourth would leave fewer than three
        rms.ToggleUse(3);
        ASSERT_EQ(messages.texts.size(), 1u);
        EXPECT_EQ(messages.Text(0), "Plotix requires a minimum of 3 active calibration points.");
        // The refused toggle leaves the row as it was.
        EXPECT_EQ(rms.m_Grid.GetItemText(3, CCalibrationRMS::COL_USE), CString(u"Yes"));
        // the projective method needs four
        EXPECT_TRUE(calibui::Choose(rms, CCalibrationRMS::IDC_METHOD, u"Projective"));
        Pump();
        EXPECT_EQ(calibui::Text(rms, CCalibrationRMS::IDC_TOTAL_RMS), CString(u"Not Calibrated"));
        // Only the way forward is closed. Back stays available so that the user can return and add
        // points.
        EXPECT_FALSE(WizardButton(open, "&Next >")->isEnabled());
        EXPECT_TRUE(WizardButton(open, "< &Back")->isEnabled());
        EXPECT_TRUE(calibui::Choose(rms, CCalibrationRMS::IDC_METHOD, u"Affine"));
        Pump();
        EXPECT_TRUE(WizardButton(open, "&Next >")->isEnabled());
        // the points out of use keep their world values as computed
        EXPECT_EQ(rms.m_Grid.GetItemText(5, CCalibrationRMS::COL_COMPUTED_X), CString(u"500.000"));
    });
}

// Bad entries are accepted quietly while the user moves between fields and are reported only by
// Next, which stays on the page and empties the refused field.
TEST_F(TabletWizard, FinalSettingsCheckTheirEntriesOnNext)
{
    calib = FivePoints();
    RunWizard([&](CCalibrationDialog& open) {
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(Next(open));
        CCalibFinalSettings& page = open.m_Final;
        const struct {
            int id;
            const char16_t* text;
            const char* message;
        } cases[] = {
            {CCalibFinalSettings::IDC_DECIMALS, u"12", "Value must be >= 0 and <= 9"},
            {CCalibFinalSettings::IDC_DECIMALS, u"nan", "Please enter a numeric value!"},
            {CCalibFinalSettings::IDC_SNAP_TOL, u"5000", "Tolerance value cannot exceed the project limits."},
            {CCalibFinalSettings::IDC_VERTEX_TOL, u"inf", "Please enter a numeric value!"},
            {CCalibFinalSettings::IDC_VERTEX_TOL, u"x1", "Please enter a numeric value!"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.message);
            messages.Clear();
            calibui::Enter(page, c.id, c.text);
            EXPECT_TRUE(messages.texts.empty()) << "leaving the field is quiet";
            // Whether the click itself succeeded does not matter here; the check fails only if the
            // wizard really left page 3.
            EXPECT_FALSE(Next(open) && open.GetActiveIndex() != 3);
            Pump();
            EXPECT_EQ(open.GetActiveIndex(), 3);
            ASSERT_EQ(messages.texts.size(), 1u);
            EXPECT_EQ(messages.Text(0), c.message);
            EXPECT_EQ(calibui::Text(page, c.id), CString());
            // Puts a valid value back, so that the next case has only its own bad entry and the
            // count of one message holds.
            calibui::Enter(page, c.id, c.id == CCalibFinalSettings::IDC_DECIMALS ? u"2" : u"-1");
        }
        // negative tolerances pass; the decimals reached the document at once
        EXPECT_EQ(host.decimals, 2);
        // The sample follows the decimals typed last, which is 2 after the loop.
        EXPECT_EQ(calibui::Text(page, CCalibFinalSettings::IDC_SAMPLE), CString(u"123.12"));
        // a button takes a function from the host's list
        page.m_ButtonList.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
        Pump();
        EXPECT_TRUE(calibui::Choose(page, CCalibFinalSettings::IDC_FUNCTION, u"Cancel"));
        EXPECT_EQ(page.m_ButtonList.GetItemText(0, 1), CString(u"Cancel"));
        messages.Clear();
        ASSERT_TRUE(Next(open));
        EXPECT_EQ(open.GetActiveIndex(), 4);
        EXPECT_TRUE(messages.texts.empty());
        EXPECT_EQ(open.m_SnapTol, -1);
        EXPECT_EQ(open.m_VertexTol, -1);
    });
    // "Cancel" is the sixth entry of the host's list, so button 0 holds its index, 5.
    EXPECT_EQ(sheet->m_Buttons[0], 5);
}

TEST_F(TabletWizard, LogarithmicLimitsShowRealValuesAndStoreLogValues)
{
    calib.m_XAxisType = AXIS_LOGARITHMIC;
    // World x is given as real values even though the axis is logarithmic; only the computed
    // column turns 1000 into 3.
    const double pts[4][4] = {{100, 100, 1, 0}, {5100, 100, 1000, 0}, {5100, 4100, 1000, 800}, {100, 4100, 1.5, 810}};
    SetPointsInUse(calib, pts);
    // The limits and the scale are logarithms: 3 / 0.3 is a 10-inch axis. The page shows 1 to 1000
    // instead, at (1000 - 1) / 10 = 99.9 units per inch.
    xmin = 0, xmax = 3, xunits = 0.3;
    const INT_PTR result = RunWizard([&](CCalibrationDialog& open) {
        ASSERT_TRUE(Next(open));
        ASSERT_TRUE(Next(open));
        // Computed X on the logarithmic axis is the base-10 logarithm
        EXPECT_EQ(open.m_RMS.m_Grid.GetItemText(2, CCalibrationRMS::COL_COMPUTED_X), CString(u"3.000"));
        ASSERT_TRUE(Next(open));
        ASSERT_TRUE(Next(open));
        CCalibLimitScale& page = open.m_Limits;
        // The second visit shows that converting to logarithms on leaving and back on return does
        // not shift the values or apply the logarithm twice.
        for (int visit = 0; visit < 2; ++visit) {
            SCOPED_TRACE(visit);
            EXPECT_EQ(calibui::Text(page, CCalibLimitScale::IDC_XMIN), CString(u"1.000"));
            EXPECT_EQ(calibui::Text(page, CCalibLimitScale::IDC_XMAX), CString(u"1000.000"));
            EXPECT_EQ(calibui::Text(page, CCalibLimitScale::IDC_XSCALE), CString(u"99.900"));
            EXPECT_EQ(calibui::Text(page, CCalibLimitScale::IDC_XLENGTH), CString(u"10.000"));
            // Back stores what is shown; Next shows it again the same
            ASSERT_TRUE(Back(open));
            EXPECT_NEAR(page.m_Xmax, 3, 1e-12);
            ASSERT_TRUE(Next(open));
        }
        ASSERT_TRUE(Click(open, "Finish"));
    });
    EXPECT_EQ(result, ID_WIZFINISH);
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_NEAR(sheet->m_Limits.m_Xmin, 0, 1e-12);
    EXPECT_NEAR(sheet->m_Limits.m_Xmax, 3, 1e-12);
    // The scale comes back from the shown 99.9 to 99.9 * 3 / 999 = 0.3 logarithms per inch.
    EXPECT_NEAR(sheet->m_Limits.m_XUnits, 0.3, 1e-9);
}

TEST_F(TabletWizard, LimitsAndScalesAreCheckedAtFinish)
{
    calib = FivePoints();
    const struct {
        // More than one field, because the sign rule needs a reversed axis: with x from 100 down
        // to 0 a scale of 10 has the wrong sign.
        std::vector<std::pair<int, const char16_t*>> fields;
        const char* message;
    } cases[] = {
        {{{CCalibLimitScale::IDC_XMAX, u"0"}},
         "Map limits cannot be equal.  Please change the minimum or maximum value for the map limits."},
        {{{CCalibLimitScale::IDC_XMIN, u"100"},
          {CCalibLimitScale::IDC_XMAX, u"0"},
          {CCalibLimitScale::IDC_XSCALE, u"10"}},
         "Map unit value must be a negative value."},
        {{{CCalibLimitScale::IDC_XSCALE, u"-10"}}, "Map unit value must be a positive value."},
        {{{CCalibLimitScale::IDC_XSCALE, u"0"}}, "Map unit value cannot be equal to zero."},
        {{{CCalibLimitScale::IDC_XLENGTH, u"0.5"}}, "Value must be >= 1 and <= 300"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        messages.Clear();
        const INT_PTR result = RunWizard([&](CCalibrationDialog& open) {
            for (int i = 0; i < 4; ++i) ASSERT_TRUE(Next(open));
            // The fields are typed without being left, so Finish has to check what is still
            // pending.
            for (const auto& [id, text] : c.fields) calibui::Type(open.m_Limits, id, text);
            // Written so that it fails only when the click closed the wizard; a refused Finish
            // must leave it open.
            EXPECT_FALSE(Click(open, "Finish") && !calibui::IsOpen(open));
            EXPECT_TRUE(calibui::IsOpen(open));
            ASSERT_TRUE(Click(open, "Cancel"));
        });
        EXPECT_EQ(result, IDCANCEL);
        ASSERT_FALSE(messages.texts.empty());
        // Looks for the text within the first message, so other words around it do not matter.
        EXPECT_NE(messages.Text(0).find(c.message), std::string::npos) << messages.Text(0);
    }
    // a negative scale with a reversed axis passes
    const INT_PTR result = RunWizard([&](CCalibrationDialog& open) {
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(Next(open));
        calibui::Type(open.m_Limits, CCalibLimitScale::IDC_XMIN, u"1000");
        calibui::Type(open.m_Limits, CCalibLimitScale::IDC_XMAX, u"0");
        calibui::Type(open.m_Limits, CCalibLimitScale::IDC_XSCALE, u"-100");
        ASSERT_TRUE(Click(open, "Finish"));
    });
    EXPECT_EQ(result, ID_WIZFINISH);
    // A reversed axis is kept in the order typed; the limits are not swapped.
    EXPECT_EQ(sheet->m_Limits.m_Xmin, 1000);
    EXPECT_EQ(sheet->m_Limits.m_Xmax, 0);
    EXPECT_EQ(std::fabs(sheet->m_Limits.m_XUnits), 100);
}

TEST_F(TabletWizard, LimitsFromSourcesAndLengthsAsShown)
{
    calib = FivePoints();
    // without a projection the project's extents give way to the calibration
    host.objectExtents = DRect(5000, 10, 5010, 0);
    RunWizard([&](CCalibrationDialog& open) {
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(Next(open));
        CCalibLimitScale& page = open.m_Limits;
        EXPECT_FALSE(calibui::Enabled(page, CCalibLimitScale::IDC_LATLONG));
        EXPECT_TRUE(calibui::Choose(page, CCalibLimitScale::IDC_SOURCE, u"Project Extents"));
        calibui::SetChecked(page, CCalibLimitScale::IDC_FROM_SOURCE, true);
        Press(page, CCalibLimitScale::IDC_FROM_SOURCE);
        // The list was set to the project, but the source falls back to 0, the calibration,
        // because the wizard has no projection to take the extents through.
        EXPECT_EQ(open.m_Calib.m_LimitsSource, 0);
        // the points' extents grown by a tenth on each side: x -100 to 1100
        EXPECT_EQ(calibui::Text(page, CCalibLimitScale::IDC_XMIN), CString(u"-100.000"));
        EXPECT_EQ(calibui::Text(page, CCalibLimitScale::IDC_XMAX), CString(u"1100.000"));
        EXPECT_FALSE(calibui::Checked(page, CCalibLimitScale::IDC_PROPORTIONAL));
        // The range is 1100 - (-100) = 1200, over the 10-inch axis 120 units per inch.
        EXPECT_EQ(calibui::Text(page, CCalibLimitScale::IDC_XSCALE), CString(u"120.000"));
        ASSERT_TRUE(Click(open, "Finish"));
    });
    EXPECT_EQ(sheet->m_Calib.m_LimitsSource, 0);
    EXPECT_EQ(sheet->m_Limits.m_SetLimits, 1);
    EXPECT_NEAR(sheet->m_Limits.m_Xmin, -100, 1e-9);

    // with 0 decimals a 7.4-inch axis shows 7 inches and the scale follows it
    // (scales that differ leave the axes apart)
    host.decimals = 0;
    // 740 / 100 gives 7.4 inches, shown as 7 without decimals. The scale is worked out again from
    // the shown length: 740 / 7 = 105.7, shown as 106.
    xmin = 0, xmax = 740, xunits = 100, yunits = 120;
    RunWizard([&](CCalibrationDialog& open) {
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(Next(open));
        EXPECT_EQ(calibui::Text(open.m_Limits, CCalibLimitScale::IDC_XLENGTH), CString(u"7"));
        EXPECT_EQ(calibui::Text(open.m_Limits, CCalibLimitScale::IDC_XSCALE), CString(u"106"));
        ASSERT_TRUE(Click(open, "Finish"));
    });
    // What is stored is the rounded scale the user saw, not 105.7 and not the original 100.
    EXPECT_NEAR(sheet->m_Limits.m_XUnits, 106, 1e-9);

    // on a centimetre page the lengths are at least 2.54
    host.decimals = 3;
    host.pageUnits = 2;
    for (const char16_t* length : {u"2", u"3"}) {
        messages.Clear();
        const INT_PTR result = RunWizard([&](CCalibrationDialog& open) {
            for (int i = 0; i < 4; ++i) ASSERT_TRUE(Next(open));
            EXPECT_EQ(calibui::Text(open.m_Limits, CCalibLimitScale::IDC_XSCALE_LABEL), CString(u"&1.0 cm. ="));
            calibui::Enter(open.m_Limits, CCalibLimitScale::IDC_XLENGTH, length);
            Click(open, "Finish");
            // The length of 2 is refused and leaves the wizard open, while 3 closes it, so Cancel
            // is pressed only when it is still there.
            if (calibui::IsOpen(open)) Click(open, "Cancel");
        });
        // Compared as CString because == on the two char16_t pointers would compare addresses, not
        // texts.
        if (CString(length) == CString(u"2")) {
            EXPECT_EQ(result, IDCANCEL);
            ASSERT_EQ(messages.texts.size(), 1u);
            EXPECT_EQ(messages.Text(0), "Length must exceed 2.540000.  Please specify another length value.");
        } else {
            EXPECT_EQ(result, ID_WIZFINISH);
            EXPECT_TRUE(messages.texts.empty());
            // 740 map units over 3 cm: per inch again
            EXPECT_NEAR(sheet->m_Limits.m_XUnits, 740 / 3.0 * 2.54, 1e-3);
        }
    }
}

TEST_F(TabletWizard, ALatitudeBoxThatCannotBeProjectedKeepsTheLimits)
{
    calib = FivePoints();
    ProjectOnUtm33(calib);
    RunWizard([&](CCalibrationDialog& open) {
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(Next(open));
        CCalibLimitScale& page = open.m_Limits;
        // Kept as text, since the test needs only that the field does not change, whatever its
        // value.
        const CString before = calibui::Text(page, CCalibLimitScale::IDC_XMAX);
        calibui::WhenOpen<CEnterLLLimits>(
            [](CEnterLLLimits& ll) { calibui::EnterLatLonBox(ll, u"14", u"16", u"170", u"120"); });
        Press(page, CCalibLimitScale::IDC_LATLONG);
        EXPECT_EQ(calibui::Text(page, CCalibLimitScale::IDC_XMAX), before);
        ASSERT_TRUE(Click(open, "Cancel"));
    });
    // The latitude box takes 120 and 170 without complaint, so the one message comes from the
    // attempt to project them.
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_NE(messages.Text(0).find("cannot be projected"), std::string::npos);
}

TEST_F(TabletWizard, LatitudeLongitudePointsAreComputedInTheProjection)
{
    // world positions in degrees on UTM zone 33 north
    ProjectOnUtm33(calib);
    calib.SetCalibUnits(6);
    const double pts[4][4] = {
        {100, 100, 14.5, 48.0}, {5100, 100, 15.5, 48.02}, {5100, 4100, 15.52, 48.7}, {100, 4100, 14.49, 48.71}};
    SetPointsInUse(calib, pts);
    // Four decimals in the grid round by at most 0.00005, well inside the 1e-3 tolerance used
    // against cs2cs.
    host.decimals = 4;
    RunWizard([&](CCalibrationDialog& open) {
        EXPECT_NE(calibui::Text(open.m_Settings, CCalibrationSettings::IDC_DETAILS).Find(u"33"), -1);
        ASSERT_TRUE(Next(open));
        ASSERT_TRUE(Next(open));
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const DPoint2 expected = Cs2cs(pts[i][2], pts[i][3]);
            // NaN means that cs2cs gave no result. The check stops here, because a comparison with
            // NaN would fail without saying why.
            ASSERT_FALSE(std::isnan(expected.x)) << "cs2cs missing";
            EXPECT_NEAR(Number(open.m_RMS.m_Grid.GetItemText(i + 1, CCalibrationRMS::COL_COMPUTED_X)), expected.x,
                        1e-3);
            EXPECT_NEAR(Number(open.m_RMS.m_Grid.GetItemText(i + 1, CCalibrationRMS::COL_COMPUTED_Y)), expected.y,
                        1e-3);
        }
        ASSERT_TRUE(Click(open, "Cancel"));
    });
    // The condition keeps Text(0) from being read when there is no message.
    EXPECT_TRUE(messages.texts.empty()) << (messages.texts.empty() ? "" : messages.Text(0));
}

TEST_F(TabletWizard, ChoosingCartesianTakesThePointsOutOfTheOldProjection)
{
    calib = FivePoints();
    ProjectOnUtm33(calib);
    RunWizard([&](CCalibrationDialog& open) {
        CCalibrationSettings& page = open.m_Settings;
        // Cancel in the Assign dialog changes nothing
        calibui::WhenOpen<CCRSSelectDlg>([](CCRSSelectDlg& dlg) { Press(dlg, IDCANCEL); });
        Press(page, CCalibrationSettings::IDC_COORD_SYSTEM);
        EXPECT_EQ(open.m_Calib.m_CoordSysActive, 1);
        calibui::WhenOpen<CCRSSelectDlg>([](CCRSSelectDlg& dlg) {
            // The choice has to come before OK: OK takes what is selected at that moment.
            Press(dlg, CCRSSelectDlg::IDC_CARTESIAN);
            Press(dlg, IDOK);
        });
        Press(page, CCalibrationSettings::IDC_COORD_SYSTEM);
        // Both flags have to go. With one of them still set the points could be treated as
        // projected.
        EXPECT_EQ(open.m_Calib.m_UseCoordSys, 0);
        EXPECT_EQ(open.m_Calib.m_CoordSysActive, 0);
        EXPECT_EQ(calibui::Text(page, CCalibrationSettings::IDC_DETAILS).Find(u"Cartesian Coordinate System"), 0);
        // Going on to the point page shows that the points are still accepted after the change;
        // the check at the end makes sure that no message came up on the way.
        ASSERT_TRUE(Next(open));
        ASSERT_TRUE(Click(open, "Cancel"));
    });
    // the wizard works on a copy
    EXPECT_EQ(host.calibration.m_CoordSysActive, 1);
    EXPECT_TRUE(messages.texts.empty()) << (messages.texts.empty() ? "" : messages.Text(0));
}

TEST_F(TabletWizard, ProjectExtentsGoThroughLatitudeLongitudeIntoTheWorkingSystem)
{
    calib = FivePoints();
    ProjectOnUtm33(calib);
    // Wide and flat, 10010 by 10, with coordinates that suit the zone, so they can go to latitude
    // and longitude and back.
    const DRect extents(500000, 10, 510010, 0);
    host.objectExtents = extents;
    host.decimals = 6;  // the objects' extent is small in one axis
    RunWizard([&](CCalibrationDialog& open) {
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(Next(open));
        CCalibLimitScale& page = open.m_Limits;
        EXPECT_TRUE(calibui::Choose(page, CCalibLimitScale::IDC_SOURCE, u"Project Extents"));
        calibui::SetChecked(page, CCalibLimitScale::IDC_FROM_SOURCE, true);
        Press(page, CCalibLimitScale::IDC_FROM_SOURCE);
        // With a projection active the project stays the source, 1, where the same choice without
        // one falls back to 0.
        EXPECT_EQ(open.m_Calib.m_LimitsSource, 1);
        // The values pass through latitude and longitude and return, so they are compared within
        // 0.001 instead of exactly.
        EXPECT_NEAR(Number(calibui::Text(page, CCalibLimitScale::IDC_XMIN)), extents.left, 1e-3);
        EXPECT_NEAR(Number(calibui::Text(page, CCalibLimitScale::IDC_XMAX)), extents.right, 1e-3);
        EXPECT_NEAR(Number(calibui::Text(page, CCalibLimitScale::IDC_YMAX)), extents.top, 1e-3);
        ASSERT_TRUE(Click(open, "Finish"));
    });
    EXPECT_TRUE(messages.texts.empty()) << (messages.texts.empty() ? "" : messages.Text(0));
    EXPECT_NEAR(sheet->m_Limits.m_Xmin, extents.left, 1e-3);
    EXPECT_EQ(sheet->m_Calib.m_LimitsSource, 1);

    // without objects the limits stay as they are
    host.objectExtents.reset();
    RunWizard([&](CCalibrationDialog& open) {
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(Next(open));
        CCalibLimitScale& page = open.m_Limits;
        EXPECT_TRUE(calibui::Choose(page, CCalibLimitScale::IDC_SOURCE, u"Project Extents"));
        calibui::SetChecked(page, CCalibLimitScale::IDC_FROM_SOURCE, true);
        Press(page, CCalibLimitScale::IDC_FROM_SOURCE);
        // The x maximum is still the one RunWizard set; the six decimals come from host.decimals,
        // which the first run left at 6.
        EXPECT_EQ(calibui::Text(page, CCalibLimitScale::IDC_XMAX), CString(u"1000.000000"));
        ASSERT_TRUE(Click(open, "Cancel"));
    });
}
