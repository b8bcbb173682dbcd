// The driver-backed tablet over a fake driver library: the context it
// builds and its arithmetic, the unwinding and log text of a failure at each
// step of initialisation, activation and deactivation, and the queries.
#include "ToolsTestSupport.h"

#include "tools/VTIWintab.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

using namespace wintab;

// A driver library whose answers and failures the test chooses.
class FakeDriver final : public IWintabLoader, public IWintabDriver {
public:
    // what fails (all succeed by default)
    bool exists = true;
    bool loads = true;
    // Ordinals that HasEntry denies. While the set is empty, each entry point counts as present.
    std::set<UINT> missingEntries;
    bool hasTablet = true;
    bool specVersion = true;
    bool implVersion = true;
    bool defaultContext = true;
    bool xAxis = true;
    bool yAxis = true;
    bool opens = true;
    // What WTClose returns. A zero makes a close fail, though closeCount still counts the attempt.
    BOOL closeResult = 1;

    // The resolution is 16.16 fixed point, so 2540u << 16 means 2540 whole counts per unit, and
    // the maximum of 15240 counts spans six units.
    AXIS x{0, 15240, 0, 2540u << 16};
    AXIS y{0, 12345, 0, 1000u << 16};
    LOGCONTEXTW def;
    CString name = u"Fake Pen";

    // Counts successful loads only: a refused Load returns before the increment. That lets a test
    // compare it directly with unloadCount.
    int loadCount = 0;
    int unloadCount = 0;
    int openCount = 0;
    int closeCount = 0;
    HWND openedFor = nullptr;
    HCTX lastPacketContext = nullptr;
    UINT lastPacketSerial = 0;

    FakeDriver()
    {
        // The option bit shows whether the tablet adds to the default options or replaces them.
        // The extents differ from anything the axes yield, so a result of 3000 by 4000 can only
        // have come from this context.
        def.lcOptions = 0x0001;
        def.lcInExtX = 3000;
        def.lcInExtY = 4000;
    }

    CString GetDriverPath() override { return u"/fake/Wintab32.dll"; }
    bool DriverExists(const CString&) override { return exists; }
    IWintabDriver* Load(const CString&) override
    {
        if (!loads) return nullptr;
        ++loadCount;
        // One object plays both loader and driver. It belongs to the test, so Unload merely counts
        // and must not delete the pointer it is given.
        return this;
    }
    void Unload(IWintabDriver*) override { ++unloadCount; }
    CString GetLastErrorText() override { return u"no such entry"; }

    bool HasEntry(UINT ordinal) const override { return !missingEntries.count(ordinal); }
    // Answers as the real call does, with the number of bytes, and 0 for a failure. Queries not
    // listed here also get 0.
    UINT WTInfoW(UINT category, UINT index, LPVOID out) override
    {
        auto give = [out](const void* data, std::size_t size) {
            // A null buffer asks only for the size, so nothing is copied but the size is still
            // returned.
            if (out) std::memcpy(out, data, size);
            return static_cast<UINT>(size);
        };
        if (category == 0 && index == 0) return hasTablet ? 1 : 0;
        if (category == WTI_INTERFACE && index == IFC_SPECVERSION) {
            // The major number sits in the high byte and the minor in the low one, so 0x0104 is
            // logged as 1.4.
            const WORD v = 0x0104;
            return specVersion ? give(&v, sizeof v) : 0;
        }
        if (category == WTI_INTERFACE && index == IFC_IMPLVERSION) {
            const WORD v = 0x0203;
            return implVersion ? give(&v, sizeof v) : 0;
        }
        if (category == WTI_DEFCONTEXT) return defaultContext ? give(&def, sizeof def) : 0;
        if (category == WTI_DEVICES && index == DVC_X) return xAxis ? give(&x, sizeof x) : 0;
        if (category == WTI_DEVICES && index == DVC_Y) return yAxis ? give(&y, sizeof y) : 0;
        // The size is in bytes and includes the terminator: "Fake Pen" has 8 characters, giving (8
        // + 1) * 2 = 18.
        if (category == WTI_DEVICES && index == DVC_NAME) return give(name.GetString(), (name.GetLength() + 1) * 2);
        return 0;
    }
    HCTX WTOpenW(HWND window, LOGCONTEXTW*, BOOL) override
    {
        if (!opens) return nullptr;
        ++openCount;
        openedFor = window;
        // Any non-null value means success. The fake never dereferences the handle.
        return reinterpret_cast<HCTX>(0x55);
    }
    BOOL WTClose(HCTX) override
    {
        ++closeCount;
        return closeResult;
    }
    BOOL WTPacket(HCTX context, UINT serial, LPVOID packet) override
    {
        // Recorded before the serial is checked, so a refused packet leaves its context and serial
        // here too.
        lastPacketContext = context;
        lastPacketSerial = serial;
        if (serial != 7) return FALSE;
        // The high word holds the event and the low word the button number, here event 2 of button
        // 1.
        PACKET p{(2u << 16) | 1u, 100, 200};
        std::memcpy(packet, &p, sizeof p);
        return TRUE;
    }
};

