/*
 * Writes gradient preset texts to a temporary file, loads them into a drop-down list and checks
 * the entries, the message boxes and the painted list. The fixture builds a host window with the
 * combo inside it, and its Load helper sends each text through the same path, which the expected
 * messages quote. Message boxes land in a recorder shared by the whole test, so a test that loads
 * repeatedly has to empty both the combo and the recorder between loads. The drawing test grabs
 * the opened list as an image and measures its pixels.
 */
#include "PlvcTestUtil.h"

#include <plvc/GradientComboBox.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QImage>

#include <cmath>

namespace {

using plvc_test::RecordedBoxes;
using plvc_test::TempDir;

// The using-declaration stands in a public section, so the fixture can call the loader with a path
// of its own.
class TestCombo : public CGradientComboBox {
public:
    using CGradientComboBox::LoadGradientPresets;
};

// The members are built before SetUp runs, so the box recorder and the temporary directory exist
// before the first window does.
class GradientCombo : public ::testing::Test {
protected:
    void SetUp() override
    {
        plvc_test::EnsureApp();
        ASSERT_TRUE(host.CreateEx(0, nullptr, u"host", WS_OVERLAPPED, 0, 0, 400, 300, nullptr, nullptr));
        ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, CRect(10, 10, 310, 210),
                                 &host, 100));
    }
    void TearDown() override
    {
        // The child goes before its host, the reverse of SetUp.
        combo.DestroyWindow();
        host.DestroyWindow();
    }

    // Loads the text as a preset file; the load's answer.
    bool Load(const std::string& text)
    {
        // Kept in the fixture because the expected message texts are formatted with it after the
        // load.
        path = dir.File("Gradient.ini");
        plvc_test::WriteText(path, text);
        return combo.LoadGradientPresets(path);
    }

    CWnd host;
    TestCombo combo;
    TempDir dir;
    CString path;
    RecordedBoxes boxes;
};

struct FileCase {
    const char* name;
    std::string text;
    int presets;       // presets appended
    const char* box;   // the message box text with %s for the path, or null
};

TEST_F(GradientCombo, PresetFilesLoadOrStopWithTheLineAtFault)
{
    const std::string h = "#Gradient 1\n";
    const FileCase cases[] = {
        {"format 2", "#Gradient 2\nA 0 2\n0 0 0 0\n1 255 255 255\n", 0, "Bad format in line 1 of file %s"},
        {"no header", "A 0 2\n0 0 0 0\n1 255 255 255\n", 0, "Bad format in line 1 of file %s"},
        {"empty file", "", 0, "Bad format in line 1 of file %s"},
        {"stop count 1", h + "A 0 1\n0 0 0 0\n", 0, "Bad format in line 2 of file %s"},
        {"one integer only", h + "A 2\n0 0 0 0\n1 0 0 0\n", 0, "Bad format in line 2 of file %s"},
        {"two stops", h + "A 0 2\n0 0 0 0\n1 255 255 255\n", 1, nullptr},
        {"red 256", h + "A 0 2\n0 256 0 0\n1 0 0 0\n", 0, "Bad format in line 3 of file %s"},
        {"red -1", h + "A 0 2\n0 -1 0 0\n1 0 0 0\n", 0, "Bad format in line 3 of file %s"},
        {"alpha 300", h + "A 0 2\n0 1 2 3 300\n1 0 0 0\n", 0, "Bad format in line 3 of file %s"},
        {"three values", h + "A 0 2\n0 1 2\n1 0 0 0\n", 0, "Bad format in line 3 of file %s"},
        {"position above 1", h + "A 0 2\n0 0 0 0\n1.5 0 0 0\n", 0, "Bad format in line 4 of file %s"},
        {"position not a number", h + "A 0 2\n0 0 0 0\nnan 0 0 0\n", 0, "Bad format in line 4 of file %s"},
        {"equal positions are in order", h + "A 0 4\n0 0 0 0\n0.5 1 1 1\n0.5 2 2 2\n1 3 3 3\n", 1, nullptr},
        {"decreasing position", h + "A 0 3\n0 0 0 0\n0.6 1 1 1\n0.4 2 2 2\n", 0, "Line 5 in file '%s' is out of order"},
        {"comment between stop lines", h + "A 0 2\n0 0 0 0\n# note\n1 0 0 0\n", 0, "Bad format in line 4 of file %s"},
        {"blanks and comments between definitions", h + "\n  # one\n\t\nA 0 2\n0 0 0 0\n1 0 0 0\n   \n# two\n\"B c\" 7 2\n0 9 9 9\n1 8 8 8\n",
         2, nullptr},
        {"presets before an error stay", h + "A 0 2\n0 0 0 0\n1 0 0 0\nB 0 2\n0 0 0 0\n", 1, "Bad format in line 7 of file %s"},
        {"huge stop count in a short file", h + "A 0 2000000000\n0 0 0 0\n1 0 0 0\n", 0, "Bad format in line 5 of file %s"},
        {"stop count beyond int", h + "A 0 99999999999\n0 0 0 0\n", 0, "Bad format in line 2 of file %s"},
        {"unclosed quote", h + "\"A 0 2\n0 0 0 0\n1 0 0 0\n", 0, "Bad format in line 2 of file %s"},
        {"CR LF line ends", "#Gradient 1\r\nA 0 2\r\n0 0 0 0\r\n1 0 0 0\r\n", 1, nullptr},
        {"an overlong comment is skipped", h + "# " + std::string(100000, 'x') + "\nA 0 2\n0 0 0 0\n1 0 0 0\n", 1, nullptr},
        {"an overlong definition line", h + "A 0 2" + std::string(100000, ' ') + "\n0 0 0 0\n1 0 0 0\n", 0,
         "Bad format in line 2 of file %s"},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        while (combo.GetCount() > 0) combo.RemoveItem(0);
        boxes.boxes.clear();
        // A load that shows a box must answer false even when earlier presets of the file were
        // added and stay.
        EXPECT_EQ(Load(c.text), c.box == nullptr);
        EXPECT_EQ(combo.GetCount(), c.presets);
        if (c.box) {
            // Fatal because the first box is indexed next; a failure here also ends the remaining
            // cases.
            ASSERT_EQ(boxes.boxes.size(), 1u);
            CString expected;
            expected.Format(CString::FromUtf8(c.box).GetString(), path.GetString());
            EXPECT_EQ(CString(boxes.boxes[0].text).ToUtf8(), expected.ToUtf8());
        } else {
            EXPECT_TRUE(boxes.boxes.empty());
        }
    }
}

