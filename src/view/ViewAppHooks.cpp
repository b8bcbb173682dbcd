/*
 * Keeps the installed hooks pointer and switches the standard-tool factory and the progress-gauge
 * factory on and off together with it.
 */
#include "ViewAppHooks.h"

#include "StatusBarGauge.h"
#include "ZoomTool.h"
#include "doc/PlotixDoc.h"

namespace {
const ViewAppHooks* g_hooks = nullptr;
}  // namespace

void InstallViewAppHooks(const ViewAppHooks* hooks)
{
    // Only the pointer is kept, so the struct must outlive its installation.
    g_hooks = hooks;
    CPlotixDoc::SetStandardToolFactory(hooks ? &MakeViewStandardTool : nullptr);
    if (!hooks) {
        SetProgressGaugeFactory(nullptr);
        return;
    }
    SetProgressGaugeFactory([](const CString& caption, int flags, int delayMs) -> std::unique_ptr<IProgressGauge> {
        return std::make_unique<CStatusBarGauge>(caption, flags, delayMs);
    });
}

const ViewAppHooks* GetViewAppHooks() { return g_hooks; }
