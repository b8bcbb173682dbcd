// Saving worksheets: the Save As dialog with its export types, the check
// that a name may be written, the warning before a workbook of several
// sheets is overwritten by one sheet, and writing a worksheet window to a
// file or to memory.
#pragma once

#include "worksheet/WlFormatList.h"

#include <string>
#include <vector>

class CWnd;

namespace wkslib2 {

// The dialogs that saving shows. Without them every question is answered
// as cancelled, so that non-interactive saves with a name work fully.
class IWlSaveUi {
public:
    virtual ~IWlSaveUi() = default;
    // The Save dialog over a filter text ("Description|*.ext|..."): true on
    // OK with the path and the index of the chosen filter (-1: none).
    virtual bool RunSaveDialog(CWnd* parent, const shr::GString& title, const shr::GString& filters, int filter,
                               shr::GString& path, int& chosenFilter) = 0;
    // The export-type dialog: a writable format, or -3 when cancelled.
    virtual int ChooseExportFormat(CWnd* parent, const shr::GString& fileName, const shr::GString& title) = 0;
    // Overwriting an existing file: true to replace it.
    virtual bool ConfirmReplace(CWnd* parent, const shr::GString& fileName) = 0;
};
void wlSetSaveUi(IWlSaveUi* ui);
IWlSaveUi* wlGetSaveUi();

// The record of notifications 10004 and 10005.
struct WlSaveRecord {
    shr::GString name;
    shr::GString options;
    int format;
};

bool wlIsWritableFormat(int format);
int wlWriteFormatFromExtension(const shr::GString& fileName);

bool wlSaveToFile(HWKS window, const shr::GString& fileName, int format, shr::GString& options, bool replaceName,
                  bool mayAsk);
// Writes the window's used area (from row 0, column 0) in the format into bytes.
bool wlSaveToMemory(HWKS window, wks2::WKS_EXPORT_INFO& info);
bool wlSaveAsFileDialog(CWnd* parent, shr::GString& fileName, int* format);
bool wlSaveAsDialog(CWnd* parent, shr::GString& fileName, int& format);
bool wlConfirmSheetLoss(CWnd* parent, shr::GString& fileName, int& format);
bool wlCheckSaveName(HWKS window, const shr::GString& fileName);
bool wlSaveAs(HWKS window, CWnd* parent, bool replaceName);
bool wlSave(HWKS window, CWnd* parent);
bool wlChooseMultiSheetFile(shr::GString& fileName, const shr::GString& title);
bool wlMultiSaveToFile(const std::vector<wks2::WKSEXPSHEETINFO>& sheets, const shr::GString& fileName, int format,
                       const shr::GString& options, bool flag);

}  // namespace wkslib2
