// Windows: a CWnd owns one Qt widget. The widget's real Qt events are turned
// into window messages (MSG) and run through CWnd::WindowProc, which calls
// the virtual handlers (OnPaint, OnLButtonDown, OnKeyDown, OnTimer, ...).
// A handler that wants Qt's own behaviour as well calls Default().
//
// Notifications (WM_NOTIFY) go from a control to its parent window. The
// parent first offers them back to the control itself (reflection: the
// control's ON_NOTIFY_REFLECT entries), then to its own ON_NOTIFY entries.
//
// An HWND is the address of the widget; only widgets that this layer knows
// are accepted back (CWnd::FromHandle), so a stale handle finds nothing.
//
// Growing the layer: a new window kind overrides CreateWidget to supply its
// Qt widget (wrapped in mfcwnd::Bridge<QtClass> so that its events arrive
// here) and adds the handlers its callers override as virtuals in CWnd.
#pragma once

#include <mfcwnd/CCmdTarget.h>
#include <mfcwnd/Gdi.h>

#include <QRect>

#include <functional>
#include <map>
#include <memory>

class QWidget;
class QEvent;
class QObject;
class CWnd;

namespace mfcwnd {

// The HWND of a widget (registering the widget as known), and back.
HWND HandleOf(QWidget* widget);
QWidget* WidgetOf(HWND hwnd);

// The top-level window that a box or dialog without an owner goes over: the
// active window, unless it is on its way out (hidden, or queued for
// deletion), else the application's main window while it is alive and
// shown; null when neither is.
QWidget* LiveOwnerWindow();

// A window's rectangle brought onto an available screen area: no larger
// than it, moved inside it. An empty area leaves the rectangle.
QRect FitToScreen(const QRect& window, const QRect& available);

// Turns a Qt input event for target into the window message it stands for;
// false for events that have none (keys, mouse buttons, moves and wheels
// have one).
bool TranslateEvent(QObject* target, QEvent* event, MSG& msg);

// The text of a widget as a window sees it (caption, label, button or edit
// text), and setting it.
CString GetWidgetText(const QWidget* widget);
void SetWidgetText(QWidget* widget, const CString& text);

// The part of a bridged widget that CWnd talks to.
class BridgeBase {
public:
    virtual ~BridgeBase();
    CWnd* Owner() const { return m_owner; }
    void SetOwner(CWnd* owner) { m_owner = owner; }
    // Qt's own handling of the event being dispatched, at most once.
    virtual bool CallBase() = 0;
    bool InEvent() const { return m_event != nullptr; }
    bool Painting() const { return m_painting; }
    // The Qt event being dispatched, or null.
    QEvent* CurrentEvent() const { return m_event; }

protected:
    // Runs event through the owner's window procedure.
    bool Dispatch(QWidget* self, QEvent* event);
    // Qt's own handling of an event that has no window message.
    bool CallBaseFor(QEvent* event);

    CWnd* m_owner = nullptr;
    QEvent* m_event = nullptr;
    bool m_baseCalled = false;
    bool m_baseResult = false;
    bool m_painting = false;
};

// A Qt widget class whose events go to its CWnd.
template <class QtClass>
class Bridge : public QtClass, public BridgeBase {
public:
    template <typename... Args>
    explicit Bridge(CWnd* owner, Args&&... args) : QtClass(std::forward<Args>(args)...)
    {
        m_owner = owner;
    }
    ~Bridge() override { NotifyGone(); }

    bool CallBase() override
    {
        if (!m_event || m_baseCalled) return m_baseResult;
        m_baseCalled = true;
        m_baseResult = QtClass::event(m_event);
        return m_baseResult;
    }

protected:
    bool event(QEvent* e) override
    {
        if (!m_owner) return QtClass::event(e);
        return Dispatch(this, e);
    }
    void NotifyGone();
};

}  // namespace mfcwnd

