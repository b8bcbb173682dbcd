/*
 * Shows one modeless progress window for a long operation on the UI thread and turns a cancelled
 * window into an exception. CIProgress keeps a stack of levels: the first ProgressStart creates
 * the window and disables the main window, nested starts reuse it, and the last stop removes it.
 * Each progress report is timed, updates the window, runs pending events and then tests for
 * cancelling. Callers therefore have to expect AbortException from these reports.
 */
#include <plvc/Progress.h>

#include <commonlib/Exception.h>
#include <commonlib/Logger.h>
#include <mfcwnd/CWnd.h>

#include <QApplication>
#include <QWidget>

#include <chrono>
#include <cmath>

namespace plvc {

namespace {

std::vector<DlgItem> ProgressItems()
{
    return {{CProgressDlg::IDC_MESSAGE, DlgItemKind::Text, u"", 7, 7, 172, 10},
            {CProgressDlg::IDC_BAR, DlgItemKind::Custom, nullptr, 7, 19, 172, 10, WS_BORDER, CProgressCtrl::kClassName},
            {IDCANCEL, DlgItemKind::PushButton, u"Cancel", 68, 35, 50, 14}};
}

const DlgTemplate kProgress = {CProgressDlg::IDD, u"Progress", 186, 55, u"MS Shell Dlg", 8, ProgressItems()};

[[noreturn]] void Abort() { throw shr::AbortException(CString(u"Plotix"), CString(u"ProgressDlg"), __LINE__); }

std::uint32_t SystemTicks()
{
    using namespace std::chrono;
    // Cutting the count to 32 bits makes it wrap after about 49.7 days; TakeDelay is written to
    // cope with that.
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

CWnd* ActiveWindow()
{
    QWidget* active = QApplication::activeWindow();
    return active ? CWnd::FromHandle(mfcwnd::HandleOf(active)) : nullptr;
}

void EnableMainWindow(bool enable)
{
    // Does nothing when there is no main window or it has no handle yet.
    if (CWnd* main = AfxGetMainWnd(); main && main->GetSafeHwnd()) main->EnableWindow(enable ? TRUE : FALSE);
}

}  // namespace

// ---- CProgressDlg

BEGIN_MESSAGE_MAP(CProgressDlg, shrgui::CDialogEx)
END_MESSAGE_MAP()

CProgressDlg::CProgressDlg(CWnd* parent) : CDialogEx(kProgress, parent) {}

void CProgressDlg::DoDataExchange(CDataExchange* dx)
{
    CDialogEx::DoDataExchange(dx);
    DDX_Control(dx, IDC_MESSAGE, m_Message);
    DDX_Control(dx, IDC_BAR, m_Bar);
}

BOOL CProgressDlg::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    // The bar counts in hundredths of a percent, the scale that SetProgressPos multiplies by.
    m_Bar.SetRange32(0, 10000);
    m_Bar.SetPos(0);
    return TRUE;
}

bool CProgressDlg::SetTaskText(const CString& text)
{
    if (m_Message.GetSafeHwnd()) m_Message.SetWindowText(text);
    return !m_bCancelled;
}

// Takes a share from 0 to 1: 0.375 sets the bar to 3750, and 1.2 is cut to 10000. A negative value
// or NaN fails the first test and leaves the bar where it is. The result is false once the user
// has cancelled.
bool CProgressDlg::SetProgressPos(double p)
{
    if (p >= 0 && m_Bar.GetSafeHwnd()) m_Bar.SetPos(static_cast<int>(std::lround(std::min(p, 1.0) * 10000.0)));
    return !m_bCancelled;
}

bool CProgressDlg::SetProgressIndeterminate() { return !m_bCancelled; }

void CProgressDlg::OnCancel()
{
    // The flag outlives the window, because CIProgress owns this object and lets go of it only in
    // Stop.
    m_bCancelled = true;
    CDialogEx::OnCancel();
}

// ---- CIProgress

CIProgress::CIProgress() : m_Ticks(SystemTicks) {}

CIProgress::~CIProgress()
{
    while (!m_Levels.empty()) Stop();
}

void CIProgress::ProgressStart(const shr::GString& message, int, int)
{
    shr::g_Logger.SendVA(shr::LOG_INFO, u"Progress start: %s", message);
    // The level is pushed before the window is made, so each start has an entry for its stop to
    // remove, even if creating the window throws.
    m_Levels.push_back({message, 0.0});
    if (!m_pDlg) {
        m_nCalls = 0;
        m_nLastCall = m_Ticks();
        m_nMaxDelay = 0;
        // The active window is fetched before the main window is disabled, since disabling can
        // change which window is active.
        CWnd* active = ActiveWindow();
        m_pDlg = std::make_unique<CProgressDlg>(active);
        EnableMainWindow(false);
        if (!m_pDlg->Create(active)) {
            // If the window cannot be created, the user gets the main window back at once. The
            // dialog object stays, and its setters skip controls that have no handle.
            EnableMainWindow(true);
        } else if (m_bNoShow) {
            m_pDlg->ShowWindow(SW_HIDE);
        }
    }
    m_pDlg->SetTaskText(message);
    QCoreApplication::processEvents();
}

void CIProgress::TakeDelay()
{
    const std::uint32_t now = m_Ticks();
    // Unsigned subtraction stays right when the counter wraps: from 4294967290 to 10 gives 16 ms.
    const std::uint32_t delay = now - m_nLastCall;
    if (delay > m_nMaxDelay) m_nMaxDelay = delay;
    m_nLastCall = now;
}

void CIProgress::BeginCall()
{
    // A report without an open window aborts, because the callers go on to use m_pDlg without
    // testing it.
    if (!m_pDlg) Abort();
    ++m_nCalls;
    TakeDelay();
}

void CIProgress::EndCall()
{
    // The operation runs on the UI thread: let the bar repaint and Cancel take its click.
    QCoreApplication::processEvents();
    // m_pDlg is tested again because handlers run by processEvents may have closed the progress.
    if (m_pDlg && m_pDlg->CheckForCancel()) Abort();
}

void CIProgress::ProgressProportion(double p)
{
    BeginCall();
    // The share is remembered with the level so that Stop can show it again when a nested level
    // ends.
    if (!m_Levels.empty()) m_Levels.back().proportion = p;
    m_pDlg->SetProgressPos(p);
    EndCall();
}

void CIProgress::ProgressIndeterminate()
{
    BeginCall();
    m_pDlg->SetProgressIndeterminate();
    EndCall();
}

void CIProgress::ProgressMessage(const shr::GString& message)
{
    BeginCall();
    shr::g_Logger.SendVA(shr::LOG_INFO, u"Progress message: %s", message);
    if (!m_Levels.empty()) m_Levels.back().message = message;
    m_pDlg->SetTaskText(message);
    EndCall();
}

void CIProgress::ProgressStop() { Stop(); }

// Ends the innermost level. While others remain, the window goes back to the message and share of
// the one below; after the last, the main window is enabled, the dialog is destroyed and the
// timing is logged.
void CIProgress::Stop()
{
    shr::g_Logger.SendVA(shr::LOG_INFO, u"Progress stop");
    if (!m_pDlg) {
        // levels opened before a failed start still close
        if (!m_Levels.empty()) m_Levels.pop_back();
        return;
    }
    if (!m_Levels.empty()) m_Levels.pop_back();
    if (!m_Levels.empty()) {
        const Level& level = m_Levels.back();
        m_pDlg->SetTaskText(level.message);
        if (level.proportion >= 0) m_pDlg->SetProgressPos(level.proportion);
        return;
    }
    // The main window is enabled before the dialog goes, so that it can take the activation back.
    EnableMainWindow(true);
    if (m_pDlg->GetSafeHwnd()) m_pDlg->DestroyWindow();
    m_pDlg.reset();
    // Counts the gap between the last report and the stop as well, so a long silent ending shows
    // up in the maximum.
    TakeDelay();
    shr::g_Logger.SendVA(shr::LOG_INFO, u"Progress called %d times, max delay=%u ms", static_cast<int>(m_nCalls),
                         static_cast<unsigned>(m_nMaxDelay));
    if (m_nMaxDelay > 1000)
        shr::g_Logger.SendVA(shr::LOG_INFO, u"WARNING!  Max delay exceeds 1 second.  Call progress more often");
}

bool CIProgress::CheckForCancel()
{
    if (m_pDlg && m_pDlg->CheckForCancel()) {
        shr::g_Logger.SendVA(shr::LOG_INFO, u"User abort detected - passing on to filter");
        return true;
    }
    return false;
}

void CIProgress::SetTitleText(const CString& title)
{
    if (m_pDlg && m_pDlg->GetSafeHwnd()) m_pDlg->SetWindowText(title);
}

}  // namespace plvc
