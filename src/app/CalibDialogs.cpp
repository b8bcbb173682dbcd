/*
 * Adapts the calibration dialogs to the interfaces through which the document's commands call
 * them. The limits adapter copies the document's values into the dialog's own structures and back
 * again after acceptance; the others mostly add the main window as parent. Both install functions
 * hand out function-local statics, or null to withdraw them, so an installed pointer does not
 * dangle while the program runs. A data file of control points is read through a worksheet
 * document that its sheet object owns.
 */
#include "CalibDialogs.h"

#include "Help.h"

#include "calib/ui/CalibPointFileUi.h"
#include "tools/TabletCalibWizard.h"
#include "calib/ui/CoordinateSystemCommands.h"
#include "calib/ui/WksCalibPointSheet.h"
#include "doc/DocDialogs.h"
#include "doc/GlobalOptions.h"
#include "doc/PlotixDoc.h"
#include "doc/ProjectLimits.h"
#include "doc/Units.h"
#include "worksheet/WksDoc.h"

#include <mfcwnd/CWnd.h>

#include <cmath>
#include <limits>

namespace {

class CalibDialogs : public ICalibDialogs {
public:
    // Returns false without touching v when the dialog is not accepted; the values are copied back
    // only after that test.
    bool RunLimitScale(CPlotixDoc& doc, LimitScaleValues& v) override
    {
        const ProjectLimits limits = GetProjectLimits(doc);
        LimitScaleDocument page;
        page.pageWidthInches = limits.widthInches_;
        page.pageHeightInches = limits.heightInches_;
        page.pageUnits = GetPageUnits();
        page.spinUnits = GetSpinPageUnits();
        const int decimals = doc.GetDecimals();
        page.formatFixed = [decimals](double x) { return FormatFixed(decimals, x); };
        page.objectExtents = [&doc](DRect& r) {
            // The document leaves the rectangle alone when it has nothing to measure.
            constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();
            // NaN marks the rectangle as untouched, since zero could be a real edge. Testing one
            // side is enough to tell the two cases apart, and it takes isnan because NaN compares
            // unequal even to itself.
            DRect extents(kUnset, kUnset, kUnset, kUnset);
            doc.GetRealObjectExtents(extents);
            if (std::isnan(extents.left)) return false;
            r = extents;
            return true;
        };

        ProjectLimitsValues values;
        values.xMin = v.xmin, values.xMax = v.xmax, values.yMin = v.ymin, values.yMax = v.ymax;
        values.xScale = v.xunits, values.yScale = v.yunits;
        values.limitsFromSource = v.limitsFromBasis;
        values.clipOnExport = v.clipExport;
        // The dialog keeps this choice as an int: the bool goes in as 0 or 1, and anything but 0
        // comes back as true.
        values.preserveOnImport = v.preserveOnImport ? 1 : 0;
        if (!RunProjectLimitsDialog(doc.GetTabCalib(), page, values, AfxGetMainWnd())) return false;
        v.xmin = values.xMin, v.xmax = values.xMax, v.ymin = values.yMin, v.ymax = values.yMax;
        v.xunits = values.xScale, v.yunits = values.yScale;
        v.limitsFromBasis = values.limitsFromSource;
        v.clipExport = values.clipOnExport;
        v.preserveOnImport = values.preserveOnImport != 0;
        return true;
    }

    bool RunCoordinateSystem(const CCalibrationObject& current, CCalibrationObject& chosen) override
    {
        return RunAssignCoordinateSystem(current, chosen, AfxGetMainWnd());
    }
};

}  // namespace

void InstallCalibDialogs(bool install)
{
    static CalibDialogs dialogs;
    SetCalibDialogs(install ? &dialogs : nullptr);
}

namespace {

class TabletCalibWizard : public ITabletCalibWizard {
public:
    int RunTabletCalibration(CPlotixDoc& doc, TabletCalibValues& values) override
    {
        return RunTabletCalibrationWizard(doc, values, AfxGetMainWnd(),
                                          [] { ShowHelpTopic(u"tablet_calibration_wizard.htm", CString()); });
    }
};

// A data file opened into a hidden worksheet document, read cell by cell.
class WksDocPointSheet : public CWksCalibPointSheet {
public:
    // The base class is initialised before m_doc, so doc still holds the document when its window
    // is fetched; the move comes afterwards.
    explicit WksDocPointSheet(std::unique_ptr<wkslib2::CWksDoc> doc)
        : CWksCalibPointSheet(doc->GetWorksheetWindow()), m_doc(std::move(doc))
    {
    }

private:
    // Keeps the hidden document alive for as long as the sheet reads from its window.
    std::unique_ptr<wkslib2::CWksDoc> m_doc;
};

// Null means that no file was opened; the unused document is then destroyed with its unique_ptr.
std::unique_ptr<ICalibPointSheet> OpenDataSheet(CWnd* parent)
{
    auto doc = std::make_unique<wkslib2::CWksDoc>();
    if (!doc->OpenWithDialog(parent, 0)) return nullptr;
    return std::make_unique<WksDocPointSheet>(std::move(doc));
}

}  // namespace

void InstallTabletCalibWizard(bool install)
{
    static TabletCalibWizard wizard;
    static calibui::CCalibPointFileUi pointFiles(OpenDataSheet);
    SetTabletCalibWizard(install ? &wizard : nullptr);
    calibsvc::SetPointFileUi(install ? &pointFiles : nullptr);
}
