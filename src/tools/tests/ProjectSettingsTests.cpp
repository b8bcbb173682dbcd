// The Project Settings sheet and its General page: the order of the seven
// tabs (a fake stands for the Tolerance page of the spatial area), the
// unit lists, the validation of the numbers, and the keys that end the
// sheet.
#include "ToolsFixture.h"

#include "tools/ProjectSettings.h"

#include "doc/DocDialogs.h"

#include <QComboBox>
#include <QTabWidget>
#include <QtTest/QTest>

namespace {

// A page registered for the second tab, as the Tolerance page is.
class FakeTolerancePage : public IProjectSettingsPage {
public:
    CPropertyPage& Page() override { return m_page; }
    void Load(const ProjectSettingsValues& v, const CPlotixDoc&) override { loaded = v.snapTol; }
    // Adds one to what Load received, so a snapTol of 4 comes back as 5 only if both Load and
    // Store ran.
    void Store(ProjectSettingsValues& v) const override { v.snapTol = loaded + 1; }
    double loaded = 0;

private:
    CPropertyPage m_page{kTemplate};
    // Being static, the template is already built when a page's m_page initializer names it,
    // although it is declared below that member.
    static inline const DlgTemplate kTemplate{533, u"Tolerance Settings", 100, 50, u"MS Shell Dlg", 8, {}};
};
std::unique_ptr<IProjectSettingsPage> MakeFakeTolerance() { return std::make_unique<FakeTolerancePage>(); }

class ProjectSettings : public ToolsFixture {
protected:
    void SetUp() override
    {
        ToolsFixture::SetUp();
        // Registration has to come before a test builds its sheet, because the sheet is expected
        // to hold the extra page as soon as it is constructed.
        AddProjectSettingsPage(&MakeFakeTolerance, SETTINGS_TAB_TOLERANCE);
    }
    // The General page alone, loaded as the command loads it.
    void OpenGeneral(CGeneralPref& page)
    {
        // Sets up the page in two steps: a temporary sheet works out m_bUnitsKnown, and the other
        // fields come from values. The page under test is not one of that sheet's pages, so each
        // field must be copied by hand, and before Create, so that the controls start from them.
        ProjectSettingsValues values;
        values.lengthUnits = doc->m_CalibUnits;
        values.areaUnits = doc->m_AreaUnits;
        CPlotixSettings sheet;
        LoadProjectSettings(sheet, values, *doc);
        page.m_bUnitsKnown = sheet.m_GeneralPref.m_bUnitsKnown;
        page.m_VertexOffset = values.circleOffset;
        page.m_UndoLevels = values.undoLevels;
        page.m_Decimals = values.decimals;
        page.m_LengthUnits = values.lengthUnits;
        page.m_AreaUnits = values.areaUnits;
        // A failed ASSERT leaves only this helper; the calling test would go on with a page that
        // has no window.
        ASSERT_TRUE(page.Create(nullptr));
    }
    // Chooses a list entry as the user does.
    static void Choose(CComboBox& combo, int index)
    {
        auto* box = qobject_cast<QComboBox*>(mfcwnd::WidgetOf(combo.GetSafeHwnd()));
        ASSERT_NE(box, nullptr);
        box->setCurrentIndex(index);
        // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the
        // signal is emitted by hand to reach the page's handler.
        emit box->activated(index);
    }
};

TEST_F(ProjectSettings, TheSevenTabsComeInOrder)
{
    CPlotixSettings sheet;
    ASSERT_EQ(sheet.GetPageCount(), 7);
    ASSERT_EQ(sheet.m_ExtraPages.size(), 1u);
    const CPropertyPage* expected[7] = {&sheet.m_GeneralPref, &sheet.m_ExtraPages[0]->Page(), &sheet.m_TabletPref,
                                        &sheet.m_LinePage,    &sheet.m_FillPage,               &sheet.m_FontPage,
                                        &sheet.m_MarkerPage};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(sheet.GetPage(i), expected[i]) << i;
    EXPECT_EQ(sheet.GetPage(0)->GetTitle(), CString(u"General"));
    EXPECT_EQ(sheet.GetPage(2)->GetTitle(), CString(u"Digitizing Settings"));
}

TEST_F(ProjectSettings, FeetSelectsSquareFeetWhichMetersThenKeeps)
{
    // Nonzero calibration units keep the length list enabled; with 0, as in the next test, both
    // lists are disabled.
    doc->GetTabCalib().SetCalibUnits(8);
    doc->m_CalibUnits = 0;
    doc->m_AreaUnits = 0;
    CGeneralPref page;
    OpenGeneral(page);
    EXPECT_TRUE(page.m_LengthList.IsWindowEnabled());
    Choose(page.m_LengthList, 3);  // Feet
    EXPECT_EQ(page.m_LengthUnits, 3);
    EXPECT_EQ(page.m_AreaUnits, 6);
    EXPECT_EQ(page.m_AreaList.GetCurSel(), 6);  // Square Feet
    Choose(page.m_LengthList, 8);  // Meters
    // The first choice moved the area unit from 0 to 6; this second one leaves it at 6. Only a
    // direct choice in the area list then changes it, to 5.
    EXPECT_EQ(page.m_AreaUnits, 6);
    Choose(page.m_AreaList, 5);
    EXPECT_EQ(page.m_AreaUnits, 5);
    page.DestroyWindow();
}

TEST_F(ProjectSettings, WithoutProjectionAndUnitsBothListsAreDisabled)
{
    doc->GetTabCalib().SetCalibUnits(0);
    CGeneralPref page;
    OpenGeneral(page);
    EXPECT_FALSE(page.m_LengthList.IsWindowEnabled());
    EXPECT_FALSE(page.m_AreaList.IsWindowEnabled());
    // the sample next to the decimals shows nothing
    CString sample = u"x";
    page.GetDlgItem(CGeneralPref::IDC_SAMPLE)->GetWindowText(sample);
    // The string starts as "x", so it can be empty only if the control's text really replaced it.
    EXPECT_TRUE(sample.IsEmpty());
    page.DestroyWindow();
}

TEST_F(ProjectSettings, OffsetsAndUndoLevelsOutsideTheirRangesAreRefused)
{
    struct Case {
        int id;
        const char16_t* text;
        bool accepted;
    } cases[] = {{CGeneralPref::IDC_VERTEX_OFFSET, u"0.05", false}, {CGeneralPref::IDC_VERTEX_OFFSET, u"12", false},
                 {CGeneralPref::IDC_VERTEX_OFFSET, u"0.1", true},   {CGeneralPref::IDC_UNDO_LEVELS, u"26", false},
                 {CGeneralPref::IDC_UNDO_LEVELS, u"0", true},       {CGeneralPref::IDC_DECIMALS, u"10", false}};
    CGeneralPref page;
    OpenGeneral(page);
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.text).ToUtf8());
        // Writes the page's fields back into the controls, so that text refused in one case, such
        // as "0.05", cannot make the next case fail.
        ASSERT_TRUE(page.UpdateData(FALSE));
        page.GetDlgItem(c.id)->SetWindowText(c.text);
        // The answer must be queued before UpdateData, which does not return until the message box
        // is closed.
        if (!c.accepted) AnswerNextModal(true);  // the validation's message
        EXPECT_EQ(page.UpdateData(TRUE) != FALSE, c.accepted);
    }
    // The 0 accepted in the fifth case is still there after the refused decimals of the sixth.
    EXPECT_EQ(page.m_UndoLevels, 0);
    page.DestroyWindow();
}

