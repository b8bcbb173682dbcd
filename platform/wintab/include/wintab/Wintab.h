// The tablet driver interface: the records of a tablet context, an axis and
// a packet of buttons, x and y, the query categories, and the driver's four
// entry points as operations of IWintabDriver. A driver library is found
// and loaded through an IWintabLoader; the process's loader hands out the
// in-process driver over Qt tablet events (QtTabletDriver.h) when the Qt
// platform delivers tablet input.
//
// What this is not: a binding to any other driver. Only the calls, fields
// and constants that the program uses are here; grow it by adding the next
// field or query with the value the driver standard gives it.
#pragma once

#include <mfc/CString.h>
#include <mfcwnd/WinDefs.h>
#include <winapi/wintypes.h>

PLX_DECLARE_HANDLE(HCTX);

namespace wintab {

using FIX32 = DWORD;  // 16.16 fixed point: whole part in the high word
using WTPKT = DWORD;  // packet-data bits

// Query categories and indexes of WTInfoW.
constexpr UINT WTI_INTERFACE = 1;
constexpr UINT IFC_SPECVERSION = 2;
constexpr UINT IFC_IMPLVERSION = 3;
constexpr UINT WTI_DEFCONTEXT = 3;
constexpr UINT WTI_DEVICES = 100;
constexpr UINT DVC_NAME = 1;
constexpr UINT DVC_X = 12;
constexpr UINT DVC_Y = 13;

// Context options and packet-data bits.
constexpr UINT CXO_MESSAGES = 0x0004;
constexpr WTPKT PK_BUTTONS = 0x0040;
constexpr WTPKT PK_X = 0x0080;
constexpr WTPKT PK_Y = 0x0100;
// The default message base: the packet message is the base itself.
constexpr UINT WT_DEFBASE = 0x7FF0;

// The entry points by their ordinals in a driver library.
constexpr UINT ORD_WTInfoW = 1020;
constexpr UINT ORD_WTOpenW = 1021;
constexpr UINT ORD_WTClose = 22;
constexpr UINT ORD_WTPacket = 24;

struct AXIS {
    LONG axMin = 0;
    LONG axMax = 0;
    UINT axUnits = 0;
    FIX32 axResolution = 0;
};

// A tablet context: which packets go to which window, and how the device's
// input area maps to the output coordinates of the packets.
struct LOGCONTEXTW {
    char16_t lcName[40] = {};
    UINT lcOptions = 0;
    UINT lcMsgBase = 0;
    WTPKT lcPktData = 0;
    WTPKT lcPktMode = 0;
    WTPKT lcMoveMask = 0;
    LONG lcInOrgX = 0;
    LONG lcInOrgY = 0;
    LONG lcInExtX = 0;
    LONG lcInExtY = 0;
    LONG lcOutOrgX = 0;
    LONG lcOutOrgY = 0;
    LONG lcOutExtX = 0;
    LONG lcOutExtY = 0;
};

// The packet of PK_BUTTONS | PK_X | PK_Y in relative button mode: button
// number in the low word and event (0 move, 1 release, 2 press) in the high
// word of pkButtons.
struct PACKET {
    DWORD pkButtons = 0;
    LONG pkX = 0;
    LONG pkY = 0;
};

// A loaded driver library.
class IWintabDriver {
public:
    virtual ~IWintabDriver() = default;
    // Whether the library has the entry point of the ordinal.
    virtual bool HasEntry(UINT ordinal) const = 0;
    // Copies the queried item into output (when given) and answers its size
    // in bytes; 0 when the item does not exist. WTInfoW(0, 0, nullptr) is
    // non-zero when the driver has a tablet.
    virtual UINT WTInfoW(UINT category, UINT index, LPVOID output) = 0;
    // Opens a context for the window; null when it cannot be opened.
    virtual HCTX WTOpenW(HWND window, LOGCONTEXTW* context, BOOL enable) = 0;
    virtual BOOL WTClose(HCTX context) = 0;
    // Copies the packet of the serial into packet and removes it and every
    // older packet of the context; false for a serial the context no
    // longer (or never) held.
    virtual BOOL WTPacket(HCTX context, UINT serial, LPVOID packet) = 0;
};

// Finds and loads the driver library.
class IWintabLoader {
public:
    virtual ~IWintabLoader() = default;
    // Where the driver library is looked for (a full path or name).
    virtual CString GetDriverPath() = 0;
    virtual bool DriverExists(const CString& path) = 0;
    // Null when the library cannot be loaded.
    virtual IWintabDriver* Load(const CString& path) = 0;
    virtual void Unload(IWintabDriver* driver) = 0;
    // The system's text for the last failure.
    virtual CString GetLastErrorText() = 0;
};

// The process's loader: the driver over Qt tablet events, present when the
// Qt platform delivers tablet input (xcb, wayland).
IWintabLoader& GetWintabLoader();

}  // namespace wintab
