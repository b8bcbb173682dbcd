// The null and mock tablets, and the tablet button map: the function of
// each packet as state tables, stream mode, its settings and its bounds.
#include <gtest/gtest.h>

#include "AppFixture.h"
#include "doc/Tablet.h"
#include "doc/WintabButton.h"

#include <mfc/Exceptions.h>
#include <mfc/Format.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Both tablets are driven through pointers to the base class: the null one answers as if no device
// were there, the mock one with fixed figures.
TEST(Tablets, NullAndMockAnswerAsFixed)
{
    // An arbitrary handle value, not a window created here; the test just hands it to Activate.
    const auto hwnd = reinterpret_cast<HWND>(0x10);
    std::unique_ptr<Tablet> null = std::make_unique<NullTablet>();
    std::unique_ptr<Tablet> mock = std::make_unique<MockTablet>();
    null->Initialize();
    mock->Initialize();

    // Three distinct values, so that the last checks notice a field that was written or swapped.
    // The mock answers true to GetPacket, and 7, 8 and 9 must still be there afterwards.
    TabletPacket packet{7, 8, 9};
    EXPECT_FALSE(null->IsAvailable());
    EXPECT_FALSE(null->Activate(hwnd));
    EXPECT_FALSE(null->IsActive());
    EXPECT_TRUE(null->Deactivate());
    EXPECT_FALSE(null->GetPacket(0, 1, &packet));
    EXPECT_EQ(null->GetButtonCount(), 0);
    EXPECT_EQ(null->GetOutputExtents(), CSize(0, 0));
    EXPECT_EQ(null->GetInputExtents(), CSize(0, 0));
    EXPECT_EQ(null->GetResolution(), CSize(0, 0));
    EXPECT_EQ(null->GetName(), u"Null Tablet");

    EXPECT_TRUE(mock->IsAvailable());
    EXPECT_TRUE(mock->Activate(hwnd));
    // deactivating the mock changes nothing: it stays active
    EXPECT_TRUE(mock->Deactivate());
    EXPECT_TRUE(mock->IsActive());
    EXPECT_TRUE(mock->GetPacket(0, 1, &packet));
    EXPECT_EQ(mock->GetButtonCount(), 4);
    EXPECT_EQ(mock->GetOutputExtents(), CSize(12000, 12000));
    EXPECT_EQ(mock->GetInputExtents(), CSize(12000, 12000));
    EXPECT_EQ(mock->GetResolution(), CSize(300, 300));
    EXPECT_EQ(mock->GetName(), u"Mock Tablet");
    // neither touches the record
    EXPECT_EQ(packet.pkButtons, 7u);
    EXPECT_EQ(packet.pkX, 8);
    EXPECT_EQ(packet.pkY, 9);
}

// One packet's button event and the button it names; the tool is passed separately because it
// stays the same through a sequence.
struct Step {
    UINT event;
    UINT button;
};

// Press button 0 (Digitize), move, move, release.
const Step kPressMoveMoveRelease[] = {{TBN_DOWN, 0}, {TBN_NONE, 0}, {TBN_NONE, 0}, {TBN_UP, 0}};

// Feeds the steps to one map in order and collects the answers. The map remembers the function in
// force between calls, so an answer depends on the steps before it.
std::vector<int> Functions(CWintabButton& map, const std::vector<Step>& steps, UINT toolId)
{
    std::vector<int> out;
    for (const Step& s : steps) out.push_back(map.GetButtonFunction(s.event, s.button, toolId));
    return out;
}

