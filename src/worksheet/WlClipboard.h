// The worksheet clipboard: Copy, Cut, Paste and Paste Special through the
// layer's clipboard worksheet, the exchange formats rendered on demand for
// other programs, and the block copies that merging data files shares.
#pragma once

#include "worksheet/WlUtils.h"

#include <QByteArray>
#include <QString>

#include <vector>

class CWnd;

namespace wkslib2 {

constexpr UINT IDD_PASTE_SPECIAL = 19152;

// The standard clipboard format ids of the exchange formats.
constexpr int CF_TEXT_ID = 1, CF_SYLK_ID = 4, CF_UNICODETEXT_ID = 13;

// Record of notifications 10013 and 10014.
struct WlPasteRecord {
    int firstRow, firstColumn, lastRow, lastColumn;
    int clipboardFormat;
    int fileFormat;
};

// A format on offer: its clipboard format id and the engine's file format.
struct WlClipFormat {
    int clipboardFormat = 0;
    int fileFormat = wks2::WKS_FORMAT_UNKNOWN;
};

// The MIME name of a clipboard format id (the marker's, and the exchange formats').
QString ClipboardMimeType(int clipboardFormat);

bool wlCopy(HWKS view, CWnd* owner);
bool wlCopyRangeToClipboard(HWKS view, CWnd* owner, int firstRow, int firstColumn, int lastRow, int lastColumn);
bool wlCut(HWKS view, CWnd* owner);
bool wlCutRange(HWKS view, CWnd* owner, int firstRow, int firstColumn, int lastRow, int lastColumn);
bool wlPaste(HWKS view, CWnd* owner);
bool wlPasteSpecial(HWKS view, CWnd* owner);
bool wlPasteFormat(HWKS view, CWnd* owner, bool special, int clipboardFormat, int fileFormat);
bool wlCanPaste();
// The data of an announced format, rendered from the clipboard worksheet.
bool wlRenderClipboardFormat(int clipboardFormat, QByteArray* data = nullptr);
// Puts every format on the clipboard as data, with a marker that no longer
// names the clipboard worksheet, so that the data outlives the process.
bool wlRenderAllClipboardFormats();

// The paste format of the clipboard's data: the marker when it names this
// process's clipboard worksheet, else the first readable exchange format.
WlClipFormat FindPasteFormat();
// Every readable format on the clipboard, as Paste Special lists them.
std::vector<WlClipFormat> ListPasteFormats();

bool wlCopyBlock(HWKS target, int targetRow, int targetColumn, HWKS source, int sourceRow, int sourceColumn, int rows,
                 int columns);
bool wlCopySheetLayout(HWKS target, HWKS source);
bool wlCopyColumnLayout(HWKS target, int targetColumn, HWKS source, int sourceColumn, int count);
bool wlCopyRowLayout(HWKS target, int targetRow, HWKS source, int sourceRow, int count);
bool wlCopyCells(HWKS target, int targetRow, int targetColumn, HWKS source, int sourceRow, int sourceColumn, int rows,
                 int columns);
bool wlCopyCellValue(HWKS target, int targetRow, int targetColumn, HWKS source, int sourceRow, int sourceColumn);
bool wlCopyOwnCellFormats(HWKS target, int targetRow, int targetColumn, HWKS source, int sourceRow, int sourceColumn,
                          int rows, int columns);
// The resolved extent of a selection (first row, first column, counts) and its kind.
bool wlGetSelectionRange(HWKS window, int index, int& firstRow, int& firstColumn, int& rows, int& columns, int& kind);

// The Paste Special dialog: the formats on the clipboard that the engine reads.
class WLPasteSpecialDlg {
public:
    WLPasteSpecialDlg(CWnd* owner, const shr::GString& caption) : m_caption(caption), m_owner(owner) {}
    virtual ~WLPasteSpecialDlg() = default;
    // 0 when a format was chosen, 2 otherwise.
    virtual int DoModal();
    virtual bool BuildFormatList();
    virtual int GetResult() const { return m_result; }
    virtual UINT GetDialogId() const { return IDD_PASTE_SPECIAL; }
    int Chosen() const { return m_chosen; }
    const std::vector<WlClipFormat>& Formats() const { return m_formats; }
    const std::vector<shr::GString>& Entries() const { return m_entries; }

private:
    static INT_PTR DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    shr::GString m_caption;
    CWnd* m_owner;
    std::vector<shr::GString> m_entries;
    std::vector<WlClipFormat> m_formats;
    int m_chosen = -1;
    int m_result = 2;
};

}  // namespace wkslib2
