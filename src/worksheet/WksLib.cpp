// Start-up and settings of the worksheet layer.
#include "worksheet/WksLib.h"

#include "worksheet/WlClipboard.h"

#include "worksheet/WlDialog.h"
#include "worksheet/WlFormatList.h"
#include "worksheet/WlPalette.h"
#include "worksheet/WlReport.h"

#include <commonlib/Exception.h>
#include <commonlib/IError.h>
#include <commonlib/Logger.h>
#include <mfcwnd/CWnd.h>
#include <rasterlib2/Bitmap.h>
#include <winapi/Files.h>
#include <winapi/Profile.h>
#include <winapi/Registry.h>

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace wkslib2 {

namespace {

constexpr const char16_t* kWksLibSource = u"main";

// Empty until wlSetModuleFolder fills it, and an empty folder makes ProgramFolder use the
// executable's own path.
shr::GString& ModuleFolder()
{
    static shr::GString folder;
    return folder;
}

shr::GString ProgramFolder()
{
    if (!ModuleFolder().IsEmpty()) return ModuleFolder();
    char16_t path[4096] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, 4096);
    shr::GString full(path, static_cast<int>(n));
    // "/opt/app/bin/prog" gives "/opt/app/bin"; a path with no slash gives the current folder,
    // ".".
    const int slash = full.ReverseFind(u'/');
    return slash < 0 ? shr::GString(u".") : full.Left(slash);
}

void RegisterStrings()
{
    // The static's initializer runs once however often this is called, so BeginUndoById can call
    // it each time and find its names even before wlInitialize.
    static const bool done = [] {
        const std::pair<UINT, const char16_t*> strings[] = {
            {IDS_UNDO_COLUMN_WIDTH, u"Column Width"}, {IDS_UNDO_ROW_HEIGHT, u"Row Height"},
            {IDS_UNDO_ENTRY, u"Entry"},               {IDS_UNDO_CLEAR, u"Clear"},
            {IDS_UNDO_DELETE, u"Delete"},             {IDS_UNDO_INSERT, u"Insert"},
            {IDS_UNDO_IMPORT, u"Import Data"},        {IDS_UNDO_SORT, u"Sort"},
            {IDS_UNDO_STATISTICS, u"Statistics"},     {IDS_UNDO_TRANSFORM, u"Transform"},
            {IDS_UNDO_TEXT_TO_NUMBER, u"Text to Number"}, {IDS_UNDO_NUMBER_TO_TEXT, u"Number to Text"},
            {IDS_UNDO_REPLACE, u"Replace"},           {IDS_UNDO_TRANSPOSE, u"Transpose"},
            {IDS_UNDO_PASTE, u"Paste"},               {IDS_UNDO_CELL_FORMAT, u"Cell Format"},
        };
        for (const auto& [id, text] : strings) AfxRegisterString(id, text);
        return true;
    }();
    (void)done;
}

// Clipboard format ids: the standard ones (WlClipboard.h), and ids of our own for names.
int RegisterClipboardFormat(const shr::GString& name)
{
    static std::map<std::u16string, int> ids;
    std::u16string key = name.str();
    // Only ASCII letters are folded, so "Csv" and "CSV" share one id while other characters must
    // match exactly.
    std::transform(key.begin(), key.end(), key.begin(), [](char16_t c) { return c < 128 ? char16_t(std::tolower(c)) : c; });
    const auto it = ids.find(key);
    if (it != ids.end()) return it->second;
    // Ids are handed out in the order of first request: 0xC000, 0xC001 and so on. The map is not
    // cleared by wlTerminate, so a name keeps its id for the whole run of the process.
    const int id = 0xC000 + static_cast<int>(ids.size());
    ids.emplace(key, id);
    return id;
}
// Stays 0 until InitClipboard has registered the private format.
int g_privateClipboardFormat = 0;

void MeasureScreen()
{
    int x = 0, y = 0;
    // Without a GUI application or a primary screen both values stay 0, and the fallback below
    // gives 144 for each. One unusable value replaces both, so the two directions stay consistent.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::primaryScreen()) {
        x = static_cast<int>(std::lround(QGuiApplication::primaryScreen()->logicalDotsPerInchX()));
        y = static_cast<int>(std::lround(QGuiApplication::primaryScreen()->logicalDotsPerInchY()));
    }
    if (x < 1 || y < 1) x = y = 9 * 16;  // nine times the dialog font's height
    Wl().pixelsPerInchX = std::max(1, x);
    Wl().pixelsPerInchY = std::max(1, y);
}

