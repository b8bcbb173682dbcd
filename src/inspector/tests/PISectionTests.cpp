// The section base: its validators with their messages, the width, size
// and opacity conversions, the changed-row bookkeeping and the row factory.
#include "InspectorTestSupport.h"

#include "inspector/AttributeRows.h"
#include "view/OptionTreeButtons.h"

#include <cmath>
#include <functional>
#include <limits>

namespace {

using pitest::PaneWorld;

// A section of no rows of its own that counts its applies.
class Probe : public CPISection {
public:
    // The section is created on the tree right away, so a test can add rows to it at once.
    explicit Probe(vtpi::COptionTree* tree) : CPISection(u"Probe") { Create(tree, nullptr); }
    // Leaves the step alone, so any flag a test finds on it was set by the base class.
    void Apply(CUndo*) override { ++applies; }
    int applies = 0;
};

// Whether the call was refused with the user exception.
bool Refused(const std::function<void()>& call)
{
    try {
        call();
    } catch (CUserException* e) {
        // MFC throws its exceptions by pointer, and whoever catches one has to delete it this way.
        // Exceptions of other types pass through and fail the test.
        e->Delete();
        return true;
    }
    return false;
}

class PISectionTest : public ::testing::Test {
protected:
    // The pane world is a member and so is complete before SetUp runs, which means that its tree
    // exists when the probe is created on it.
    void SetUp() override { probe = new Probe(&w.Tree()); }
    PaneWorld w;
    Probe* probe = nullptr;
};

TEST_F(PISectionTest, ValidatorsAtBelowAndAboveTheirBounds)
{
    using Check = void (CPISection::*)(vtpi::COptionTreeItem*, double, double, bool);
    // NaN compares unequal even to itself, so the not-equal check lets it pass. The range check
    // below must refuse it, which a plain test for "too small or too large" would not do, as both
    // comparisons are false for NaN.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        Check check;
        double value, limit;
        const char16_t* message;  // null: accepted
    } cases[] = {
        {"below under", &CPISection::CheckBelow, 2.9, 3, nullptr},
        {"below at", &CPISection::CheckBelow, 3, 3, u"Value must be < 3"},
        {"above at", &CPISection::CheckAbove, 3, 3, u"Value must be > 3"},
        {"above over", &CPISection::CheckAbove, 3.1, 3, nullptr},
        {"at most at", &CPISection::CheckAtMost, 3, 3, nullptr},
        {"at most over", &CPISection::CheckAtMost, 3.1, 3, u"Value must be <= 3"},
        {"at least at", &CPISection::CheckAtLeast, 3, 3, nullptr},
        {"at least under", &CPISection::CheckAtLeast, 2.9, 3, u"Value must be >= 3"},
        {"not equal same", &CPISection::CheckNotEqual, 1, 1, u"The value cannot be equal."},
        {"not equal other", &CPISection::CheckNotEqual, 1, 2, nullptr},
        {"not equal NaN", &CPISection::CheckNotEqual, nan, nan, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.ClearBoxes();
        CPISection* section = probe;
        const Check check = c.check;
        const double value = c.value, limit = c.limit;
        // No row is given, so the validators must also work with a null item: there is a message
        // and an exception, but no value to put back.
        EXPECT_EQ(Refused([section, check, value, limit] { (section->*check)(nullptr, value, limit, true); }),
                  c.message != nullptr);
        if (c.message) {
            ASSERT_EQ(w.boxes.texts.size(), 1u);
            EXPECT_EQ(w.boxes.texts[0], CString(c.message));
        } else {
            EXPECT_TRUE(w.boxes.texts.empty());
        }
    }
    struct Range {
        double value;
        bool accepted;
    } ranges[] = {{0, true}, {10, true}, {-0.001, false}, {10.5, false}, {nan, false}};
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.value);
        w.ClearBoxes();
        EXPECT_EQ(Refused([&] { probe->CheckRange(nullptr, r.value, 0, 10); }), !r.accepted);
        if (!r.accepted) {
            EXPECT_EQ(w.boxes.texts, std::vector<CString>{u"Value must be >= 0 and <= 10"});
        }
    }
}

