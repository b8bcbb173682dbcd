// The driver over Qt tablet events, fed with real QTabletEvents sent to an
// activated window on the offscreen platform: device answers, packets in
// order with y upwards, the posted packet message, serials handed out
// once, the bounded queue, and the pen working as a mouse after closing.
#include <wintab/QtTabletDriver.h>

#include <mfcwnd/CWnd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTabletEvent>
#include <QWidget>

#include <vector>

namespace {

using namespace wintab;

void EnsureApp()
{
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "wintab_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

QRect Desktop() { return QGuiApplication::primaryScreen()->virtualGeometry(); }

// A window that records the packet messages it receives.
class PacketWindow : public CWnd {
public:
    struct Message {
        WPARAM serial;
        LPARAM context;
    };
    std::vector<Message> messages;

    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        if (message == WT_DEFBASE) {
            messages.push_back({wParam, lParam});
            if (result) *result = 1;
            return TRUE;
        }
        return CWnd::OnWndMsg(message, wParam, lParam, result);
    }
};

class QtDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApp();
        ASSERT_TRUE(window.CreateEx(0, nullptr, u"Tablet", WS_OVERLAPPED, 0, 0, 200, 100, nullptr, nullptr));
        const QRect d = Desktop();
        lc.lcOptions = CXO_MESSAGES;
        lc.lcMsgBase = WT_DEFBASE;
        lc.lcPktData = lc.lcMoveMask = PK_BUTTONS | PK_X | PK_Y;
        lc.lcPktMode = PK_BUTTONS;
        lc.lcInExtX = d.width();
        lc.lcInExtY = d.height();
        lc.lcOutExtX = d.width() * 1000;
        lc.lcOutExtY = d.height() * 1000;
    }
    void TearDown() override { window.DestroyWindow(); }

    // Sends a tablet event at a global position to a widget; whether it
    // was accepted (an unaccepted one becomes mouse input).
    static bool Send(QWidget* to, QEvent::Type type, QPointF global, Qt::MouseButton button = Qt::LeftButton,
                     qint64 id = 77)
    {
        const Qt::MouseButtons held = type == QEvent::TabletRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QTabletEvent e(type, to->mapFromGlobal(global.toPoint()), global, QTabletEvent::Stylus, QTabletEvent::Pen,
                       0.5, 0, 0, 0, 0, 0, Qt::NoModifier, id, type == QEvent::TabletMove ? Qt::NoButton : button,
                       held);
        e.setAccepted(false);
        QApplication::sendEvent(to, &e);
        return e.isAccepted();
    }

    PacketWindow window;
    QtTabletDriver driver;
    LOGCONTEXTW lc;
};

TEST_F(QtDriver, DescribesOneDeviceOverTheDesktop)
{
    const QRect d = Desktop();
    EXPECT_NE(driver.WTInfoW(0, 0, nullptr), 0u);
    AXIS x, y;
    EXPECT_EQ(driver.WTInfoW(WTI_DEVICES, DVC_X, &x), sizeof(AXIS));
    EXPECT_EQ(driver.WTInfoW(WTI_DEVICES, DVC_Y, &y), sizeof(AXIS));
    EXPECT_EQ(x.axMin, 0);
    EXPECT_EQ(x.axMax, d.width());
    EXPECT_EQ(y.axMax, d.height());
    EXPECT_EQ(x.axResolution >> 16, 1u);

    LOGCONTEXTW def;
    EXPECT_EQ(driver.WTInfoW(WTI_DEFCONTEXT, 0, &def), sizeof(LOGCONTEXTW));
    EXPECT_EQ(def.lcInExtX, d.width());
    EXPECT_EQ(def.lcMsgBase, WT_DEFBASE);

    WORD version = 0;
    EXPECT_EQ(driver.WTInfoW(WTI_INTERFACE, IFC_SPECVERSION, &version), sizeof(WORD));
    EXPECT_EQ(version >> 8, QT_VERSION_MAJOR);
    EXPECT_EQ(driver.WTInfoW(77, 0, nullptr), 0u);

    // the name: a buffer of the size answered holds it
    const UINT size = driver.WTInfoW(WTI_DEVICES, DVC_NAME, nullptr);
    std::u16string name(size, u'\0');
    driver.WTInfoW(WTI_DEVICES, DVC_NAME, name.data());
    EXPECT_EQ(CString(name.c_str()), u"Tablet input through Qt");
}