// Needs a running engine. Creates the window that holds copied cells, learns the grid's size from
// it and fills the list of clipboard formats. A false result makes wlInitialize shut the engine
// down again.
bool InitClipboard()
{
    WlGlobals& g = Wl();
    g.clipboardWindow = wks2::wksCreateWindow(g.engine);
    if (!g.clipboardWindow) return ReportError(kWksLibSource, __LINE__, MsgCannotCreateWindow(u"clipboard"));
    int r1, c1, r2, c2;
    // The engine's own answer to this selection supplies the last row and column, so the grid size
    // is not written down here; the selection is cleared again right after.
    wks2::wksAddSelection(g.clipboardWindow, -1, -1, 0, 0);
    if (!wks2::wksGetSelection(g.clipboardWindow, 0, r1, c1, r2, c2)) ThrowInternal(kWksLibSource, __LINE__);
    g.lastRow = r2;
    g.lastColumn = c2;
    wks2::wksClearSelections(g.clipboardWindow);
    FormatCodeList list;
    list.Build(4);
    auto& entries = ClipFormats();
    entries.clear();
    for (int i = 0; i < list.Count(); ++i) {
        wks2::WKS_FILEFORMAT_INFO info;
        if (!wks2::wksGetFileFormatInfo(list.At(i), info) || info.clipboardName.IsEmpty()) ThrowInternal(kWksLibSource, __LINE__);
        // The clipboard id stays 0 in this pass; the loop further down fills it in once the list
        // is known to have entries.
        entries.push_back({0, list.At(i)});
    }
    if (entries.empty()) {
        wks2::wksDestroyWindow(g.clipboardWindow);
        // The cleared handle tells wlTerminate, which wlInitialize calls next, that there is
        // nothing to render or destroy.
        g.clipboardWindow = nullptr;
        return ReportError(kWksLibSource, __LINE__, MsgCannotInitialize(u"clipboard format list"));
    }
    // Registered ahead of the engine's formats, so the private format takes the first id, 0xC000.
    g_privateClipboardFormat = RegisterClipboardFormat(u"VTWKS_Internal");
    for (auto& e : entries) {
        wks2::WKS_FILEFORMAT_INFO info;
        wks2::wksGetFileFormatInfo(e.engineFormat, info);
        // Engine formats 2, 13 and 21 travel under standard clipboard ids that other programs
        // know; the others get an id by their clipboard name.
        e.clipboardFormat = e.engineFormat == 2    ? CF_SYLK_ID
                            : e.engineFormat == 13 ? CF_TEXT_ID
                            : e.engineFormat == 21 ? CF_UNICODETEXT_ID
                                                   : RegisterClipboardFormat(info.clipboardName);
    }
    return true;
}

}  // namespace

// The one shared state of the layer, built on the first call, so it can be used during static
// initialization too.
WlGlobals& Wl()
{
    static WlGlobals globals;
    return globals;
}

// Has to be called before wlInitialize, which looks for the settings file once and stores its
// path.
void wlSetModuleFolder(const shr::GString& folder)
{
    ModuleFolder() = folder;
}

// Filled by InitClipboard and emptied by wlTerminate, so references to its entries do not outlast
// a session.
std::vector<ClipFormatEntry>& ClipFormats()
{
    static std::vector<ClipFormatEntry> list;
    return list;
}

int wlPrivateClipboardFormat()
{
    return g_privateClipboardFormat;
}

