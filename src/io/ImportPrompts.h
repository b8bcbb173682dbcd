// What the import asks the operator: the files to import, the format of a
// file that no filter recognised, a coordinate system for data that comes
// without one, and the choices of the Import Data File dialog. The program's dialogs answer by default; tests and
// other callers install their own answers with SetImportPrompts.
#pragma once

#include <mfc/CString.h>
#include <vtexchange/IoFilter.h>

#include <vector>

class CCalibrationObject;
class CImportDatDlg;

class IImportPrompts {
public:
    virtual ~IImportPrompts() = default;
    // The Open dialog ("Import") with the filter text; false when cancelled.
    virtual bool ChooseFiles(const CString& filterText, std::vector<CString>& paths) = 0;
    // The Select Format dialog: true with the chosen index into `all` (-1
    // when no row was chosen); false when cancelled.
    virtual bool ChooseFilter(const CString& path, const vtio::IoFilterList& all, const vtio::IoFilterList& candidates,
                              int& chosen) = 0;
    // Assign Coordinate System on a copy of a calibration: true for OK, the
    // copy then holding the chosen system and coordinate-system flag.
    virtual bool AssignCoordinateSystem(CCalibrationObject& calib) = 0;
    // Runs the Import Data File dialog: IDOK when it imported.
    virtual int RunDataFileDialog(CImportDatDlg& dlg) = 0;
};

// The answers in use: the installed ones, else the program's dialogs.
IImportPrompts& GetImportPrompts();
// Installs answers (null: the program's dialogs again); the caller keeps them.
void SetImportPrompts(IImportPrompts* prompts);
