// File Export: the save dialog with its format rows, the option pages and
// the export run. The exchange library offers no export filters yet, so the
// rows hold the LAS row alone and every run goes to the LAS export; the
// checks of the other routes ("Unrecognized filter id", "Unable to uniquely
// determine the format") answer for any other id.
#pragma once

#include "IoManagerBase.h"

#include <mfc/CString.h>

class CLASExport;
class CPlotixDoc;
class CWnd;

// What File Export asks the operator. The program's dialogs answer by
// default; tests install their own answers with SetExportPrompts.
class IExportPrompts {
public:
    virtual ~IExportPrompts() = default;
    // The save dialog: true with the path, the 1-based row chosen and the
    // two switches; false when cancelled.
    virtual bool ChooseExportFile(CWnd* parent, const CString& filter, const CString& title, CString& path,
                                  int& filterIndex, bool& selectedOnly, bool& showOptions) = 0;
    // Shows the LAS sheet: IDOK or IDCANCEL.
    virtual INT_PTR RunLasSheet(CLASExport& sheet) = 0;
};
IExportPrompts& GetExportPrompts();
void SetExportPrompts(IExportPrompts* prompts);

class CIoExport : public CIoManager {
public:
    explicit CIoExport(CPlotixDoc& doc);

    // The whole command: save dialog, option pages when asked for, the run.
    bool Export(CWnd* parent, bool acceptSelectedOnly, const CString& title = CString());
    bool ShowSaveDialog(CWnd* parent, CString& path, CString& filterId, const CString& title, bool acceptSelectedOnly,
                        bool& selectedOnly, bool* showOptions);
    bool ShowOptions(CWnd* parent, const CString& path, const CString& filterId, bool selectedOnly);
    bool ExportToFile(const CString& path, const CString& filterId, bool selectedOnly);

private:
    CPlotixDoc& m_Doc;
};

// Runs File Export on the document over the main window.
void RunExportCommand(CPlotixDoc& doc);
// Installs RunExportCommand as the view's File Export.
void InstallExportCommand();