TEST_F(GradientCombo, StopsNamesAndAlpha)
{
    // The last name holds the single byte E9, which is not valid UTF-8 before a blank. The blank
    // also ends the hex escape, which would otherwise take in following hex digits.
    ASSERT_TRUE(Load("#Gradient 1\n\"Deep Sea\" 0 2\n0 1 2 3\n1.0 4 5 6 7\nCaf\xC3\xA9 0 2\n0 0 0 0\n1 0 0 0\nCaf\xE9 0 2\n0 0 0 0\n1 0 0 0\n"));
    ASSERT_EQ(combo.GetCount(), 3);
    const CGradientComboBox::GradientInfo* first = combo.GetItem(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name.ToUtf8(), "Deep Sea");
    const auto& stops = first->gradient->GetStops();
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(stops[0].color, shr::Color4b(1, 2, 3, 255)) << "four values give alpha 255";
    EXPECT_EQ(stops[1].color, shr::Color4b(4, 5, 6, 7));
    EXPECT_EQ(stops[1].position, 1.0f);
    EXPECT_EQ(combo.GetItem(1)->name.ToUtf8(), "Caf\xC3\xA9") << "UTF-8 names";
    EXPECT_EQ(combo.GetItem(2)->name.ToUtf8(), "Caf\xC3\xA9") << "other bytes are Windows-1252";
}

TEST_F(GradientCombo, FindItemMatchesEveryStop)
{
    ASSERT_TRUE(Load("#Gradient 1\nA 0 2\n0 0 0 0\n1 9 9 9\nB 0 2\n0 0 0 0\n1 8 8 8\nC 0 3\n0 1 2 3\n0.5 4 5 6\n1 7 8 9\n"));
    combo.AddItem(u"text entry");
    // The end points are chosen here; just the stops are taken over from entry 2.
    vtd::LinearGradient third(shr::Vec2d(0, 0), shr::Vec2d(5, 5));
    third.SetStops(combo.GetItem(2)->gradient->GetStops());
    EXPECT_EQ(combo.FindItem(&third), 2);
    std::vector<vtd::GradientStop> stops = third.GetStops();
    // The file gave this stop three colour values, so its alpha was 255 before.
    stops[1].color.a = 254;
    third.SetStops(stops);
    EXPECT_EQ(combo.FindItem(&third), -1) << "one alpha changed";
    // Leaves two stops, as many as A and B have, but with other colours.
    stops.pop_back();
    third.SetStops(stops);
    EXPECT_EQ(combo.FindItem(&third), -1);
    EXPECT_EQ(combo.FindItem(nullptr), -1);
    // Index 3 is the text entry, which exists but has no gradient; 99 is past the end. Both give
    // null.
    EXPECT_EQ(combo.GetItem(3), nullptr);
    EXPECT_EQ(combo.GetItem(99), nullptr);
    // The answer is the number of entries left, 3 of 4, and B moves up to index 0.
    EXPECT_EQ(combo.RemoveItem(0), 3);
    EXPECT_EQ(combo.GetItem(0)->name.ToUtf8(), "B");
}

