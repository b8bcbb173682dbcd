/*
 * Keeps the window side's single hook object, borrowed and null until installed.
 */
#include "DocHooks.h"

namespace {
IDocViewHooks* g_hooks = nullptr;
}  // namespace

void SetDocViewHooks(IDocViewHooks* hooks) { g_hooks = hooks; }
IDocViewHooks* GetDocViewHooks() { return g_hooks; }

CPlotixView* HookedView() { return g_hooks ? g_hooks->GetCurrentView() : nullptr; }
