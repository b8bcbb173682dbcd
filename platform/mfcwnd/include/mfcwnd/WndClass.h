// Window classes registered by name, for dialog-template items of a class
// of their own (DlgItemKind::Custom with the class name): the class's
// factory makes the window object, which then lives as long as its widget.
// A control object that later subclasses the item (SubclassDlgItem,
// DDX_Control) takes the widget over from it.
#pragma once

#include <mfcwnd/CWnd.h>

class QWidget;

namespace mfcwnd {

// Makes a new window object of the class (not yet created).
using WndClassFactory = CWnd* (*)();

// Registers the class; a name that is registered already keeps its first
// factory and counts as a success. False for an empty name or no factory.
bool RegisterWndClass(const char16_t* name, WndClassFactory factory);
bool IsWndClassRegistered(const char16_t* name);
void UnregisterWndClass(const char16_t* name);
// A child window of the class inside parent (rectangle in pixels), with the
// control id and the style; null for an unknown class or a failed creation.
QWidget* CreateWindowOfClass(const char16_t* name, QWidget* parent, DWORD style, const RECT& rect, int id);

}  // namespace mfcwnd
