/*
 * Maps class names to factories and builds child windows by name: creation looks the name up, runs
 * the factory and ties the resulting window object to its widget's lifetime.
 */
#include <mfcwnd/WndClass.h>

#include <QObject>
#include <QWidget>

#include <map>
#include <memory>
#include <string>

namespace mfcwnd {

namespace {

std::map<std::u16string, WndClassFactory>& Classes()
{
    // Built on the first call, so registering from another source file's static initializer works.
    static std::map<std::u16string, WndClassFactory> classes;
    return classes;
}

// Owns the window object a class made for a widget; goes with the widget
// (after the widget has told its window it is gone).
class WindowKeeper : public QObject {
public:
    WindowKeeper(QWidget* widget, CWnd* window) : QObject(widget), m_window(window) {}

private:
    std::unique_ptr<CWnd> m_window;
};

}  // namespace

bool RegisterWndClass(const char16_t* name, WndClassFactory factory)
{
    if (!name || !*name || !factory) return false;
    // emplace leaves an existing entry alone, so a repeated name keeps its first factory and still
    // returns true.
    Classes().emplace(std::u16string(name), factory);
    return true;
}

bool IsWndClassRegistered(const char16_t* name) { return name && Classes().count(std::u16string(name)) != 0; }

void UnregisterWndClass(const char16_t* name)
{
    if (name) Classes().erase(std::u16string(name));
}

QWidget* CreateWindowOfClass(const char16_t* name, QWidget* parent, DWORD style, const RECT& rect, int id)
{
    if (!name || !parent) return nullptr;
    auto it = Classes().find(std::u16string(name));
    if (it == Classes().end()) return nullptr;
    std::unique_ptr<CWnd> window(it->second());
    if (!window) return nullptr;
    // A child window takes its id through the menu argument. Edges become sizes: left 10, right 70
    // gives width 60. On failure the unique_ptr deletes the window object.
    if (!window->CreateEx(0, name, nullptr, style | WS_CHILD | WS_VISIBLE, rect.left, rect.top, rect.right - rect.left,
                          rect.bottom - rect.top, HandleOf(parent),
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(id))))
        return nullptr;
    QWidget* widget = window->GetWidget();
    // The keeper, a QObject child of the widget, takes over ownership here.
    new WindowKeeper(widget, window.release());
    return widget;
}

}  // namespace mfcwnd
