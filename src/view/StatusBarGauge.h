// The status-bar gauge of long operations: the caption in pane 0, a
// percentage bar over pane 1 and, when asked for, the time remaining in
// pane 2. A cancellable gauge asks the application's cancel question
// whenever the operation reports (the question pumps the pending input).
//
// This is the gauge that the progress-gauge factory (objects/PlxProgress.h)
// makes once the application has installed the view's hooks
// (ViewAppHooks.h), so CProgressGauge and GPlxProgress both show it. It is
// not a progress dialog: it never takes the focus and never runs a loop of
// its own. Its clock is replaceable for tests (SetGaugeClock).
#pragma once

#include "objects/PlxProgress.h"

#include <mfc/CString.h>
#include <mfcwnd/WaitCursor.h>
#include <mfcwnd/WinDefs.h>
#include <winapi/wintypes.h>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CPlotixStatusBar;

// The bar window's messages.
constexpr UINT GM_SETRANGE = WM_USER + 0;
constexpr UINT GM_SETPOS = WM_USER + 1;
constexpr UINT GM_STEPIT = WM_USER + 2;
constexpr UINT GM_SETSTYLE = WM_USER + 3;
constexpr UINT GM_SETCOLOR = WM_USER + 4;
// Style bit: no percentage text.
constexpr int GAUGE_STYLE_NO_TEXT = 1;
// The bar's control id in the status bar.
constexpr int kGaugeControlId = 50;

// The "VT_Gauge" bar: a percentage of a range, drawn as a filled part in
// the bar colour and the rest in the back colour, with "%3d%%" centred and
// changing colour where the bar ends.
class CGaugeWnd : public QWidget {
public:
    explicit CGaugeWnd(QWidget* parent);
    // The window procedure of the bar's messages (the others return -1).
    LRESULT GaugeWndProc(UINT message, WPARAM wParam, LPARAM lParam);
    int GetRange() const { return m_range; }
    int GetPosition() const { return m_position; }
    // The percentage text as painted ("  0%" .. "100%"); empty with the no-text style.
    QString PercentText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Changed();
    int m_style = 0;
    int m_range = 100;
    int m_position = 0;
    COLORREF m_barColor = RGB(0, 0, 255);
    COLORREF m_backColor = RGB(255, 255, 255);
};

// Registers the bar's window class; 1 (it is built in).
int RegisterGaugeClass(HINSTANCE instance);

// Milliseconds of a monotonic clock; tests replace it (null restores the
// steady clock).
using GaugeClock = std::function<long long()>;
void SetGaugeClock(GaugeClock clock);
long long GaugeNow();

// "Time remaining: 1:02:05", "Time remaining: 02:05" or "Time remaining: 59 sec".
CString FormatTimeRemaining(int seconds);

class CStatusBarGauge : public IProgressGauge {
public:
    // Flags: GAUGE_CANCELLABLE, GAUGE_TIME_ESTIMATE. With showCaption the
    // caption goes into pane 0 at once.
    CStatusBarGauge(const CString& caption, int flags, int delayMs, bool showCaption = true);
    ~CStatusBarGauge() override;
    CStatusBarGauge(const CStatusBarGauge&) = delete;
    CStatusBarGauge& operator=(const CStatusBarGauge&) = delete;

    void Restart() override;
    void SetText(const CString& text) override;
    // True without a status bar; false once the user has cancelled.
    bool SetFraction(double fraction) override;
    // Asks again on every call (a cancel here is not remembered).
    bool PumpMessages() override;
    // False once the user has cancelled; a gauge that cannot be cancelled
    // or has no status bar asks nothing.
    bool ShouldContinue() override;
    // Removes the bar and gives the status bar back; a second call does nothing.
    void Close() override;

    CGaugeWnd* GetBarWindow() const { return m_wnd.data(); }
    bool HasStatusBar() const { return m_statusBar != nullptr; }

private:
    bool AskCancel();

    CPlotixStatusBar* m_statusBar = nullptr;
    QPointer<CGaugeWnd> m_wnd;
    bool m_open = false;
    int m_flags;
    int m_delay;
    long long m_start = 0;
    long long m_lastUpdate = 0;
    double m_St = 0, m_Stt = 0, m_Sf = 0, m_Sft = 0;
    std::optional<CWaitCursor> m_wait;
    bool m_cancelled = false;
};
