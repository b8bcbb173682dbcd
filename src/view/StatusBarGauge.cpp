/*
 * Shows the progress of a long operation in the status bar and passes on the user's wish to
 * cancel. The constructor lays a hidden bar window over a pane and takes the panes over;
 * SetFraction shows the bar and moves it once the delay has passed, and Close gives the panes
 * back. The gauge and its bar window talk through GM_ messages. Elapsed time comes from GaugeNow,
 * so a replaced clock drives both the delay and the time estimate.
 */
#include "StatusBarGauge.h"

#include "PlotixStatusBar.h"
#include "PlotixView.h"
#include "ViewAppHooks.h"
#include "doc/DocHooks.h"

#include <mfcwnd/Gdi.h>

#include <QPainter>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>

namespace {

// MulDiv with its rounding to the nearest integer.
int MulDivRound(int a, int b, int c)
{
    if (c == 0) return -1;
    // Multiplying in double keeps a * b from overflowing an int before the division.
    return static_cast<int>(std::llround(static_cast<double>(a) * b / c));
}

GaugeClock& Clock()
{
    static GaugeClock clock;
    return clock;
}

}  // namespace

// --- the bar window

CGaugeWnd::CGaugeWnd(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
}

void CGaugeWnd::Changed()
{
    update();
    // update() only queues a paint; repaint() paints at once, so the bar moves even while the
    // operation keeps the event loop from running.
    repaint();
}

LRESULT CGaugeWnd::GaugeWndProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    const int value = static_cast<int>(wParam);
    switch (message) {
    case GM_SETRANGE:
        if (value != m_range) {
            m_range = value;
            Changed();
        }
        return 0;
    case GM_SETPOS:
        if (value != m_position) {
            m_position = value;
            Changed();
        }
        return 0;
    case GM_STEPIT:
        if (value != 0) {
            // The sum is stored without a limit; PercentText and paintEvent limit it when they
            // read it.
            m_position += value;
            Changed();
        }
        return 0;
    case GM_SETSTYLE:
        if (value != m_style) {
            m_style = value;
            Changed();
        }
        return 0;
    case GM_SETCOLOR:
        (wParam == 0 ? m_barColor : m_backColor) = static_cast<COLORREF>(lParam);
        return 0;
    default: return -1;
    }
}

QString CGaugeWnd::PercentText() const
{
    if (m_style & GAUGE_STYLE_NO_TEXT) return QString();
    const int range = m_range > 0 ? m_range : 1;
    // The unsigned comparison catches both ends at once: 130 of 100 is taken as 100, and so is a
    // negative position, which turns into a very large unsigned number.
    const int p = static_cast<unsigned>(m_position) > static_cast<unsigned>(range) ? range : m_position;
    return QString::asprintf("%3d%%", MulDivRound(p, 100, range));
}

void CGaugeWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    const int range = m_range > 0 ? m_range : 1;
    const int p = static_cast<unsigned>(m_position) > static_cast<unsigned>(range) ? range : m_position;
    // The filled part is one pixel wider than its share: at width 200, position 25 of 100 gives
    // 51. At position 0 one pixel is filled; at 100 the split is 201, and the second part is
    // skipped for its negative width.
    const int split = MulDivRound(w, p, range) + 1;
    const QString text = PercentText();
    const QFontMetrics metrics(font());
    const int x = (w - metrics.horizontalAdvance(text)) / 2;
    const int y = (h - metrics.height()) / 2;
    // Both parts draw the whole text at the same place, each clipped to its own rectangle and with
    // the colours swapped, so a digit crossed by the split changes colour in the middle.
    auto part = [&](const QRect& r, COLORREF back, COLORREF fore) {
        if (r.width() <= 0) return;
        painter.save();
        painter.setClipRect(r);
        painter.fillRect(r, mfcwnd::ToQColor(back));
        painter.setPen(mfcwnd::ToQColor(fore));
        painter.drawText(QRect(x, y, w, metrics.height()), Qt::AlignLeft | Qt::AlignTop, text);
        painter.restore();
    };
    part(QRect(0, 0, split, h), m_barColor, m_backColor);
    part(QRect(split, 0, w - split, h), m_backColor, m_barColor);
}

