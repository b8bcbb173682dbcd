/*
 * Drives a tablet through the entry points of the Wintab driver library. InitializeImpl runs a
 * chain of steps (load, bind, query, build the context), and Reset undoes them if one fails. What
 * success leaves behind is m_logContext, the description that every activation opens anew, and
 * m_procs, through which the later calls reach the driver. Activation opens a context for one
 * window and deactivation closes it, while the library stays loaded until Reset or destruction.
 */
#include "VTIWintab.h"

#include <commonlib/Logger.h>
#include <mfcwnd/CWnd.h>
#include <plotix_err/ErrorReporter.h>

#include <vector>

using namespace wintab;

namespace {

// The whole-number part of a fixed-point resolution.
UINT WholePart(FIX32 value) { return value >> 16; }

// The output extent of an axis: its maximum in thousandths of the
// resolution unit, or the default context's input extent when the
// resolution is below one count per unit.
LONG OutputExtent(const AXIS& axis, LONG defaultInputExtent)
{
    // For example, a maximum of 15240 at 2540 counts per unit gives 15240 / 2540 * 1000 = 6000.
    // The long long operand keeps the product in 64 bits until the final cast.
    const UINT resolution = WholePart(axis.axResolution);
    // A resolution of 0.5 is 0x8000 in fixed point and shifts down to 0, so this test also guards
    // the division below.
    if (resolution == 0) return defaultInputExtent;
    return static_cast<LONG>(axis.axMax / static_cast<long long>(resolution) * 1000);
}

}  // namespace

CVTIWintab::CVTIWintab(IWintabLoader& loader) : m_loader(loader) {}

CVTIWintab::~CVTIWintab()
{
    // The context must be closed before the library is unloaded, because WTClose is part of that
    // library.
    if (m_hCtx && m_procs) m_procs->WTClose(m_hCtx);
    m_hCtx = nullptr;
    if (m_hInstance) m_loader.Unload(m_hInstance);
    m_hInstance = nullptr;
}

// Closes and unloads in the same order as the destructor, then clears the state. That makes the
// assertions at the start of InitializeImpl hold again for another attempt.
void CVTIWintab::Reset()
{
    if (m_hCtx && m_procs) m_procs->WTClose(m_hCtx);
    if (m_hInstance) m_loader.Unload(m_hInstance);
    m_logContext = LOGCONTEXTW();
    m_hCtx = nullptr;
    m_isWinTabAvail = false;
    m_isActive = false;
    m_hInstance = nullptr;
    m_procs = nullptr;
}

CSize CVTIWintab::GetOutputExtentsImpl()
{
    const CSize inPoint(m_logContext.lcOutExtX, m_logContext.lcOutExtY);
    // The extents come from BuildContext, so this is meant to be called only after a successful
    // initialisation.
    Passert(inPoint.cx != 0 && inPoint.cy != 0);
    return inPoint;
}

// With no context open this succeeds and logs nothing, so it can be called at any time. The handle
// is dropped even if the driver reports a failure, so it is not closed a second time.
bool CVTIWintab::DeactivateImpl()
{
    m_isActive = false;
    bool ok = true;
    if (m_hCtx) {
        ok = m_procs && m_procs->WTClose(m_hCtx) == 1;
        m_hCtx = nullptr;
    }
    if (!ok) shr::g_Logger.Send(1, shr::GString(u"Wintab: Failed to deactivate tablet."));
    return ok;
}

bool CVTIWintab::ActivateImpl(HWND window)
{
    // Comes first because m_hCtx is overwritten next, and a context still open would lose its only
    // handle.
    Deactivate();
    if (m_procs) m_hCtx = m_procs->WTOpenW(window, &m_logContext, TRUE);
    m_isActive = m_hCtx != nullptr;
    if (!m_isActive) shr::g_Logger.Send(1, shr::GString(u"Wintab: Failed to activate tablet."));
    return m_isActive;
}

