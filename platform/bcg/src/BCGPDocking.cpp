/*
 * Lets an MDI frame keep, dock and show its control bars, and saves the arrangement to the
 * registry and reads it back. Docking a bar also enters it in the frame's list and for idle
 * updates. The layout itself is Qt's: the workspace stores the main window's state as one binary
 * value.
 */
#include <bcg/BCGPBars.h>

#include <winapi/Registry.h>

#include <QByteArray>
#include <QDockWidget>
#include <QMainWindow>
#include <QToolBar>

#include <algorithm>

namespace {

QMainWindow* WindowOf(CFrameWnd* frame) { return frame ? frame->GetMainWindow() : nullptr; }

// The saved layout's key: the application key and the registry base.
CString LayoutKey(const CString& appKey, const CString& base) { return appKey + CString(u"\\") + base; }

constexpr const char16_t* kLayoutValue = u"MainFrameLayout";

}  // namespace

BOOL CBCGPMDIFrameWnd::EnableDocking(DWORD align)
{
    m_dwDockAlign = align;
    return TRUE;
}

BOOL CBCGPMDIFrameWnd::EnableAutoHideBars(DWORD align)
{
    m_dwAutoHideAlign = align;
    return TRUE;
}

void CBCGPMDIFrameWnd::AddControlBar(CBCGPBaseControlBar* bar)
{
    // A bar already in the list is left alone, so docking it again does not register it twice.
    if (bar && std::find(m_bars.begin(), m_bars.end(), bar) == m_bars.end()) {
        m_bars.push_back(bar);
        AddIdleUpdateWindow(bar);
    }
}

void CBCGPMDIFrameWnd::RemoveControlBar(CBCGPBaseControlBar* bar)
{
    // The bar is only forgotten here; its widget is neither hidden nor deleted.
    m_bars.erase(std::remove(m_bars.begin(), m_bars.end(), bar), m_bars.end());
    RemoveIdleUpdateWindow(bar);
}

void CBCGPMDIFrameWnd::DockControlBar(CBCGPBaseControlBar* bar)
{
    QMainWindow* window = WindowOf(this);
    if (!window || !bar || !bar->GetWidget()) return;
    // Runs once the bar is known to have a widget; a bar without one is not entered in the list.
    AddControlBar(bar);
    if (auto* toolbar = qobject_cast<QToolBar*>(bar->GetWidget())) {
        window->addToolBar(BcgToolBarArea(bar->GetCurrentAlignment()), toolbar);
        return;
    }
    if (auto* pane = dynamic_cast<CBCGPDockingControlBar*>(bar)) {
        if (QDockWidget* dock = pane->GetDockWidget()) {
            DWORD align = bar->GetCurrentAlignment();
            // A pane without an alignment goes to the left, as in its own Create.
            if (!align) align = CBRS_ALIGN_LEFT;
            window->addDockWidget(BcgDockArea(align), dock);
        }
    }
}

void CBCGPMDIFrameWnd::DockControlBarLeftOf(CBCGPBaseControlBar* bar, CBCGPBaseControlBar* leftOf)
{
    QMainWindow* window = WindowOf(this);
    if (!window || !bar || !leftOf) return;
    AddControlBar(bar);
    auto* toolbar = qobject_cast<QToolBar*>(bar->GetWidget());
    auto* before = qobject_cast<QToolBar*>(leftOf->GetWidget());
    if (!toolbar || !before) return;
    // Qt inserts the toolbar in front of the other one, in that one's area, so the bar's own
    // alignment plays no part.
    window->insertToolBar(before, toolbar);
}

BOOL CBCGPMDIFrameWnd::EnableUserDefinedToolbars(UINT firstId, UINT lastId)
{
    // Both ends belong to the range, so equal ids are valid and reserve one toolbar. A reversed
    // range keeps the earlier one.
    if (lastId < firstId) return FALSE;
    m_nUserToolbarFirst = firstId;
    m_nUserToolbarLast = lastId;
    return TRUE;
}

void CBCGPMDIFrameWnd::EnableToolbarMenu(UINT customizeCmd, const CString& customizeText, UINT placeholderCmd)
{
    m_nToolbarCustomizeCmd = customizeCmd;
    m_strToolbarCustomizeText = customizeText;
    m_nToolbarPlaceholder = placeholderCmd;
}

BOOL CBCGPMDIFrameWnd::ShowControlBar(CBCGPBaseControlBar* bar, BOOL show, BOOL delay, BOOL activate)
{
    if (!bar) return FALSE;
    bar->ShowControlBar(show, delay, activate);
    return TRUE;
}

// Writes the layout under the current user. An application key "Software\App" and a base "Main"
// give "Software\App\Main"; LoadState has to be given the same pair to find it.
BOOL CBCGPWorkspace::SaveState(CFrameWnd* frame, const CString& appKey)
{
    QMainWindow* window = WindowOf(frame);
    if (!window) return FALSE;
    const QByteArray state = window->saveState();
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, LayoutKey(appKey, m_strRegistryBase), 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != 0)
        return FALSE;
    const LONG rc = RegSetValueExW(key, kLayoutValue, 0, REG_BINARY, reinterpret_cast<const BYTE*>(state.constData()),
                                   static_cast<DWORD>(state.size()));
    // The result is kept first so that the key is closed whether or not the write succeeded.
    RegCloseKey(key);
    return rc == 0;
}

// Qt matches the saved state to toolbars and docks by object name, so the bars have to be created
// before this is called. Returns FALSE if the key or value is missing or Qt rejects the state.
BOOL CBCGPWorkspace::LoadState(CFrameWnd* frame, const CString& appKey)
{
    QMainWindow* window = WindowOf(frame);
    if (!window) return FALSE;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, LayoutKey(appKey, m_strRegistryBase), 0, KEY_READ, &key) != 0) return FALSE;
    DWORD size = 0;
    DWORD type = 0;
    BOOL ok = FALSE;
    // The first query asks only for the size. An empty value, or one of 16 MiB (1 << 24 bytes) or
    // more, is not read, which also bounds the buffer below.
    if (RegQueryValueExW(key, kLayoutValue, nullptr, &type, nullptr, &size) == 0 && size > 0 && size < (1u << 24)) {
        QByteArray state(static_cast<int>(size), '\0');
        if (RegQueryValueExW(key, kLayoutValue, nullptr, &type, reinterpret_cast<BYTE*>(state.data()), &size) == 0)
            ok = window->restoreState(state) ? TRUE : FALSE;
    }
    RegCloseKey(key);
    return ok;
}
