/*
 * Opens the pattern button's drop-down panel in a small host dialog and checks the grid, picking,
 * importing pictures and the button's own drawing. The fixture installs its own pattern manager in
 * the library state, and the button and panel are compared against it. Drop arranges an action for
 * when the panel appears, clicks the button, and comes back after the panel closes. Results
 * therefore leave the action through captured variables or the button's state.
 */
#include "PlvcTestUtil.h"

#include <plvc/PatternManager.h>
#include <plvc/PatternPicker.h>

#include <mfcwnd/Dialog.h>

#include <QAbstractButton>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <cstdlib>
#include <filesystem>

namespace {

using plvc::CPatternButton;
using plvc::CPatternDlg;
using plvc_test::ActivePopup;
using plvc_test::ClickCell;
using plvc_test::ControlOf;
using plvc_test::WhenShown;

constexpr int kPatternButton = 1300;

const DlgTemplate kPatternHost = {9602, u"Host", 160, 60, u"Sans", 9, {{kPatternButton, DlgItemKind::OwnerDrawButton, u"", 10, 10, 60, 14}}};

class PatternHostDialog : public CDialog {
public:
    PatternHostDialog() : CDialog(kPatternHost) {}
    CPatternButton button;

protected:
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, kPatternButton, button); }
};

// Goes from the Qt widget to its window handle and back to the C++ object that owns it. The answer
// is null when the control is missing or is not a pattern table.
plvc::CPatternTableCtl* GridOf(QWidget* panel)
{
    QWidget* grid = ControlOf(panel, CPatternDlg::IDC_GRID);
    return grid ? dynamic_cast<plvc::CPatternTableCtl*>(CWnd::FromHandlePermanent(mfcwnd::HandleOf(grid))) : nullptr;
}

// The user's data folder of the test program (where "Attrib.ini" and the user's patterns go).
std::filesystem::path PickerUserFolder()
{
    const char* home = std::getenv("XDG_DATA_HOME");
    std::filesystem::path base = home && *home ? home : std::filesystem::temp_directory_path() / "plvc-tests" / "home";
    // An empty variable counts as unset. The last argument makes setenv replace such an empty
    // value, and code that reads the variable later sees the same folder.
    if (!home || !*home) setenv("XDG_DATA_HOME", base.c_str(), 1);
    auto folder = base / "Vantrel Software" / "Plotix 5";
    std::filesystem::create_directories(folder);
    return folder;
}

class PatternPicker : public ::testing::Test {
protected:
    void SetUp() override
    {
        plvc_test::TestApp();
        const auto folder = PickerUserFolder();
        // Only a file made here is remembered in m_madeAttrib, so TearDown leaves one that was
        // already present alone.
        if (!std::filesystem::exists(folder / "Attrib.ini")) {
            m_madeAttrib = folder / "Attrib.ini";
            plvc_test::WriteText(CString::FromUtf8(m_madeAttrib.string()), "[Colors]\n");
        }
        m_manager.Initialize();
        m_oldManager = plvc::GetLibraryState().patternManager;
        // The library keeps a plain pointer to this fixture member, so TearDown has to put the old
        // one back before the fixture goes away.
        plvc::GetLibraryState().patternManager = &m_manager;
        ASSERT_TRUE(m_host.Create(nullptr));
        m_host.button.Initialize(1, 7);
    }
    void TearDown() override
    {
        // The window goes while the manager is still installed. Widgets waiting for deleteLater
        // are then flushed, so none of them lives on into the next case.
        m_host.DestroyWindow();
        plvc::GetLibraryState().patternManager = m_oldManager;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A user's file would take the place of the shipped one for the cases after this.
        if (!m_madeAttrib.empty()) std::filesystem::remove(m_madeAttrib);
    }

    // Drops the panel, lets `act` work on it, and returns once it has closed.
    void Drop(std::function<void(QWidget*)> act)
    {
        // The action must be in place before the click, since the click does not return until the
        // panel has closed.
        WhenShown(ActivePopup, std::move(act));
        QTest::mouseClick(m_host.button.GetWidget(), Qt::LeftButton);
    }

    plvc::CPatternManager m_manager;
    plvc::CPatternManager* m_oldManager = nullptr;
    PatternHostDialog m_host;
    plvc_test::TempDir m_dir;
    plvc_test::PlainInternalErrors m_plainErrors;
    std::filesystem::path m_madeAttrib;
};

TEST_F(PatternPicker, GridSizeCellCountAndStatics)
{
    struct Case {
        bool noPictures;
        int screen;
        int rows, columns;
    };
    // Widths 1920 and 1000 give five rows of four, while 999, here with pictures off, gives four
    // rows of three.
    for (const Case& c : {Case{false, 1920, 5, 4}, Case{true, 999, 4, 3}, Case{false, 1000, 5, 4}}) {
        // The source captures c by reference, so the previous one is put back before c goes out of
        // scope.
        auto previous = CPatternDlg::SetScreenWidthSource([&c] { return c.screen; });
        m_host.button.SetNoPics(c.noPictures);
        int rows = 0, columns = 0, count = 0;
        bool loadVisible = false;
        std::u16string name, type;
        Drop([&](QWidget* panel) {
            plvc::CPatternTableCtl* grid = GridOf(panel);
            ASSERT_NE(grid, nullptr);
            rows = grid->GetRows();
            columns = grid->GetColumns();
            count = grid->GetCount();
            loadVisible = !ControlOf(panel, CPatternDlg::IDC_LOAD)->isHidden();
            name = qobject_cast<QLabel*>(ControlOf(panel, CPatternDlg::IDC_NAME))->text().toStdU16String();
            type = qobject_cast<QLabel*>(ControlOf(panel, CPatternDlg::IDC_TYPE))->text().toStdU16String();
            panel->close();
        });
        CPatternDlg::SetScreenWidthSource(previous);
        EXPECT_EQ(rows, c.rows) << c.screen;
        EXPECT_EQ(columns, c.columns) << c.screen;
        // Without pictures the grid offers the 55 stock patterns and 16 more cells, 71 in all.
        // Otherwise it has one cell for each pattern in the manager.
        EXPECT_EQ(count, c.noPictures ? m_manager.GetStockCount() + 16 : int(m_manager.GetCount()));
        if (c.noPictures) {
            EXPECT_EQ(count, 71);
        }
        EXPECT_EQ(loadVisible, !c.noPictures);
        // The panel opens on the button's current pattern, which the fixture set to 1.
        EXPECT_EQ(name, m_manager.GetPatternData(1)->GetName().str());
        EXPECT_EQ(type, u"Type: Stock");
        EXPECT_EQ(m_host.button.GetPattern(), 1) << "closing the panel changes nothing";
    }
}

