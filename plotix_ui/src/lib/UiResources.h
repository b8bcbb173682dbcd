// This library's resources: its module handle and the ids of its dialog
// template, bitmap, icon and controls.
#pragma once

#include <mfcwnd/Resources.h>

namespace plotix_ui {

constexpr char kModuleName[] = "plotix_uiu";
HINSTANCE ModuleHandle();

constexpr UINT IDB_SPLASH = 134;
constexpr UINT IDI_PLOTIX = 136;      // this library's picture of the program icon
constexpr UINT IDR_MAINFRAME = 104;   // the program's icon, in the program's module
constexpr int IDC_LINK = 1001;
constexpr int IDC_ICON = 1002;
constexpr int IDC_SYSINFO = 1011;
constexpr int IDC_TITLE = 1211;

}  // namespace plotix_ui