class CWnd : public CCmdTarget {
    DECLARE_DYNCREATE(CWnd)
    DECLARE_MESSAGE_MAP()
public:
    CWnd();
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }
    QWidget* GetWidget() const { return mfcwnd::WidgetOf(m_hWnd); }

    // The CWnd of a known window: its own one, or a wrapper that lives as
    // long as the widget. Null for unknown or destroyed windows.
    static CWnd* FromHandle(HWND hwnd);
    static CWnd* FromHandlePermanent(HWND hwnd);

    // --- creation and destruction
    // Before the window is made: may change the style, the owner
    // (hwndParent), the place and the name; FALSE stops the creation.
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    virtual BOOL CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int width,
                          int height, HWND parent, HMENU idOrMenu, LPVOID param = nullptr);
    virtual BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                        void* context = nullptr);
    virtual BOOL DestroyWindow();
    // Takes over an existing widget (a dialog control) as this window.
    BOOL Attach(HWND hwnd);
    HWND Detach();
    // Refers to a window that another object owns (as a temporary object
    // from FromHandle does): this object neither receives its messages nor
    // destroys it.
    BOOL AttachTemporary(HWND hwnd);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);

    // --- state
    DWORD GetStyle() const { return m_dwStyle; }
    BOOL ShowWindow(int cmd);
    BOOL IsWindowVisible() const;
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    void SetWindowText(LPCTSTR text);
    void GetWindowText(CString& text) const;
    int GetWindowTextLength() const;
    CWnd* SetFocus();
    void SetFont(const CString& faceName, int pointSize);

    // --- geometry (window rectangles in screen coordinates)
    void GetWindowRect(LPRECT rect) const;
    void GetClientRect(LPRECT rect) const;
    // Without SWP_NOZORDER the window is restacked: a null insertAfter puts
    // it above its siblings. A drop-down combo box takes the height as that
    // of its opened list, as at creation.
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(const RECT& rect, BOOL repaint = TRUE);
    // Centres on alternateOwner, else on the parent, else on the screen's work area.
    void CenterWindow(CWnd* alternateOwner = nullptr);
    void ClientToScreen(LPPOINT point) const;
    void ScreenToClient(LPPOINT point) const;

    // --- painting
    void UpdateWindow();
    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(LPCRECT rect, BOOL erase = TRUE);
    // True while the window runs its WM_PAINT handler.
    bool IsPainting() const;

    // --- family
    CWnd* GetParent() const;
    CWnd* GetDlgItem(int id) const;
    int GetDlgCtrlID() const;
    void SetDlgCtrlID(int id);
    static CWnd* GetFocus();

    // --- messages
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, void* timerProc);
    BOOL KillTimer(UINT_PTR id);
    // Whether the Qt timer is one that SetTimer started for this window.
    bool HasTimer(int qtTimerId) const { return m_timers.count(qtTimerId) != 0; }

    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // WM_NOTIFY: reflected to the sending control first, then this window's
    // ON_NOTIFY entries; FALSE when nobody handled it.
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    // A notification this control sent, offered back by its parent: runs
    // the control's reflected entries; TRUE when the parent must not see it.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Called when this object takes over its widget (creation, Attach,
    // DDX_Control), before any message arrives.
    virtual void PreSubclassWindow();
    // Qt's own handling of the message being processed (or DefWindowProc).
    LRESULT Default();

protected:
    // --- handlers
    virtual int OnCreate(LPCREATESTRUCT createStruct);
    virtual void OnDestroy();
    virtual void OnNcDestroy();
    // The last call after the window is destroyed: a window object that
    // owns itself (frames, views, modeless windows) deletes itself here.
    // A window whose creation failed is not told: its creator deletes it.
    virtual void PostNcDestroy();
    virtual void OnPaint();
    virtual void OnTimer(UINT_PTR id);
    virtual void OnSize(UINT type, int cx, int cy);
    virtual void OnClose();
    virtual void OnLButtonDown(UINT flags, CPoint point);
    virtual void OnLButtonUp(UINT flags, CPoint point);
    virtual void OnLButtonDblClk(UINT flags, CPoint point);
    virtual void OnRButtonDown(UINT flags, CPoint point);
    virtual void OnRButtonUp(UINT flags, CPoint point);
    virtual void OnMButtonDown(UINT flags, CPoint point);
    virtual void OnMButtonUp(UINT flags, CPoint point);
    virtual void OnMouseMove(UINT flags, CPoint point);
    virtual BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    virtual void OnKeyDown(UINT ch, UINT repeat, UINT flags);
    virtual void OnKeyUp(UINT ch, UINT repeat, UINT flags);
    virtual void OnChar(UINT ch, UINT repeat, UINT flags);
    virtual HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor);
    // The keyboard focus came (from `previous`) or went (to `next`); either may be null.
    virtual void OnSetFocus(CWnd* previous);
    virtual void OnKillFocus(CWnd* next);
    // An owner-drawn control that nobody subclassed asks its parent to draw an item.
    virtual void OnDrawItem(int controlId, LPDRAWITEMSTRUCT drawItem);

    // The widget of a new window; the default is a plain bridged widget,
    // a frameless top-level one for WS_POPUP and a framed one for overlapped
    // windows without a parent.
    virtual QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle);
    // Binds a widget made elsewhere (bridged or not) as this window.
    void BindWidget(QWidget* widget);
    // The window's widget was destroyed by Qt: runs the destroy handlers.
    void OnWidgetGone();

    DWORD m_dwStyle = 0;
    DWORD m_dwExStyle = 0;