std::vector<std::uint32_t> DefaultBackgroundPalette()
{
    // 0x000080 stands at cells 8 and 16, 0xFFFFCC at 20 and 26: a colour is found at its first cell
    return {0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00, 0x000080, 0x008000,
            0x800000, 0x008080, 0x800080, 0x808000, 0xC0C0C0, 0x808080, 0x000080, 0xFF9999, 0x663399, 0xCCFFFF,
            0xFFFFCC, 0x660066, 0x8080FF, 0xCC6600, 0xFFCCCC, 0xFFCC00, 0xFFFFCC, 0xCCFFCC, 0x99FFFF, 0xFFCC99,
            0xCC99FF, 0xFF99CC, 0xE3E3E3, 0xFF6633, 0xCCCC33, 0x00CC99, 0x00CCFF, 0x0099FF, 0x0066FF, 0x996666,
            0x969696, 0x663300, 0x669933, 0x003300, 0x003333, 0x003399};
}

// Starts the layer once: a further call returns the running engine and ignores its argument.
// Settings and screen measures come first, then the engine, then the clipboard, which needs the
// engine. Null means that the engine or the clipboard failed.
HWKSINST wlInitialize(const WLINIT& init)
{
    WlGlobals& g = Wl();
    if (g.engine) return g.engine;
    RegisterStrings();
    RegisterPaletteClass(init.instance);
    g.instance = init.instance;
    g.ownerWindow = init.mainWindow ? init.mainWindow->GetSafeHwnd() : nullptr;
    g.notify = init.notify;
    g.progress = init.progress;
    g.help = init.help;
    g.error = init.error;
    g.interaction = init.interaction;
    g.applicationName = init.applicationName;
    g.helpFile = init.helpFile;
    // the settings file beside the program
    const shr::GString ini = ProgramFolder() + u"/wks.ini";
    // A folder of that name counts as missing too. The throw comes before the engine starts, so
    // g.engine is still null and a later call runs the whole start-up again.
    if (GetFileAttributesW(ini) == INVALID_FILE_ATTRIBUTES || (GetFileAttributesW(ini) & FILE_ATTRIBUTE_DIRECTORY))
        throw shr::Exception(kModuleName, kWksLibSource, __LINE__, MsgMissingFile(u"wks.ini"));
    g.iniPath = ini;
    // Date support is off unless the settings file gives a number other than 0.
    g.dateTimeSupport = GetPrivateProfileIntW(u"Settings", u"DateTimeSupport", 0, ini) != 0;
    g.registryKey = init.registryKey;
    MeasureScreen();
    g.statisticsSelection = 0x20174;
    g.transformValues[0] = 0;
    g.transformValues[1] = 0;
    g.transformValues[2] = 1;
    g.backgroundPalette = DefaultBackgroundPalette();
    // the engine is linked in: nothing is loaded by name from a search path
    wks2::WKSINIT engineInit;
    engineInit.instance = init.instance;
    engineInit.applicationName = init.applicationName;
    engineInit.iniPath = ini;
    engineInit.notify = init.notify;
    engineInit.progress = init.progress;
    engineInit.error = init.error;
    engineInit.options = init.engineOptions;
    engineInit.engineKey = init.engineKey;
    // Stored in the globals at once because InitClipboard creates its window from there.
    g.engine = wks2::wksInitialize(engineInit);
    if (!g.engine) {
        ReportError(kWksLibSource, __LINE__, MsgCannotInitialize(init.engineLibrary));
        return nullptr;
    }
    if (!InitClipboard()) {
        // This also clears g.engine, so the next wlInitialize does not take the failed start for a
        // running engine.
        wlTerminate(g.engine);
        return nullptr;
    }
    return g.engine;
}

// The order matters: rendering needs the clipboard window and the format list, and the window has
// to go before the engine that made it.
void wlTerminate(HWKSINST instance)
{
    WlGlobals& g = Wl();
    // the copied cells stay on the clipboard as data after the process ends
    if (g.clipboardWindow) wlRenderAllClipboardFormats();
    if (g.clipboardWindow) wks2::wksDestroyWindow(g.clipboardWindow);
    g.clipboardWindow = nullptr;
    ClipFormats().clear();
    wks2::wksTerminate(instance);
    if (instance == g.engine) g.engine = nullptr;
}

