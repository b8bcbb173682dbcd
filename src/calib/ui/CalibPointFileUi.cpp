/*
 * Turns the questions into modal dialogs or a call of the opener, and reports a cancelled dialog
 * as false, in which case path and columns keep the caller's values.
 */
#include "CalibPointFileUi.h"

#include "LoadCalibPoints.h"

#include <mfcwnd/FileDialog.h>

namespace calibui {

bool CCalibPointFileUi::AskExportFile(void* parent, CString& path)
{
    // A new file may be named: the file need not exist yet.
    CFileDialog dialog(FALSE, u"dat", u"", OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST,
                       u"ASCII Calibration Data File (.dat)|*.dat;||", static_cast<CWnd*>(parent));
    if (dialog.DoModal() != IDOK) return false;
    path = dialog.GetPathName();
    return !path.IsEmpty();
}

std::unique_ptr<ICalibPointSheet> CCalibPointFileUi::OpenDataSheet(void* parent)
{
    // Calling an empty std::function throws, so a missing opener is answered with null before the
    // call.
    return m_opener ? m_opener(static_cast<CWnd*>(parent)) : nullptr;
}

bool CCalibPointFileUi::AskColumns(void* parent, ICalibPointSheet& sheet, CalibPointColumns& columns)
{
    CLoadCalibPoints dialog(sheet, static_cast<CWnd*>(parent));
    if (dialog.DoModal() != IDOK) return false;
    columns = dialog.GetColumns();
    return true;
}

}  // namespace calibui
