/*
 * Gives each module name a lasting handle, and loads images from factories registered under
 * module, id and type. The handle is the address of a record that stays in the map, so it can
 * serve as a key. LoadImageW has the factory make the image and wraps it as an icon or bitmap.
 */
#include <mfcwnd/Gdi.h>
#include <mfcwnd/Resources.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>

namespace {

struct Module {
    std::string name;
};

std::map<std::string, std::unique_ptr<Module>>& Modules()
{
    static std::map<std::string, std::unique_ptr<Module>> modules;
    return modules;
}

std::map<std::tuple<HINSTANCE, UINT, UINT>, AfxImageFactory>& Images()
{
    static std::map<std::tuple<HINSTANCE, UINT, UINT>, AfxImageFactory> images;
    return images;
}

HINSTANCE g_resourceHandle = nullptr;

}  // namespace

HINSTANCE AfxRegisterModule(const char* name)
{
    std::string key = name ? name : "";
    auto& slot = Modules()[key];
    // The record is made once for a name, so later calls return the same handle.
    if (!slot) slot = std::make_unique<Module>(Module{key});
    return reinterpret_cast<HINSTANCE>(slot.get());
}

HINSTANCE AfxGetInstanceHandle() { return AfxRegisterModule(""); }

// A null resource handle falls back to the program's own module.
HINSTANCE AfxGetResourceHandle() { return g_resourceHandle ? g_resourceHandle : AfxGetInstanceHandle(); }

void AfxSetResourceHandle(HINSTANCE module) { g_resourceHandle = module; }

void AfxRegisterImage(HINSTANCE module, UINT id, UINT type, AfxImageFactory factory)
{
    Images()[{module, id, type}] = std::move(factory);
}

HANDLE LoadImageW(HINSTANCE module, LPCWSTR name, UINT type, int cx, int cy, UINT)
{
    if (!IS_INTRESOURCE(name)) return nullptr;
    const UINT id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name));
    auto it = Images().find({module, id, type});
    if (it == Images().end() || !it->second) return nullptr;
    // A negative size reaches the factory as 0, and unless both sizes are positive the image is
    // not scaled afterwards.
    QImage image = it->second(cx < 0 ? 0 : cx, cy < 0 ? 0 : cy);
    if (image.isNull()) return nullptr;
    if (cx > 0 && cy > 0 && image.size() != QSize(cx, cy))
        image = image.scaled(cx, cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (type == IMAGE_ICON) return mfcwnd::NewIcon(std::move(image));
    if (type == IMAGE_BITMAP) return mfcwnd::NewBitmap(std::move(image));
    return nullptr;
}