TEST_F(QtDriver, EventsOfTheWindowBecomePacketsInOrder)
{
    HCTX ctx = driver.WTOpenW(window.GetSafeHwnd(), &lc, TRUE);
    ASSERT_NE(ctx, nullptr);
    const QRect d = Desktop();
    QWidget* w = window.GetWidget();
    EXPECT_TRUE(Send(w, QEvent::TabletPress, QPointF(d.left() + 10.5, d.top() + 20)));
    EXPECT_TRUE(Send(w, QEvent::TabletMove, QPointF(d.left() + 11, d.top() + 21)));
    EXPECT_TRUE(Send(w, QEvent::TabletRelease, QPointF(d.left() + 11, d.top() + 21)));
    EXPECT_TRUE(window.messages.empty());  // posted, not sent
    QCoreApplication::processEvents();
    ASSERT_EQ(window.messages.size(), 3u);

    struct Expected {
        DWORD buttons;
        LONG x, y;
    } expected[] = {{2u << 16, 10500, (d.height() - 20) * 1000},
                    {0, 11000, (d.height() - 21) * 1000},
                    {1u << 16, 11000, (d.height() - 21) * 1000}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(window.messages[i].context, reinterpret_cast<LPARAM>(ctx));
        if (i) {
            EXPECT_GT(window.messages[i].serial, window.messages[i - 1].serial);
        }
        PACKET p;
        ASSERT_TRUE(driver.WTPacket(ctx, static_cast<UINT>(window.messages[i].serial), &p));
        EXPECT_EQ(p.pkButtons, expected[i].buttons);
        EXPECT_EQ(p.pkX, expected[i].x);
        EXPECT_EQ(p.pkY, expected[i].y);
        // a serial is handed out once
        EXPECT_FALSE(driver.WTPacket(ctx, static_cast<UINT>(window.messages[i].serial), &p));
    }
    PACKET p;
    EXPECT_FALSE(driver.WTPacket(ctx, 999999, &p));
    EXPECT_FALSE(driver.WTPacket(reinterpret_cast<HCTX>(12345), 1, &p));

    // the last pen seen names the device
    const UINT size = driver.WTInfoW(WTI_DEVICES, DVC_NAME, nullptr);
    std::u16string name(size, u'\0');
    driver.WTInfoW(WTI_DEVICES, DVC_NAME, name.data());
    EXPECT_EQ(CString(name.c_str()), u"Pen Stylus (id 77)");
    EXPECT_TRUE(driver.WTClose(ctx));
}