// The context and serial are the two parameters of a WT_PACKET message. The record's layout
// follows from lcPktData in BuildContext, so TabletPacket has to change together with that mask.
bool CVTIWintab::GetPacketImpl(LPARAM context, UINT serial, TabletPacket* packet)
{
    static_assert(sizeof(TabletPacket) == sizeof(PACKET), "the driver writes the packet record");
    if (!m_procs) return false;
    return m_procs->WTPacket(reinterpret_cast<HCTX>(context), serial, packet) != 0;
}

CSize CVTIWintab::GetResolutionImpl()
{
    AXIS x, y;
    if (m_procs) {
        m_procs->WTInfoW(WTI_DEVICES, DVC_X, &x);
        m_procs->WTInfoW(WTI_DEVICES, DVC_Y, &y);
    }
    return CSize(static_cast<int>(WholePart(x.axResolution)), static_cast<int>(WholePart(y.axResolution)));
}

// Asks twice: a null buffer makes the driver return the size, and the second call fetches the
// text. The buffer has one element more than that size, and its last element is set to zero so
// that the string always ends.
CString CVTIWintab::GetNameImpl()
{
    if (!m_procs) return CString();
    const UINT size = m_procs->WTInfoW(WTI_DEVICES, DVC_NAME, nullptr);
    std::vector<char16_t> buffer(static_cast<std::size_t>(size) + 1, u'\0');
    if (size > 0 && m_procs->WTInfoW(WTI_DEVICES, DVC_NAME, buffer.data()) > 0) {
        buffer.back() = u'\0';
        shr::g_Logger.SendVA(shr::LOG_INFO, u"Wintab: tablet name '%s'", buffer.data());
        return CString(buffer.data());
    }
    shr::g_Logger.Send(1, shr::GString(u"Wintab: Failed to get tablet name."));
    return CString();
}

bool CVTIWintab::LoadDriver()
{
    const CString path = m_loader.GetDriverPath();
    // Tested separately so that the log tells a missing driver from one that is present but does
    // not load.
    if (!m_loader.DriverExists(path)) {
        shr::g_Logger.SendVA(1, u"WinTab: Did not find %s", path);
        return false;
    }
    m_hInstance = m_loader.Load(path);
    if (!m_hInstance) {
        shr::g_Logger.SendVA(1, u"WinTab: Could not LoadLibrary %s", path);
        return false;
    }
    shr::g_Logger.SendVA(4, u"WinTab: Loaded %s", path);
    return true;
}

// Checks every ordinal before m_procs is set, so a non-null m_procs means that all the entries
// exist. The labels serve only the log.
bool CVTIWintab::BindEntries()
{
    static const struct {
        UINT ordinal;
        const char16_t* label;
    } entries[] = {{ORD_WTInfoW, u"WTInfo"}, {ORD_WTOpenW, u"WTOpen"}, {ORD_WTClose, u"WTClose"}, {ORD_WTPacket, u"WTPacket"}};
    for (const auto& entry : entries) {
        if (!m_hInstance->HasEntry(entry.ordinal)) {
            shr::g_Logger.SendVA(4, u"Wintab: GetProcAddress failed for %s '%s'", entry.label, m_loader.GetLastErrorText());
            return false;
        }
    }
    m_procs = m_hInstance;
    shr::g_Logger.Send(4, shr::GString(u"WinTab: Loaded procs."));
    return true;
}

