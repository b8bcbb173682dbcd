// The "Digitizing Settings" page of the Project Settings sheet: the
// function of each tablet button, stream mode, the two digitizing beeps and
// the cursor of the digitizing tools. It edits its own copy of the button
// map; the Project Settings command copies the map and the settings in
// before the sheet opens and takes them back after OK.
#pragma once

#include "doc/WintabButton.h"

#include <mfcwnd/ListCtrl.h>
#include <mfcwnd/PropertySheet.h>

class CTabletPref : public CPropertyPage {
    DECLARE_DYNAMIC(CTabletPref)
    DECLARE_MESSAGE_MAP()
public:
    // The cursor list: text and cursor resource, in list order.
    struct CursorEntry {
        const char16_t* text;
        UINT id;
    };
    static const CursorEntry kCursors[10];

    CTabletPref();
    ~CTabletPref() override;

    CWintabButton m_TabButtons;  // the copy the page edits
    int m_vertexBeep = 0;
    int m_objectBeep = 0;
    UINT m_cursorId = 1034;

    // The controls (tests reach them as the operator does).
    CListCtrl m_ButtonList;
    CComboBox m_FunctionList;
    CComboBox m_CursorList;

    BOOL OnInitDialog() override;
    // A row of the button list became selected: its function is shown.
    void OnButtonSelected(int row);
    // The operator chose a function, a cursor, or clicked Stream Mode.
    void OnFunctionChosen();
    void OnCursorChosen();
    void OnStreamMode();

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void ShowCursor(UINT id);
    HCURSOR m_hShownCursor = nullptr;
};