int RegisterGaugeClass(HINSTANCE) { return 1; }

// --- the clock

void SetGaugeClock(GaugeClock clock) { Clock() = std::move(clock); }

long long GaugeNow()
{
    if (Clock()) return Clock()();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

CString FormatTimeRemaining(int seconds)
{
    // For 3725 seconds: 3725 / 3600 = 1 hour, the remainder 125 gives 2 minutes, and 5 seconds are
    // left.
    const int h = seconds / 3600;
    const int m = (seconds % 3600) / 60;
    const int s = seconds % 60;
    CString text;
    if (h > 0)
        text.Format(u"Time remaining: %d:%02d:%02d", h, m, s);
    else if (m > 0)
        text.Format(u"Time remaining: %02d:%02d", m, s);
    else
        text.Format(u"Time remaining: %d sec", s);
    return text;
}

// --- the gauge

CStatusBarGauge::CStatusBarGauge(const CString& caption, int flags, int delayMs, bool showCaption)
    : m_flags(flags), m_delay(delayMs)
{
    m_start = m_lastUpdate = GaugeNow();
    m_wait.emplace();
    m_statusBar = GetPlotixStatusBar();
    QWidget* barWidget = m_statusBar ? m_statusBar->GetWidget() : nullptr;
    if (!barWidget) {
        // A null m_statusBar marks a gauge without display; the other methods test it before they
        // touch the panes.
        m_statusBar = nullptr;
        return;
    }
    // hidden over pane 1, one pixel inside it
    CRect pane;
    m_statusBar->GetItemRect(1, &pane);
    pane.DeflateRect(1, 1);
    // The status bar's widget is the parent and may delete the bar first; m_wnd is a QPointer,
    // which then becomes null.
    m_wnd = new CGaugeWnd(barWidget);
    m_wnd->setGeometry(pane.left, pane.top, std::max(0, pane.Width()), std::max(0, pane.Height()));
    m_wnd->GaugeWndProc(GM_SETCOLOR, 1, static_cast<LPARAM>(GetSysColor(COLOR_BTNFACE)));
    m_wnd->setFont(barWidget->font());
    // Stays hidden until SetFraction finds the delay exceeded, so a short operation never shows
    // the bar.
    m_wnd->hide();
    m_open = true;
    // only the gauge writes into the panes while it lives
    m_statusBar->LowerCreatedCount();
    if (showCaption) {
        m_statusBar->SetPaneText(0, caption, TRUE);
        m_statusBar->UpdateWindow();
    }
}

CStatusBarGauge::~CStatusBarGauge()
{
    Close();
    // The stored pointer is compared with the current status bar before use, since that bar may
    // have gone or been replaced during the operation.
    if (CPlotixStatusBar* bar = GetPlotixStatusBar(); bar && bar == m_statusBar && bar->GetSafeHwnd()) {
        bar->MeasurePanes();
        bar->UpdateWindow();
    }
    m_wait.reset();
}

bool CStatusBarGauge::AskCancel()
{
    const ViewAppHooks* hooks = GetViewAppHooks();
    // Without hooks the answer is no, so the operation goes on.
    return hooks && hooks->checkUserCancel && hooks->checkUserCancel();
}

bool CStatusBarGauge::SetFraction(double f)
{
    if (!m_statusBar) return true;
    const long long now = GaugeNow();
    // Limits the display work: with a delay of 500, a call 400 ms after the last update leaves the
    // display alone, one after 501 ms refreshes it. The cancel question below is outside this
    // limit.
    if (now - m_lastUpdate > m_delay) {
        if (m_wnd && !m_wnd->isVisible()) m_wnd->show();
        f = std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0);
        if (m_wnd) m_wnd->GaugeWndProc(GM_SETPOS, static_cast<WPARAM>(std::lround(f * 100)), 0);
        if (m_flags & GAUGE_TIME_ESTIMATE) {
            // an exponentially weighted least-squares line of fraction against time
            const double t = static_cast<double>(now - m_start) / 1000.0;
            const double lambda = 0.975;
            // W is the limit of 1 + lambda + lambda² + ..., here 40, and stands for the sum of the
            // weights from the first update on.
            const double W = 1.0 / (1.0 - lambda);
            m_St = lambda * m_St + t;
            m_Stt = lambda * m_Stt + t * t;
            m_Sf = lambda * m_Sf + f;
            m_Sft = lambda * m_Sft + f * t;
            const double D = W * m_Stt - m_St * m_St;
            const double N = W * m_Sft - m_Sf * m_St;
            int seconds = 1;
            if (N > DBL_MIN) {
                // N / D is the slope, the fraction done per second, so (1 - f) * D / N is the time
                // left. A first update at t = 10 with f = 0.3 gives D = 3900 and N = 117, so 23.3
                // + 1, shown as 24 sec. Without measurable progress N is not positive and 1 second
                // stays.
                const double estimate = (1 - f) * D / N + 1;
                // The cap keeps a very slow start from overflowing the conversion to int.
                seconds = estimate < 2147483647.0 ? static_cast<int>(estimate) : 2147483647;
            }
            m_statusBar->SetPaneText(2, FormatTimeRemaining(seconds), TRUE);
            m_statusBar->SetTimeShown(true);
            m_statusBar->UpdateWindow();
        }
        m_lastUpdate = now;
    }
    if (!(m_flags & GAUGE_CANCELLABLE)) return true;
    // Once given, a cancel is kept and the user is not asked again; ShouldContinue shares this
    // flag.
    if (!m_cancelled) m_cancelled = AskCancel();
    return !m_cancelled;
}

