/*
 * Turns Qt tablet events into packets for the contexts opened on widgets. WTOpenW and WTClose
 * change m_contexts, and UpdateFilter then puts an event filter on the application or takes it
 * off. eventFilter finds the context of the receiving widget; Handle maps the position, queues the
 * packet and posts its serial, by which WTPacket later takes it out. WTInfoW answers from the
 * current screens and the last pen seen, so it needs no open context.
 */
#include <wintab/QtTabletDriver.h>

#include <mfcwnd/CWnd.h>

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTabletEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace wintab {

namespace {

// The virtual desktop in pixels; empty without screens.
QRect Desktop()
{
    // Without a GUI application there are no screens to ask; the empty rectangle has width and
    // height 0.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return QRect();
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->virtualGeometry() : QRect();
}

// The running Qt version as a driver version word: major in the high byte.
WORD QtVersionWord()
{
    // A missing or non-numeric part counts as 0; "5.15.2" gives 0x050F.
    const QStringList parts = QString::fromLatin1(qVersion()).split(QLatin1Char('.'));
    const int major = parts.value(0).toInt();
    const int minor = parts.value(1).toInt();
    return static_cast<WORD>(((major & 0xFF) << 8) | (minor & 0xFF));
}

// The bit number of a single Qt button; -1 for none or several.
int ButtonNumber(Qt::MouseButton button)
{
    const auto bits = static_cast<unsigned>(button);
    // Zero has to leave here, since the loop below would find no bit to stop at. Clearing the
    // lowest set bit must leave nothing, so 4 passes and gives 2, while 5 is refused.
    if (bits == 0 || (bits & (bits - 1)) != 0) return -1;
    int n = 0;
    while (!(bits & (1u << n))) ++n;
    return n;
}

const char* PointerName(QTabletEvent::PointerType type)
{
    switch (type) {
    case QTabletEvent::Pen: return "Pen";
    case QTabletEvent::Cursor: return "Cursor";
    case QTabletEvent::Eraser: return "Eraser";
    default: return "Unknown pointer";
    }
}

const char* DeviceKindName(QTabletEvent::TabletDevice device)
{
    switch (device) {
    case QTabletEvent::Stylus: return "Stylus";
    case QTabletEvent::Airbrush: return "Airbrush";
    case QTabletEvent::Puck: return "Puck";
    case QTabletEvent::FourDMouse: return "4D Mouse";
    case QTabletEvent::RotationStylus: return "Rotation Stylus";
    default: return "Unknown device";
    }
}

// Maps one input coordinate of the device to output counts.
LONG MapAxis(double in, LONG inOrg, LONG inExt, LONG outOrg, LONG outExt)
{
    // An axis without input extent cannot be divided by, so each position lands on the output
    // origin.
    if (inExt == 0) return outOrg;
    const double out = outOrg + (in - inOrg) * static_cast<double>(outExt) / inExt;
    // Clamped before rounding so that the result fits 32 bits. Input 10.5 with origins 0 and
    // extents 800 to 800000 gives 10500.
    const double clamped = std::clamp(out, -2147483648.0, 2147483647.0);
    return static_cast<LONG>(std::lround(clamped));
}

UINT CopyOut(LPVOID output, const void* data, std::size_t size)
{
    // A null output only asks for the size; otherwise the buffer must already hold that many
    // bytes, as no length is passed in.
    if (output) std::memcpy(output, data, size);
    return static_cast<UINT>(size);
}

}  // namespace

bool ListsPenTablet(const QString& inputDevices)
{
    // "B: KEY=" gives the device's key bitmap as hexadecimal words of 64
    // bits, the highest first; the pen tool is key 320
    constexpr int kPenTool = 320, kWordBits = 64;
    for (const QString& line : inputDevices.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("B: KEY="))) continue;
        const QStringList words = line.mid(7).trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Counted from the right, because a line may have fewer words: 320 / 64 is 5, so six words
        // give index 0, and five give -1, a device without the pen key.
        const int index = static_cast<int>(words.size()) - 1 - kPenTool / kWordBits;
        if (index < 0) continue;
        bool ok = false;
        const qulonglong word = words[index].toULongLong(&ok, 16);
        // A word that does not parse leaves ok false and the search moves on to the next device.
        // For "1cdf 0 0 0 0 0" bit 0 of 1cdf is set, so it is a pen.
        if (ok && ((word >> (kPenTool % kWordBits)) & 1)) return true;
    }
    return false;
}

