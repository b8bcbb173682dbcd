// The in-process tablet driver over Qt tablet events. One device covers the
// virtual desktop: axis minimum 0, maximum the desktop's width or height in
// pixels, 1 count per pixel, y growing upwards from the desktop's bottom
// edge. While a context is open for a window, the tablet events that reach
// that window (or a child of it) are accepted, so that Qt makes no mouse
// events of them, and become packets: Qt's buttons are numbered 0 to 15 in
// bit order (the tip is 0), press, release and move give the events 2, 1
// and 0, and x, y come from the global position through the context's
// input-to-output mapping. Each packet waits in its context's bounded queue
// (the oldest is dropped) and the window gets the context's message base
// with the packet's serial and the context through the message layer.
//
// What Qt cannot give: the device's own counts, resolution and active area
// (the pen is seen through the display server's screen mapping), the name
// and button count of a tablet before it is used, and events while the pen
// is outside the program's windows. Pressure is not reported.
#pragma once

#include <wintab/Wintab.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>

class QTabletEvent;
class QWidget;

namespace wintab {

class QtTabletDriver final : public IWintabDriver, public QObject {
public:
    // Packets a context keeps before the oldest is dropped.
    static constexpr std::size_t kQueueLimit = 256;

    QtTabletDriver();
    ~QtTabletDriver() override;

    bool HasEntry(UINT) const override { return true; }
    UINT WTInfoW(UINT category, UINT index, LPVOID output) override;
    HCTX WTOpenW(HWND window, LOGCONTEXTW* context, BOOL enable) override;
    BOOL WTClose(HCTX context) override;
    BOOL WTPacket(HCTX context, UINT serial, LPVOID packet) override;

    // The packets waiting in an open context (0 for an unknown one).
    std::size_t QueuedPackets(HCTX context) const;
    // "Tablet input through Qt" until a pen is seen; then its pointer type,
    // device type and unique id.
    QString DeviceName() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Context {
        HWND window = nullptr;
        QPointer<QWidget> widget;
        LOGCONTEXTW lc;
        bool enabled = true;
        std::deque<std::pair<UINT, PACKET>> queue;
    };

    void Handle(Context& context, HCTX handle, const QTabletEvent& event);
    void UpdateFilter();

    std::map<std::uintptr_t, std::unique_ptr<Context>> m_contexts;
    std::uintptr_t m_nextHandle = 1;
    UINT m_nextSerial = 1;
    QString m_lastPen;
    bool m_filtering = false;
};

// Whether the Qt platform of the process delivers tablet input and the
// system knows a pen tablet (SystemHasPenTablet): without one there is no
// tablet to switch on.
bool QtPlatformDeliversTablets();
// Whether the kernel's list of input devices (the text of
// /proc/bus/input/devices) holds a device with a pen (key BTN_TOOL_PEN).
bool ListsPenTablet(const QString& inputDevices);
bool SystemHasPenTablet();

}  // namespace wintab
