// What the digitizing tools share: the digitizing cursor and beeps of the
// user's settings, the automatic-ID prompt, the keypad navigation of the
// view, the modal-dialog rule for an active tablet, and the finishing of a
// new object (data values, undo step, repaint).
#pragma once

#include <mfc/Collections.h>
#include <mfc/Geometry.h>
#include <plotix_geom/DPoint2.h>
#include <mfcwnd/WinDefs.h>
#include <winapi/wintypes.h>

#include <functional>

class CPlotixView;
class CPlotixDoc;
class CDrawObject;
class CTool;

namespace digitize {

// Keys of the numeric keypad and the tools.
constexpr UINT kKeyBackspace = 0x08;
constexpr UINT kKeyEnter = 0x0D;
constexpr UINT kKeyEscape = 0x1B;
constexpr UINT kKeyF4 = 0x73;
constexpr UINT kKeypad2 = 98;
constexpr UINT kKeypad4 = 100;
constexpr UINT kKeypad6 = 102;
constexpr UINT kKeypad8 = 104;
constexpr UINT kKeypadPlus = 107;
constexpr UINT kKeypadMinus = 109;
// The toolbar's double-click: the tool stays after its object.
constexpr UINT kStickyCommand = 1121;
// Undo step of a new object.
constexpr int kUndoCreation = 7312;

// "Settings" values of the digitizing tools.
UINT GetCursorId();       // "DigIcon", default 1034 (low 16 bits)
bool GetVertexBeep();     // "VertBeep", default 0
bool GetObjectBeep();     // "ObjBeep", default 1
// The digitizing cursor of "DigIcon" (null when the id names none).
HCURSOR LoadDigitizeCursor();

// A beep for a new vertex, at most one a second in the whole process.
void VertexBeep();

// The current document; an internal error when there is none.
CPlotixDoc& Doc();
// The current view of the document, or null.
CPlotixView* CurrentView();

// Shows "Digitizing- " and the automatic ID in pane 0 and as the idle
// text, when automatic IDs are on.
void ShowAutoIdStatus(CPlotixView* view);

// Keypad 2, 8, 4, 6 scroll a line down, up, left, right; keypad + and -
// zoom by 1.5 and 0.75 about the client centre; then the client area is
// repainted. False for any other key.
bool HandleViewNavigationKey(CPlotixView* view, UINT key);

// Runs fn (a modal dialog) with an active tablet switched off, and on again
// for the view afterwards.
template <typename Fn>
auto WithTabletOff(CPlotixView* view, Fn fn) -> decltype(fn());
bool TabletActiveNow();
void TabletOff();
void TabletOnFor(CPlotixView* view);

template <typename Fn>
auto WithTabletOff(CPlotixView* view, Fn fn) -> decltype(fn())
{
    const bool wasActive = TabletActiveNow();
    if (wasActive) TabletOff();
    struct Restore {
        bool on;
        CPlotixView* view;
        ~Restore()
        {
            if (on) TabletOnFor(view);
        }
    } restore{wasActive, view};
    return fn();
}

// The data values of a new object: the data-entry dialog when the settings
// ask for it, else the defaults of the digitizing settings.
void ApplyNewObjectData(CPlotixView* view, CDrawObject& obj);

// The end of an object: the next automatic ID (false when the numbering
// has run out), or whether "Create Several" keeps the tool.
bool ToolStaysAfterObject(CPlotixView* view);
// Pops the tool (which must be on top) and deletes it.
void EndTool(CTool* tool);
// The command filter of the digitizing tools: the sticky command makes the
// tool stay and passes, Activate Tablet passes, any other command ends the
// tool (deleting it) and is swallowed when it is the tool's own.
bool FilterDigitizingCommand(CTool* tool, UINT id);

// Keeps the tablet's stream mode off while it lives.
class StreamModeOff {
public:
    StreamModeOff();
    ~StreamModeOff();
    StreamModeOff(const StreamModeOff&) = delete;
    StreamModeOff& operator=(const StreamModeOff&) = delete;

private:
    int m_saved;
};

// Creates a polygon of the current layer from the vertices, records it in
// undo step 7312, gives it its data values, repaints it and beeps; empties
// both arrays.
void CreateDigitizedPolygon(CPlotixView* view, CArray<CPoint>& logical, CArray<DPoint2>& map);

// The map point of a logical point.
DPoint2 LogicalToMap(const CPoint& p);

}  // namespace digitize