bool CVTIWintab::BuildContext()
{
    if (m_procs->WTInfoW(WTI_DEFCONTEXT, 0, &m_logContext) == 0) {
        shr::g_Logger.Send(1, shr::GString(u"Wintab could not load the default context."));
        return false;
    }
    // Added with OR to keep the driver's default options. This option makes the driver send
    // messages, and the default base below makes their numbers match constants such as WT_PACKET.
    m_logContext.lcOptions |= CXO_MESSAGES;
    m_logContext.lcMsgBase = WT_DEFBASE;
    m_logContext.lcPktData = PK_BUTTONS | PK_X | PK_Y;
    // Buttons are reported in relative mode: pkButtons then carries an event in its high word and
    // a button number in its low word. X and y stay absolute.
    m_logContext.lcPktMode = PK_BUTTONS;
    m_logContext.lcMoveMask = PK_BUTTONS | PK_X | PK_Y;

    // The reference members let one loop write straight into the X and Y fields of m_logContext.
    struct Axis {
        UINT index;
        const char16_t* failure;
        LONG& inOrg;
        LONG& inExt;
        LONG& outOrg;
        LONG& outExt;
    } axes[] = {{DVC_X, u"Wintab: could not load the X axis info.", m_logContext.lcInOrgX, m_logContext.lcInExtX,
                 m_logContext.lcOutOrgX, m_logContext.lcOutExtX},
                {DVC_Y, u"Wintab: could not load the Y axis info.", m_logContext.lcInOrgY, m_logContext.lcInExtY,
                 m_logContext.lcOutOrgY, m_logContext.lcOutExtY}};
    for (Axis& a : axes) {
        AXIS axis;
        if (m_procs->WTInfoW(WTI_DEVICES, a.index, &axis) == 0) {
            shr::g_Logger.Send(1, shr::GString(a.failure));
            return false;
        }
        // read before the input extent is replaced
        const LONG extent = OutputExtent(axis, a.inExt);
        a.inOrg = axis.axMin;
        a.inExt = axis.axMax;
        a.outOrg = 0;
        a.outExt = extent;
    }

    CWnd* main = AfxGetMainWnd();
    m_hCtx = m_procs->WTOpenW(main ? main->GetSafeHwnd() : nullptr, &m_logContext, TRUE);
    if (!m_hCtx) {
        shr::g_Logger.Send(1, shr::GString(u"Wintab: Failed to open tablet."));
        return false;
    }
    // Ends the trial opening. The filled m_logContext stays, ready for ActivateImpl.
    Deactivate();
    return true;
}

void CVTIWintab::InitializeImpl()
{
    shr::ScopedLogMessage scope(shr::GString(u"CVTIWintab::InitializeImpl"));
    Passert(m_hInstance == nullptr);
    Passert(!m_isWinTabAvail);
    bool ok = LoadDriver() && BindEntries();
    // By the Wintab convention, a query with category 0 and no buffer returns 0 when nothing is
    // available.
    if (ok && m_procs->WTInfoW(0, 0, nullptr) == 0) {
        shr::g_Logger.Send(1, shr::GString(u"Wintab reports that there is no tablet available."));
        ok = false;
    }
    if (ok) {
        WORD version = 0;
        if (m_procs->WTInfoW(WTI_INTERFACE, IFC_SPECVERSION, &version) == 0) {
            shr::g_Logger.Send(1, shr::GString(u"WinTab: Couldn't return the spec version number."));
            ok = false;
        } else {
            // The high byte is the major number and the low byte the minor one: 0x0104 is logged
            // as 1.4.
            shr::g_Logger.SendVA(4, u"WinTab: specification version %d.%d", version >> 8, version & 0xFF);
        }
    }
    if (ok) {
        WORD version = 0;
        if (m_procs->WTInfoW(WTI_INTERFACE, IFC_IMPLVERSION, &version) == 0) {
            shr::g_Logger.Send(1, shr::GString(u"WinTab: Couldn't return the implementation version number."));
            ok = false;
        } else {
            shr::g_Logger.SendVA(4, u"WinTab: implementation version %d.%d", version >> 8, version & 0xFF);
        }
    }
    if (ok) ok = BuildContext();
    // Set only after the last step, so a failure anywhere above ends in Reset.
    if (ok) m_isWinTabAvail = true;
    if (!m_isWinTabAvail) Reset();
}
