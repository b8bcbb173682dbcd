// The windowing side of the class library in one include.
#pragma once

#include <mfc/afx.h>
#include <mfcwnd/CCmdTarget.h>
#include <mfcwnd/CWnd.h>
#include <mfcwnd/Controls.h>
#include <mfcwnd/Dialog.h>
#include <mfcwnd/Frame.h>
#include <mfcwnd/Gdi.h>
#include <mfcwnd/Menu.h>
#include <mfcwnd/Resources.h>
