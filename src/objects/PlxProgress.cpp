/*
 * Forwards the progress calls of library operations to a gauge made by the installed factory, or
 * to a silent one when there is none. A false from a display or message call goes through
 * CheckCancel, which throws the abort exception if the gauge is cancellable. The factory has to be
 * set before an adapter is constructed, since each adapter makes its gauge once, in its
 * constructor.
 */
#include "PlxProgress.h"

#include <commonlib/Exception.h>

namespace {

class NullGauge : public IProgressGauge {
public:
    void Restart() override {}
    void SetText(const CString&) override {}
    bool SetFraction(double) override { return true; }
    bool PumpMessages() override { return true; }
};

ProgressGaugeFactory& Factory()
{
    static ProgressGaugeFactory factory;
    return factory;
}

}  // namespace

void SetProgressGaugeFactory(ProgressGaugeFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<IProgressGauge> CreateProgressGauge(const CString& caption, int flags, int delayMs)
{
    std::unique_ptr<IProgressGauge> gauge;
    if (Factory()) gauge = Factory()(caption, flags, delayMs);
    // A factory may also return null; this fallback keeps m_gauge non-null, so the adapter's
    // methods call it unchecked.
    if (!gauge) gauge = std::make_unique<NullGauge>();
    return gauge;
}

GPlxProgress::GPlxProgress(const CString& caption, int flags, int delayMs)
    : m_gauge(CreateProgressGauge(caption, flags, delayMs)), m_flags(flags)
{
}

GPlxProgress::~GPlxProgress() = default;

void GPlxProgress::CheckCancel(bool goOn, int line) const
{
    // Only a cancellable gauge can stop the operation.
    if (!goOn && (m_flags & GAUGE_CANCELLABLE)) shr::ThrowAbortException(u"src\\Progress", line);
}

void GPlxProgress::ProgressStart(const shr::GString& message, int, int)
{
    m_gauge->Restart();
    ProgressMessage(message);
}

void GPlxProgress::ProgressStop() {}

void GPlxProgress::ProgressProportion(double fraction) { CheckCancel(m_gauge->SetFraction(fraction), __LINE__); }

void GPlxProgress::ProgressIndeterminate() { CheckCancel(m_gauge->PumpMessages(), __LINE__); }

// Hands the cancel back as a value where the other calls throw; without the cancellable flag the
// gauge is not even asked.
bool GPlxProgress::ShouldContinue() { return !(m_flags & GAUGE_CANCELLABLE) || m_gauge->ShouldContinue(); }

void GPlxProgress::ProgressMessage(const shr::GString& text)
{
    m_gauge->SetText(text);
    CheckCancel(m_gauge->PumpMessages(), __LINE__);
}