// The number is read from the front: leading blanks are skipped, an exponent counts, and what
// follows the number is ignored, so "12abc" gives 12. Text without a number at its start, the
// empty string included, is refused.
TEST_F(PISectionTest, CheckNumberReadsTheLeadingNumber)
{
    struct Case {
        const char16_t* text;
        double value;  // NaN: refused
    } cases[] = {{u" 12", 12}, {u"1e3", 1000}, {u"12abc", 12}, {u"abc", NAN}, {u"", NAN}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        w.ClearBoxes();
        double read = -1;
        const bool refused = Refused([&] { read = probe->CheckNumber(nullptr, c.text, false); });
        // NaN marks a refusal in the table and has to be tested with isnan, since comparing it
        // with == is false in every case.
        EXPECT_EQ(refused, std::isnan(c.value));
        if (refused)
            EXPECT_EQ(w.boxes.texts, std::vector<CString>{u"Invalid numeric value \n "});
        else
            EXPECT_EQ(read, c.value);
    }
}

TEST_F(PISectionTest, ARefusedValueGivesTheRowItsOldValueBack)
{
    // The row itself allows 0 to 100 while the checks below stop at 50. A typed 60 is thus taken
    // by the row and refused afterwards, which is the case where the old value must come back.
    auto* spin = probe->AddSpinItemNoWrap(7, u"Spin", u"", 5, 0, 100, 1);
    ASSERT_NE(spin, nullptr);
    pitest::Type(spin, QStringLiteral("60"));
    EXPECT_EQ(spin->GetValue(), 60);
    EXPECT_TRUE(Refused([&] { probe->CheckRange(spin, spin->GetValue(), 0, 50); }));
    EXPECT_EQ(spin->GetValue(), 5);
    // an accepted value that is stored is the next old value
    pitest::Type(spin, QStringLiteral("40"));
    // Passing the check makes 40 the value to return to, so the refused 70 below gives 40 and not
    // the 5 the row began with.
    probe->CheckRange(spin, spin->GetValue(), 0, 50);
    pitest::Type(spin, QStringLiteral("70"));
    EXPECT_TRUE(Refused([&] { probe->CheckRange(spin, spin->GetValue(), 0, 50); }));
    EXPECT_EQ(spin->GetValue(), 40);
    // a row that is no spinner reads as 100 percent
    auto* edit = probe->AddEditItem(8, u"Edit", u"", u"33");
    EXPECT_EQ(probe->PIGetPercent(edit), 100);
}

