// The tools' resources: the dialog templates of the digitizing settings
// page, the tablet information dialog and the wrapped-polyline dialog, and
// the ten digitizing cursors.
#pragma once

#include <mfcwnd/Dialog.h>

// Digitizing Settings page (538).
constexpr int IDC_TABLET_BUTTONS = 1128;
constexpr int IDC_BUTTON_FUNCTION = 1129;
constexpr int IDC_OBJECT_BEEP = 1198;
constexpr int IDC_VERTEX_BEEP = 1199;
constexpr int IDC_STREAM_MODE = 1201;
constexpr int IDC_CURSOR_PICTURE = 1361;
constexpr int IDC_DIGITIZE_CURSOR = 1362;
// Wintab Information dialog (251).
constexpr int IDC_WINTAB_ITEMS = 1206;
// Construct Wrapped Polyline dialog (342).
constexpr int IDC_WRAP_MIN = 1001;
constexpr int IDC_WRAP_MAX = 1002;
constexpr int IDC_WRAP_SCALE = 1003;
constexpr int IDC_WRAP_ALONG_Y = 1004;

const DlgTemplate& TabletPrefTemplate();
const DlgTemplate& WintabInfoTemplate();
const DlgTemplate& WrapDlgTemplate();

// The cursors of the tools by resource id (the digitizing cursors 156,
// 360, 1020 to 1025, 1034, 1035; the text cursor 206; the pan tool's open
// and closed hands 297 and 312; the image crop tool's 238; the attribute and elevation tools' 399
// and 400; block select 393, the moving selection 32646, free rotate 1019,
// reshape 210 and 211, the spline input's 135, the coordinate conversion's 144): a new handle,
// null for another id.
HCURSOR LoadToolCursor(UINT id);