// GoogleTest builds a new fixture for each test, so counters and chosen failures start afresh. The
// log capture begins with the fixture, before the body creates its tablet.
class VTIWintab : public ::testing::Test {
protected:
    void SetUp() override { EnsureApp(); }
    FakeDriver driver;
    LogCapture log;
};

TEST_F(VTIWintab, BuildsAContextOfThousandthsAndStaysInactive)
{
    CVTIWintab tablet(driver);
    tablet.Initialize();
    EXPECT_TRUE(tablet.IsAvailable());
    EXPECT_FALSE(tablet.IsActive());
    // the test open was closed again at once
    EXPECT_EQ(driver.openCount, 1);
    EXPECT_EQ(driver.closeCount, 1);

    const LOGCONTEXTW& lc = tablet.GetContext();
    EXPECT_EQ(lc.lcOptions, 0x0001u | CXO_MESSAGES);
    EXPECT_EQ(lc.lcMsgBase, 0x7FF0u);
    EXPECT_EQ(lc.lcPktData, 0x01C0u);
    EXPECT_EQ(lc.lcPktMode, 0x0040u);
    EXPECT_EQ(lc.lcMoveMask, 0x01C0u);
    // 15240 counts at 2540 per unit, 12345 at 1000 (the quotient truncated)
    EXPECT_EQ(tablet.GetOutputExtents(), CSize(6000, 12000));
    // The input extents keep the raw axis maxima, while the output extents above are thousandths
    // of a unit: 15240 / 2540 = 6 gives 6000, and 12345 / 1000 = 12 gives 12000.
    EXPECT_EQ(tablet.GetInputExtents(), CSize(15240, 12345));
    EXPECT_EQ(tablet.GetResolution(), CSize(2540, 1000));
    // The fake has no answer for a button count, so this 1 does not come from the driver.
    EXPECT_EQ(tablet.GetButtonCount(), 1);
    EXPECT_EQ(lc.lcOutOrgX, 0);

    for (const char* line : {"WinTab: Loaded /fake/Wintab32.dll", "WinTab: Loaded procs.",
                             "WinTab: specification version 1.4", "WinTab: implementation version 2.3",
                             "Enter CVTIWintab::InitializeImpl", "Leave CVTIWintab::InitializeImpl"})
        EXPECT_TRUE(log.Has(line)) << line;

    // the name (what Help > Wintab Info shows) is information; a tablet that
    // works logs no error at all
    EXPECT_EQ(tablet.GetName(), u"Fake Pen");
    EXPECT_TRUE(log.Has("INFO: Wintab: tablet name 'Fake Pen'")) << log.Text();
    EXPECT_FALSE(log.Has("ERROR")) << log.Text();
}

TEST_F(VTIWintab, ResolutionBelowOneCountPerUnitTakesTheDefaultInputExtent)
{
    driver.x.axResolution = 0x8000;  // half a count per unit
    driver.y.axResolution = 0;
    CVTIWintab tablet(driver);
    tablet.Initialize();
    ASSERT_TRUE(tablet.IsAvailable());
    // 0x8000 has a whole part of 0, just like the zero resolution of the other axis, so neither
    // can serve as a divisor. Both outputs equal the default context's input extents instead.
    EXPECT_EQ(tablet.GetOutputExtents(), CSize(3000, 4000));
    EXPECT_EQ(tablet.GetInputExtents(), CSize(15240, 12345));
}

