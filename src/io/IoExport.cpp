#include "IoExport.h"

#include "ExportFormats.h"
#include "LASExport.h"

#include "doc/PlotixDoc.h"
#include "view/FileDialogs.h"
#include "view/ViewExport.h"

#include <commonlib/Logger.h>
#include <mfcwnd/WinApp.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/Messages.h>
#include <vtexchange/IoFilter.h>

namespace {

constexpr const char16_t* kModule = u"Plotix";

void Error(const CString& message, int line)
{
    plotix_err::CErrorReporter::Instance().ErrorMsg(message, kModule, plotix_err::SourceName(__FILE__), line);
}

class DialogPrompts : public IExportPrompts {
public:
    bool ChooseExportFile(CWnd* parent, const CString& filter, const CString& title, CString& path, int& filterIndex,
                          bool& selectedOnly, bool& showOptions) override
    {
        CExportSaveDlg dlg(parent, path, filter);
        dlg.m_ofn.lpstrTitle = title.GetString();
        if (dlg.DoModal() != IDOK) return false;
        path = dlg.GetPathName();
        filterIndex = static_cast<int>(dlg.m_ofn.nFilterIndex);
        selectedOnly = dlg.m_bSelectedOnly;
        showOptions = dlg.m_bShowOptionsDlg;
        return true;
    }
    INT_PTR RunLasSheet(CLASExport& sheet) override { return sheet.CPropertySheet::DoModal(); }
};

IExportPrompts* g_prompts = nullptr;

// The exchange library's export filters: none are offered yet.
vtio::IoFilterList ExportFilters() { return vtio::IoFilterList(); }

int CountObjects(CPlotixDoc& doc, bool selectedOnly)
{
    return selectedOnly ? doc.m_DispList.GetSelCount() : doc.m_DispList.GetCount();
}

}  // namespace

IExportPrompts& GetExportPrompts()
{
    static DialogPrompts dialogs;
    return g_prompts ? *g_prompts : dialogs;
}

void SetExportPrompts(IExportPrompts* prompts) { g_prompts = prompts; }

CIoExport::CIoExport(CPlotixDoc& doc) : m_Doc(doc) {}

bool CIoExport::Export(CWnd* parent, bool acceptSelectedOnly, const CString& title)
{
    CString path, filterId;
    bool selectedOnly = false, showOptions = true;
    if (!ShowSaveDialog(parent, path, filterId, title, acceptSelectedOnly, selectedOnly, &showOptions)) return false;
    if (showOptions && !ShowOptions(parent, path, filterId, selectedOnly)) return false;
    return ExportToFile(path, filterId, selectedOnly);
}

bool CIoExport::ShowSaveDialog(CWnd* parent, CString& path, CString& filterId, const CString& title,
                               bool acceptSelectedOnly, bool& selectedOnly, bool* showOptions)
{
    const vtio::IoFilterList filters = ExportFilters();
    const std::vector<ExportFormatEntry> rows = BuildExportFormatList(CString(filters.GetFilterString(2)));
    shr::g_Logger.Send(shr::LOG_INFO, u"Show file save dialog");
    int filterIndex = 0;
    bool chosenSelected = selectedOnly, chosenShow = showOptions ? *showOptions : true;
    if (!GetExportPrompts().ChooseExportFile(parent, JoinExportFormatList(rows), title.IsEmpty() ? CString(u"Export") : title,
                                             path, filterIndex, chosenSelected, chosenShow)) {
        shr::g_Logger.Send(shr::LOG_INFO, u"File Save canceled");
        return false;
    }
    const int row = filterIndex - 1;
    if (row < 0 || row >= static_cast<int>(rows.size())) {
        shr::g_Logger.SendVA(shr::LOG_INFO, u"Dialog returned an out of range filter index: %d.", row);
        return false;
    }
    const int index = rows[static_cast<std::size_t>(row)].index;
    if (index < static_cast<int>(filters.size())) {
        filterId = CString(filters[static_cast<std::size_t>(index)].id);
    } else if (!CustomFilterIdFor(path, filterId)) {
        return false;
    }
    if (acceptSelectedOnly) selectedOnly = chosenSelected;
    if (showOptions) *showOptions = chosenShow;
    return true;
}

bool CIoExport::ShowOptions(CWnd* /*parent*/, const CString& /*path*/, const CString& filterId, bool selectedOnly)
{
    if (CountObjects(m_Doc, selectedOnly) == 0) {
        Error(selectedOnly ? CString(u"No selected objects (turn off 'Selected objects only' to export everything).")
                           : CString(u"Nothing to export"),
              __LINE__);
        return false;
    }
    if (IsCustomFilterId(filterId)) return true;
    Error(plotix_err::FmtMsg(u"Unrecognized filter id: %s", filterId), __LINE__);
    return false;
}

bool CIoExport::ExportToFile(const CString& path, const CString& filterId, bool selectedOnly)
{
    Passert(!path.IsEmpty());
    if (IsCustomFilterId(filterId)) {
        CLASExport sheet(m_Doc, selectedOnly);
        sheet.SetFileName(path);
        return sheet.DoModal() == IDOK;
    }
    if (CountObjects(m_Doc, selectedOnly) == 0) {
        Error(plotix_err::FmtMsg(5250), __LINE__);
        return false;
    }
    // No export filter of the exchange library claims the file.
    Error(u"Unable to uniquely determine the format for file. \r\n  Format must be explicity specified.", __LINE__);
    return false;
}

void RunExportCommand(CPlotixDoc& doc)
{
    CIoExport exporter(doc);
    exporter.Export(AfxGetMainWnd(), true);
}

void InstallExportCommand()
{
    static struct : IViewExport {
        void RunExport(CPlotixDoc& doc) override { RunExportCommand(doc); }
    } command;
    SetViewExport(&command);
}
