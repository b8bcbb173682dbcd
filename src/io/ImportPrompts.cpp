/*
 * Answers the import's questions with the program's own dialogs, unless a caller has installed
 * other answers. GetImportPrompts picks the source at each call, so a change through
 * SetImportPrompts takes effect at the next one. Outputs are written only after a dialog was
 * confirmed, so a cancelled one leaves the caller's values alone.
 */
#include "ImportPrompts.h"

#include "ImportDatDlg.h"
#include "MatchFilterDlg.h"

#include "calib/CalibrationObject.h"
#include "calib/ui/CoordinateSystemCommands.h"
#include "view/FileDialogs.h"

#include <mfcwnd/CWnd.h>
#include <mfcwnd/Dialog.h>

namespace {

// The Open dialog's flags: sizing, file and path must exist, read-only hidden, overwrite prompt.
constexpr DWORD kOpenFlags = OFN_ENABLESIZING | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                             OFN_OVERWRITEPROMPT;
// Stops the build if the combined flags ever change value.
static_assert(kOpenFlags == 0x801806);

class ImportDialogPrompts : public IImportPrompts {
public:
    bool ChooseFiles(const CString& filterText, std::vector<CString>& paths) override
    {
        const CString filter = filterText + u"|";
        CPlxFileDialog dlg(TRUE, nullptr, nullptr, kOpenFlags, filter, AfxGetMainWnd());
        dlg.m_ofn.lpstrTitle = u"Import";
        if (dlg.DoModal() != IDOK) return false;
        // Replaces whatever the list held with the single chosen path.
        paths = {dlg.GetPathName()};
        return true;
    }

    bool ChooseFilter(const CString& path, const vtio::IoFilterList& all, const vtio::IoFilterList& candidates,
                      int& chosen) override
    {
        CMatchFilterDlg dlg(AfxGetMainWnd());
        dlg.m_strFileName = path;
        dlg.m_pAllFilters = &all;
        dlg.m_pMatchingFilters = &candidates;
        if (dlg.DoModal() != IDOK) return false;
        chosen = dlg.m_nFilter;
        return true;
    }

    // The "Assign Coordinate System" dialog on the imported system; on OK
    // the calibration takes the chosen one.
    bool AssignCoordinateSystem(CCalibrationObject& calib) override
    {
        // The dialog fills a separate object, which keeps the caller's calibration intact on
        // cancel.
        CCalibrationObject chosen;
        if (!RunAssignCoordinateSystem(calib, chosen, AfxGetMainWnd())) return false;
        calib = chosen;
        return true;
    }

    int RunDataFileDialog(CImportDatDlg& dlg) override { return static_cast<int>(dlg.DoModal()); }
};

IImportPrompts* g_importPrompts = nullptr;

}  // namespace

IImportPrompts& GetImportPrompts()
{
    // Created at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static ImportDialogPrompts dialogs;
    return g_importPrompts ? *g_importPrompts : dialogs;
}

void SetImportPrompts(IImportPrompts* prompts) { g_importPrompts = prompts; }
