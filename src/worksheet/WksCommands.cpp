/*
 * Describes the worksheet's commands in one table and turns that table into menus, accelerator
 * keys and status texts. A row ties a command id to its CWksView handlers, its menu places, its
 * keys and its status text, while a second list places the four popups. InstallWksCommands feeds
 * the table to BuildWksCommandResources, which registers the resources and hands back a text for
 * what the menu builder refused. FindWksCommandRow serves lookups by id from the same table, so a
 * command is described in a single place.
 */
#include "worksheet/WksCommands.h"

#include "view/CommandResources.h"
#include "worksheet/WksView.h"

#include <mfcwnd/AfxRes.h>
#include <mfcwnd/ResourceTables.h>
#include <mfcwnd/WinApp.h>
#include <plotix_err/ErrorReporter.h>

namespace wkslib2 {

namespace {

// Fixes the menu to MENU_WORKSHEET, so a row names only its popup, its order within that popup and
// its text.
MenuPlace Place(const char16_t* popup, int order, const char16_t* text)
{
    return MenuPlace{MENU_WORKSHEET, popup, order, text};
}

}  // namespace

// The table is built on the first call and lives until the program ends, so references and row
// pointers taken from it stay valid.
const WksCommandTable& GetWksCommandTable()
{
    // The popup titles are shared by the command rows and the popup list at the end of the table,
    // which keeps the two from drifting apart when a title is changed.
    static const char16_t* const kFile = u"&File";
    static const char16_t* const kEdit = u"&Edit";
    static const char16_t* const kFormat = u"F&ormat";
    static const char16_t* const kData = u"&Data";
    // The key shown after the tab in a menu text is only a label; the working key is the one in
    // .keys, so both must be changed together, as in "Ctrl+F" with {FCONTROL, 'F'}. Members left
    // out of a row keep their defaults: Print and the undo, redo and plain clipboard rows have no
    // status text. In a status text the part before the newline is the prompt and the part after
    // it the short title, as in MFC string resources.
    static const WksCommandTable table{
        {
            // file
            {.id = ID_WKS_LOAD_DATA, .run = &CWksView::OnLoadData,
             .status = u"Combine a worksheet file with the existing worksheet\nLoad Data",
             .menus = {Place(kFile, 100, u"&Load Data...")}},
            {.id = ID_WKS_PAGE_SETUP, .run = &CWksView::OnPageSetup,
             .status = u"Change the page formatting and printing options\nPage Setup",
             .menus = {Place(kFile, 200, u"Page Set&up...")}},
            {.id = ID_FILE_PRINT, .run = &CWksView::OnPrint, .menus = {Place(kFile, 210, u"&Print...\tCtrl+P")},
             .keys = {{FCONTROL, 'P'}}},
            // edit
            {.id = ID_EDIT_UNDO, .run = &CWksView::OnUndo, .update = &CWksView::OnUpdateUndo,
             .menus = {Place(kEdit, 100, u"&Undo\tCtrl+Z")}, .keys = {{FCONTROL, 'Z'}}},
            {.id = ID_EDIT_REDO, .run = &CWksView::OnRedo, .update = &CWksView::OnUpdateRedo,
             .menus = {Place(kEdit, 110, u"&Redo\tCtrl+Y")}, .keys = {{FCONTROL, 'Y'}}},
            {.id = ID_EDIT_CUT, .run = &CWksView::OnCut, .update = &CWksView::OnUpdateCutCopy,
             .menus = {Place(kEdit, 200, u"Cu&t\tCtrl+X")}, .keys = {{FCONTROL, 'X'}}},
            {.id = ID_EDIT_COPY, .run = &CWksView::OnCopy, .update = &CWksView::OnUpdateCutCopy,
             .menus = {Place(kEdit, 210, u"&Copy\tCtrl+C")}, .keys = {{FCONTROL, 'C'}}},
            {.id = ID_EDIT_PASTE, .run = &CWksView::OnPaste, .update = &CWksView::OnUpdatePaste,
             .menus = {Place(kEdit, 220, u"&Paste\tCtrl+V")}, .keys = {{FCONTROL, 'V'}}},
            {.id = ID_WKS_PASTE_SPECIAL, .run = &CWksView::OnPasteSpecial, .update = &CWksView::OnUpdatePasteSpecial,
             .status = u"Insert clipboard contents using a specified clipboard format\nPaste Special",
             .menus = {Place(kEdit, 230, u"Paste &Special...")}},
            {.id = ID_WKS_INSERT, .run = &CWksView::OnInsert,
             .status = u"Insert blank cells in place of selected cells\nInsert",
             .menus = {Place(kEdit, 300, u"&Insert...")}},
            {.id = ID_WKS_DELETE, .run = &CWksView::OnDelete,
             .status = u"Remove selected cells from the worksheet\nDelete",
             .menus = {Place(kEdit, 310, u"&Delete...")}},
            {.id = ID_WKS_CLEAR, .run = &CWksView::OnClear, .status = u"Erase contents of selected cells\nClear",
             .menus = {Place(kEdit, 320, u"Cle&ar")}},
            {.id = ID_WKS_FIND, .run = &CWksView::OnFind, .status = u"Find a matching string\nFind",
             .menus = {Place(kEdit, 400, u"&Find...\tCtrl+F")}, .keys = {{FCONTROL, 'F'}}},
            {.id = ID_WKS_FIND_NEXT, .run = &CWksView::OnFindNext, .status = u"Find the next matching string\nFind Next",
             .menus = {Place(kEdit, 410, u"Find &Next\tF3")}, .keys = {{0, VK_F3}}},
            {.id = ID_WKS_REPLACE, .run = &CWksView::OnReplace,
             .status = u"Replace a matching string with a new string\nReplace",
             .menus = {Place(kEdit, 420, u"R&eplace...\tCtrl+H")}, .keys = {{FCONTROL, 'H'}}},
            // format
            {.id = ID_WKS_CELL_FORMAT, .run = &CWksView::OnCellFormat,
             .status = u"Change formatting of selected cells\nCell Format",
             .menus = {Place(kFormat, 100, u"&Cells...")}},
            {.id = ID_WKS_ROW_HEIGHT, .run = &CWksView::OnRowHeight, .status = u"Set row heights\nRow Height",
             .menus = {Place(kFormat, 200, u"&Row Height...")}},
            {.id = ID_WKS_COLUMN_WIDTH, .run = &CWksView::OnColumnWidth, .status = u"Set column widths\nColumn Width",
             .menus = {Place(kFormat, 210, u"Column &Width...")}},
            {.id = ID_WKS_FONT, .run = &CWksView::OnFont, .update = &CWksView::OnUpdateFont,
             .status = u"Set the font used by the worksheet.\nFont", .menus = {Place(kFormat, 300, u"&Font...")}},
            // data
            {.id = ID_WKS_SORT, .run = &CWksView::OnSort, .status = u"Sort selected cells\nSort",
             .menus = {Place(kData, 100, u"&Sort...")}},
            {.id = ID_WKS_STATISTICS, .run = &CWksView::OnStatistics,
             .status = u"Compute statistics on selected cells\nStatistics",
             .menus = {Place(kData, 200, u"S&tatistics...")}},
            {.id = ID_WKS_TRANSFORM, .run = &CWksView::OnTransform,
             .status = u"Apply a mathematical transform to columns\nTransform",
             .menus = {Place(kData, 210, u"T&ransform...")}},
            {.id = ID_WKS_TEXT_TO_NUMBER, .run = &CWksView::OnTextToNumber,
             .status = u"Convert selected text cells to numeric cells\nText to Number",
             .menus = {Place(kData, 300, u"Te&xt to Number")}},
            {.id = ID_WKS_NUMBER_TO_TEXT, .run = &CWksView::OnNumberToText,
             .status = u"Convert selected numeric cells to text cells\nNumber to Text",
             .menus = {Place(kData, 310, u"&Number to Text...")}},
            {.id = ID_WKS_TRANSPOSE, .run = &CWksView::OnTranspose, .status = u"Transpose selected rows and columns",
             .menus = {Place(kData, 320, u"Trans&pose")}},
        },
        {{MENU_WORKSHEET, kFile, 100},
         {MENU_WORKSHEET, kEdit, 200},
         {MENU_WORKSHEET, kFormat, 300},
         {MENU_WORKSHEET, kData, 400}}};
    return table;
}

// Searches the rows in table order and gives null for an id that has no row, so callers must test
// the result. The pointer refers to the shared table and must not be freed.
const WksCommandRow* FindWksCommandRow(UINT id)
{
    for (const WksCommandRow& row : GetWksCommandTable().rows)
        if (row.id == id) return &row;
    return nullptr;
}

// Takes the table as a parameter instead of fetching the shared one, so another table can be
// registered the same way. An empty result means that nothing was refused.
std::vector<CString> BuildWksCommandResources(const WksCommandTable& table, HINSTANCE module)
{
    std::vector<CString> refused;
    CommandMenuBuilder builder;
    // The popups are added before the commands whose menu places name them.
    for (const MenuPopupPlace& popup : table.popups) builder.AddPopup(popup);
    for (const WksCommandRow& row : table.rows) {
        // A refused command is skipped together with its status text, and the loop goes on, so one
        // bad row does not keep the others from being registered.
        if (!builder.AddCommand("worksheet", row.id, row.menus, row.keys, refused)) continue;
        // Rows without a status text register no string for their id.
        if (row.status) AfxRegisterString(row.id, row.status);
    }
    // RegisterMenus runs first, as an argument of this call, and its result supplies the
    // accelerators. It has to come after the loop, when the builder has been given all the popups
    // and rows.
    AfxRegisterAccelerators(module, MENU_WORKSHEET, builder.RegisterMenus(module));
    return refused;
}

void InstallWksCommands()
{
    // Each refusal is reported as a message of its own, and the commands that were accepted stay
    // registered.
    for (const CString& text : BuildWksCommandResources(GetWksCommandTable(), AfxGetInstanceHandle()))
        plotix_err::CErrorReporter::Instance().ErrorMsg(text, nullptr, plotix_err::SourceName(__FILE__), __LINE__);
}

}  // namespace wkslib2
