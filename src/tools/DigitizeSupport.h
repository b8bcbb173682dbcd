// What the digitizing tools share: the digitizing cursor and beeps of the
// user's settings, the clock of presses and beeps, the mouse capture, the
// automatic-ID prompt, the keypad navigation of the view, the modal-dialog
// rule for an active tablet, and the finishing of a new object (data
// values, labels, undo step, repaint).
#pragma once

#include <mfc/Collections.h>
#include <mfc/Geometry.h>
#include <plotix_geom/DPoint2.h>
#include <mfcwnd/WinDefs.h>
#include <winapi/VirtualKeys.h>
#include <winapi/wintypes.h>

#include "doc/DocHooks.h"
#include "doc/Tool.h"

#include <functional>

class CPlotixView;
class CPlotixDoc;
class CDrawObject;
class CTool;

namespace digitize {

// The toolbar's double-click: the tool stays after its object.
constexpr UINT kStickyCommand = ID_TOOL_MAKE_STICKY;
// Presses held longer than this digitize a vertex on every move.
constexpr long long kDragDelayMs = 250;
// Undo step of a new object.

// "Settings" values of the digitizing tools.
UINT GetCursorId();       // "DigIcon", default 1034 (low 16 bits)
bool GetVertexBeep();     // "VertBeep", default 0
bool GetObjectBeep();     // "ObjBeep", default 1
// The digitizing cursor of "DigIcon" (null when the id names none).
HCURSOR LoadDigitizeCursor();

// The clock of presses and beeps in milliseconds: the program's elapsed
// time, or the clock a test sets (null restores the program's).
class IToolClock {
public:
    virtual ~IToolClock() = default;
    virtual long long NowMs() = 0;
};
void SetToolClock(IToolClock* clock);
long long ToolClockMs();

// The default system sound; BeepCount tells how many were given.
void Beep();
int BeepCount();
// A beep for a new vertex, at most one a second in the whole process.
void VertexBeep();
// The beep of a finished object, when "ObjBeep" asks for it.
void ObjectBeep();

// The mouse capture of the view's window (a hidden window takes none).
void CaptureMouse(CPlotixView* view);
void ReleaseMouse(CPlotixView* view);
bool HasCapture(CPlotixView* view);
// Releases the capture when it goes while armed.
class CaptureReleaseGuard {
public:
    explicit CaptureReleaseGuard(CPlotixView* view, bool armed = true) : m_view(view), m_armed(armed) {}
    ~CaptureReleaseGuard()
    {
        if (m_armed) ReleaseMouse(m_view);
    }
    CaptureReleaseGuard(const CaptureReleaseGuard&) = delete;
    CaptureReleaseGuard& operator=(const CaptureReleaseGuard&) = delete;
    void Disarm() { m_armed = false; }

private:
    CPlotixView* m_view;
    bool m_armed;
};

// The current document; an internal error when there is none.
CPlotixDoc& Doc();

// The logical point lies inside the document's page (edges included).
bool InsidePage(const CPoint& logical);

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
// ask for it (OK stores what was entered, Cancel the defaults), else the
// defaults of the digitizing settings.
void ApplyNewObjectData(CPlotixView* view, CDrawObject& obj);
// Repaints a new object's bounds with a margin of `marginPart` times their
// width, marks the document modified and refreshes it; with `updateNow` the
// window is updated at once.
void RepaintNewObject(CPlotixView* view, CDrawObject& obj, double marginPart, bool updateNow);

// The end of an object: the next automatic ID (false when the numbering
// has run out), or whether "Create Several" keeps the tool.
bool ToolStaysAfterObject(CPlotixView* view);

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

// Creates a polygon of the current layer from the closed ring of vertices
// and records it in undo step 7312; null for fewer than 3 vertices.
CDrawObject* NewDigitizedPolygon(CPlotixView* view, CArray<CPoint>& logical, CArray<DPoint2>& map);
// Creates a polygon as NewDigitizedPolygon, gives it its data values and
// labels, repaints it and beeps; empties both arrays.
void CreateDigitizedPolygon(CPlotixView* view, CArray<CPoint>& logical, CArray<DPoint2>& map);

// The map point of a logical point.
DPoint2 LogicalToMap(const CPoint& p);

}  // namespace digitize
