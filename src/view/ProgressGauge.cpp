#include "ProgressGauge.h"

CProgressGauge::CProgressGauge(const CString& caption, int flags, int delayMs)
    : m_gauge(CreateProgressGauge(caption, flags, delayMs)), m_flags(flags)
{
}

CProgressGauge::~CProgressGauge() = default;

bool CProgressGauge::SetCount(int done, int total)
{
    const double fraction = (done < 0 || done > total || total < 1) ? 0.0 : static_cast<double>(done) / total;
    const bool goOn = m_gauge->SetFraction(fraction);
    if (!goOn && (m_flags & GAUGE_CANCELLABLE)) m_cancelled = true;
    return !m_cancelled;
}

void CProgressGauge::SetText(const CString& text) { m_gauge->SetText(text); }

void CProgressGauge::Restart() { m_gauge->Restart(); }

bool CProgressGauge::ShouldContinue() const { return (m_flags & GAUGE_CANCELLABLE) && !m_cancelled; }