// A move answers with the function held since the press, not with that of the button it names:
// after pressing button 9, a move naming button 0 still gives 10, although button 0 is Digitize
// (3).
TEST(WintabButton, HeldFunctionsFollowStreamModeAndTheTool)
{
    const std::vector<Step> press(std::begin(kPressMoveMoveRelease), std::end(kPressMoveMoveRelease));
    struct Case {
        const char* name;
        int stream;
        UINT tool;
        std::vector<Step> steps;
        // Runs parallel to steps: functions[i] is the answer expected to steps[i], so both lists
        // need the same length.
        std::vector<int> functions;
    } cases[] = {
        {"stream on", 1, ID_TOOL_POLYLINE, press, {3, 3, 3, 0}},
        {"stream off", 0, ID_TOOL_POLYLINE, press, {3, 0, 0, 0}},
        {"symbol tool", 1, ID_TOOL_SYMBOL, press, {3, 0, 0, 0}},
        // the snaps are held like Digitize; Finish is not
        {"snap segment held", 1, ID_TOOL_POLYLINE, {{TBN_DOWN, 8}, {TBN_NONE, 8}}, {9, 9}},
        {"snap vertex held", 1, ID_TOOL_POLYLINE, {{TBN_DOWN, 9}, {TBN_NONE, 0}}, {10, 10}},
        {"finish not held", 1, ID_TOOL_POLYLINE, {{TBN_DOWN, 1}, {TBN_NONE, 1}}, {4, 0}},
        // an unknown event keeps the mode in force
        {"unknown event", 1, ID_TOOL_POLYLINE, {{TBN_DOWN, 2}, {7, 0}}, {5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new map for each case, or a function held at the end of one case could answer the
        // moves of the next.
        CWintabButton map;
        map.SetStreamMode(c.stream);
        EXPECT_EQ(Functions(map, c.steps, c.tool), c.functions);
    }
}

TEST(WintabButton, StreamButtonTogglesOnItsPress)
{
    CWintabButton map;
    // Asserted, because the presses below prove nothing if button 4 has another function in the
    // default map.
    ASSERT_EQ(map.GetFunctionAt(4), TB_STREAM_MODE);
    EXPECT_EQ(map.GetButtonFunction(TBN_DOWN, 4, ID_TOOL_POLYLINE), TB_STREAM_MODE);
    EXPECT_EQ(map.GetStreamMode(), 0);
    EXPECT_EQ(map.GetButtonFunction(TBN_NONE, 4, ID_TOOL_POLYLINE), TB_NOTHING);
    EXPECT_EQ(map.GetButtonFunction(TBN_UP, 4, ID_TOOL_POLYLINE), TB_NOTHING);
    // The press switched the mode to 0; had the move or the release toggled as well, it would not
    // still be 0 here. The second press brings it to 1.
    EXPECT_EQ(map.GetStreamMode(), 0);
    map.GetButtonFunction(TBN_DOWN, 4, ID_TOOL_POLYLINE);
    EXPECT_EQ(map.GetStreamMode(), 1);
}

// Tells whether fn raises CInvalidArgException; an exception of another type passes through to the
// caller.
bool RaisesInvalidArgument(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (CInvalidArgException* e) {
        // The exception is caught by pointer, so the handler has to release it.
        e->Delete();
        return true;
    }
    return false;
}

TEST(WintabButton, ButtonNumbersOutsideTheMapAreRefused)
{
    CWintabButton map;
    // Puts Digitize in force first, so that the loop can show that a refused call leaves the
    // current mode as it was.
    map.GetButtonFunction(TBN_DOWN, 0, ID_TOOL_POLYLINE);
    for (UINT button : {16u, 0xFFFFu}) {
        EXPECT_TRUE(RaisesInvalidArgument([&] { map.GetButtonFunction(TBN_DOWN, button, ID_TOOL_POLYLINE); }));
        EXPECT_EQ(map.GetCurrentMode(), TB_DIGITIZE);
    }
    // The map has places 0 to 15, so -1 and 16 are the nearest numbers outside it on either side.
    EXPECT_TRUE(RaisesInvalidArgument([&] { map.SetFunctionAt(-1, TB_UNDO); }));
    EXPECT_TRUE(RaisesInvalidArgument([&] { map.GetFunctionAt(16); }));
}

TEST(WintabButton, ListTextsCoverEveryCodeAndNothingElse)
{
    // Codes 0 and 12 are the two ends of the list; their neighbours -1 and 13 give an empty text
    // instead of raising.
    EXPECT_EQ(GetTabButtonText(0), u"<Nothing>");
    EXPECT_EQ(GetTabButtonText(9), u"Snap Nearest Line Segment");
    EXPECT_EQ(GetTabButtonText(10), u"Snap Nearest Vertex");
    EXPECT_EQ(GetTabButtonText(12), u"New Wrapped Polyline");
    EXPECT_EQ(GetTabButtonText(13), u"");
    EXPECT_EQ(GetTabButtonText(-1), u"");
}

class WintabButtonSettings : public DocTest {};

TEST_F(WintabButtonSettings, TheMapLivesInTheUserSettings)
{
    // the document reads the defaults, then writes them on closing
    EXPECT_EQ(doc->m_WintabButton.GetFunctionAt(11), TB_NEW_WRAPPED);
    doc->m_WintabButton.SetFunctionAt(15, TB_UNDO);
    doc->m_WintabButton.SetStreamMode(0);
    doc.reset();
    // The -1 is the answer for a missing entry, which keeps a value that was not written apart
    // from a stored 0, such as the stream mode below.
    EXPECT_EQ(settings.GetSettingInt(u"Tablet Settings", u"Button15", -1), TB_UNDO);
    EXPECT_EQ(settings.GetSettingInt(u"Tablet Settings", u"Button0", -1), TB_DIGITIZE);
    EXPECT_EQ(settings.GetSettingInt(u"Tablet Settings", u"Stream Mode", -1), 0);

    // stored codes are taken as they are; one outside the list does nothing
    settings.SetSettingInt(u"Tablet Settings", u"Button2", 99);
    // a function in force when a document closed is in force in the next
    settings.SetSettingInt(u"Tablet Settings", u"Current Mode", TB_DIGITIZE);
    settings.SetSettingInt(u"Tablet Settings", u"Stream Mode", 1);
    doc = std::make_unique<CPlotixDoc>();
    CWintabButton& map = doc->m_WintabButton;
    EXPECT_EQ(map.GetFunctionAt(15), TB_UNDO);
    // Asked before the press below, since a press puts its own function in force. No button was
    // pressed in this document, so the answer can come only from the stored mode.
    EXPECT_EQ(map.GetButtonFunction(TBN_NONE, 0, ID_TOOL_POLYLINE), TB_DIGITIZE);
    EXPECT_EQ(map.GetButtonFunction(TBN_DOWN, 2, ID_TOOL_POLYLINE), 99);
    EXPECT_EQ(GetTabButtonText(map.GetFunctionAt(2)), u"");
}

}  // namespace
