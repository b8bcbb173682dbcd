/*
 * Backs the progress control with a QProgressBar that CreateWidget makes; range and position calls
 * go straight to it, and without a bar they do nothing or give 0.
 */
#include <mfcwnd/ProgressCtrl.h>

#include <mfcwnd/WndClass.h>

#include <QProgressBar>

#include <algorithm>

namespace {

QProgressBar* Bar(const CWnd* w) { return qobject_cast<QProgressBar*>(w->GetWidget()); }

const bool g_registered = CProgressCtrl::RegisterWndClass();

}  // namespace

bool CProgressCtrl::RegisterWndClass()
{
    return mfcwnd::RegisterWndClass(kClassName, []() -> CWnd* { return new CProgressCtrl; });
}

QWidget* CProgressCtrl::CreateWidget(QWidget* parent, DWORD, DWORD)
{
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

void CProgressCtrl::SetRange32(int lower, int upper)
{
    if (QProgressBar* bar = Bar(this)) bar->setRange(lower, upper);
}

void CProgressCtrl::GetRange(int& lower, int& upper) const
{
    lower = upper = 0;
    if (QProgressBar* bar = Bar(this)) {
        lower = bar->minimum();
        upper = bar->maximum();
    }
}

int CProgressCtrl::SetPos(int pos)
{
    QProgressBar* bar = Bar(this);
    if (!bar) return 0;
    // A QProgressBar that has been reset reports its minimum less one; with a range of 0 to 100
    // the caller gets 0 here, not -1.
    const int previous = bar->value() < bar->minimum() ? bar->minimum() : bar->value();
    // QProgressBar ignores a value outside its range, so 150 is clamped to 100 to fill the bar.
    bar->setValue(std::clamp(pos, bar->minimum(), bar->maximum()));
    return previous;
}

int CProgressCtrl::GetPos() const
{
    QProgressBar* bar = Bar(this);
    if (!bar) return 0;
    return bar->value() < bar->minimum() ? bar->minimum() : bar->value();
}
