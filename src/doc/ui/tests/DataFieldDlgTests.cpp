// The "Data Attributes" dialog offscreen on a document with a few objects,
// its .daf files and the apply step with its undo.
#include "calib/tests/CalibTestSupport.h"
#include "calib/ui/tests/DialogTestSupport.h"
#include "doc/tests/AppFixture.h"
#include "doc/ui/DataFieldDlg.h"

#include "doc/DafFile.h"
#include "objects/DrawDataAttributes.h"
#include "objects/DrawLabel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// The dialog with its file dialog answered by the test.
class TestFieldDlg : public CDataFieldDlg {
public:
    // The tests set this before pressing Save or Load; it stays in force for later presses until
    // changed.
    CString path;  // empty: the user cancels
    // The bool is ignored, so saving and loading get the same path. Returning false stands for a
    // cancelled file dialog.
    bool AskDafPath(bool, CString& out) override
    {
        out = path;
        return !path.IsEmpty();
    }
};

// The name is fixed, so each test that writes a file picks a name of its own and removes the file
// at its end.
std::string Temp(const char* name) { return (std::filesystem::temp_directory_path() / name).string(); }

std::string ReadAll(const std::string& path)
{
    // Binary mode keeps line ends as they are on disk, so a test compares the exact bytes.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::string& bytes)
{
    // Opening truncates the file, so writing an empty string leaves an empty file behind.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

class FieldDlgTest : public DocTest {
protected:
    // Runs once before the first test of the suite, because SetUp already creates a dialog window
    // and that needs the application object.
    static void SetUpTestSuite() { calibui::EnsureApp(); }
    void SetUp() override
    {
        DocTest::SetUp();
        // The defaults are Primary, Secondary, Tertiary and Quaternary. They must be in place
        // before Create, which fills the dialog's rows from this list.
        doc->m_DataListMgr.ResetToDefaults();
        for (int i = 0; i < 2; ++i) {
            CDrawPolyline* line = AddLine(i * 20);
            line->SetAttributeCount(4, nullptr);
            for (int j = 0; j < 4; ++j) line->SetAttribute(j, CString(mfc::Format(u"v%i%i", i, j)));
            lines.push_back(line);
        }
        dlg.m_pEditList = &doc->m_DataListMgr;
        ASSERT_TRUE(dlg.Create(nullptr));
    }
    void TearDown() override
    {
        // The dialog points into the document's field list, so its window goes before the base
        // class tears the document down.
        dlg.DestroyWindow();
        DocTest::TearDown();
    }
    // A label of the line showing that field.
    CDrawLabel* AddLabel(CDrawPolyline* line, int field)
    {
        auto* label = new CDrawLabel(DPoint2(0, 0), DPoint2(0, 0), CTextAttr(), field, u"x", 0, 1);
        line->GetLabels().AddTail(label);
        return label;
    }
    std::vector<int> LabelFields(CDrawPolyline* line)
    {
        // Returns the field indexes in list order, so a comparison checks both which labels are
        // left and their order. The cast is used directly, so the list must hold nothing but
        // CDrawLabel objects.
        std::vector<int> out;
        for (POSITION p = line->GetLabels().GetHeadPosition(); p;)
            out.push_back(dynamic_cast<CDrawLabel*>(line->GetLabels().GetNext(p))->GetLabelField());
        return out;
    }
    // The Remove button works on the selected row, so a test calls this before each press.
    void SelectRow(int row) { dlg.GetList().SetItemState(row, LVIS_SELECTED, LVIS_SELECTED); }
    // One step takes back a whole ApplyToDocument: field names, attribute values and labels
    // together.
    void Undo() { Perform(doc->GetUndoList(), CUndo::PERFORM_UNDO); }

    // Declared before dlg, so it is installed before the dialog is built and is destroyed after
    // it.
    plotix_test::InstalledPresenter messages{plotix_test::kAllowRepeats};
    TestFieldDlg dlg;
    std::vector<CDrawPolyline*> lines;
};

// The number starts at the field count plus one: with four fields the first new name is "New Field
// 5". It moves on while the name is taken.
TEST_F(FieldDlgTest, AddNumbersNewFieldsPastTakenNames)
{
    ASSERT_EQ(dlg.GetList().GetItemCount(), 4);
    // Column 2 tells whether the document already has the field, which holds for the four defaults
    // and not for added entries.
    EXPECT_EQ(dlg.GetList().GetItemText(0, 2), CString(u"Yes"));
    calibui::Press(dlg, CDataFieldDlg::IDC_ADD_FIELD);
    calibui::Press(dlg, CDataFieldDlg::IDC_ADD_FIELD);
    ASSERT_EQ(dlg.m_Fields.size(), 6u);
    EXPECT_EQ(dlg.m_Fields[4].name, CString(u"New Field 5"));
    EXPECT_EQ(dlg.m_Fields[5].name, CString(u"New Field 6"));
    EXPECT_EQ(dlg.GetList().GetItemText(5, 2), CString(u"No"));

    // Nothing was applied from the first dialog, so this one starts again from the document's four
    // fields.
    TestFieldDlg other;
    other.m_pEditList = &doc->m_DataListMgr;
    ASSERT_TRUE(other.Create(nullptr));
    // The entry now holds the name that Add would try first, so the press below has to skip from 5
    // to 6 although there are only four fields.
    EXPECT_TRUE(other.OnEndLabelEdit(1, u"New Field 5"));
    EXPECT_FALSE(other.OnEndLabelEdit(2, nullptr));  // a cancelled edit
    calibui::Press(other, CDataFieldDlg::IDC_ADD_FIELD);
    EXPECT_EQ(other.m_Fields.back().name, CString(u"New Field 6"));
    other.DestroyWindow();
}

TEST_F(FieldDlgTest, RemovingKeepsTheLastFieldAndEmptiesARemovedRole)
{
    SelectRow(0);  // "Primary": the Primary ID and Z-Level role
    calibui::Press(dlg, CDataFieldDlg::IDC_REMOVE_FIELD);
    EXPECT_EQ(dlg.m_Fields.size(), 3u);
    // A role whose field is removed becomes empty; it does not pass to a neighbouring field.
    EXPECT_TRUE(dlg.m_Roles[0].IsEmpty());
    EXPECT_EQ(calibui::Selected(dlg, CDataFieldDlg::IDC_PRIMARY_ID), CString());
    // OK with an empty role only reports it. The dialog stays open so that the user can choose a
    // field.
    dlg.OnOK();
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.Text(0), "Please select a field for the Primary ID.");
    EXPECT_TRUE(calibui::IsOpen(dlg));
    ASSERT_TRUE(calibui::Choose(dlg, CDataFieldDlg::IDC_PRIMARY_ID, u"Tertiary"));
    EXPECT_EQ(dlg.m_Roles[0], CString(u"Tertiary"));

    // Three fields are left here. The first two rounds bring them down to one, and the other three
    // must leave that one alone.
    for (int i = 0; i < 5; ++i) {
        SelectRow(0);
        calibui::Press(dlg, CDataFieldDlg::IDC_REMOVE_FIELD);
    }
    EXPECT_EQ(dlg.m_Fields.size(), 1u);
}

// Only column 1 reacts. A fresh field has type 0, so the first double click gives 2 and the second
// gives 1, not 0 again.
TEST_F(FieldDlgTest, DoubleClickInTheTypeColumnToggles)
{
    dlg.OnListDoubleClick(1, 1);
    EXPECT_EQ(dlg.m_Fields[1].exportType, 2);
    EXPECT_EQ(dlg.GetList().GetItemText(1, 1), CString(u"Number"));
    dlg.OnListDoubleClick(1, 1);
    EXPECT_EQ(dlg.m_Fields[1].exportType, 1);
    EXPECT_EQ(dlg.GetList().GetItemText(1, 1), CString(u"String"));
    dlg.OnListDoubleClick(1, 2);
    EXPECT_EQ(dlg.m_Fields[1].exportType, 1);
    // An imported field's text is a "String", its decimals a "Number".
    dlg.m_Fields[1].exportType = FIELD_EXPORT_TEXT;
    // The toggle leads to the plain types, not to the other imported one: text becomes NUMBER
    // here, and a decimal becomes STRING below.
    dlg.OnListDoubleClick(1, 1);
    EXPECT_EQ(dlg.m_Fields[1].exportType, FIELD_EXPORT_NUMBER);
    dlg.m_Fields[1].exportType = FIELD_EXPORT_DECIMAL;
    dlg.OnListDoubleClick(1, 1);
    EXPECT_EQ(dlg.m_Fields[1].exportType, FIELD_EXPORT_STRING);
}

// Case is ignored but length is not: "Elev" passes over "Elevation" at 0 and finds "elev" at 1. An
// empty name matches no entry.
TEST_F(FieldDlgTest, RolesMatchWholeNamesOnly)
{
    std::vector<CString> names{u"Elevation", u"elev"};
    EXPECT_EQ(FindRoleEntry(names, u"Elev"), 1);
    EXPECT_EQ(FindRoleEntry({u"Elevation"}, u"Elev"), -1);
    EXPECT_EQ(FindRoleEntry(names, u""), -1);
}

TEST_F(FieldDlgTest, ApplyKeepsValuesWithTheirFieldsAndLabelsFollowThem)
{
    AddLabel(lines[0], 1);  // "Secondary": removed
    AddLabel(lines[0], 3);  // "Quaternary": becomes index 1 after the swap
    AddLabel(lines[0], 2);  // "Tertiary": becomes index 2... after the removal
    // Swap the names of Tertiary and Quaternary, remove Secondary, add one.
    dlg.OnEndLabelEdit(2, u"Quaternary");
    // Between the two renames two entries are called "Quaternary". That does no harm, since values
    // and labels follow the entry and not its name.
    dlg.OnEndLabelEdit(3, u"Tertiary");
    SelectRow(1);
    calibui::Press(dlg, CDataFieldDlg::IDC_REMOVE_FIELD);
    calibui::Press(dlg, CDataFieldDlg::IDC_ADD_FIELD);
    // Called directly, so the role check of OnOK is not part of this test.
    dlg.ApplyToDocument(*doc);

    const CDataListManager& fields = doc->m_DataListMgr;
    // Four fields less the removed one plus the added one. The order is now Primary, Quaternary,
    // Tertiary and the new field.
    ASSERT_EQ(fields.GetFieldCount(), 4);
    EXPECT_EQ(fields.GetFieldName(1), CString(u"Quaternary"));
    EXPECT_EQ(lines[0]->GetAttribCount(), 4);
    EXPECT_EQ(lines[0]->GetAttribute(0), CString(u"v00"));
    EXPECT_EQ(lines[0]->GetAttribute(1), CString(u"v02"));  // the value stays with its entry
    EXPECT_EQ(lines[0]->GetAttribute(2), CString(u"v03"));
    // A new entry has no earlier field to take a value from, so it starts empty.
    EXPECT_TRUE(lines[0]->GetAttribute(3).IsEmpty());
    // The label on the removed field 1 is gone. The one on old field 3 now shows index 2 and the
    // one on old field 2 shows index 1, the same moves as the values v03 and v02.
    EXPECT_EQ(LabelFields(lines[0]), (std::vector<int>{2, 1}));
    // The digitizing settings keep a data count of their own, which has to follow the field list.
    EXPECT_EQ(doc->GetDigitObjSett().GetDataCount(), 4);

    Undo();
    ASSERT_EQ(fields.GetFieldCount(), 4);
    EXPECT_EQ(fields.GetFieldName(1), CString(u"Secondary"));
    for (int j = 0; j < 4; ++j) EXPECT_EQ(lines[1]->GetAttribute(j), CString(mfc::Format(u"v1%i", j)));
    // The deleted label returns at its old place in the list, and the other two get their old
    // indexes back.
    EXPECT_EQ(LabelFields(lines[0]), (std::vector<int>{1, 3, 2}));
}

TEST_F(FieldDlgTest, SavedFilesLoadBackAndLoadPlusOkIsUndone)
{
    const std::string path = Temp("plotix_fields_test.daf");
    dlg.OnListDoubleClick(0, 1);  // Primary: Number
    // The comma in this name is deliberate. The save writes it unescaped, so the load ends the
    // name at the first comma and reads the rest, " m,0", as type 0.
    dlg.OnEndLabelEdit(1, u"Höhe, m");
    dlg.path = CString::FromUtf8(path);
    calibui::Press(dlg, CDataFieldDlg::IDC_SAVE_DEFS);
    EXPECT_EQ(ReadAll(path), "Primary,2\nHöhe, m,0\nTertiary,0\nQuaternary,0\n");

    AddLabel(lines[1], 0);
    // The load replaces the whole list with entries tied to no document field, hence current is
    // false even for "Primary", whose name is unchanged.
    calibui::Press(dlg, CDataFieldDlg::IDC_LOAD_DEFS);
    ASSERT_EQ(dlg.m_Fields.size(), 4u);
    EXPECT_EQ(dlg.m_Fields[0].exportType, 2);
    EXPECT_EQ(dlg.m_Fields[1].name, CString(u"Höhe"));
    EXPECT_FALSE(dlg.m_Fields[0].current);
    // Roles are held by name, so this one survives the load because the file has a field called
    // "Primary".
    EXPECT_EQ(dlg.m_Roles[0], CString(u"Primary"));
    dlg.ApplyToDocument(*doc);
    // Without a tie to an old field no value is carried over, and labels on the old fields are
    // deleted. A matching name does not prevent that.
    EXPECT_TRUE(lines[1]->GetAttribute(0).IsEmpty());
    EXPECT_EQ(lines[1]->GetLabels().GetCount(), 0);
    Undo();
    EXPECT_EQ(lines[1]->GetAttribute(0), CString(u"v10"));
    EXPECT_EQ(LabelFields(lines[1]), (std::vector<int>{0}));
    EXPECT_EQ(doc->m_DataListMgr.GetFieldName(1), CString(u"Secondary"));

    // An empty file leaves the list; an unreadable path is reported by name.
    WriteAll(path, "");
    calibui::Press(dlg, CDataFieldDlg::IDC_LOAD_DEFS);
    EXPECT_EQ(dlg.m_Fields.size(), 4u);
    dlg.path = u"/nonexistent/dir/x.daf";
    // Drops whatever was recorded so far, so that the count below covers just the failed save and
    // the failed load.
    messages.Clear();
    calibui::Press(dlg, CDataFieldDlg::IDC_SAVE_DEFS);
    calibui::Press(dlg, CDataFieldDlg::IDC_LOAD_DEFS);
    ASSERT_EQ(messages.texts.size(), 2u);
    EXPECT_EQ(messages.Text(0), "File /nonexistent/dir/x.daf could not be created!");
    EXPECT_EQ(messages.Text(1), "File /nonexistent/dir/x.daf could not be opened!");
    std::remove(path.c_str());
}

// The dialog stops below the field count that a project file can hold:
// Add refuses the field past it, and so does a definitions file.
TEST_F(FieldDlgTest, FieldsStopBelowTheCountAProjectCanHold)
{
    const std::string message =
        "32767 data fields are more than the 32,766 that a project may hold. The fields were "
        "not changed.";
    // Sets the vector directly instead of pressing Add 32,762 times. It now holds 32,766 fields,
    // the most allowed, and the next press would make 32,767.
    dlg.m_Fields.resize(kMaxDataFields - 1);
    messages.Clear();
    calibui::Press(dlg, CDataFieldDlg::IDC_ADD_FIELD);
    EXPECT_EQ(dlg.m_Fields.size(), static_cast<std::size_t>(kMaxDataFields - 1));
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.Text(0), message);

    // Back to four, so that a load which took the file, or part of it, would show in the count.
    dlg.m_Fields.resize(4);
    const std::string path = Temp("plotix_fields_many.daf");
    std::string many;
    // Writes F0 to F32766, which is 32,767 lines, one more than allowed. The file is refused as a
    // whole and not cut to the limit.
    for (int i = 0; i < kMaxDataFields; ++i) many += "F" + std::to_string(i) + ",0\n";
    WriteAll(path, many);
    dlg.path = CString::FromUtf8(path);
    messages.Clear();
    calibui::Press(dlg, CDataFieldDlg::IDC_LOAD_DEFS);
    EXPECT_EQ(dlg.m_Fields.size(), 4u);
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.Text(0), message);
    std::remove(path.c_str());
}