TEST_F(PatternPicker, ClickPicksAndACallbackLeavesThePattern)
{
    Drop([](QWidget* panel) { ClickCell(ControlOf(panel, CPatternDlg::IDC_GRID), 5); });
    EXPECT_EQ(m_host.button.GetPattern(), 5);

    struct Calls {
        int count = 0;
        int last = -1;
    } calls;
    // Once a callback is set, a pick goes to it instead of the button: the callback receives 9 and
    // the button keeps 5. A lambda without captures fits a plain function pointer, so the counters
    // travel through the context argument.
    m_host.button.SetCallback(&calls, [](void* context, int pattern) {
        auto* c = static_cast<Calls*>(context);
        ++c->count;
        c->last = pattern;
    });
    Drop([](QWidget* panel) { ClickCell(ControlOf(panel, CPatternDlg::IDC_GRID), 9); });
    EXPECT_EQ(calls.count, 1);
    EXPECT_EQ(calls.last, 9);
    EXPECT_EQ(m_host.button.GetPattern(), 5);

    // a click on the panel outside the grid cancels
    Drop([](QWidget* panel) { QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(2, panel->height() - 1)); });
    EXPECT_EQ(m_host.button.GetPattern(), 5);
    EXPECT_EQ(calls.count, 1);
}

TEST_F(PatternPicker, LoadedPicturesGetNumberedTitlesAndStretch)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 30));
    const CString path = m_dir.File("Solid.png");  // the title is a stock pattern's name
    ASSERT_TRUE(image.save(QString::fromStdString(path.ToUtf8()), "PNG"));
    const auto before = m_manager.GetCount();
    for (const char16_t* expected : {u"Solid 1", u"Solid 2"}) {
        // Added pictures are written to the user's pattern file and outlive the process, so a name
        // from an earlier run is skipped. That is also why the count check after the loop allows
        // equality.
        if (m_manager.GetPatternData(CString(expected))) continue;  // kept from an earlier run of the program
        bool chose = false;
        Drop([&](QWidget* panel) {
            // The file dialog opens inside the click on the load button, so its handler is
            // arranged first, just as Drop does for the panel.
            WhenShown([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); },
                      [&](QWidget* w) {
                          auto* d = static_cast<QFileDialog*>(w);
                          EXPECT_EQ(d->windowTitle(), "Import");
                          auto* name = d->findChild<QLineEdit*>("fileNameEdit");
                          ASSERT_NE(name, nullptr);
                          name->setText(QString::fromStdString(path.ToUtf8()));
                          chose = true;
                          // accept is protected in QFileDialog but public in QDialog. The cast
                          // makes the call legal, and being virtual it still runs the file
                          // dialog's own version.
                          static_cast<QDialog*>(d)->accept();
                      });
            QTest::mouseClick(qobject_cast<QAbstractButton*>(ControlOf(panel, CPatternDlg::IDC_LOAD)), Qt::LeftButton);
        });
        ASSERT_TRUE(chose);
        const plvc::CPatternData* added = m_manager.GetPatternData(CString(expected));
        ASSERT_NE(added, nullptr) << std::string(CString(expected).ToUtf8());
        EXPECT_EQ(m_host.button.GetPattern(), added->GetIndex());
        EXPECT_EQ(added->GetCoverMode(), vtd::WM_Stretch);
    }
    EXPECT_GE(m_manager.GetCount(), before);
    // rfind with position 0 tests for a prefix; the number is left open because it depends on
    // which names are taken.
    EXPECT_EQ(CPatternButton::NewPatternName(u"/x/Solid.png").str().rfind(u"Solid ", 0), 0u);
    // Nothing stands before the dot, so the whole file name becomes the title, and it gets no
    // number because it is free.
    EXPECT_EQ(CPatternButton::NewPatternName(u"/x/.png"), CString(u".png"));
}

TEST_F(PatternPicker, ButtonDrawsNoneForPatternZero)
{
    m_host.button.SetPattern(0, true);
    QWidget* w = m_host.button.GetWidget();
    // Both images are grabbed at this size, so they differ only in what the button draws.
    w->resize(120, 24);
    QImage none = w->grab().toImage();
    m_host.button.SetPattern(1, true);
    QImage solid = w->grab().toImage();
    EXPECT_NE(none, solid);
    // the solid sample fills the middle of the button; "None" leaves most of it blank
    auto dark = [](const QImage& img) {
        int n = 0;
        // Counts the pixels with a grey value under 64; each comparison adds 0 or 1.
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) n += qGray(img.pixel(x, y)) < 64;
        return n;
    };
    EXPECT_GT(dark(solid), dark(none));
}

}  // namespace
