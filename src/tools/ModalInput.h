// The private input loop of the reshape and of the spline input: a nested
// event loop that runs inside a tool's call while the view holds the mouse.
// The view's mouse and every key press go to the loop's handler as window
// messages would (virtual-key codes, client pixels, mouse flags); all other
// input to the program is swallowed while it runs, and painting and timers
// go on. Losing the mouse grab or the window's activation cancels it.
#pragma once

#include <mfc/Geometry.h>
#include <winapi/wintypes.h>

#include <functional>
#include <memory>

class CPlotixView;

struct ModalInputEvent {
    enum Kind { KeyDown, KeyUp, MouseMove, LButtonDown, LButtonUp, LButtonDblClk, RButtonDown };
    Kind kind = MouseMove;
    UINT key = 0;    // virtual-key code (keys)
    UINT flags = 0;  // MK_ flags (mouse)
    CPoint client;   // client pixels (mouse)
};

class ModalInputLoop {
public:
    using Handler = std::function<void(const ModalInputEvent&)>;

    // Grabs the mouse for the view's window and gives it the focus.
    explicit ModalInputLoop(CPlotixView* view);
    // Releases the grab.
    ~ModalInputLoop();
    ModalInputLoop(const ModalInputLoop&) = delete;
    ModalInputLoop& operator=(const ModalInputLoop&) = delete;

    // Runs until Quit, or until the grab or the activation is lost (then
    // `onCancel` runs first). False when the view has no window.
    bool Run(Handler handler, std::function<void()> onCancel);
    void Quit();
    bool IsRunning() const;

private:
    class Filter;
    std::unique_ptr<Filter> m_filter;
};

// The virtual-key code of a key event's Qt key and modifiers (the numeric
// keypad gives 96 to 105, 107 and 109).
UINT ModalVirtualKey(int qtKey, bool keypad);
