/*
 * Turns tablet packets into tool functions through a button map and remembers the function in
 * force between packets. A press looks up and stores the button's function, a release clears it,
 * and a packet without a button event keeps or drops it. Loading and saving carry the map, the
 * function in force and the stream switch through the settings store.
 */
#include "WintabButton.h"

#include "DocSettings.h"
#include "Tablet.h"
#include "Tool.h"

#include <mfc/Exceptions.h>
#include <mfc/Format.h>

#include <climits>

namespace {

// Indexed by button number; also handed to the settings store on loading as each button's default.
constexpr std::array<TAB_BUTTON, CWintabButton::kButtonCount> kDefaults = {
    TB_DIGITIZE,     TB_FINISH,       TB_CANCEL,      TB_TABLET_ON_OFF, TB_STREAM_MODE, TB_NEW_POINT,
    TB_NEW_POLYLINE, TB_NEW_POLYGON,  TB_SNAP_SEGMENT, TB_SNAP_VERTEX,  TB_UNDO,        TB_NEW_WRAPPED,
    TB_NOTHING,      TB_NOTHING,      TB_NOTHING,     TB_NOTHING};

// The list texts name what the digitizing tools do with each code.
constexpr const char16_t* kTexts[kTabButtonFunctionCount] = {
    u"<Nothing>",     u"Enable Tablet On/Off", u"Enable/Disable Stream Mode", u"Digitize",
    u"Finish",        u"Cancel",               u"New Point",                  u"New Polyline",
    u"New Polygon",   u"Snap Nearest Line Segment", u"Snap Nearest Vertex",   u"Undo",
    u"New Wrapped Polyline"};

void CheckButton(int button)
{
    // Must run before the array is indexed, because std::array's operator[] does not check its
    // range.
    if (button < 0 || button >= CWintabButton::kButtonCount) AfxThrowInvalidArgException();
}

}  // namespace

CString GetTabButtonText(int code)
{
    return code >= 0 && code < kTabButtonFunctionCount ? CString(kTexts[code]) : CString();
}

CWintabButton::CWintabButton() : m_buttons(kDefaults) {}

TAB_BUTTON CWintabButton::GetFunctionAt(int button) const
{
    CheckButton(button);
    return m_buttons[static_cast<std::size_t>(button)];
}

void CWintabButton::SetFunctionAt(int button, TAB_BUTTON code)
{
    CheckButton(button);
    m_buttons[static_cast<std::size_t>(button)] = code;
}

TAB_BUTTON CWintabButton::GetButtonFunction(UINT event, UINT button, UINT toolId)
{
    switch (event) {
    case TBN_NONE: {
        const bool held = m_currentMode == TB_DIGITIZE || m_currentMode == TB_SNAP_SEGMENT ||
                          m_currentMode == TB_SNAP_VERTEX;
        // In stream mode a held digitize or snap button goes on acting with each move, so a line
        // grows while the pen travels. With the symbol tool, or with stream mode off, one press
        // acts once and the following moves return TB_NOTHING.
        if (!(held && m_streamMode && toolId != ID_TOOL_SYMBOL)) m_currentMode = TB_NOTHING;
        break;
    }
    case TBN_UP: m_currentMode = TB_NOTHING; break;
    case TBN_DOWN: {
        // A number too large for int becomes -1, which GetFunctionAt rejects with its exception
        // before the mode changes.
        const TAB_BUTTON code = GetFunctionAt(button > INT_MAX ? -1 : static_cast<int>(button));
        m_currentMode = code;
        if (code == TB_STREAM_MODE) m_streamMode = m_streamMode ? 0 : 1;
        break;
    }
    default: break;
    }
    return m_currentMode;
}

void CWintabButton::LoadSettings()
{
    IDocSettings& s = GetDocSettings();
    for (int i = 0; i < kButtonCount; ++i) {
        // The value names must stay the same as in SaveSettings, or stored choices are lost.
        const std::u16string name = mfc::Format(u"Button%i", i);
        m_buttons[static_cast<std::size_t>(i)] =
            static_cast<TAB_BUTTON>(s.GetSettingInt(kSection, name.c_str(), kDefaults[static_cast<std::size_t>(i)]));
    }
    m_currentMode = static_cast<TAB_BUTTON>(s.GetSettingInt(kSection, u"Current Mode", TB_NOTHING));
    m_streamMode = s.GetSettingInt(kSection, u"Stream Mode", 1);
}

void CWintabButton::SaveSettings() const
{
    IDocSettings& s = GetDocSettings();
    for (int i = 0; i < kButtonCount; ++i) {
        const std::u16string name = mfc::Format(u"Button%i", i);
        s.SetSettingInt(kSection, name.c_str(), m_buttons[static_cast<std::size_t>(i)]);
    }
    s.SetSettingInt(kSection, u"Current Mode", m_currentMode);
    s.SetSettingInt(kSection, u"Stream Mode", m_streamMode);
}
