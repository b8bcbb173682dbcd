// The progress gauge of long operations, as the program's operations hold
// it: a scoped object over the gauge that the progress-gauge factory makes
// (objects/PlxProgress.h). Once the application has installed the view's
// hooks that is the status-bar gauge (StatusBarGauge.h): caption, bar, time
// remaining and the cancel question; without them nothing is shown and
// nothing is cancelled.
#pragma once

#include "objects/PlxProgress.h"

#include <mfc/CString.h>

#include <memory>

class CProgressGauge {
public:
    // Flag bit 0 (GAUGE_CANCELLABLE) lets the operator cancel; bit 1
    // (GAUGE_TIME_ESTIMATE) shows the time remaining.
    explicit CProgressGauge(const CString& caption, int flags = GAUGE_CANCELLABLE, int delayMs = 0);
    // No caption, flags 0, delay 500 ms.
    CProgressGauge();
    ~CProgressGauge();
    CProgressGauge(const CProgressGauge&) = delete;
    CProgressGauge& operator=(const CProgressGauge&) = delete;

    // Moves the bar (clamped to 0..1); false once the operator has cancelled.
    bool SetFraction(double fraction);
    // Moves the bar to done / total (0 when done < 0, done > total or
    // total < 1); false once the operator has cancelled.
    bool SetCount(int done, int total);
    // Shows a new caption, after the caption prefix.
    void SetText(const CString& text);
    // Put in front of every caption that SetText shows from now on (the
    // step of a run of several steps); empty for none.
    void SetCaptionPrefix(const CString& prefix) { m_prefix = prefix; }
    const CString& GetCaptionPrefix() const { return m_prefix; }
    // Restarts the timing and sets the bar to 0.
    void Restart();
    // Asks the operator again (a cancellable gauge only); false when asked to stop.
    bool PumpMessages();
    // False for a gauge without cancel or without a status bar, and once
    // the operator has cancelled.
    bool ShouldContinue();
    // Gives the status bar back; the destructor does it too.
    void Close();

private:
    std::unique_ptr<IProgressGauge> m_gauge;
    int m_flags;
    CString m_prefix;
    bool m_cancelled = false;
};
