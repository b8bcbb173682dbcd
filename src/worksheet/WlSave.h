// Saving worksheets: the Save As dialog over every format the engine
// writes, the export-type question when the format stays open, the check
// that a name may be written, the warning before a workbook of several
// sheets is overwritten by one sheet, and writing a worksheet window to a
// file or to memory.
#pragma once

#include "worksheet/WlFormatList.h"

#include <string>
#include <vector>

class CWnd;

namespace wkslib2 {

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
// The Save As dialog: true on OK, with the chosen name and its format
// (the chosen file type's, else the name's extension's, else data text).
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
