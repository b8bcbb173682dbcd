/*
 * Keeps the event loop running when a window procedure throws, and lets the user break off a long
 * operation. AppWndProc passes each message on, reports an escaping exception and returns a
 * substitute result. CheckUserCancel is called from within the operation: it pumps waiting events
 * through a filter, which sorts them by ClassifyPendingMessage, and opens CCancelDlg when one of
 * them counts as an interruption. Parsing of the open command and the immediate exit stand apart
 * from this.
 */
#include "MainLoop.h"

#include "PlotixApp.h"

#include <plotix_err/ErrorReporter.h>

#include <commonlib/Logger.h>
#include <mfc/Format.h>
#include <winapi/VirtualKeys.h>

#include <QApplication>
#include <QCloseEvent>
#include <QWidget>

#include <cstdlib>
#include <optional>
#include <vector>

namespace {

constexpr UINT kIdAbort = 1104;

CString HandleText(const void* p)
{
    return mfc::Format(u"0x%08llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p)));
}

// Sorts the input of the application while the cancel check pumps it.
class CancelFilter : public QObject {
public:
    // Returning true swallows the event, false lets it reach its target. An interruption is
    // swallowed too and only noted in m_interrupted, so the question is asked after the pumping
    // and not from inside it.
    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (event->type() == QEvent::Close && target->isWidgetType() &&
            static_cast<QWidget*>(target)->isWindow()) {
            // closing a window under a running operation would pull the
            // project from under it: ask instead
            event->ignore();
            m_interrupted = true;
            return true;
        }
        MSG msg{};
        // Events with no window message to match them, so nothing to classify, go on to their
        // target.
        if (!mfcwnd::TranslateEvent(target, event, msg)) return false;
        switch (ClassifyPendingMessage(msg.message, msg.wParam)) {
        case PendingMessage::Pass: return false;
        case PendingMessage::Drop: return true;
        case PendingMessage::Interrupt: m_interrupted = true; return true;
        }
        return false;
    }
    bool m_interrupted = false;
};

}  // namespace

void LogInitDialog(CWnd* wnd, UINT message, WPARAM, LPARAM)
{
    if (message != WM_INITDIALOG || !wnd) return;
    CString title;
    wnd->GetWindowText(title);
    if (title.IsEmpty()) return;
    shr::g_Logger.SendVA(4, u"Init Dialog HWND: %s  '%s'", HandleText(wnd->GetSafeHwnd()), title.Left(255));
}

LRESULT WndProcFallbackResult(CWnd* wnd, UINT message, WPARAM, LPARAM)
{
    switch (message) {
    // A result of -1 for this message makes the window's creation fail, so a half-built window is
    // not used.
    case WM_CREATE: return -1;
    case WM_PAINT: return 0;  // the paint is over; it is not repeated at once
    case WM_INITDIALOG:
        shr::g_Logger.SendVA(4, u"Init Dialog exception caught, ending dialog HWND: %s",
                             HandleText(wnd ? wnd->GetSafeHwnd() : nullptr));
        // A dialog is ended rather than destroyed, so that a modal loop waiting for it returns,
        // with -1 as its result.
        if (auto* dlg = dynamic_cast<CDialog*>(wnd)) dlg->EndDialog(-1);
        else if (wnd) wnd->DestroyWindow();
        return 0;
    case WM_COMMAND: return 1;
    default: return 0;
    }
}

LRESULT AppWndProc(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    LogInitDialog(wnd, message, wParam, lParam);
    std::optional<ScopedErrorReporterFlags> quietMoves;
    // Mouse moves come in quick succession, and a message box for each failing one would block the
    // user. The object lives to the end of the function, so it also covers the report in the catch
    // block.
    if (message == WM_MOUSEMOVE) quietMoves.emplace(plotix_err::CErrorReporter::FLAG_SHOW_BOXES, 0u);
    try {
        return wnd->WindowProc(message, wParam, lParam);
    } catch (...) {
        try {
            plotix_err::HandleException(plotix_app::kSourceName, __LINE__, true);
        } catch (...) {
            // a report that fails must not take the event loop down
        }
    }
    return WndProcFallbackResult(wnd, message, wParam, lParam);
}

