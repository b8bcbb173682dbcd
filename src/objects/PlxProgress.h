// The progress adapter: library operations report progress through
// shr::IProgress, and this adapter shows it on the program's status-bar
// gauge. A cancel on a cancellable gauge unwinds the library call with
// shr::AbortException.
#pragma once

#include <commonlib/IProgress.h>
#include <mfc/CString.h>

#include <functional>
#include <memory>

// Gauge flags.
enum : int {
    GAUGE_CANCELLABLE = 1,    // the user can cancel; the gauge then pumps messages
    GAUGE_TIME_ESTIMATE = 2,  // shows the time remaining
};

// The status-bar gauge as the adapter uses it; the view supplies it.
class IProgressGauge {
public:
    virtual ~IProgressGauge() = default;
    virtual void Restart() = 0;
    // Shows the text after the caption.
    virtual void SetText(const CString& text) = 0;
    // Each returns false once the user has cancelled.
    virtual bool SetFraction(double fraction) = 0;
    virtual bool PumpMessages() = 0;
    // Polls for a cancel without updating the display: false once the
    // user has cancelled a cancellable gauge.
    virtual bool ShouldContinue() { return true; }
    // Gives the display back before the gauge goes.
    virtual void Close() {}
};

// Makes the gauge for a caption, flags and least delay between updates
// (ms). Without a factory, gauges show nothing and never report a cancel.
using ProgressGaugeFactory = std::function<std::unique_ptr<IProgressGauge>(const CString&, int, int)>;
void SetProgressGaugeFactory(ProgressGaugeFactory factory);
// The factory's gauge, or one that shows nothing and never reports a cancel.
std::unique_ptr<IProgressGauge> CreateProgressGauge(const CString& caption, int flags, int delayMs);

class GPlxProgress : public shr::IProgress {
public:
    // The gauge is shown while the adapter lives.
    GPlxProgress(const CString& caption, int flags, int delayMs);
    static GPlxProgress GPlxProgressWithTitle(const CString& caption, int flags, int delayMs)
    {
        return GPlxProgress(caption, flags, delayMs);
    }
    ~GPlxProgress() override;
    GPlxProgress(const GPlxProgress&) = delete;
    GPlxProgress& operator=(const GPlxProgress&) = delete;

    void ProgressStart(const shr::GString& message, int a, int b) override;
    void ProgressStop() override;
    void ProgressProportion(double fraction) override;
    void ProgressIndeterminate() override;
    void ProgressMessage(const shr::GString& text) override;
    // What importers ask between records: true unless the user cancelled a
    // cancellable gauge.
    bool ShouldContinue();

private:
    // Raises the abort exception when the gauge reported a cancel.
    void CheckCancel(bool goOn, int line) const;

    std::unique_ptr<IProgressGauge> m_gauge;
    int m_flags;
};
