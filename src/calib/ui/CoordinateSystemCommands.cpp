/*
 * Runs the coordinate system and project limits dialogs for the document's commands and copies
 * their values back after OK, so a cancelled dialog leaves the caller's result or values
 * untouched.
 */
#include "CoordinateSystemCommands.h"

#include "CRSSelectDlg.h"

bool RunAssignCoordinateSystem(const CCalibrationObject& calibration, CCalibrationObject& result, CWnd* parent)
{
    CCRSSelectDlg dlg(&calibration, parent);
    if (dlg.DoModal() != IDOK) return false;
    result = dlg.GetCalibration();
    return true;
}

bool RunProjectLimitsDialog(CCalibrationObject& calibration, const LimitScaleDocument& document,
                            ProjectLimitsValues& values, CWnd* parent)
{
    CLimitScaleDlg dlg(calibration, document, parent);
    dlg.m_Xmin = values.xMin, dlg.m_Xmax = values.xMax, dlg.m_Ymin = values.yMin, dlg.m_Ymax = values.yMax;
    dlg.m_XScale = values.xScale, dlg.m_YScale = values.yScale;
    dlg.m_LimitsFromSource = values.limitsFromSource;
    dlg.m_ClipOnExport = values.clipOnExport;
    dlg.m_PreserveLimits = values.preserveOnImport;
    if (dlg.DoModal() != IDOK) return false;
    // The list follows the declaration order of ProjectLimitsValues; a field inserted there must
    // be inserted here at the same position.
    values = {dlg.m_Xmin, dlg.m_Xmax, dlg.m_Ymin, dlg.m_Ymax, dlg.m_XScale, dlg.m_YScale, dlg.m_LimitsFromSource,
              dlg.m_ClipOnExport, dlg.m_PreserveLimits};
    return true;
}
