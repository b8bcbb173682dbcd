// The page-setup record of a worksheet document and its defaults. The two
// device handles hold the printer's name (device names) and its settings
// (device mode) as UTF-16 text in global memory blocks that the record owns.
#pragma once

#include <commonlib/GString.h>
#include <winapi/GlobalMemory.h>
#include <winapi/wintypes.h>

class QPageSize;
class QPrinter;
class QString;

namespace wkslib2 {

struct PageSetup {
    HGLOBAL deviceMode = nullptr;   // the printer's settings, "key=value" lines
    HGLOBAL deviceNames = nullptr;  // the printer's name
    DWORD flags = 0x1C0;            // 0x4 fit, 0x8/0x10 centre, 0x20 down then across, 0x40 headers, 0x80 gridlines, 0x100 colour
    int scale = 100;                // percent
    int pagesTall = 1;
    int pagesWide = 1;
    int leftMargin = 254, topMargin = 318, rightMargin = 254, bottomMargin = 318;  // tenths of a millimetre
    int headerMargin = 191, footerMargin = 191;
    char16_t header[200] = {};
    char16_t footer[200] = {};
};

// Fills the defaults and the default printer; false when there is none (the handles stay empty).
bool wlInitPageSetup(PageSetup& setup);
// Copies the record with handles of its own; false (and empty handles) when memory runs out.
bool wlCopyPageSetup(PageSetup& destination, const PageSetup& source);
// Frees the record's handles and clears them.
void wlFreePageSetupHandles(PageSetup& setup);
// Puts the chosen printer's name and settings into the record's handles.
bool SetPageSetupPrinter(PageSetup& setup, const shr::GString& printerName, const shr::GString& settings);
// The text in a handle.
shr::GString PageSetupHandleText(HGLOBAL handle);
// The printer settings of a device mode: "key=value" lines (Paper, Source, Orientation, ...).
shr::GString DeviceModeValue(HGLOBAL deviceMode, const char16_t* key);
bool SetDeviceModeValue(HGLOBAL& deviceMode, const char16_t* key, const shr::GString& value);
// A standard paper by its name ("A4", "Letter"); invalid when none.
QPageSize PageSizeByKey(const QString& key);
// The record's paper and orientation (0 portrait, 1 landscape, -1 as it is) on a printer.
void ApplyPaperToPrinter(QPrinter& printer, const shr::GString& paper, int orientation);
// The printer's name and settings into the record.
bool SetPageSetupFromPrinter(PageSetup& setup, const QPrinter& printer);

}  // namespace wkslib2