void CStatusBarGauge::SetText(const CString& text)
{
    if (!m_statusBar) return;
    m_statusBar->SetPaneText(0, text, TRUE);
    if (m_flags & GAUGE_TIME_ESTIMATE) m_statusBar->SetPaneText(2, u"", TRUE);
    m_statusBar->UpdateWindow();
}

void CStatusBarGauge::Restart()
{
    m_start = m_lastUpdate = GaugeNow();
    // The old sums belong to the old start time and would distort the new slope. A cancel already
    // given stays in force.
    m_St = m_Stt = m_Sf = m_Sft = 0;
    if (!m_statusBar) return;
    if (m_wnd) m_wnd->GaugeWndProc(GM_SETPOS, 0, 0);
    if (m_flags & GAUGE_TIME_ESTIMATE) {
        m_statusBar->SetPaneText(2, u"", TRUE);
        m_statusBar->UpdateWindow();
    }
}

bool CStatusBarGauge::PumpMessages()
{
    if (!(m_flags & GAUGE_CANCELLABLE)) return true;
    return !AskCancel();
}

bool CStatusBarGauge::ShouldContinue()
{
    if (!m_statusBar || !(m_flags & GAUGE_CANCELLABLE)) return true;
    if (!m_cancelled) m_cancelled = AskCancel();
    return !m_cancelled;
}

void CStatusBarGauge::Close()
{
    if (!m_open) return;
    m_open = false;
    // Deleting is harmless if the parent has already destroyed the window, because the QPointer
    // then yields null.
    delete m_wnd.data();
    CPlotixStatusBar* bar = GetPlotixStatusBar();
    if (bar != m_statusBar) bar = nullptr;
    // The panes are given back first: written while the gauge still held
    // them, the layer name would be dropped and the last "Time remaining"
    // would stay. A nested gauge's estimate is taken back by the gauge that
    // gives the bar back, even when that one shows no time itself.
    if (bar) bar->RaiseCreatedCount();
    if (bar && bar->IsCreated() && ((m_flags & GAUGE_TIME_ESTIMATE) || bar->IsTimeShown())) {
        bar->SetTimeShown(false);
        bar->SetPaneTextIfCreated(2, u"");
        IDocViewHooks* hooks = GetDocViewHooks();
        if (CPlotixView* view = hooks ? hooks->GetCurrentView() : nullptr) view->ShowActiveLayerName();
    }
    if (bar && bar->IsCreated()) bar->SetPaneTextIfCreated(0, bar->GetIdleText());
}