private:
    friend class mfcwnd::BridgeBase;
    template <class> friend class mfcwnd::Bridge;
    LRESULT DispatchMessage(UINT message, WPARAM wParam, LPARAM lParam, bool fromQt);
    // Runs the first notify entry of the maps for the message, code and id.
    BOOL DispatchNotify(UINT message, NMHDR* header, LRESULT* result);
    void Unbind();

    struct CurrentMsg {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        bool fromQt;
    };
    CurrentMsg m_current{WM_NULL, 0, 0, false};

    std::map<int, UINT_PTR> m_timers;  // Qt timer id -> our id
    bool m_destroying = false;
    // While a failed creation destroys the window: the object stays its
    // creator's to delete (PostNcDestroy does not run).
    bool m_failedCreation = false;
    bool m_wrapper = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

template <class QtClass>
void mfcwnd::Bridge<QtClass>::NotifyGone()
{
    if (CWnd* owner = m_owner) {
        m_owner = nullptr;
        owner->OnWidgetGone();
    }
}

// --- application and thread: the main window and message pre-translation
// Reflected messages are the message plus WM_REFLECT_BASE in a control's map.
constexpr UINT WM_REFLECT_BASE = 0xBC00;

#define ON_NOTIFY(code, id, memberFxn)                                                                      \
    {WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), AfxSigNotify_v,       \
     nullptr, nullptr, nullptr, nullptr,                                                                     \
     static_cast<void (CCmdTarget::*)(NMHDR*, LRESULT*)>(&ThisClass::memberFxn), nullptr},
#define ON_NOTIFY_REFLECT(code, memberFxn)                                                                  \
    {WM_REFLECT_BASE + WM_NOTIFY, static_cast<UINT>(code), 0, 0, AfxSigNotify_v, nullptr, nullptr, nullptr,  \
     nullptr, static_cast<void (CCmdTarget::*)(NMHDR*, LRESULT*)>(&ThisClass::memberFxn), nullptr},
#define ON_NOTIFY_REFLECT_EX(code, memberFxn)                                                               \
    {WM_REFLECT_BASE + WM_NOTIFY, static_cast<UINT>(code), 0, 0, AfxSigNotify_EX, nullptr, nullptr, nullptr, \
     nullptr, nullptr, static_cast<BOOL (CCmdTarget::*)(NMHDR*, LRESULT*)>(&ThisClass::memberFxn)},

// Sends the notification to the control's parent (which reflects it to
// the control first); without a parent only the control's reflected
// entries see it. The answer is the handler's result.
LRESULT AfxSendNotify(CWnd* control, NMHDR* header);

class CWinThread : public CCmdTarget {
    DECLARE_DYNAMIC(CWinThread)
public:
    CWinThread();
    ~CWinThread() override;
    CWnd* m_pMainWnd = nullptr;
    virtual CWnd* GetMainWnd() { return m_pMainWnd; }
    // Sees every input message of the program before its window does;
    // TRUE swallows it.
    virtual BOOL PreTranslateMessage(MSG* msg);
    // Routes the input events of the Qt application through PreTranslateMessage.
    void InstallMessageFilter();
    void RemoveMessageFilter();

private:
    std::unique_ptr<QObject> m_filter;
};

class CWinApp;  // mfcwnd/WinApp.h

CWinThread* AfxGetThread();
CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();

// Registers a window class (the name is returned; styles and cursor
// are kept for the windows created with it).
LPCTSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr, HICON icon = nullptr);

BOOL IsWindow(HWND hwnd);

// Inside a PreTranslateMessage: the message goes to its window at once and
// no window above sees it (the handler then answers TRUE).
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);

// The z-order places of SetWindowPos: above or below all siblings.
inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(1);
// Moves, sizes and restacks a known window (insertAfter: HWND_TOP,
// HWND_BOTTOM or the sibling to go below); FALSE for an unknown one.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
// The control id of a known window; 0 for an unknown one.
int GetDlgCtrlID(HWND hwnd);
// Sets the window's text from 8-bit text in the system code page
// (Windows-1252); FALSE for an unknown window.
BOOL SetWindowTextA(HWND hwnd, LPCSTR text);
// SM_CXEDGE and SM_CYEDGE (the 3-D border), the screen and virtual-screen
// sizes (mfcwnd/OwnerDraw.h); 0 for other metrics.
int GetSystemMetrics(int index);

#include <mfcwnd/WinApp.h>
