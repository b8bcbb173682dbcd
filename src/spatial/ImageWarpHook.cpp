/*
 * Holds one non-owning pointer to the installed image warper, null until set.
 */
#include "spatial/ImageWarpHook.h"

namespace spatial {
namespace {
const ImageWarpHook* g_hook = nullptr;
}

void SetImageWarpHook(const ImageWarpHook* hook) { g_hook = hook; }

const ImageWarpHook* GetImageWarpHook() { return g_hook; }

}  // namespace spatial
