// Opening data files: the Open and Open Format dialogs, finding the engine
// format of a file, choosing a workbook's sheet, and loading a file into a
// worksheet window.
#pragma once

#include "worksheet/WlFormatList.h"

#include <vector>

class CWnd;

namespace wkslib2 {

// Open flags.
enum : unsigned {
    WLOPEN_LINK = 0x1,       // link to a worksheet that already holds the file
    WLOPEN_RECENT = 0x2,     // add the path to the recent-file list
    WLOPEN_ASK = 0x4,        // the user may be asked (format, options)
    WLOPEN_DATABASE = 0x10,  // offer "&Load Database" in the Open dialog
    WLOPEN_CHOSE_DATABASE = 0x20,
};

// The dialogs that file open shows. The layer's own dialogs take this
// place; without them every question is answered as cancelled (and a
// workbook gives its first sheet), so non-interactive paths work fully.
class IWlOpenUi {
public:
    virtual ~IWlOpenUi() = default;
    // The Open dialog: true on OK, with the chosen paths (one unless
    // several are allowed; none when "&Load Database" was pressed), the
    // "&Show options if they are available" box and the database flag.
    virtual bool RunOpenDialog(CWnd* parent, const shr::GString& title, const shr::GString& initialName,
                               bool offerDatabase, bool allowSeveral, std::vector<shr::GString>& paths,
                               bool& showOptions, bool& database) = 0;
    // The Open Format dialog: the index of the chosen format in formats, or -1.
    virtual int ChooseFormat(CWnd* parent, const shr::GString& fileName, const FormatCodeList& formats) = 0;
    // The sheet of a workbook: the index of the chosen name, or -1.
    virtual int PickSheet(const shr::GString& fileName, const std::vector<shr::GString>& names) = 0;
};
void wlSetOpenUi(IWlOpenUi* ui);
IWlOpenUi* wlGetOpenUi();

bool wlOpenDialog(CWnd* parent, shr::GString& fileName, unsigned& flags);
bool wlAskFileFormat(CWnd* parent, const shr::GString& fileName, int& format);
bool wlPrepareOpen(const shr::GString& fileName, const char16_t* options, int& format, CWnd* parent, bool interactive,
                   shr::GString& sheetName);
bool wlLoadIntoWindow(HWKS window, const shr::GString& fileName, const char16_t* options, int format, bool interactive,
                      shr::GString& sheetName);
bool wlDetectFileFormat(const shr::GString& fileName, int& format);
int wlReadFormatFromExtension(const shr::GString& fileName);
bool wlIsReadableFormat(int format);
bool wlSameReaderAsFormat1(int format);
// 0 not this format, 1 this format, 2 possibly, other values failure.
int wlCheckFileFormat(int format, const shr::GString& fileName);
bool wlSearchFileFormat(const shr::GString& fileName, int& format, bool acceptGiven);
bool wlHasSeveralSheets(const shr::GString& fileName, int format, bool interactive);
bool wlPickSheet(CWnd* parent, const shr::GString& fileName, int format, shr::GString& sheetName);
bool IsWorkbookFormat(int format);
// A file (not a folder) at the path; the path's extension without the dot.
bool FileExists(const shr::GString& path);
shr::GString ExtensionOf(const shr::GString& path);
// The last format that the search found (-3 at the start); for tests, settable.
int& wlLastFoundFormat();

// Room of the option text handed to the engine, in characters.
constexpr int kOptionBufferSize = 516;

}  // namespace wkslib2