// Lengths are stored in millionths of an inch, and a centimetre counts as 0.3937 inch. So 1.27 cm
// gives 499999, just inside the limit of 500000, and the limit itself shows as 0.5 / 0.3937 =
// 1.2700025. Sizes work alike with a limit of 4 inches, shown as 10.16002 cm.
TEST_F(PISectionTest, WidthSizeAndOpacityConversions)
{
    struct Case {
        int units;
        double shown;  // in the page unit
        bool size;     // symbol size, else line width
        LONG stored;   // -1: refused
        const char16_t* message;
    } cases[] = {
        {2, 1.27, false, 499999, nullptr},
        {2, 1.3, false, -1, u"Value must be >= 0 and <= 1.2700025"},
        {1, 0.5, false, 500000, nullptr},
        {1, 0.51, false, -1, u"Value must be >= 0 and <= 0.5"},
        {2, 10.16, true, static_cast<LONG>(10.16 * 0.3937 * 1000000.0), nullptr},
        {2, 10.2, true, -1, u"Value must be >= 0 and <= 10.16002"},
        {1, 4, true, 4000000, nullptr},
        {1, 4.01, true, -1, u"Value must be >= 0 and <= 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        PaneWorld::Units(c.units);
        w.ClearBoxes();
        // The row's own maximum is far above any length tested, so the value reaches the
        // conversion and is refused there, not held back by the spinner.
        auto* spin = probe->AddPageSpinItemNoWrap(9, u"Length", u"", 0, 0, 1e12, 0.01, true);
        ASSERT_NE(spin, nullptr);
        // The spinner holds logical units, so the shown length is scaled by the units per inch, or
        // per centimetre after dividing by 2.54.
        const double perUnit = vtpi::GetLogPerInch() / (c.units == 2 ? 2.54 : 1.0);
        spin->SetValue(c.shown * perUnit);
        LONG stored = -1;
        const bool refused =
            Refused([&] { stored = c.size ? probe->GetPageSize(spin) : probe->GetPageWidth(spin); });
        EXPECT_EQ(refused, c.stored < 0);
        if (refused)
            EXPECT_EQ(w.boxes.texts, std::vector<CString>{c.message});
        else
            EXPECT_EQ(stored, c.stored);
    }
    // Half of 255 is 127.5, which is cut to 127. On the way back 127 / 255 is 49.8 percent, which
    // must be rounded to 50, or the row would lose a percent each time it is shown.
    EXPECT_EQ(CPISection::OpacityByte(50), 127);
    EXPECT_EQ(CPISection::OpacityPercent(127), 50);
    EXPECT_EQ(CPISection::OpacityByte(100), 255);
}

TEST_F(PISectionTest, ChangesAreAppliedOnceAndOnlyWhenDirty)
{
    CUndo step(UNDO_PROPERTIES, nullptr);
    // A section without changes is passed over: it is not applied and the step is not marked.
    probe->ApplyChanges(&step);
    EXPECT_EQ(probe->applies, 0);
    EXPECT_EQ(step.GetFlags() & CUndo::FLAG_PROPERTY_SECTION, 0);

    probe->SetChanged(5);
    // Marking the same row twice still leads to one apply, and applying clears both the row's mark
    // and the section's.
    probe->SetChanged(5);
    EXPECT_TRUE(probe->HasChanged(5));
    EXPECT_FALSE(probe->HasChanged(6));
    probe->ApplyChanges(&step);
    EXPECT_EQ(probe->applies, 1);
    EXPECT_NE(step.GetFlags() & CUndo::FLAG_PROPERTY_SECTION, 0);
    EXPECT_FALSE(probe->HasChanged(5));
    EXPECT_FALSE(probe->IsChanged());
    // Marks the section as a whole without naming a row, which is enough for it to be applied.
    probe->SetDirty();
    probe->ApplyChanges(nullptr);  // no step: applied without records
    EXPECT_EQ(probe->applies, 2);
}

TEST_F(PISectionTest, TheFactoryMakesEveryKindWhereItIsAsked)
{
    int color = RGB(10, 20, 30);
    auto* first = probe->AddCustomValueItem(3, 1, u"Colour", u"", &color);
    auto* last = probe->AddCustomItem(OT_ITEM_FUNCBTN, 2, u"Button", u"", u"Press");
    // The last two arguments place a row beside another one: 1 puts it before, 2 after. The colour
    // (1) and button (2) come first, then 3 goes before 1, 4 goes after 1, and 5 is added at the
    // end, giving 3, 1, 4, 2, 5.
    probe->AddCustomItem(OT_ITEM_VTLINE, 3, u"Line", u"", u"", first, 1);  // before the colour
    probe->AddCustomItem(OT_ITEM_COMBOBTN, 4, u"Combo", u"", u"", first, 2);  // after it
    probe->AddCustomItem(OT_ITEM_EDITBTN, 5, u"Edit", u"", u"text");
    EXPECT_EQ(pitest::RowIds(probe), (std::vector<UINT>{3, 1, 4, 2, 5}));
    ASSERT_NE(dynamic_cast<COptionTreeItemVTColor*>(first), nullptr);
    EXPECT_EQ(first->GetItemType(), OT_ITEM_VTCOLOR);
    EXPECT_EQ(dynamic_cast<COptionTreeItemVTColor*>(first)->GetColor(), static_cast<COLORREF>(color));
    EXPECT_EQ(dynamic_cast<COptionTreeItemFuncBtn*>(last)->GetBtnText(), CString(u"Press"));
    EXPECT_EQ(pitest::RowOf<vtpi::COptionTreeItemEdit>(probe, 5)->GetWindowText(), CString(u"text"));

    // The two calls differ on an unknown kind: this one returns null, which the caller must check,
    // while the one below throws.
    EXPECT_EQ(probe->AddCustomValueItem(999, 6, u"Unknown", u"", nullptr), nullptr);
    EXPECT_ANY_THROW(probe->AddCustomItem(999, 6, u"Unknown", u"", u""));
    EXPECT_EQ(probe->GetPropItemAs<COptionTreeItemVTColor>(1), first);
    // Row 2 is a button, so asking for it as a colour row throws instead of returning null.
    EXPECT_ANY_THROW(probe->GetPropItemAs<COptionTreeItemVTColor>(2));
}

}  // namespace