// Without a notify callback the answer is 0, the same as the default handling gives for codes it
// does not know.
int wlNotify(HWKS window, int code, void* record)
{
    return Wl().notify ? Wl().notify(window, code, record) : 0;
}

// A program that installs no interaction object is taken to allow questions.
bool wlCanInteract()
{
    return !Wl().interaction || Wl().interaction->CanInteract();
}

namespace {

// Keep the rows in ascending order of id, because GetHelpTopic finds them by binary search; gaps
// between ids are fine.
const std::vector<std::pair<UINT, const char16_t*>>& HelpTable()
{
    static const std::vector<std::pair<UINT, const char16_t*>> table = {
        {19100, u"wks-ID_MERGE.htm"}, {19101, u"wks-ID_INSERT.htm"}, {19103, u"wks-ID_CLEAR.htm"},
        {19104, u"wks-ID_ROWHEIGHT.htm"}, {19105, u"wks-ID_COLWIDTH.htm"}, {19106, u"wks-ID_PASTESPECIAL.htm"},
        {19107, u"wks-ID_CELLFORMAT.htm"}, {19108, u"wks-ID_SORT.htm"}, {19109, u"wks-ID_STATISTICS.htm"},
        {19110, u"wks-ID_TRANSFORM.htm"}, {19111, u"wks-ID_PAGE_SETUP.htm"}, {19112, u"wks-ID_TEXTTONUMBER.htm"},
        {19113, u"wks-ID_NUMBERTOTEXT.htm"}, {19114, u"wks-ID_FIND.htm"}, {19115, u"wks-ID_FINDNEXT.htm"},
        {19116, u"wks-ID_REPLACE.htm"}, {19117, u"wks-ID_FONT.htm"}, {19119, u"wks-ID_SAVEASXLSX.htm"},
        {19120, u"wks-ID_OPEN.htm"}, {19121, u"wks-ID_SAVE.htm"}, {19122, u"wks-ID_SAVEAS.htm"},
        {19123, u"wks-ID_UNDO.htm"}, {19124, u"wks-ID_REDO.htm"}, {19125, u"wks-ID_CUT.htm"},
        {19126, u"wks-ID_COPY.htm"}, {19127, u"wks-ID_PASTE.htm"}, {19128, u"wks-ID_PRINT.htm"},
        {19150, u"wks-DLG_FILEFORMATS.htm"}, {19151, u"wks-DLG_OPEN_APPEND.htm"}, {19152, u"wks-DLG_PASTESPECIAL.htm"},
        {19153, u"wks-DLG_INSERT.htm"}, {19154, u"wks-DLG_DELETE.htm"}, {19155, u"wks-DLG_WIDTH.htm"},
        {19156, u"wks-DLG_NUMFORMAT.htm"}, {19157, u"wks-DLG_ALIGNMENT.htm"}, {19158, u"wks-DLG_COLOR.htm"},
        {19159, u"wks-DLG_SORT.htm"}, {19160, u"wks-DLG_STATISTICS.htm"}, {19161, u"wks-DLG_STATRESULTS.htm"},
        {19162, u"wks-DLG_FUNCTIONS.htm"}, {19163, u"wks-DLG_XFORMERRORS.htm"}, {19164, u"wks-DLG_PRINTSTATUS.htm"},
        {19165, u"wks-DLG_PAPERSETUP.htm"}, {19166, u"wks-DLG_PAGEMARGINS.htm"}, {19167, u"wks-DLG_PAGEOPTIONS.htm"},
        {19168, u"wks-DLG_PRINTSETUP.htm"}, {19169, u"wks-MENU_HEADERCODES.htm"}, {19170, u"wks-DLG_TRANSFORM.htm"},
        {19171, u"wks-DLG_NUMFORMAT_DT.htm"}, {19172, u"wks-DLG_NUMBERTOTEXT.htm"}, {19173, u"wks-DLG_DBTABLE.htm"},
        {19174, u"wks-DLG_FINDREPLACE.htm"}, {19177, u"wks-DLG_MULTISHEET_SELECTION.htm"},
        {19178, u"wks-DLG_MULTISHEET_EXPORT_SELECTION.htm"}, {19250, u"wks-DLG_HEIGHT.htm"},
        {19251, u"wks-DLG_PRINT.htm"}, {19252, u"wks-DLG_OPEN.htm"}, {19253, u"wks-DLG_SAVE.htm"},
        {19254, u"wks-DLG_PRINTTOFILE.htm"}, {19260, u"wks-MSG_OVERWRITEFILE.htm"},
        {19261, u"wks-MSG_OVERWRITEDATA.htm"}, {19262, u"wks-MSG_UNDOBUFFERFULL.htm"},
        {19263, u"wks-MSG_LOSINGSHEETS.htm"}, {19264, u"wks-MSG_LOSINGFORMATS.htm"},
        {19266, u"wks-MSG_MULTISHEETOVERWRITE.htm"},
    };
    return table;
}

}  // namespace

