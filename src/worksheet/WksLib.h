// The worksheet layer (wkslib2) over the worksheet engine: start-up, the
// layer's process-wide settings, engine notifications and the action
// notifications sent to the host, registry settings and help pages.
#pragma once

#include <commonlib/GString.h>
#include <sheetlib2/Wks.h>
#include <mfcwnd/WinDefs.h>
#include <winapi/wintypes.h>

#include <vector>

namespace shr {
class IProgress;
class IError;
}  // namespace shr

class CWnd;

namespace wkslib2 {

using wks2::HWKS;
using wks2::HWKSINST;

using WlNotifyFn = int (*)(HWKS window, int code, void* data);

// The host's help bridge: its second operation shows a page of the help file.
class IWlHelp {
public:
    virtual ~IWlHelp() = default;
    virtual void Reserved() {}
    virtual void ShowHelpPage(const shr::GString& page, const shr::GString& helpFile) = 0;
};

// The host's interaction hook: its fifth operation tells whether the layer may ask the user.
class IWlInteraction {
public:
    virtual ~IWlInteraction() = default;
    virtual void Reserved1() {}
    virtual void Reserved2() {}
    virtual void Reserved3() {}
    virtual bool CanInteract() = 0;
};

int wlDefaultNotify(HWKS window, int code, void* data);

struct WLINIT {
    void* instance = nullptr;
    CWnd* mainWindow = nullptr;
    shr::GString engineLibrary = u"sheetlib2.dll";  // linked in; kept for the engine's messages
    shr::GString applicationName;
    shr::GString registryKey;
    shr::GString engineKey;
    shr::GString helpFile;
    shr::GString further;
    WlNotifyFn notify = &wlDefaultNotify;
    shr::IProgress* progress = nullptr;
    IWlHelp* help = nullptr;
    shr::IError* error = nullptr;
    int engineOptions = 0x7C00;
    IWlInteraction* interaction = nullptr;
};

// The layer's process-wide settings, filled by start-up.
struct WlGlobals {
    void* instance = nullptr;
    // The window that owns the layer's boxes, by handle: a window that has
    // gone since is no owner.
    HWND ownerWindow = nullptr;
    shr::GString applicationName, helpFile, registryKey, iniPath;
    bool dateTimeSupport = false;
    WlNotifyFn notify = nullptr;
    shr::IProgress* progress = nullptr;
    IWlHelp* help = nullptr;
    shr::IError* error = nullptr;
    IWlInteraction* interaction = nullptr;
    HWKSINST engine = nullptr;
    HWKS clipboardWindow = nullptr;
    int lastRow = 0, lastColumn = 0;
    int pixelsPerInchX = 96, pixelsPerInchY = 96;
    // remembered dialog settings
    unsigned statisticsSelection = 0x20174;
    int transformValues[3] = {0, 0, 1};
    // the colours of the Format Cells sheet's Background page, 0x00BBGGRR in cell order
    std::vector<std::uint32_t> backgroundPalette;
};
// The 46 colours the Background page starts with.
std::vector<std::uint32_t> DefaultBackgroundPalette();
WlGlobals& Wl();

// The folder that stands for the instance module's: "wks.ini" is sought
// there (the program's folder unless set).
void wlSetModuleFolder(const shr::GString& folder);

HWKSINST wlInitialize(const WLINIT& init);
void wlTerminate(HWKSINST instance);
int wlNotify(HWKS window, int code, void* record);
bool wlCanInteract();
void wlShowHelp(UINT id);
shr::GString GetHelpTopic(UINT id);
bool BeginUndoById(HWKS window, UINT stringId);

// The clipboard formats of the engine's formats with clipboard names, in
// the engine's order, and the id of the layer's private marker format.
struct ClipFormatEntry {
    int clipboardFormat;
    int engineFormat;
};
std::vector<ClipFormatEntry>& ClipFormats();
int wlPrivateClipboardFormat();
// Runs an operation inside the undo step named by a string, ending the step
// with its result (a failed step that changed cells stays recorded, so that
// one Undo restores the sheet).
template <typename Fn>
bool InUndoStep(HWKS window, UINT name, Fn&& operation)
{
    BeginUndoById(window, name);
    bool ok = false;
    try {
        ok = operation();
    } catch (...) {
        wks2::wksEndUndo(window, false);
        throw;
    }
    wks2::wksEndUndo(window, ok);
    return ok;
}

// Data of engine notification 125.
struct UndoBufferRecord {
    std::uint32_t result;
    std::uint32_t grantedGrowth;
    std::uint32_t minimumGrowth;
    std::uint32_t currentSize;
    std::uint32_t requiredSize;
};
// availableVirtual: the memory the process may still take (0: asked of the system).
bool ExpandUndoBuffer(UndoBufferRecord& record, std::uint64_t availableVirtual = 0);
void QueryContinueUndo(HWKS window, UndoBufferRecord& record);
int QueryFormatLoss(HWKS window, const shr::GString& fileTypeName);

// Registry settings under the layer's key.
shr::GString wlRegKeyPath(const shr::GString& subKey);
shr::GString wlRegGetString(const shr::GString& subKey, const shr::GString& valueName, const shr::GString& defaultValue);
int wlRegGetInt(const shr::GString& subKey, const shr::GString& valueName, int defaultValue);
bool wlRegSetString(const shr::GString& subKey, const shr::GString& valueName, const char16_t* text);
bool wlRegSetInt(const shr::GString& subKey, const shr::GString& valueName, int value);

double TwipsToChars(int twips);
int CharsToTwips(double chars);

// Action notification codes.
enum WlAction : int {
    WLN_CELLS_CHANGED = 10000,
    WLN_FORMATS_SET = 10001,
    WLN_MERGED = 10002,
    WLN_DATABASE_LOADED = 10003,
    WLN_SAVED_AS_NAME = 10004,
    WLN_SAVED_AFTER_SAVE_AS = 10005,
    WLN_PAGE_SETUP = 10006,
    WLN_PRINTED = 10007,
    WLN_COPIED = 10008,
    WLN_CUT = 10009,
    WLN_CLEARED = 10010,
    WLN_DELETED = 10011,
    WLN_INSERTED = 10012,
    WLN_FOUND = 10015,
    WLN_STATISTICS = 10021,
    WLN_TRANSPOSED = 10022,
    WLN_PASTED = 10013,
    WLN_PASTED_SPECIAL = 10014,
    WLN_COLUMN_WIDTHS = 10016,
    WLN_ROW_HEIGHTS = 10017,
    WLN_CELL_FORMAT = 10018,
};

// Records of the action notifications.
struct WlRange {
    int firstRow, firstColumn, lastRow, lastColumn;
};

// String resources of the layer.
enum WlString : UINT {
    IDS_UNDO_COLUMN_WIDTH = 19210,
    IDS_UNDO_ROW_HEIGHT = 19211,
    IDS_UNDO_ENTRY = 19212,
    IDS_UNDO_CLEAR = 19213,
    IDS_UNDO_DELETE = 19214,
    IDS_UNDO_INSERT = 19215,
    IDS_UNDO_IMPORT = 19216,
    IDS_UNDO_PASTE = 19217,
    IDS_UNDO_CELL_FORMAT = 19219,
    IDS_UNDO_SORT = 19220,
    IDS_UNDO_STATISTICS = 19221,
    IDS_UNDO_TRANSFORM = 19222,
    IDS_UNDO_TEXT_TO_NUMBER = 19223,
    IDS_UNDO_NUMBER_TO_TEXT = 19224,
    IDS_UNDO_REPLACE = 19226,
    IDS_UNDO_TRANSPOSE = 19227,
};

}  // namespace wkslib2