bool SystemHasPenTablet()
{
    QFile devices(QStringLiteral("/proc/bus/input/devices"));
    // A system without this list counts as having no tablet. The file is read anew on each call,
    // so the answer follows devices being plugged in or removed.
    if (!devices.open(QIODevice::ReadOnly)) return false;
    return ListsPenTablet(QString::fromLatin1(devices.readAll()));
}

bool QtPlatformDeliversTablets()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    const QString platform = QGuiApplication::platformName();
    // The prefix test also takes in variants such as "wayland-egl".
    const bool delivers = platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
    return delivers && SystemHasPenTablet();
}

QtTabletDriver::QtTabletDriver() = default;

QtTabletDriver::~QtTabletDriver()
{
    // Emptied first, so that UpdateFilter finds no context left and removes the filter.
    m_contexts.clear();
    UpdateFilter();
}

QString QtTabletDriver::DeviceName() const
{
    return m_lastPen.isEmpty() ? QStringLiteral("Tablet input through Qt") : m_lastPen;
}

UINT QtTabletDriver::WTInfoW(UINT category, UINT index, LPVOID output)
{
    const QRect desktop = Desktop();
    // Answered even when the desktop is empty, and nothing is written to output.
    if (category == 0 && index == 0) return 1;  // the desktop device
    if (category == WTI_INTERFACE && (index == IFC_SPECVERSION || index == IFC_IMPLVERSION)) {
        const WORD version = QtVersionWord();
        return CopyOut(output, &version, sizeof version);
    }
    if (category == WTI_DEFCONTEXT && index == 0) {
        LOGCONTEXTW lc;
        const char16_t name[] = u"Qt tablet";
        std::copy(std::begin(name), std::end(name), lc.lcName);
        // lcOptions stays 0, so a caller must add CXO_MESSAGES to be told of packets. Equal input
        // and output extents map pixels one to one.
        lc.lcMsgBase = WT_DEFBASE;
        lc.lcPktData = lc.lcMoveMask = PK_BUTTONS | PK_X | PK_Y;
        lc.lcInExtX = lc.lcOutExtX = desktop.width();
        lc.lcInExtY = lc.lcOutExtY = desktop.height();
        return CopyOut(output, &lc, sizeof lc);
    }
    if (category == WTI_DEVICES && (index == DVC_X || index == DVC_Y)) {
        AXIS axis;
        axis.axMax = index == DVC_X ? desktop.width() : desktop.height();
        axis.axResolution = 1u << 16;  // one count per pixel
        return CopyOut(output, &axis, sizeof axis);
    }
    if (category == WTI_DEVICES && index == DVC_NAME) {
        const QString name = DeviceName();
        std::u16string text(reinterpret_cast<const char16_t*>(name.utf16()), static_cast<std::size_t>(name.size()));
        // The size is in bytes and includes the terminator: 18 characters give 38.
        return CopyOut(output, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    }
    return 0;
}

HCTX QtTabletDriver::WTOpenW(HWND window, LOGCONTEXTW* lc, BOOL enable)
{
    QWidget* widget = mfcwnd::WidgetOf(window);
    if (!widget || !lc) return nullptr;
    auto context = std::make_unique<Context>();
    context->window = window;
    context->widget = widget;
    // A copy, so later changes to the caller's record do not reach the open context.
    context->lc = *lc;
    context->enabled = enable != FALSE;
    // Handles start at 1, which keeps them apart from the null that means failure.
    const std::uintptr_t handle = m_nextHandle++;
    m_contexts.emplace(handle, std::move(context));
    UpdateFilter();
    return reinterpret_cast<HCTX>(handle);
}

BOOL QtTabletDriver::WTClose(HCTX context)
{
    const bool closed = m_contexts.erase(reinterpret_cast<std::uintptr_t>(context)) > 0;
    UpdateFilter();
    return closed ? TRUE : FALSE;
}

BOOL QtTabletDriver::WTPacket(HCTX context, UINT serial, LPVOID packet)
{
    auto it = m_contexts.find(reinterpret_cast<std::uintptr_t>(context));
    if (it == m_contexts.end()) return FALSE;
    auto& queue = it->second->queue;
    auto found = std::find_if(queue.begin(), queue.end(), [serial](const auto& p) { return p.first == serial; });
    if (found == queue.end()) return FALSE;
    // A null packet skips the copy but still discards the entries below.
    if (packet) std::memcpy(packet, &found->second, sizeof(PACKET));
    // With serials 5, 6 and 7 waiting, asking for 6 leaves only 7.
    queue.erase(queue.begin(), found + 1);
    return TRUE;
}

std::size_t QtTabletDriver::QueuedPackets(HCTX context) const
{
    auto it = m_contexts.find(reinterpret_cast<std::uintptr_t>(context));
    return it == m_contexts.end() ? 0 : it->second->queue.size();
}

// Must run after each change to m_contexts; m_filtering keeps the filter from being installed or
// removed twice.
void QtTabletDriver::UpdateFilter()
{
    QCoreApplication* app = QCoreApplication::instance();
    const bool wanted = app && !m_contexts.empty();
    if (wanted == m_filtering) return;
    if (wanted)
        app->installEventFilter(this);
    else if (app)
        app->removeEventFilter(this);
    m_filtering = wanted;
}

bool QtTabletDriver::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::TabletPress && type != QEvent::TabletRelease && type != QEvent::TabletMove) return false;
    auto* target = qobject_cast<QWidget*>(watched);
    if (!target) return false;
    auto& tablet = *static_cast<QTabletEvent*>(event);
    // Noted before a context is looked for, so a pen over any widget renames the device while the
    // filter is on.
    m_lastPen = QStringLiteral("%1 %2 (id %3)")
                    .arg(QLatin1String(PointerName(tablet.pointerType())),
                         QLatin1String(DeviceKindName(tablet.deviceType())))
                    .arg(tablet.uniqueId());
    for (auto& [handle, context] : m_contexts) {
        QWidget* window = context->widget.data();
        // The QPointer is null once the widget is destroyed; such a context stays open but matches
        // nothing.
        if (!window || (window != target && !window->isAncestorOf(target))) continue;
        // A disabled context makes no packet yet still takes the event. Contexts are tried in
        // ascending handle order and the first match ends the search.
        if (context->enabled) Handle(*context, reinterpret_cast<HCTX>(handle), tablet);
        event->accept();
        return true;
    }
    return false;
}

