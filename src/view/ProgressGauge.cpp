/*
 * Wraps the gauge that CreateProgressGauge makes and remembers a cancel. SetFraction, SetCount and
 * ShouldContinue share one flag that nothing here clears, not even Restart, so a cancelled
 * operation keeps getting false from all three.
 */
#include "ProgressGauge.h"

#include "PlotixStatusBar.h"

CProgressGauge::CProgressGauge(const CString& caption, int flags, int delayMs)
    : m_gauge(CreateProgressGauge(caption, flags, delayMs)), m_flags(flags)
{
}

CProgressGauge::CProgressGauge() : CProgressGauge(CString(), 0, 500) {}

CProgressGauge::~CProgressGauge() { Close(); }

bool CProgressGauge::SetFraction(double fraction)
{
    const bool goOn = m_gauge->SetFraction(fraction);
    if (!goOn && (m_flags & GAUGE_CANCELLABLE)) m_cancelled = true;
    return !m_cancelled;
}

bool CProgressGauge::SetCount(int done, int total)
{
    // The cast makes 3 of 4 come out as 0.75, where int division would give 0; testing total first
    // keeps a zero out of the division.
    return SetFraction((done < 0 || done > total || total < 1) ? 0.0 : static_cast<double>(done) / total);
}

void CProgressGauge::SetText(const CString& text) { m_gauge->SetText(m_prefix + text); }

void CProgressGauge::Restart() { m_gauge->Restart(); }

bool CProgressGauge::PumpMessages() { return m_gauge->PumpMessages(); }

bool CProgressGauge::ShouldContinue()
{
    if (!(m_flags & GAUGE_CANCELLABLE) || !GetPlotixStatusBar()) return false;
    if (!m_cancelled && !m_gauge->ShouldContinue()) m_cancelled = true;
    return !m_cancelled;
}

void CProgressGauge::Close() { m_gauge->Close(); }
