// The view of a worksheet document: a visible engine window linked to the
// document's data, with the worksheet's editing commands.
#pragma once

#include "worksheet/WksLib.h"

#include <mfcwnd/View.h>

namespace wkslib2 {

class CWksDoc;
struct WksCommandTable;

// Command ids of the view (its rows are in worksheet/WksCommands.h).
enum : UINT {
    ID_WKS_LOAD_DATA = 19100,
    ID_WKS_INSERT = 19101,
    ID_WKS_DELETE = 19102,
    ID_WKS_CLEAR = 19103,
    ID_WKS_STATISTICS = 19109,
    ID_WKS_TRANSFORM = 19110,
    ID_WKS_PAGE_SETUP = 19111,
    ID_WKS_TEXT_TO_NUMBER = 19112,
    ID_WKS_NUMBER_TO_TEXT = 19113,
    ID_WKS_FIND = 19114,
    ID_WKS_FIND_NEXT = 19115,
    ID_WKS_REPLACE = 19116,
    ID_WKS_FONT = 19117,
    ID_WKS_TRANSPOSE = 19118,
    ID_WKS_ROW_HEIGHT = 19104,
    ID_WKS_COLUMN_WIDTH = 19105,
    ID_WKS_PASTE_SPECIAL = 19106,
    ID_WKS_CELL_FORMAT = 19107,
    ID_WKS_SORT = 19108,
};

class CWksView : public CView {
    DECLARE_DYNCREATE(CWksView)
    // the command table holds the handlers below
    friend const WksCommandTable& GetWksCommandTable();

public:
    CWksView() = default;
    ~CWksView() override;
    CWksDoc* GetDocument() const;
    HWKS GetWorksheetWindow() const { return m_hWorksheet; }
    bool ClearSelections();
    bool GetActiveCell(int& row, int& column) const;
    virtual int OnWksNotify(int code, void* data);
    // Routes the commands of the worksheet's command table to their
    // handlers and update rules, then the view's usual way.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;

protected:
    QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;
    int OnCreate(LPCREATESTRUCT createStruct) override;
    void OnLoadData();
    void OnInsert();
    void OnDelete();
    void OnClear();
    void OnUndo();
    void OnRedo();
    void OnUpdateUndo(CCmdUI* cmdUI);
    void OnUpdateRedo(CCmdUI* cmdUI);
    // Find, conversions, fonts, printing, statistics, transforms and page setup.
    void OnTextToNumber();
    void OnNumberToText();
    void OnTranspose();
    void OnFind();
    void OnFindNext();
    void OnReplace();
    void OnFont();
    void OnUpdateFont(CCmdUI* cmdUI);
    void OnPrint();
    void OnStatistics();
    void OnTransform();
    void OnPageSetup();
    // sort, clipboard, formats, sizes
    void OnSort();
    void OnRowHeight();
    void OnColumnWidth();
    void OnCellFormat();
    void OnCut();
    void OnCopy();
    void OnPaste();
    void OnPasteSpecial();
    void OnUpdateCutCopy(CCmdUI* cmdUI);
    void OnUpdatePaste(CCmdUI* cmdUI);
    void OnUpdatePasteSpecial(CCmdUI* cmdUI);

private:
    HWKS m_hWorksheet = nullptr;
};

// The engine window of a worksheet view, or null for any other view.
HWKS WksViewWindow(CView* view);

}  // namespace wkslib2
