// The tablet button map: the function of each of the sixteen puck or pen
// buttons, the function in force and the stream-mode switch. The document
// owns one; the view turns every packet into a function through it, and the
// settings pages edit copies. It lives in the user's settings ("Tablet
// Settings"), not in the project file.
#pragma once

#include <mfc/CObject.h>
#include <mfc/CString.h>
#include <winapi/wintypes.h>

#include <array>

// What a packet makes the current tool (and then the view) do.
enum TAB_BUTTON : int {
    TB_NOTHING = 0,           // a plain move
    TB_TABLET_ON_OFF = 1,     // the view toggles the tablet
    TB_STREAM_MODE = 2,       // the map toggles stream mode on the press
    TB_DIGITIZE = 3,          // add or place a point
    TB_FINISH = 4,            // add the point and finish
    TB_CANCEL = 5,            // as Esc
    TB_NEW_POINT = 6,         // cancel, then the symbol command
    TB_NEW_POLYLINE = 7,      // cancel, then the polyline command
    TB_NEW_POLYGON = 8,       // cancel, then the polygon command
    TB_SNAP_SEGMENT = 9,      // snap to the nearest line segment, then add
    TB_SNAP_VERTEX = 10,      // snap to the nearest vertex, then add
    TB_UNDO = 11,             // as Backspace
    TB_NEW_WRAPPED = 12,      // cancel, then the wrapped-polyline command
};

// The functions that the settings lists offer, in code order.
constexpr int kTabButtonFunctionCount = 13;
// The list text of a function; empty for a code that no list offers.
CString GetTabButtonText(int code);

class CWintabButton : public CObject {
public:
    static constexpr int kButtonCount = 16;
    static constexpr const char16_t* kSection = u"Tablet Settings";

    // The default functions, stream mode on, nothing in force.
    CWintabButton();
    CWintabButton(const CWintabButton&) = default;
    CWintabButton& operator=(const CWintabButton&) = default;

    // One button's function; a number outside 0 to 15 raises the
    // invalid-argument exception.
    TAB_BUTTON GetFunctionAt(int button) const;
    void SetFunctionAt(int button, TAB_BUTTON code);
    int GetStreamMode() const { return m_streamMode; }
    void SetStreamMode(int on) { m_streamMode = on; }
    TAB_BUTTON GetCurrentMode() const { return m_currentMode; }

    // The function of one packet (event and button number from its buttons
    // word) for the current tool's command id; updates the mode in force.
    TAB_BUTTON GetButtonFunction(UINT event, UINT button, UINT toolId);

    // The "Tablet Settings" values of the settings store: "Button0" to
    // "Button15", "Current Mode", "Stream Mode".
    void LoadSettings();
    void SaveSettings() const;

private:
    std::array<TAB_BUTTON, kButtonCount> m_buttons;
    int m_streamMode = 1;
    TAB_BUTTON m_currentMode = TB_NOTHING;
};