shr::GString GetHelpTopic(UINT id)
{
    // These bounds repeat the table's first and last id, so a new row outside them also needs a
    // change here.
    if (id < 19100 || id > 19266) return {};
    const auto& table = HelpTable();
    const auto it = std::lower_bound(table.begin(), table.end(), id, [](const auto& e, UINT v) { return e.first < v; });
    // The search stops at the first id not below the wanted one. For 19102, which has no row, it
    // stops at 19103, the ids differ and the topic is empty.
    return it != table.end() && it->first == id ? shr::GString(it->second) : shr::GString();
}

void wlShowHelp(UINT id)
{
    if (!Wl().help) return;
    const shr::GString page = GetHelpTopic(id);
    // An id without a page shows nothing rather than a general help page.
    if (!page.IsEmpty()) Wl().help->ShowHelpPage(page, Wl().helpFile);
}

bool BeginUndoById(HWKS window, UINT stringId)
{
    RegisterStrings();
    shr::GString name;
    // A string that is missing or empty still gives the undo step a name. The cut to 40 characters
    // keeps it well inside the 80-unit buffers in which CWksDoc reads names back.
    if (!name.LoadString(stringId) || name.IsEmpty()) name = u"Changes";
    return wks2::wksBeginUndo(window, name.Left(40));
}

// Handles the notices a window's owner does not answer itself; CWksDoc::OnWksNotify ends here.
// Begin notices open a named undo step and the matching end notices close it, so the two must stay
// paired.
int wlDefaultNotify(HWKS window, int code, void* data)
{
    switch (code) {
    case wks2::WKSN_BEGIN_COLUMN_WIDTH:
        BeginUndoById(window, IDS_UNDO_COLUMN_WIDTH);
        return 0;
    case wks2::WKSN_BEGIN_ROW_HEIGHT:
        BeginUndoById(window, IDS_UNDO_ROW_HEIGHT);
        return 0;
    case wks2::WKSN_BEGIN_ENTRY:
        BeginUndoById(window, IDS_UNDO_ENTRY);
        return 0;
    case wks2::WKSN_END_COLUMN_WIDTH:
    case wks2::WKSN_END_ROW_HEIGHT:
        // For widths and heights the pointer itself is the flag: null or not null, without being
        // read.
        wks2::wksEndUndo(window, data != nullptr);
        return 0;
    case wks2::WKSN_END_ENTRY:
        // For a cell entry the flag is the byte at offset 8 of the record; a null record counts as
        // 0.
        wks2::wksEndUndo(window, data && static_cast<const std::uint8_t*>(data)[8] != 0);
        return 0;
    case wks2::WKSN_UNDO_BUFFER:
        // Memory is tried first, and the user is asked only when the growth is refused. Either way
        // the answer goes back to the engine in the record.
        if (data && !ExpandUndoBuffer(*static_cast<UndoBufferRecord*>(data)))
            QueryContinueUndo(window, *static_cast<UndoBufferRecord*>(data));
        return 0;
    case wks2::WKSN_FORMAT_LOSS:
        return QueryFormatLoss(window, data ? shr::GString(static_cast<const char16_t*>(data)) : shr::GString());
    case wks2::WKSN_QUERY:
        return 1;
    case wks2::WKSN_CREATED:
        // While the stored owner has no widget, the top-level window around a new worksheet
        // becomes the owner. A worksheet that is its own top-level window is passed over.
        if (!mfcwnd::WidgetOf(Wl().ownerWindow))
            if (QWidget* widget = wks2::wksGetWidget(window))
                if (QWidget* top = widget->window(); top && top != widget) Wl().ownerWindow = mfcwnd::HandleOf(top);
        return 0;
    default:
        return 0;
    }
}

