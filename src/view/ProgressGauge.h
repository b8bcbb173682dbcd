// The status-bar progress gauge of long operations, with cancel.
//
// What is here is the part that raster processing calls: counts, texts,
// restart and the cancel answer. The gauge itself (bar, time remaining,
// the cancel dialog) is made by the progress-gauge factory of
// objects/PlxProgress.h; without one, nothing is shown and nothing is
// cancelled. Grow the window side there, not here.
#pragma once

#include "objects/PlxProgress.h"

#include <mfc/CString.h>

#include <memory>

class CProgressGauge {
public:
    // Flag bit 0 (GAUGE_CANCELLABLE) lets the operator cancel; bit 1
    // (GAUGE_TIME_ESTIMATE) shows the time remaining.
    explicit CProgressGauge(const CString& caption, int flags = GAUGE_CANCELLABLE, int delayMs = 0);
    ~CProgressGauge();
    CProgressGauge(const CProgressGauge&) = delete;
    CProgressGauge& operator=(const CProgressGauge&) = delete;

    // Moves the bar to done / total (0 when done < 0, done > total or
    // total < 1); false once the operator has cancelled.
    bool SetCount(int done, int total);
    // Shows a new text after the caption (empty clears it).
    void SetText(const CString& text);
    // Restarts the timing and sets the bar to 0.
    void Restart();
    // False for a gauge without cancel, and once the operator has cancelled.
    bool ShouldContinue() const;

private:
    std::unique_ptr<IProgressGauge> m_gauge;
    int m_flags;
    bool m_cancelled = false;
};