TEST_F(ProjectSettings, EnterClosesAsOkAndEscapeAsCancel)
{
    doc->m_UndoLevels = 12;
    // RunProjectSettings blocks while the sheet is open, so the key must come from a timer that
    // fires inside the modal loop. It polls every 5 ms until a modal widget exists.
    const auto press = [](Qt::Key key) {
        auto* timer = new QTimer;
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [timer, key] {
            QWidget* sheet = QApplication::activeModalWidget();
            if (!sheet) return;
            // Stopped before the key is sent, so that no second tick presses it again; deleteLater
            // is used because the timer's own signal is still being handled.
            timer->stop();
            timer->deleteLater();
            EXPECT_EQ(sheet->findChild<QTabWidget*>()->count(), 7);
            QTest::keyClick(sheet, key);
        });
        timer->start();
    };
    for (const auto& [key, ok] : {std::pair{Qt::Key_Escape, false}, {Qt::Key_Return, true}}) {
        // Fresh values for each key: after Escape snapTol stays 4, after Return the fake page has
        // made it 5.
        ProjectSettingsValues values;
        values.undoLevels = 12;
        values.snapTol = 4;
        press(key);
        EXPECT_EQ(GetDigitizeTools()->RunProjectSettings(*doc, values), ok);
        // the pages took their values back only after OK
        EXPECT_EQ(values.snapTol, ok ? 5 : 4);
        EXPECT_EQ(values.undoLevels, 12);
    }
}

}  // namespace