TEST_F(GradientCombo, ShippedPresetsLoadWithoutMessages)
{
    combo.AddPresets();
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_GE(combo.GetCount(), 5);
    for (int i = 0; i < combo.GetCount(); ++i) {
        const CGradientComboBox::GradientInfo* entry = combo.GetItem(i);
        ASSERT_NE(entry, nullptr);
        EXPECT_FALSE(entry->name.IsEmpty());
        // The loader refuses a stop count of 1, so two is the least a loaded preset can have.
        EXPECT_GE(entry->gradient->GetStopCount(), 2u);
    }
}

// The horizontal extent of the pixels in the row that differ clearly from
// the colour at the row's right end, between x0 and x1.
std::pair<int, int> InkExtent(const QImage& image, const QRect& row, int x0, int x1)
{
    // The background comes from the row itself, so the row's right end must be free of text.
    const QColor back = image.pixelColor(row.right() - 1, row.center().y());
    // Both stay -1 when the range holds no ink.
    int first = -1, last = -1;
    for (int x = x0; x < x1; ++x) {
        for (int y = row.top(); y <= row.bottom(); ++y) {
            const QColor c = image.pixelColor(x, y);
            // The three channel differences are summed: a grey 50 steps away gives 150 and is
            // ignored, 51 steps give 153 and count. Faint edges of smoothed letters thus stay out.
            if (std::abs(c.red() - back.red()) + std::abs(c.green() - back.green()) + std::abs(c.blue() - back.blue()) > 150) {
                if (first < 0) first = x;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

TEST_F(GradientCombo, OpenedListShowsSampleStripsAndWholeNames)
{
    const std::string name = "Red into Blue";
    ASSERT_TRUE(Load("#Gradient 1\n\"" + name + "\" 0 2\n0 255 0 0\n1 0 0 255\n"));
    const CString text = u"Plain entry text";
    combo.AddItem(text);
    combo.SetCurSel(1);
    combo.ShowDropDown(TRUE);
    auto* qcombo = qobject_cast<QComboBox*>(combo.GetWidget());
    QAbstractItemView* view = qcombo->view();
    // Grabbed while the list is open. The row rectangles below index straight into this image,
    // which fits when one widget unit is one image pixel.
    const QImage image = view->viewport()->grab().toImage();
    const QFontMetrics metrics(view->font());
    combo.ShowDropDown(FALSE);

    const QRect preset = view->visualRect(view->model()->index(0, 0));
    // The sample strip fills the left third of a row: in a row 300 wide it ends 100 pixels in. The
    // probes sit 3 pixels inside its ends, where the blend has barely left pure red or blue.
    const int third = preset.left() + preset.width() / 3;
    const QColor left = image.pixelColor(preset.left() + 3, preset.center().y());
    const QColor right = image.pixelColor(third - 3, preset.center().y());
    EXPECT_GT(left.red(), 200);
    EXPECT_LT(left.blue(), 60);
    EXPECT_GT(right.blue(), 200);
    EXPECT_LT(right.red(), 60);
    auto [from, to] = InkExtent(image, preset, third + 5, preset.right());
    const int width = metrics.horizontalAdvance(QString::fromStdString(name));
    // The search starts at this very column, so the check fails just when no ink was found and
    // from is -1.
    EXPECT_GE(from, third + 5);
    // The advance width includes the blank margins of the outer letters and the ink does not,
    // hence the tolerance of 4 pixels.
    EXPECT_NEAR(to - from + 1, width, 4) << "the whole name is drawn";

    const QRect plain = view->visualRect(view->model()->index(1, 0));
    const QColor outline = image.pixelColor(plain.left() + 1, plain.center().y());
    const QColor inside = image.pixelColor(plain.left() + 5, plain.center().y());
    EXPECT_LT(outline.lightness(), 60) << "a plain entry's sample is an outlined box";
    EXPECT_GT(inside.lightness(), 200);
    // Reuses the strip end worked out for the first row, so both rows must share their left edge
    // and width.
    std::tie(from, to) = InkExtent(image, plain, third + 5, plain.right());
    EXPECT_NEAR(to - from + 1, metrics.horizontalAdvance(QString::fromUtf16(text.GetString())), 4)
        << "a plain entry shows its whole text, not its first character";
}

}  // namespace