// The name ends at the first comma and the text after it is read as a number: leading blanks are
// skipped and trailing characters ignored, so " 2x" gives 2. Unknown or overflowing types become
// 0. A line without a comma has an empty name and is itself read as the type.
TEST(DafText, LinesGiveFields)
{
    struct Case {
        const char* bytes;
        std::vector<std::pair<std::u16string, int>> fields;
    } cases[] = {
        {"A,0\nB,1\nC,2\n", {{u"A", 0}, {u"B", 1}, {u"C", 2}}},
        {"A,8\nB,-1\nC, 2x\n", {{u"A", 0}, {u"B", 0}, {u"C", 2}}},  // no type 8
        {"A,3\nB,4\nC,5\nD,7\n", {{u"A", 3}, {u"B", 4}, {u"C", 5}, {u"D", 7}}},
        {"A,0\r\nB,2\r\n", {{u"A", 0}, {u"B", 2}}},
        {"1\nNoComma\n", {{u"", 1}, {u"", 0}}},
        {"A,0\n,1\nB,0", {{u"A", 0}, {u"", 1}, {u"B", 0}}},  // a leading comma discards nothing
        {"a,b,2\n", {{u"a", 0}}},
        {"\xe9t\xc3\xa9,1\n", {{u"ét\u00e9", 1}}},  // a stray byte as Windows-1252
        {"N\0ul,1\n", {{u"Nul", 1}}},
        {"A,99999999999999999999\n", {{u"A", 0}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        // The case with an embedded NUL needs its length given, 7 bytes, because strlen would stop
        // after the "N". It is recognised by its first letter, so no other case may begin with
        // "N".
        const std::string_view bytes(c.bytes, c.bytes[0] == 'N' ? 7 : std::strlen(c.bytes));
        const plotix::DafFields got = plotix::ParseDafText(bytes);
        // An assertion that ends the test, since the loop below indexes both lists by the same i.
        ASSERT_EQ(got.size(), c.fields.size()) << c.bytes;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(std::u16string(got[i].name.GetString()), c.fields[i].first) << c.bytes;
            EXPECT_EQ(got[i].exportType, c.fields[i].second) << c.bytes;
        }
    }
    // An empty name is written as a line that starts with the comma, and it must come back as a
    // field and not be dropped.
    const plotix::DafFields round = plotix::ParseDafText(plotix::FormatDafText({{u"", 2}, {u"x", 1}}));
    ASSERT_EQ(round.size(), 2u);
    EXPECT_TRUE(round[0].name.IsEmpty());
    EXPECT_EQ(round[0].exportType, 2);
}

}  // namespace