TEST_F(VTIWintab, AFailureAtAnyStepUnloadsAndResets)
{
    // The failure text is both the expected log line and the trace label. The case for WTOpen
    // removes WTPacket as well, which fixes that WTOpen is the one reported.
    struct Case {
        const char* failure;
        std::function<void(FakeDriver&)> arrange;
    } cases[] = {
        {"WinTab: Did not find /fake/Wintab32.dll", [](FakeDriver& d) { d.exists = false; }},
        {"WinTab: Could not LoadLibrary /fake/Wintab32.dll", [](FakeDriver& d) { d.loads = false; }},
        {"Wintab: GetProcAddress failed for WTOpen 'no such entry'", [](FakeDriver& d) { d.missingEntries = {ORD_WTOpenW, ORD_WTPacket}; }},
        {"Wintab: GetProcAddress failed for WTPacket 'no such entry'", [](FakeDriver& d) { d.missingEntries = {ORD_WTPacket}; }},
        {"Wintab reports that there is no tablet available.", [](FakeDriver& d) { d.hasTablet = false; }},
        {"WinTab: Couldn't return the spec version number.", [](FakeDriver& d) { d.specVersion = false; }},
        {"WinTab: Couldn't return the implementation version number.", [](FakeDriver& d) { d.implVersion = false; }},
        {"Wintab could not load the default context.", [](FakeDriver& d) { d.defaultContext = false; }},
        {"Wintab: could not load the X axis info.", [](FakeDriver& d) { d.xAxis = false; }},
        {"Wintab: could not load the Y axis info.", [](FakeDriver& d) { d.yAxis = false; }},
        {"Wintab: Failed to open tablet.", [](FakeDriver& d) { d.opens = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure);
        // A new driver for each case keeps one arranged failure from leaking into the next. The
        // fixture's own driver stays unused here.
        FakeDriver d;
        c.arrange(d);
        log.Clear();
        CVTIWintab tablet(d);
        tablet.Initialize();
        // Must be checked before InternalError runs below, because that makes its own LogCapture,
        // which clears the same global log buffer.
        EXPECT_TRUE(log.Has(c.failure));
        EXPECT_FALSE(tablet.IsAvailable());
        EXPECT_FALSE(tablet.IsActive());
        EXPECT_FALSE(tablet.IsLoaded());
        // A refused load leaves both at 0. Once a load has succeeded, a later failure must be
        // matched by an unload.
        EXPECT_EQ(d.unloadCount, d.loadCount);
        EXPECT_EQ(tablet.GetContext().lcOutExtX, 0);
        EXPECT_EQ(tablet.GetContext().lcInExtX, 0);
        // the extents of a tablet that is not set up are an internal error
        EXPECT_TRUE(Contains(InternalError([&] { tablet.GetOutputExtents(); }),
                             "Passert failed: inPoint.cx != 0 && inPoint.cy != 0"));
        EXPECT_EQ(tablet.GetButtonCount(), 1);
    }
}

TEST_F(VTIWintab, ActivationMovesTheContextBetweenWindows)
{
    CVTIWintab tablet(driver);
    tablet.Initialize();
    const auto a = reinterpret_cast<HWND>(0xA);
    const auto b = reinterpret_cast<HWND>(0xB);
    EXPECT_TRUE(tablet.Activate(a));
    EXPECT_TRUE(tablet.IsActive());
    EXPECT_EQ(driver.openedFor, a);
    // activating again closes the held context first
    const int closes = driver.closeCount;
    EXPECT_TRUE(tablet.Activate(b));
    EXPECT_EQ(driver.closeCount, closes + 1);
    EXPECT_EQ(driver.openedFor, b);

    // the packet is read with the message's context and serial
    TabletPacket p;
    // 0x99 is deliberately not the 0x55 that WTOpenW returned, so the check below can tell the
    // message's context from the held one.
    EXPECT_TRUE(tablet.GetPacket(0x99, 7, &p));
    EXPECT_EQ(driver.lastPacketContext, reinterpret_cast<HCTX>(0x99));
    EXPECT_EQ(p.pkButtons, (2u << 16) | 1u);
    EXPECT_EQ(p.pkX, 100);
    EXPECT_EQ(p.pkY, 200);
    EXPECT_FALSE(tablet.GetPacket(0x99, 8, &p));

    // Cleared after both activations, so the empty text expected below covers the successful
    // deactivation as well as the idle one.
    log.Clear();
    EXPECT_TRUE(tablet.Deactivate());
    EXPECT_FALSE(tablet.IsActive());
    // the second finds nothing open and says nothing
    const int closed = driver.closeCount;
    EXPECT_TRUE(tablet.Deactivate());
    EXPECT_EQ(driver.closeCount, closed);
    EXPECT_EQ(log.Text(), "");

    // From here closing fails: the driver's zero must come back as false from Deactivate and leave
    // an error in the log.
    driver.closeResult = 0;
    tablet.Activate(a);
    EXPECT_FALSE(tablet.Deactivate());
    EXPECT_TRUE(log.Has("Wintab: Failed to deactivate tablet."));
    driver.opens = false;
    EXPECT_FALSE(tablet.Activate(a));
    EXPECT_FALSE(tablet.IsActive());
    EXPECT_TRUE(log.Has("Wintab: Failed to activate tablet."));
}

}  // namespace