TEST_F(QtDriver, ButtonsAreNumberedInBitOrder)
{
    HCTX ctx = driver.WTOpenW(window.GetSafeHwnd(), &lc, TRUE);
    QWidget* w = window.GetWidget();
    const QPointF at(5, 5);
    struct Case {
        Qt::MouseButton button;
        int number;  // -1: not reported
    } cases[] = {{Qt::LeftButton, 0}, {Qt::RightButton, 1}, {Qt::MiddleButton, 2}, {Qt::BackButton, 3},
                 {Qt::ExtraButton13, 15}, {Qt::ExtraButton14, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        window.messages.clear();
        EXPECT_TRUE(Send(w, QEvent::TabletPress, at, c.button));
        QCoreApplication::processEvents();
        if (c.number < 0) {
            EXPECT_TRUE(window.messages.empty());
            continue;
        }
        ASSERT_EQ(window.messages.size(), 1u);
        PACKET p;
        ASSERT_TRUE(driver.WTPacket(ctx, static_cast<UINT>(window.messages[0].serial), &p));
        EXPECT_EQ(p.pkButtons, (2u << 16) | static_cast<DWORD>(c.number));
    }
    driver.WTClose(ctx);
}

TEST_F(QtDriver, QueueIsBoundedAndClosingGivesThePenBackToTheMouse)
{
    HCTX ctx = driver.WTOpenW(window.GetSafeHwnd(), &lc, TRUE);
    // a child of the window is part of it
    auto* child = new QWidget(window.GetWidget());
    for (int i = 0; i < 300; ++i) Send(child, QEvent::TabletMove, QPointF(i % 100, 3));
    EXPECT_EQ(driver.QueuedPackets(ctx), QtTabletDriver::kQueueLimit);
    QCoreApplication::processEvents();
    ASSERT_EQ(window.messages.size(), 300u);
    PACKET p;
    EXPECT_FALSE(driver.WTPacket(ctx, static_cast<UINT>(window.messages.front().serial), &p));
    EXPECT_TRUE(driver.WTPacket(ctx, static_cast<UINT>(window.messages.back().serial), &p));
    EXPECT_EQ(driver.QueuedPackets(ctx), 0u);

    // another window's events are not taken
    PacketWindow other;
    ASSERT_TRUE(other.CreateEx(0, nullptr, u"Other", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr));
    EXPECT_FALSE(Send(other.GetWidget(), QEvent::TabletPress, QPointF(1, 1)));
    other.DestroyWindow();

    EXPECT_TRUE(driver.WTClose(ctx));
    EXPECT_FALSE(driver.WTClose(ctx));
    window.messages.clear();
    EXPECT_FALSE(Send(window.GetWidget(), QEvent::TabletPress, QPointF(1, 1)));
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.messages.empty());
    // a window the message layer does not know gets no context
    EXPECT_EQ(driver.WTOpenW(reinterpret_cast<HWND>(0x1234), &lc, TRUE), nullptr);
}

TEST(WintabLoader, OffscreenDeliversNoTabletInput)
{
    EnsureApp();
    IWintabLoader& loader = GetWintabLoader();
    const CString path = loader.GetDriverPath();
    EXPECT_EQ(path, CString(u"Qt tablet input (") + CString(QGuiApplication::platformName().toUtf8().constData()) + u")");
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        EXPECT_FALSE(loader.DriverExists(path));
        EXPECT_EQ(loader.Load(path), nullptr);
    }
}

// A tablet to switch on is there only when the kernel lists a device with
// a pen: a machine with a mouse and a keyboard has none.
TEST(WintabLoader, APenTabletIsOneThatListsThePenKey)
{
    const QString mouseAndKeyboard = QStringLiteral(
        "I: Bus=0011 Vendor=0001 Product=0001 Version=ab41\n"
        "N: Name=\"AT Translated Set 2 keyboard\"\n"
        "B: KEY=402000000 3803078f800d001 feffffdfffefffff fffffffffffffffe\n\n"
        "I: Bus=0003 Vendor=046d Product=c077 Version=0111\n"
        "N: Name=\"Logitech USB Optical Mouse\"\n"
        "B: KEY=70000 0 0 0 0\n");
    // the pen key is bit 0 of the sixth word from the right
    const QString tablet = QStringLiteral(
        "I: Bus=0003 Vendor=056a Product=0027 Version=0110\n"
        "N: Name=\"Wacom Intuos5 touch M Pen\"\n"
        "B: KEY=1cdf 0 0 0 0 0\n");
    EXPECT_FALSE(ListsPenTablet(QString()));
    EXPECT_FALSE(ListsPenTablet(mouseAndKeyboard));
    EXPECT_TRUE(ListsPenTablet(mouseAndKeyboard + QStringLiteral("\n") + tablet));
    // bits of other words, and words that are no numbers, are no pen
    EXPECT_FALSE(ListsPenTablet(QStringLiteral("B: KEY=1 0 0 0 0\n")));
    EXPECT_FALSE(ListsPenTablet(QStringLiteral("B: KEY=zz 0 0 0 0 0\n")));
    EXPECT_TRUE(ListsPenTablet(QStringLiteral("B: KEY=1 0 0 0 0 0\n")));
}

}  // namespace