void QtTabletDriver::Handle(Context& context, HCTX handle, const QTabletEvent& event)
{
    WORD kind = 0;  // a move
    int number = 0;
    if (event.type() != QEvent::TabletMove) {
        kind = event.type() == QEvent::TabletPress ? 2 : 1;
        number = ButtonNumber(event.button());
        // buttons beyond the sixteen of a packet are not reported
        if (number < 0 || number > 15) return;
    }
    const QRect desktop = Desktop();
    const QPointF global = event.globalPosF();
    const double inX = global.x() - desktop.left();
    // Uses top plus height because QRect::bottom() is one pixel less; on a desktop 600 high with
    // top 0, y 20 gives 580.
    const double inY = desktop.top() + desktop.height() - global.y();  // upwards from the bottom edge
    const LOGCONTEXTW& lc = context.lc;
    PACKET packet;
    packet.pkButtons = (static_cast<DWORD>(kind) << 16) | static_cast<DWORD>(number);
    packet.pkX = MapAxis(inX, lc.lcInOrgX, lc.lcInExtX, lc.lcOutOrgX, lc.lcOutExtX);
    packet.pkY = MapAxis(inY, lc.lcInOrgY, lc.lcInExtY, lc.lcOutOrgY, lc.lcOutExtY);

    const UINT serial = m_nextSerial++;
    // One counter serves all contexts, and 0 is skipped when it wraps.
    if (m_nextSerial == 0) m_nextSerial = 1;
    // The message of a dropped packet may still be under way; WTPacket then answers FALSE for its
    // serial.
    if (context.queue.size() >= kQueueLimit) context.queue.pop_front();
    context.queue.emplace_back(serial, packet);
    if (!(lc.lcOptions & CXO_MESSAGES)) return;
    // Posted rather than sent, so the window's handler does not run inside eventFilter's loop over
    // m_contexts, where a WTClose would erase the entry in use.
    if (CWnd* wnd = CWnd::FromHandle(context.window))
        wnd->PostMessage(lc.lcMsgBase, static_cast<WPARAM>(serial), reinterpret_cast<LPARAM>(handle));
}

}  // namespace wintab
