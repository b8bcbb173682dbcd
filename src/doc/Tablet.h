// The digitizing tablet as the rest of the program sees it: one object that
// the application holds. Every public entry is non-virtual and forwards to
// the implementation operation of the same name followed by Impl; only
// those are overridden. Three kinds exist: the null tablet (no tablet), the
// mock tablet of a developer machine, and the driver-backed tablet of the
// tools (tools/VTIWintab.h).
//
// A tablet that is available delivers packets only while it is active: the
// driver then posts WT_PACKET (serial in wParam, context in lParam) to the
// window that activated it, which reads the packet with GetPacket.
#pragma once

#include <mfc/CString.h>
#include <mfc/Geometry.h>
#include <mfcwnd/WinDefs.h>
#include <winapi/wintypes.h>

// The packet message of an activated tablet.
constexpr UINT WT_PACKET = 0x7FF0;
// The view's Activate Tablet command (F9).
constexpr UINT ID_ACTIVATE_TABLET = 32806;

// One packet: buttons in relative mode (low word the button number, high
// word the event), x and y in output counts.
struct TabletPacket {
    DWORD pkButtons = 0;
    LONG pkX = 0;
    LONG pkY = 0;
};
static_assert(sizeof(TabletPacket) == 12, "the packet record is 12 bytes");

// The button events of the packet's high word.
enum TabletButtonEvent : WORD { TBN_NONE = 0, TBN_UP = 1, TBN_DOWN = 2 };

class Tablet {
public:
    // Width and height of the output space, in tablet counts.
    CSize GetOutputExtents() { return GetOutputExtentsImpl(); }
    bool Deactivate() { return DeactivateImpl(); }
    // Packets go to the window from now on; true when the tablet is active.
    bool Activate(HWND window) { return ActivateImpl(window); }
    void Initialize() { InitializeImpl(); }
    bool IsAvailable() { return IsAvailableImpl(); }
    bool IsActive() { return IsActiveImpl(); }
    // Reads the packet of the serial from the context of the packet message.
    bool GetPacket(LPARAM context, UINT serial, TabletPacket* packet) { return GetPacketImpl(context, serial, packet); }
    BYTE GetButtonCount() { return GetButtonCountImpl(); }
    CSize GetInputExtents() { return GetInputExtentsImpl(); }
    CSize GetResolution() { return GetResolutionImpl(); }
    CString GetName() { return GetNameImpl(); }

private:
    virtual CSize GetOutputExtentsImpl() = 0;
    virtual bool DeactivateImpl() = 0;
    virtual bool ActivateImpl(HWND window) = 0;
    virtual void InitializeImpl() = 0;
    virtual bool IsAvailableImpl() = 0;
    virtual bool IsActiveImpl() = 0;
    virtual bool GetPacketImpl(LPARAM context, UINT serial, TabletPacket* packet) = 0;
    virtual BYTE GetButtonCountImpl() = 0;
    virtual CSize GetInputExtentsImpl() = 0;
    virtual CSize GetResolutionImpl() = 0;
    virtual CString GetNameImpl() = 0;

public:
    virtual ~Tablet() = default;
};

// No tablet: nothing is available and every query answers zero or false.
class NullTablet final : public Tablet {
private:
    CSize GetOutputExtentsImpl() override { return CSize(0, 0); }
    bool DeactivateImpl() override { return true; }
    bool ActivateImpl(HWND) override { return false; }
    void InitializeImpl() override {}
    bool IsAvailableImpl() override { return false; }
    bool IsActiveImpl() override { return false; }
    bool GetPacketImpl(LPARAM, UINT, TabletPacket*) override { return false; }
    BYTE GetButtonCountImpl() override { return 0; }
    CSize GetInputExtentsImpl() override { return CSize(0, 0); }
    CSize GetResolutionImpl() override { return CSize(0, 0); }
    CString GetNameImpl() override { return u"Null Tablet"; }
};

// A developer machine's stand-in: always available and active, so that the
// tablet commands and dialogs can be opened; it sends no packets.
class MockTablet final : public Tablet {
private:
    CSize GetOutputExtentsImpl() override { return CSize(12000, 12000); }
    bool DeactivateImpl() override { return true; }
    bool ActivateImpl(HWND) override { return true; }
    void InitializeImpl() override {}
    bool IsAvailableImpl() override { return true; }
    bool IsActiveImpl() override { return true; }
    bool GetPacketImpl(LPARAM, UINT, TabletPacket*) override { return true; }
    BYTE GetButtonCountImpl() override { return 4; }
    CSize GetInputExtentsImpl() override { return CSize(12000, 12000); }
    CSize GetResolutionImpl() override { return CSize(300, 300); }
    CString GetNameImpl() override { return u"Mock Tablet"; }
};