bool ExpandUndoBuffer(UndoBufferRecord& record, std::uint64_t availableVirtual)
{
    // Passing 0 means that the amount is measured here; another value replaces the measurement.
    if (availableVirtual == 0) availableVirtual = pxm::AvailablePhysicalMemory();
    if (availableVirtual == 0) return ReportSystemError(u"wlutils", __LINE__, false, ENOMEM);
    // With a current size of 1000, a required size of 5000 and a minimum growth of 2000, the
    // growth is 4000. It must be under a quarter of the memory: 20000 available grants it, 16000
    // does not, since 4000 is not below 4000.
    const std::uint32_t growth = std::max(record.minimumGrowth, record.requiredSize - record.currentSize);
    if (growth < availableVirtual / 4) {
        record.result = 1;
        record.grantedGrowth = growth;
        return true;
    }
    shr::g_Logger.SendVA(shr::LOG_INFO, u"ExpandUndoBuffer: Returning false, ExpandSize = %u, MemStatus.dwAvailVirtual = %llu",
                         growth, static_cast<unsigned long long>(availableVirtual));
    return false;
}

void QueryContinueUndo(HWKS window, UndoBufferRecord& record)
{
    (void)window;
    if (!wlCanInteract()) {
        // Result 2 carries on without undo and 3 stops the operation. With nobody to ask, the work
        // goes on.
        record.result = 2;
        return;
    }
    const int answer = wlMessageBox(nullptr, u"The selection is too large.  Continue without undo?", Wl().applicationName,
                                    MB_YESNO | MB_ICONEXCLAMATION, 19262);
    record.result = answer == IDYES ? 2 : 3;
    shr::g_Logger.Send(shr::LOG_INFO, u"QueryContinueUndo: Returning UBF_CANCEL");
}

int QueryFormatLoss(HWKS window, const shr::GString& fileTypeName)
{
    (void)window;
    // The answer 1 goes ahead with the save and 2 stops it; without interaction the loss is
    // accepted.
    if (!wlCanInteract()) return 1;
    shr::GString text;
    text.Format(u"Formatting may be lost by using the '%s' file type.\r\n\r\nProceed?", fileTypeName.GetString());
    // The second button, Cancel, is the default, so pressing Enter does not accept the loss.
    const int answer = wlMessageBox(nullptr, text, Wl().applicationName, MB_OKCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON2, 19264);
    return answer == IDOK ? 1 : 2;
}

// ---- registry ----

shr::GString wlRegKeyPath(const shr::GString& subKey)
{
    const shr::GString& key = Wl().registryKey;
    // Checked first, because the next line reads the last character, which an empty key does not
    // have.
    if (key.IsEmpty()) ThrowInternal(u"wlutils", __LINE__);
    // "Software\App" and "Software\App\" both give "Software\App\Wks" for the subkey "Wks".
    if (key[key.GetLength() - 1] == u'\\') return key + subKey;
    return key + u"\\" + subKey;
}

namespace {
constexpr DWORD REG_EXPAND_SZ_TYPE = 2;
}