// Pass delivers the message, Drop discards it silently, and Interrupt discards it and leads to the
// cancel question. Key releases and mouse moves are dropped because they follow from ordinary
// handling and do not show a wish to stop.
PendingMessage ClassifyPendingMessage(UINT message, WPARAM wParam)
{
    switch (message) {
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDBLCLK:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYUP:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK: return PendingMessage::Drop;
    case WM_KEYDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: return PendingMessage::Interrupt;
    case WM_NCLBUTTONDOWN:
        // The minimise and maximise buttons keep working during an operation; a press elsewhere on
        // the frame asks the question.
        return wParam == HTMINBUTTON || wParam == HTMAXBUTTON ? PendingMessage::Pass : PendingMessage::Interrupt;
    case WM_SYSKEYDOWN:
        // With Alt held, these keys pass without a question, so switching windows with Alt+Tab
        // does not interrupt the operation.
        return wParam == VK_ESCAPE || wParam == VK_TAB || wParam == VK_MENU || wParam == VK_BACK ? PendingMessage::Pass
                                                                                      : PendingMessage::Interrupt;
    case WM_CLOSE: return PendingMessage::Interrupt;
    default: return PendingMessage::Pass;
    }
}

BOOL CheckUserCancel()
{
    if (g_bStartingUp || !QCoreApplication::instance()) return FALSE;
    // After Continue the queue is pumped again, since more input may be waiting. The bound keeps
    // steady input from holding the operation here: after 16 questions answered with Continue it
    // goes on.
    for (int round = 0; round < 16; ++round) {
        CancelFilter filter;
        QCoreApplication::instance()->installEventFilter(&filter);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // The filter has to be gone before the dialog opens, or it would swallow the clicks and
        // keys meant for the dialog's buttons.
        QCoreApplication::instance()->removeEventFilter(&filter);
        if (!filter.m_interrupted) return FALSE;
        CCancelDlg dlg(AfxGetMainWnd());
        dlg.DoModal();
        if (dlg.m_bAbort) return TRUE;
    }
    return FALSE;
}

IMPLEMENT_DYNAMIC(CCancelDlg, CDialog)

BEGIN_MESSAGE_MAP(CCancelDlg, CDialog)
ON_BN_CLICKED(kIdAbort, OnAbort)
END_MESSAGE_MAP()

const DlgTemplate& CCancelDlg::Template()
{
    static const DlgTemplate t{181,
                               u"Plotix",
                               124,
                               55,
                               u"MS Shell Dlg",
                               8,
                               {
                                   {0xFFFF, DlgItemKind::Text, u"The current operation was interrupted.  Do you wish to:",
                                    7, 7, 110, 18},
                                   {IDOK, DlgItemKind::DefPushButton, u"&Continue", 7, 32, 50, 14},
                                   {static_cast<int>(kIdAbort), DlgItemKind::PushButton, u"&Abort", 67, 32, 50, 14},
                               }};
    return t;
}

CCancelDlg::CCancelDlg(CWnd* parent) : CDialog(Template(), parent) {}

void CCancelDlg::OnAbort()
{
    // The dialog closes with the same command as Continue, so the caller must read m_bAbort; the
    // result of DoModal does not tell the two answers apart.
    m_bAbort = 1;
    PostMessage(WM_COMMAND, IDOK, 0);
}

// Cuts the path out by position: seven characters stand before it and three after it.
// [open("a.plt")] has 15 characters, so Mid(7, 5) yields a.plt. Only the bracket and the word open
// are compared. An empty path, one with a quote inside, as two joined commands would give, or one
// starting with two dashes is refused, and path is then left empty.
bool ParseDDEOpenPath(const CString& command, CString& path)
{
    path.Empty();
    const int len = command.GetLength();
    if (len < 10 || command[0] != u'[' || command.Mid(1, 4) != u"open") return false;
    const CString p = command.Mid(7, len - 10);
    if (p.IsEmpty() || p.Find(u'"') >= 0 || p.Left(2) == u"--") return false;
    path = p;
    return true;
}

void PlotixTerminate()
{
    shr::g_Logger.Send(1, shr::GString(u"PlotixTerminate"));
    // Ends the process at once with status 1: no destructors or atexit handlers run, so anything
    // that must be kept has to be written before this call.
    std::_Exit(1);
}