shr::GString wlRegGetString(const shr::GString& subKey, const shr::GString& valueName, const shr::GString& defaultValue)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, wlRegKeyPath(subKey), 0, KEY_READ, &key) != 0) return defaultValue;
    BYTE data[4096];
    DWORD size = sizeof data;
    DWORD type = REG_NONE;
    const LONG rc = RegQueryValueExW(key, valueName, nullptr, &type, data, &size);
    RegCloseKey(key);
    // Expandable strings are accepted but returned as stored, with their variables left
    // unexpanded.
    if (rc != 0 || (type != REG_SZ && type != REG_EXPAND_SZ_TYPE)) return defaultValue;
    if (size == 0) return shr::GString();
    // The size is in bytes and includes the terminator: "Wks" takes 8 bytes, so count is 4 and 3
    // characters are returned. An odd size or a missing terminator gives the default, while a
    // value of no bytes is an empty string.
    if (size % 2 != 0 || size > sizeof data) return defaultValue;
    const auto* text = reinterpret_cast<const char16_t*>(data);
    const int count = static_cast<int>(size / 2);
    if (text[count - 1] != 0) return defaultValue;
    return shr::GString(text, count - 1);
}

int wlRegGetInt(const shr::GString& subKey, const shr::GString& valueName, int defaultValue)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, wlRegKeyPath(subKey), 0, KEY_READ, &key) != 0) return defaultValue;
    DWORD value = 0, size = sizeof value, type = REG_NONE;
    const LONG rc = RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    // A value of another type or size gives the default instead of a number made from part of its
    // bytes.
    return rc == 0 && type == REG_DWORD && size == sizeof value ? static_cast<int>(value) : defaultValue;
}

namespace {

bool SetValue(const shr::GString& subKey, const shr::GString& valueName, DWORD type, const BYTE* data, DWORD size)
{
    const shr::GString path = wlRegKeyPath(subKey);
    HKEY key = nullptr;
    // Creates the key when it does not exist yet, so a first write needs no preparation.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr, &key,
                        nullptr) != 0)
        return ReportError(u"wlutils", __LINE__, u"Unable to open registry key '" + path + u"'.");
    // Null data is turned into a failure code, so it is reported like a refused write; the key is
    // closed before either outcome is looked at.
    const LONG rc = data ? RegSetValueExW(key, valueName, 0, type, data, size) : 1;
    RegCloseKey(key);
    if (rc != 0) return ReportError(u"wlutils", __LINE__, u"Unable to write registry key '" + valueName + u"'.");
    return true;
}

}  // namespace

bool wlRegSetString(const shr::GString& subKey, const shr::GString& valueName, const char16_t* text)
{
    if (!text) {
        wlRegKeyPath(subKey);  // an empty key is still an internal error
        return ReportError(u"wlutils", __LINE__, u"Unable to write registry key '" + valueName + u"'.");
    }
    const std::u16string s(text);
    // The byte count takes in the terminator, without which wlRegGetString would return its
    // default.
    return SetValue(subKey, valueName, REG_SZ, reinterpret_cast<const BYTE*>(s.c_str()),
                    static_cast<DWORD>((s.size() + 1) * sizeof(char16_t)));
}

bool wlRegSetInt(const shr::GString& subKey, const shr::GString& valueName, int value)
{
    // Negative numbers survive the round trip: -1 is stored as 0xFFFFFFFF, and the cast in
    // wlRegGetInt turns it back into -1.
    const DWORD v = static_cast<DWORD>(value);
    return SetValue(subKey, valueName, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
}

// ---- column widths ----

namespace {
int TwipsPerChar()
{
    const int baseUnit = 8;  // the dialog font's average character width in pixels
    // An inch has 1440 twips, so 8 pixels are 120 twips at 96 pixels per inch and 80 at 144. The
    // fraction is dropped: 110 gives 104. The divisor is at least 1 once MeasureScreen has run.
    return static_cast<int>(static_cast<long long>(baseUnit) * 1440 / Wl().pixelsPerInchX);
}
}  // namespace

double TwipsToChars(int twips)
{
    // The cast keeps the fraction: at 120 twips per character, 300 twips are 2.5 characters.
    return static_cast<double>(twips) / TwipsPerChar();
}

int CharsToTwips(double chars)
{
    // Rounds to the nearest twip, halves upwards: at 120 twips per character, 8.43 characters are
    // 1011.6 and become 1012.
    return static_cast<int>(std::floor(chars * TwipsPerChar() + 0.5));
}

}  // namespace wkslib2
